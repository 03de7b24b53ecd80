// sdlptc_console.cpp: the display console over SDL's video functions.
#include "sdlptc_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl_library.h"
#include "message_box.h"
#include "pointer_grab.h"
#include "presenter.h"
#include "sdlptc_surface.h"
#include "upscale.h"
#include "window_place.h"

namespace {

// The gl field marks the six modes that need GL attributes set before SDL_SetVideoMode;
// setScaledMode refuses those modes.
struct mode_choice {
    int depth;
    Uint32 flags;
    int gl;
};

// An unknown mode number gets the same answer as MODE_32BPP, so callers have no failure to handle
// here.
mode_choice choose_mode(int mode)
{
    switch (mode) {
    case MODE_8BPP: return {8, SDL_HWPALETTE, 0};
    case MODE_16BPP: return {16, 0, 0};
    case MODE_32BPP: return {32, 0, 0};
    case MODE_GL_8BPP: return {8, SDL_OPENGL, 1};
    case MODE_GL_16BPP: return {16, SDL_OPENGL, 1};
    case MODE_GL_32BPP: return {32, SDL_OPENGL, 1};
    case MODE_GLBLIT_8BPP: return {8, SDL_OPENGLBLIT, 1};
    case MODE_GLBLIT_16BPP: return {16, SDL_OPENGLBLIT, 1};
    case MODE_GLBLIT_32BPP: return {32, SDL_OPENGLBLIT, 1};
    default: return {32, 0, 0};
    }
}

// Codes count from 1: code 5 reads codes[4], SDL_GL_BUFFER_SIZE. Any code outside 1 to 12 returns
// 0 and leaves *attr unset, so callers must test the result before using it.
int gl_attribute(int code, SDL_GLattr* attr)
{
    // The order of this table defines the codes that setGlAttribute and getGlAttribute accept.
    // Moving an entry renumbers them, and the upper bound in the check below must equal the number
    // of entries.
    static const SDL_GLattr codes[] = {
        SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE,
        SDL_GL_BUFFER_SIZE, SDL_GL_DEPTH_SIZE, SDL_GL_STENCIL_SIZE, SDL_GL_DOUBLEBUFFER,
        SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE,
        SDL_GL_ACCUM_ALPHA_SIZE,
    };
    if (code < 1 || code > 12)
        return 0;
    *attr = codes[code - 1];
    return 1;
}

constexpr unsigned GL_EXTENSIONS_NAME = 0x1F03;

// Polls (a second of frames) after a return to the window during which its
// place is checked.
constexpr int PLACE_CHECKS = 20;

void clearPalette(_kynPalette& palette)
{
    static const uint32_t black[PALETTE_ENTRIES] = {};
    palette.load(black);
}

}  // namespace

// Starts SDL's video but sets no mode. The initialiser list has to null presenter_ first, because
// restartVideo deletes whatever it points to.
_kynPTC::_kynPTC()
    : screen(nullptr), isOpen(0), presenter_(nullptr), scaledMode(0), windowScale(0), toggleScale(0), desktopWidth(0),
      desktopHeight(0), windowX(0), windowY(0), windowPlaced(0), placeChecks(0)
{
    clearPalette(palette);
    restartVideo();
}

_kynPTC::_kynPTC(int width, int height, int mode, int window)
    : screen(nullptr), isOpen(0), presenter_(nullptr), scaledMode(0), windowScale(0), toggleScale(0), desktopWidth(0),
      desktopHeight(0), windowX(0), windowY(0), windowPlaced(0), placeChecks(0)
{
    clearPalette(palette);
    // A constructor cannot return a result, so a failed start or mode shows only as isOpen staying
    // 0.
    if (restartVideo())
        setMode(width, height, mode, window);
}

_kynPTC::~_kynPTC()
{
    // The presenter goes first, while SDL is still running, since the screen it frees is an SDL
    // surface. SDL_Quit then ends all of SDL's subsystems, not just video.
    releaseScreen();
    SDL_Quit();
}

