// sdlptc_console.h: the display console, owner of the video mode, the screen
// surface, the window's caption and icon, and the event queue.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "sdlptc_format.h"
#include "sdlptc_palette.h"

class _kynSurface;
class presenter;

// Window options of setMode/open.
constexpr int WINDOW_FULLSCREEN = 40;    // full screen, cursor hidden
constexpr int WINDOW_WITH_CURSOR = 41;   // window, cursor shown

// Window scale of openScaled/setScaledMode: full screen at the desktop's
// size, or a window at the largest whole scale within 80 % of the desktop.
constexpr int SCALED_FULLSCREEN = 0;
constexpr int SCALED_WINDOW_AUTO = -1;

// Mode codes of setMode/open: depth and kind of surface.
constexpr int MODE_8BPP = 1118;
constexpr int MODE_16BPP = 1119;
constexpr int MODE_32BPP = 1120;
constexpr int MODE_GL_8BPP = 1121;
constexpr int MODE_GL_16BPP = 1122;
constexpr int MODE_GL_32BPP = 1123;
constexpr int MODE_GLBLIT_8BPP = 1124;
constexpr int MODE_GLBLIT_16BPP = 1125;
constexpr int MODE_GLBLIT_32BPP = 1126;

// The pointer position that pollKey reports.
struct _kynMouse {
    int32_t x;
    int32_t y;
    int32_t dx;
    int32_t dy;
};

class _kynPTC {
public:
    SDL_Surface* screen;  // null when no mode is set
    int32_t isOpen;       // 1 after a successful mode set
    _kynPalette palette;  // colours of an 8-bit screen, black at first

    _kynPTC();
    _kynPTC(int width, int height, int mode, int window);
    ~_kynPTC();
    _kynPTC(const _kynPTC&) = delete;
    _kynPTC& operator=(const _kynPTC&) = delete;

    int restartVideo();
    int open(int width, int height, int mode, int window);
    int setMode(int width, int height, int mode, int window);
    void releaseScreen();
    void close();

    // A width x height screen shown sharply enlarged by a whole factor:
    // windowScale SCALED_FULLSCREEN covers the desktop (cursor hidden, the
    // pointer free to leave), N > 0 opens a window of N times the size
    // (cursor shown), SCALED_WINDOW_AUTO one at the largest scale within
    // 80 % of the desktop. 1 on success, as open and setMode.
    int openScaled(int width, int height, int mode, int windowScale);
    int setScaledMode(int width, int height, int mode, int windowScale);
    // A 32-bit width x height screen shown in another program's window
    // (`window`, an X window id; 0 for the root window), enlarged by the
    // largest whole factor that fits, centred, following the window's size.
    // 0 with the reason in `why` (may be null) when it cannot be drawn into.
    int openHosted(int width, int height, unsigned long window, const char** why);
    // 1 once the display went away (the host's window destroyed).
    int displayLost();
    // Between full screen and the window of a scaled mode; 0 when no scaled
    // mode is open or the new mode was refused (the mode it left is then
    // set again, so that the picture does not vanish).
    int toggleFullscreen();
    // The scaled mode's window scale, SCALED_FULLSCREEN in full screen; 0
    // without a scaled mode too.
    int scaledWindow() const { return scaledMode ? windowScale : 0; }
    // The desktop's size before the first mode; 0 where it is not known.
    int desktopSize(int* width, int* height) const;
    // How the screen reaches the display; null when no mode is set.
    const presenter* presentation() const { return presenter_; }

    void updateScreen();
    void updateRect(const SDL_Rect& rect);
    void updateRect(int x, int y, int w, int h);

    // The last key pressed since the previous poll (a quit request counts as
    // Escape, 27); 0 when there was none. The outputs may be null. Alt+Enter
    // toggles a scaled mode's full screen and is not reported.
    int pollKey(_kynMouse* mouse = nullptr, int* left = nullptr, int* right = nullptr);
    int keyPending();
    void warpMouse(int x, int y);
    int setKeyRepeat(int delay, int interval);
    int disableKeyRepeat();
    void showCursor(int shown);

    int setCaption(const char* title, const char* iconTitle);
    int getCaption(char* buffer);
    int setIcon(_kynSurface* surface);

    // Formats the message into a 1024-character buffer, shows it in the
    // message box, then releases the screen and shuts SDL down.
    void errorBox(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int width() const;
    int height() const;
    // The screen's depth and masks as a custom format; all zero without a
    // screen. getFormat leaves `out` untouched then and returns 0.
    _kynFormat format() const;
    int getFormat(_kynFormat& out) const;

    // The 8-bit screen palette; setPalette and applyPalette need an open
    // screen.
    int setPalette(const _kynPalette& source);
    void applyPalette();
    int getPalette(_kynPalette& destination) const;
    _kynPalette paletteCopy() const;

    int desktopBits() const;
    int desktopBytes() const;
    int isHardware() const;
    int isSoftware() const;
    int videoMemory() const;
    int videoCapabilities() const;
    int screenFlags() const;

    int setGlAttribute(int code, int value);
    int getGlAttribute(int code, int* out);
    void swapGlBuffers();
    int hasGlExtension(const char* name);

private:
    presenter* presenter_;  // chosen when the mode was set
    int scaledMode;         // mode code of the scaled mode; 0 after a plain setMode
    int windowScale;        // SCALED_FULLSCREEN, or the window's scale
    int toggleScale;        // the window's scale when full screen is left
    int desktopWidth;       // the desktop as it was before the first mode
    int desktopHeight;
    int windowX;            // where the window stood when full screen was
    int windowY;            // entered, if windowPlaced
    int windowPlaced;
    int placeChecks;        // polls left that put the window back there
};

// Whether `name` is a whole word of the space-separated `extensions`.
int extension_listed(const char* extensions, const char* name);
