// sdlptc_surface.h: the pixel surface, a value object owning at most one SDL
// surface. An empty surface is legal: every operation on it reports 0.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "sdlptc_format.h"
#include "sdlptc_palette.h"

class _kynPTC;
class binfile;

// Memory types; any other value means SYSTEM_MEMORY.
constexpr int SYSTEM_MEMORY = 30;  // SDL software surface
constexpr int VIDEO_MEMORY = 31;   // SDL hardware surface

// Creation flags.
constexpr int SURFACE_COLORKEY = 0x1;  // SDL_SRCCOLORKEY
constexpr int SURFACE_ALPHA = 0x2;     // SDL_SRCALPHA

// Bits of attributes().
constexpr int ATTRIBUTE_HWACCEL = 0x1;
constexpr int ATTRIBUTE_COLORKEY = 0x2;
constexpr int ATTRIBUTE_RLEACCEL = 0x4;
constexpr int ATTRIBUTE_ALPHA = 0x8;
constexpr int ATTRIBUTE_PREALLOC = 0x20;

class _kynSurface {
public:
    SDL_Surface* surface = nullptr;  // the pixels; null means empty
    _kynPTC* console = nullptr;      // the console this surface was made for; not owned
    int32_t lockCount = 0;           // lock calls minus unlock calls

    _kynSurface() = default;
    // Deep copy: pixels through a blit, palette, console; not key or alpha.
    _kynSurface(const _kynSurface& source);
    _kynSurface(int width, int height, const _kynFormat& format,
                int memoryType = SYSTEM_MEMORY, int flags = 0);
    // Wraps the caller's pixels, which must outlive the surface.
    _kynSurface(void* pixels, int width, int height, int pitch, const _kynFormat& format);
    _kynSurface(const char* fileName, int memoryType);
    _kynSurface(binfile& stream, int memoryType);
    // A surface of the screen's size and format, if the console is open.
    _kynSurface(_kynPTC* console, int memoryType, int flags);
    _kynSurface(_kynPTC* console, int width, int height, const _kynFormat& format,
                int memoryType, int flags);
    _kynSurface(_kynPTC* console, const char* fileName, int memoryType);
    ~_kynSurface();
    // Deep copy as assign(); an empty source leaves this surface as it was.
    _kynSurface& operator=(const _kynSurface& source);

    // Creation and release. Each create frees the current surface first,
    // except the console form on a closed console, which keeps it.
    int create(int width, int height, const _kynFormat& format,
               int memoryType = SYSTEM_MEMORY, int flags = 0);
    int create(_kynPTC* console, int memoryType, int flags);
    int create(_kynPTC* console, int width, int height, const _kynFormat& format,
               int memoryType, int flags);
    int createFrom(void* pixels, int width, int height, int pitch, const _kynFormat& format);
    void free();
    int assign(const _kynSurface& source);

    // Pixel (0, 0), or null; SDL is asked to lock only when it must be.
    void* lock();
    void unlock();

    int width() const;
    int height() const;
    int pitch() const;
    int bitsPerPixel() const;
    int bytesPerPixel() const;
    int pixelCount() const;
    int inVideoMemory() const;
    int inSystemMemory() const;
    int attributes() const;
    _kynRect rect() const;
    _kynFormat format() const;
    int getFormat(_kynFormat& out) const;
    int isValid() const;

    // Blits through SDL (clip, conversion, colour key, alpha), except the
    // whole-surface form between two 8-bit surfaces, which copies raw rows.
    int blit(_kynSurface* destination, int x, int y);
    int blit(_kynSurface* destination, const _kynRect& source, const _kynRect& target);
    int blit(_kynSurface& destination, int x, int y) { return blit(&destination, x, y); }
    int blit(_kynSurface& destination, const _kynRect& source, const _kynRect& target)
    {
        return blit(&destination, source, target);
    }
    // Onto the console's screen, without an update.
    int blit(_kynPTC* console, int x, int y);
    int blit(_kynPTC* console, const _kynRect& source, const _kynRect& target);
    // Blit to the screen, then update the whole screen. 1 whenever the
    // console is open, whatever the blit gave.
    int present(_kynPTC* console, const _kynRect& source, const _kynRect& target);

    // Colours are 0x00RRGGBB, mapped to the surface's format.
    int fill(uint32_t colour);
    int fill(const _kynRect& area, uint32_t colour);
    int setAlpha(int alpha);
    int clearAlpha();
    // The key is a raw pixel value of the surface's own format.
    int setColorKey(uint32_t key, int rle = 0);
    int clearColorKey();
    uint32_t mapRGB(int r, int g, int b) const;
    uint32_t mapRGBA(int r, int g, int b, int a) const;
    void getRGB(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) const;
    void getRGBA(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const;
    int setClip(const _kynRect& area);
    int resetClip();

    // Palettes of 8-bit surfaces; 0 when the surface has none.
    int setPalette(const _kynPalette& source);
    int getPalette(_kynPalette& destination) const;
    _kynPalette palette() const;

    // Conversion and resizing: the result is built aside and taken over only
    // when complete.
    int convert(const _kynFormat& target);
    int displayFormat();
    int displayFormatAlpha();
    int setMemoryType(int memoryType, int flags);
    int scale(int newWidth, int newHeight);
    int crop(const _kynRect& area);

    // Storage: images (PNG, BMP, TGA) from files, streams and the program's
    // own resources; BMP screenshots.
    int loadFile(const char* fileName, int memoryType);
    int loadStream(binfile& stream, int memoryType);
    int loadResource(const char* name, int memoryType, int flags);
    // Writes a new file next to fileName and renames it over fileName, so a
    // failure keeps the previous file, and a symbolic link of that name is
    // replaced, never written through. 0 on failure (saveBMPFailureReason).
    int saveBMP(const char* fileName);

private:
    // Frees this surface's SDL surface and takes the temporary's; the
    // temporary object is released.
    void takeOver(_kynSurface* temporary);
    // The 8-bit members of convert: targetId is FORMAT_RGB332 or FORMAT_GREY8.
    int quantiseDirect(int targetId);
    int remapIndexed(int targetId);
    int convertThroughSDL(const _kynFormat& target);
};

// Why the last load (loadFile, loadStream, loadResource) that failed did so,
// e.g. "png: fatal error reading png file!" or "not among the program's
// resources"; kept until the next failure.
const char* loadFailureReason();

// Why the last saveBMP that failed did so, e.g. "writing screenshot.bmp:
// No space left on device"; kept until the next save.
const char* saveBMPFailureReason();