namespace {

// With no display reachable, SDL falls back to an invisible off-screen
// driver on its own; a console nobody can see is no console.
int driver_unseen()
{
    char name[32];
    // Answers 1 only for an off-screen driver that nobody requested. With
    // SDL_VIDEODRIVER=offscreen in the environment the same driver is accepted, which lets a
    // program run without a display on purpose.
    if (!SDL_VideoDriverName(name, sizeof name) || std::strcmp(name, "offscreen") != 0)
        return 0;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return !asked || std::strcmp(asked, "offscreen") != 0;
}

// A 320x200 picture needs no GPU: SDL's software path starts in a few
// milliseconds and keeps the process small, where a GL renderer loads a whole
// driver. Scaled up, pixels stay sharp. Settings the user made win.
void prefer_software_presentation()
{
    // The last argument 0 tells setenv to keep a value that already exists, which is how the
    // user's own settings win.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
}

}  // namespace

// Tears SDL down completely and starts its video again, leaving no mode set. The open functions go
// through here, so the desktop size is measured anew each time, while setMode and setScaledMode
// reuse the running video.
int _kynPTC::restartVideo()
{
    releaseScreen();
    SDL_Quit();
    // Has to come before SDL_Init, so that the settings are in the environment when the video
    // starts.
    prefer_software_presentation();
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || driver_unseen()) {
        isOpen = 0;
        return 0;
    }
    // Before a mode is set the current mode is the desktop's.
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    // 0 stands for an unknown size: desktopSize then answers 0, and lay_out falls back to the
    // picture's own size.
    desktopWidth = info ? info->current_w : 0;
    desktopHeight = info ? info->current_h : 0;
    return 1;
}

int _kynPTC::open(int width, int height, int mode, int window)
{
    if (!restartVideo())
        return 0;
    return setMode(width, height, mode, window);
}

// Sets an unscaled screen on video that is already running. The old screen is freed before the new
// one is requested, so a failure leaves no screen and isOpen at 0.
int _kynPTC::setMode(int width, int height, int mode, int window)
{
    releaseScreen();
    Uint32 flags = SDL_HWSURFACE;
    int cursor = 0;
    if (window == WINDOW_FULLSCREEN)
        flags |= SDL_FULLSCREEN;
    else if (window == WINDOW_WITH_CURSOR)
        cursor = 1;

    const mode_choice choice = choose_mode(mode);
    flags |= choice.flags;
    if (choice.gl) {
        static const int sizes[3][3] = {{2, 3, 3}, {5, 6, 5}, {8, 8, 8}};
        // MODE_GL_16BPP has depth 16, which picks row 1: 5 bits of red, 6 of green and 5 of blue.
        const int* rgb = sizes[choice.depth == 8 ? 0 : choice.depth == 16 ? 1 : 2];
        // The codes are gl_attribute's: 5 is the buffer size, 1 to 3 are red, green and blue. SDL
        // reads them when it creates the GL context, so they must be set before SDL_SetVideoMode
        // below.
        setGlAttribute(5, choice.depth);
        setGlAttribute(1, rgb[0]);
        setGlAttribute(2, rgb[1]);
        setGlAttribute(3, rgb[2]);
    }

    // Marks the screen as not scaled, which makes toggleFullscreen refuse it.
    scaledMode = 0;
    presenter_ = presenter_open_plain(SDL_SetVideoMode(width, height, choice.depth, flags));
    screen = presenter_ ? presenter_->surface() : nullptr;
    if (!screen) {
        isOpen = 0;
        return 0;
    }
    // A new screen starts black, as SDL 1.2 promised; not every driver path
    // behind the compatibility layer clears it.
    if (!(flags & (SDL_OPENGL | SDL_OPENGLBLIT)))
        SDL_FillRect(screen, nullptr, 0);
    // Must be set before showCursor, which does nothing while the console is closed.
    isOpen = 1;
    showCursor(cursor);
    return 1;
}

// Deleting a null presenter does nothing and both pointers are cleared, so repeated calls do no
// harm. Any copy of the screen pointer held elsewhere is stale afterwards.
void _kynPTC::releaseScreen()
{
    // The presenter frees the screen with whatever else it holds.
    delete presenter_;
    presenter_ = nullptr;
    screen = nullptr;
}

namespace {

struct scaled_layout {
    int width;  // of the video mode to ask for
    int height;
    int scale;
};

// Chooses the size of the video mode and the factor that enlarges the picture. A window scale of 3
// makes a 320x200 picture a 960x600 mode. A scale of 0 or less, other than SCALED_FULLSCREEN,
// leaves the factor to scale_within_share.
scaled_layout lay_out(int desktop_width, int desktop_height, int width, int height, int window_scale)
{
    if (window_scale == SCALED_FULLSCREEN) {
        // The whole desktop, so that the window is the desktop's size even
        // where no window manager makes it so.
        const int w = desktop_width > width ? desktop_width : width;
        // Taking the larger value keeps the mode at least as big as the picture, also when the
        // desktop size is unknown: 0x0 with a 320x200 picture gives 320x200.
        const int h = desktop_height > height ? desktop_height : height;
        return {w, h, scale_filling(w, h, width, height)};
    }
    const int s = window_scale > 0 ? window_scale
                                   : scale_within_share(desktop_width, desktop_height, width, height, 80);
    return {width * s, height * s, s};
}

}  // namespace

int _kynPTC::openScaled(int width, int height, int mode, int window_scale)
{
    if (!restartVideo())
        return 0;
    // The window scale and place remembered from an earlier opening are dropped here and not in
    // setScaledMode, because toggleFullscreen calls that function and needs them kept.
    toggleScale = 0;
    windowPlaced = 0;
    placeChecks = 0;
    return setScaledMode(width, height, mode, window_scale);
}

// Shared by openScaled and toggleFullscreen. It clears the open state first, so every early return
// leaves the console closed with no screen.
int _kynPTC::setScaledMode(int width, int height, int mode, int window_scale)
{
    releaseScreen();
    isOpen = 0;
    scaledMode = 0;
    const mode_choice choice = choose_mode(mode);
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || choice.gl)
        return 0;
    const scaled_layout layout = lay_out(desktopWidth, desktopHeight, width, height, window_scale);
    const int fullscreen = window_scale == SCALED_FULLSCREEN;
    // Carries three sizes: the picture the program draws, the mode it is shown in, and the
    // desktop.
    const present_request request = {width,        height,       choice.depth, SDL_HWSURFACE | choice.flags | (fullscreen ? SDL_FULLSCREEN : 0u),
                                     layout.width, layout.height, layout.scale, desktopWidth, desktopHeight};
    presenter_ = presenter_open_scaled(request);
    if (!presenter_)
        return 0;
    screen = presenter_->surface();
    // The scale is read back from the presenter, so windowScale and toggleScale record what is in
    // use and not what was asked for.
    const int scale = presenter_->layout().scale;
    scaledMode = mode;
    windowScale = fullscreen ? SCALED_FULLSCREEN : scale;
    // toggleScale is the window scale to return to from full screen. A window stores its own; a
    // console that began in full screen has none yet, so one is computed for the first toggle.
    if (!fullscreen)
        toggleScale = scale;
    else if (toggleScale < 1)
        toggleScale = scale_within_share(desktopWidth, desktopHeight, width, height, 80);
    isOpen = 1;
    showCursor(fullscreen ? 0 : 1);
    // On a 1920x1080 desktop, 320x200 at scale 6 needs 1920x1200. That is taller than the desktop,
    // so the window is moved to the top left corner.
    if (fullscreen)
        pointer_grab_release();
    else if (desktopWidth > 0 && desktopHeight > 0 && (layout.width > desktopWidth || layout.height > desktopHeight))
        // Centred, a window larger than the desktop would hide its corner
        // and its title bar.
        window_move(0, 0);
    return 1;
}

// Shows the picture through a window named by the caller. On failure *why receives a reason here
// if the video did not start; otherwise the pointer is handed on to presenter_open_host.
int _kynPTC::openHosted(int width, int height, unsigned long window, const char** why)
{
    if (!restartVideo()) {
        if (why)
            *why = "the video could not start";
        return 0;
    }
    toggleScale = 0;
    windowPlaced = 0;
    // Stops pollKey from moving the window to a place remembered from an earlier scaled screen.
    placeChecks = 0;
    scaledMode = 0;
    presenter_ = presenter_open_host(width, height, window, why);
    screen = presenter_ ? presenter_->surface() : nullptr;
    isOpen = screen ? 1 : 0;
    return isOpen;
}

int _kynPTC::displayLost()
{
    // A console without a presenter answers 0, so a closed console does not count as a lost one.
    return presenter_ && presenter_->lost();
}

int _kynPTC::desktopSize(int* width, int* height) const
{
    // On 0 the outputs are left untouched. The size is the one restartVideo measured, not a fresh
    // query.
    if (desktopWidth < 1 || desktopHeight < 1 || !width || !height)
        return 0;
    *width = desktopWidth;
    *height = desktopHeight;
    return 1;
}

// Switches a scaled screen between window and full screen. A window at scale 3 has its place saved
// and goes full screen; the next call opens it at toggleScale, 3, and moves it back. Plain and
// hosted screens have scaledMode 0 and are refused.
int _kynPTC::toggleFullscreen()
{
    if (!isOpen || !scaledMode || !screen)
        return 0;
    // These copies are needed because setScaledMode frees the screen and clears scaledMode before
    // it builds the new one.
    const int width = screen->w;
    const int height = screen->h;
    const int mode = scaledMode;
    const int was = windowScale;
    if (was != SCALED_FULLSCREEN)
        windowPlaced = window_position(&windowX, &windowY);
    if (setScaledMode(width, height, mode, was == SCALED_FULLSCREEN ? toggleScale : SCALED_FULLSCREEN)) {
        // Back where the window stood, not where the mode change put it. A
        // window manager may still be framing the window anew, from extents
        // SDL learns only later: the next polls check the place again.
        if (was == SCALED_FULLSCREEN && windowPlaced) {
            window_move(windowX, windowY);
            placeChecks = PLACE_CHECKS;
        }
        return 1;
    }
    // Back to what worked, so the picture does not vanish.
    setScaledMode(width, height, mode, was);
    return 0;
}

void _kynPTC::close()
{
    releaseScreen();
    SDL_Quit();
}

void _kynPTC::updateScreen()
{
    if (isOpen)
        presenter_->update_all();
}

void _kynPTC::updateRect(const SDL_Rect& rect)
{
    updateRect(rect.x, rect.y, rect.w, rect.h);
}

void _kynPTC::updateRect(int x, int y, int w, int h)
{
    if (isOpen)
        presenter_->update(x, y, w, h);
}

// Empties the event queue and returns the last key pressed, or 0. Several presses between two
// polls collapse into one. *left and *right are only ever set to 1 here, so the caller must clear
// them.
int _kynPTC::pollKey(_kynMouse* mouse, int* left, int* right)
{
    int key = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
                // Replaces the screen in the middle of a poll, so callers must read screen again
                // after pollKey. The key press itself is not reported.
                toggleFullscreen();
                break;
            }
            key = event.key.keysym.sym;
            break;
        case SDL_VIDEOEXPOSE:
            // Whatever covered the window took the border with it.
            if (presenter_)
                presenter_->redraw_all();
            break;
        case SDL_ACTIVEEVENT:
            // Gaining focus renews SDL's full-screen grab.
            if (event.active.gain && isOpen && scaledMode && windowScale == SCALED_FULLSCREEN)
                pointer_grab_release();
            break;
        case SDL_QUIT:
            // 27 is the code of the Escape key, so closing the window looks to the caller like
            // pressing Escape.
            key = 27;
            break;
        case SDL_MOUSEMOTION:
            if (mouse)
                *mouse = {event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel};
            // In SDL's button state, bit 1 is the left button and bit 4 the right.
            if (left && (event.motion.state & 1))
                *left = 1;
            if (right && (event.motion.state & 4))
                *right = 1;
            break;
        case SDL_MOUSEBUTTONDOWN:
            // Only the position is defined for a press; the motion fields and
            // the button flags are left as they were.
            if (mouse) {
                mouse->x = event.button.x;
                mouse->y = event.button.y;
            }
            break;
        default:
            break;
        }
    }
    // Counts polls, not events. While the count lasts, a window found away from windowX, windowY
    // is moved back there.
    if (placeChecks > 0) {
        --placeChecks;
        int x = 0, y = 0;
        if (window_position(&x, &y) && (x != windowX || y != windowY))
            window_move(windowX, windowY);
    }
    return key;
}

// Empties the queue as well, throwing away the key it reports along with any mouse events, so a
// later pollKey will not see them.
int _kynPTC::keyPending()
{
    int pending = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_KEYDOWN || event.type == SDL_QUIT)
            pending = 1;
    return pending;
}

void _kynPTC::warpMouse(int x, int y)
{
    SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
}

int _kynPTC::setKeyRepeat(int delay, int interval)
{
    return SDL_EnableKeyRepeat(delay, interval) == 0 ? 1 : 0;
}

int _kynPTC::disableKeyRepeat()
{
    // SDL turns key repeat off when the delay is 0.
    return setKeyRepeat(0, 0);
}

void _kynPTC::showCursor(int shown)
{
    if (isOpen)
        SDL_ShowCursor(shown);
}

int _kynPTC::setCaption(const char* title, const char* iconTitle)
{
    SDL_WM_SetCaption(title, iconTitle);
    return 1;
}

int _kynPTC::getCaption(char* buffer)
{
    if (!buffer)
        return 0;
    char* title = nullptr;
    SDL_WM_GetCaption(&title, nullptr);
    if (!title)
        return 0;
    std::strcpy(buffer, title);
    return 1;
}

int _kynPTC::setIcon(_kynSurface* surface)
{
    if (!surface)
        return 0;
    SDL_WM_SetIcon(surface->surface, nullptr);
    return 1;
}

void _kynPTC::errorBox(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    message_box(text);
    // Comes after the box has been answered. The console must be opened again before further
    // drawing.
    releaseScreen();
    SDL_Quit();
}

// The size of the picture, not of the enlarged window: 320 for a 320x200 picture shown at scale 3.
int _kynPTC::width() const
{
    return screen ? screen->w : 0;
}

int _kynPTC::height() const
{
    return screen ? screen->h : 0;
}

_kynFormat _kynPTC::format() const
{
    return _kynFormat(screen ? screen->format : nullptr);
}

int _kynPTC::getFormat(_kynFormat& out) const
{
    if (!screen)
        return 0;
    out = format();
    return 1;
}

int _kynPTC::setPalette(const _kynPalette& source)
{
    palette = source;
    applyPalette();
    return 1;
}

void _kynPTC::applyPalette()
{
    SDL_Color colours[PALETTE_ENTRIES];
    const uint32_t* entries = palette.lock();
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        // Entries hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8040
        // becomes 0xFF, 0x80, 0x40. If the palette gives no entries, all colours become black.
        const uint32_t c = entries ? entries[i] : 0;
        colours[i].r = static_cast<Uint8>(c >> 16);
        colours[i].g = static_cast<Uint8>(c >> 8);
        colours[i].b = static_cast<Uint8>(c);
        colours[i].unused = 0;
    }
    palette.unlock();
    // Without a screen there is nothing to set; an enlarged screen's mode
    // shows the same colours.
    if (!screen)
        return;
    SDL_SetColors(screen, colours, 0, PALETTE_ENTRIES);
    // For an enlarged screen SDL's video surface differs from the one the program draws on, and
    // both need the colours.
    SDL_Surface* video = SDL_GetVideoSurface();
    if (video && video != screen)
        SDL_SetColors(video, colours, 0, PALETTE_ENTRIES);
}

int _kynPTC::getPalette(_kynPalette& destination) const
{
    destination = palette;
    return 1;
}

_kynPalette _kynPTC::paletteCopy() const
{
    return palette;
}

// Asks SDL on each call, unlike the desktop's width and height, which are kept from before a mode
// was set.
int _kynPTC::desktopBits() const
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    return info && info->vfmt ? info->vfmt->BitsPerPixel : 0;
}

int _kynPTC::desktopBytes() const
{
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    return info && info->vfmt ? info->vfmt->BytesPerPixel : 0;
}

namespace {

// The video mode's flags: an enlarged screen is a surface of its own.
int mode_flags(Uint32* out)
{
    const SDL_Surface* video = SDL_GetVideoSurface();
    if (!video)
        return 0;
    *out = video->flags;
    return 1;
}

}  // namespace

// Both this and isSoftware answer 0 while the console is closed or no mode is set, so one is not
// simply the opposite of the other.
int _kynPTC::isHardware() const
{
    Uint32 f = 0;
    return isOpen && mode_flags(&f) && (f & SDL_HWSURFACE) ? 1 : 0;
}

int _kynPTC::isSoftware() const
{
    Uint32 f = 0;
    return isOpen && mode_flags(&f) && !(f & SDL_HWSURFACE) ? 1 : 0;
}

int _kynPTC::videoMemory() const
{
    if (!isOpen)
        return 0;
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    // SDL counts this in kilobytes.
    return info ? static_cast<int>(info->video_mem) : 0;
}

int _kynPTC::videoCapabilities() const
{
    if (!isOpen)
        return 0;
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info)
        return 0;
    // The bits are this class's own numbering. Only a window manager and hardware fills, for
    // example, give 0x2 + 0x100 = 0x102. A result of 0 can also mean that the console is closed.
    int caps = 0;
    if (info->hw_available) caps |= 0x1;
    if (info->wm_available) caps |= 0x2;
    if (info->blit_hw) caps |= 0x4;
    if (info->blit_hw_CC) caps |= 0x8;
    if (info->blit_hw_A) caps |= 0x10;
    if (info->blit_sw) caps |= 0x20;
    if (info->blit_sw_CC) caps |= 0x40;
    if (info->blit_sw_A) caps |= 0x80;
    if (info->blit_fill) caps |= 0x100;
    return caps;
}

int _kynPTC::screenFlags() const
{
    Uint32 f = 0;
    if (!isOpen || !mode_flags(&f))
        return 0;
    // Translates SDL's surface flags into separate bit values; 0x10 is not used. They describe the
    // video mode's surface, which for an enlarged screen is not the one drawn on.
    int flags = 0;
    if (f & SDL_HWACCEL) flags |= 0x1;
    if (f & SDL_SRCCOLORKEY) flags |= 0x2;
    if (f & SDL_RLEACCEL) flags |= 0x4;
    if (f & SDL_SRCALPHA) flags |= 0x8;
    if (f & SDL_PREALLOC) flags |= 0x20;
    return flags;
}

// Takes effect on the next GL mode, so call it before the mode is set. An unknown code or a
// refusal by SDL returns 0.
int _kynPTC::setGlAttribute(int code, int value)
{
    SDL_GLattr attr;
    if (!gl_attribute(code, &attr))
        return 0;
    return SDL_GL_SetAttribute(attr, value) == 0 ? 1 : 0;
}

int _kynPTC::getGlAttribute(int code, int* out)
{
    SDL_GLattr attr;
    if (!out || !gl_attribute(code, &attr))
        return 0;
    return SDL_GL_GetAttribute(attr, out) == 0 ? 1 : 0;
}

void _kynPTC::swapGlBuffers()
{
    SDL_GL_SwapBuffers();
}

// Finds a name only as a whole word of a space-separated list. Searching "GL_EXT_texture3D
// GL_EXT_texture" for "GL_EXT_texture" rejects the first hit, because '3' follows it, and accepts
// the second.
int extension_listed(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name)
        return 0;
    const size_t length = std::strlen(name);
    const char* from = extensions;
    while (const char* hit = std::strstr(from, name)) {
        const char* after = hit + length;
        // The first test keeps hit[-1] from reading before the start of the list.
        const int starts = hit == extensions || hit[-1] == ' ';
        const int ends = *after == ' ' || *after == '\0';
        if (starts && ends)
            return 1;
        // Skipping the whole hit loses nothing for a name without spaces, since a new word cannot
        // begin inside it.
        from = after;
    }
    return 0;
}

// glGetString answers for the current GL context, so a GL mode has to be set first. A missing
// function or a null list counts as not found.
int _kynPTC::hasGlExtension(const char* name)
{
    if (!name)
        return 0;
    gl_library* lib = gl_library_open();
    using get_string_fn = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<get_string_fn>(gl_library_symbol(lib, "glGetString"));
    int found = 0;
    // A name containing a space could match across two neighbouring entries, so it is refused
    // before the search.
    if (get_string && *name && !std::strchr(name, ' ')) {
        const unsigned char* extensions = get_string(GL_EXTENSIONS_NAME);
        if (extensions)
            found = extension_listed(reinterpret_cast<const char*>(extensions), name);
    }
    // Closed only after the search, because the extension string belongs to the GL library.
    gl_library_close(lib);
    return found;
}
