// sdlptc_console.cpp: the display console over SDL's video functions.
#include "sdlptc_console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gl_library.h"
#include "message_box.h"
#include "pointer_grab.h"
#include "sdlptc_surface.h"
#include "sdlptc_upscale.h"
#include "window_surface.h"
#include "x_picture.h"

namespace {

// What a mode code turns into: the depth and extra flags for SDL_SetVideoMode, and gl, which makes
// setMode set the GL attributes first and makes setScaledMode refuse the mode.
struct mode_choice {
    int depth;
    Uint32 flags;
    int gl;
};

// An unknown code is not an error: it falls to the default and gives a plain 32-bit mode, the same
// as MODE_32BPP, so callers cannot detect a bad code from the result.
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

// Codes count from 1, so code 5 reads codes[4], SDL_GL_BUFFER_SIZE. On a 0 return *attr has not
// been written and must not be used.
int gl_attribute(int code, SDL_GLattr* attr)
{
    static const SDL_GLattr codes[] = {
        SDL_GL_RED_SIZE, SDL_GL_GREEN_SIZE, SDL_GL_BLUE_SIZE, SDL_GL_ALPHA_SIZE,
        SDL_GL_BUFFER_SIZE, SDL_GL_DEPTH_SIZE, SDL_GL_STENCIL_SIZE, SDL_GL_DOUBLEBUFFER,
        SDL_GL_ACCUM_RED_SIZE, SDL_GL_ACCUM_GREEN_SIZE, SDL_GL_ACCUM_BLUE_SIZE,
        SDL_GL_ACCUM_ALPHA_SIZE,
    };
    // The upper bound is the number of entries in the table; the two have to change together.
    if (code < 1 || code > 12)
        return 0;
    *attr = codes[code - 1];
    return 1;
}

constexpr unsigned GL_EXTENSIONS_NAME = 0x1F03;

void clearPalette(_kynPalette& palette)
{
    static const uint32_t black[PALETTE_ENTRIES] = {};
    palette.load(black);
}

}  // namespace

// Opens no mode, so screen stays null and isOpen 0 until open, setMode or a scaled variant
// succeeds. The pointers have to be null before the body runs, because restartVideo starts by
// releasing whatever they hold.
_kynPTC::_kynPTC()
    : screen(nullptr), isOpen(0), video(nullptr), scale(1), originX(0), originY(0), scaledMode(0), windowScale(0),
      toggleScale(0), desktopWidth(0), desktopHeight(0), displayWidth(0), displayHeight(0), wholeUpdate(0), drawn{0, 0, 0, 0},
      xPicture(nullptr)
{
    clearPalette(palette);
    restartVideo();
}

// A constructor has no result to return, so a failed start or mode shows only as isOpen being 0.
_kynPTC::_kynPTC(int width, int height, int mode, int window)
    : screen(nullptr), isOpen(0), video(nullptr), scale(1), originX(0), originY(0), scaledMode(0), windowScale(0),
      toggleScale(0), desktopWidth(0), desktopHeight(0), displayWidth(0), displayHeight(0), wholeUpdate(0), drawn{0, 0, 0, 0},
      xPicture(nullptr)
{
    clearPalette(palette);
    if (restartVideo())
        setMode(width, height, mode, window);
}

// SDL_Quit ends SDL for the whole process, not just for this object, so two consoles cannot be
// alive side by side.
_kynPTC::~_kynPTC()
{
    releaseScreen();
    SDL_Quit();
}

namespace {

// With no display reachable, SDL falls back to an invisible off-screen
// driver on its own; a console nobody can see is no console.
int driver_unseen()
{
    char name[32];
    // Only a driver SDL chose by itself counts as unseen: "offscreen" with SDL_VIDEODRIVER unset
    // or naming something else gives 1, while SDL_VIDEODRIVER=offscreen gives 0 and the console
    // opens.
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
    // The last argument 0 tells setenv to keep a value that is already in the environment.
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
}

}  // namespace

// Shuts SDL down and starts it again with no mode set. Surfaces are released while SDL is still
// up, and the environment is prepared before SDL_Init so that the settings are in place when video
// starts.
int _kynPTC::restartVideo()
{
    releaseScreen();
    SDL_Quit();
    prefer_software_presentation();
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || driver_unseen()) {
        isOpen = 0;
        return 0;
    }
    // Before a mode is set the current mode is the desktop's.
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    // Read here because current_w and current_h follow the mode once one is set. They stay 0 when
    // SDL gives no information; lay_out then uses the picture's own size for full screen.
    desktopWidth = info ? info->current_w : 0;
    desktopHeight = info ? info->current_h : 0;
    return 1;
}

// Restarts SDL before setting the mode, which also refreshes the desktop size; setMode alone
// relies on SDL already running.
int _kynPTC::open(int width, int height, int mode, int window)
{
    if (!restartVideo())
        return 0;
    return setMode(width, height, mode, window);
}

// The old screen goes first, so a refused mode leaves the console closed with no screen instead of
// keeping the previous one. A window value that is neither of the two constants gives a window
// with the cursor hidden.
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
        // Bits for red, green and blue by depth. MODE_GL_16BPP, for example, asks for a 16-bit
        // buffer split 5, 6, 5. These requests must precede SDL_SetVideoMode, which creates the GL
        // context from them.
        static const int sizes[3][3] = {{2, 3, 3}, {5, 6, 5}, {8, 8, 8}};
        const int* rgb = sizes[choice.depth == 8 ? 0 : choice.depth == 16 ? 1 : 2];
        setGlAttribute(5, choice.depth);
        setGlAttribute(1, rgb[0]);
        setGlAttribute(2, rgb[1]);
        setGlAttribute(3, rgb[2]);
    }

    // Both pointers name one surface in a plain mode. The update methods compare them to choose
    // between a direct SDL_UpdateRect and the enlarging path.
    screen = video = SDL_SetVideoMode(width, height, choice.depth, flags);
    scale = 1;
    originX = originY = 0;
    scaledMode = 0;
    if (!screen) {
        isOpen = 0;
        return 0;
    }
    // A new screen starts black, as SDL 1.2 promised; not every driver path
    // behind the compatibility layer clears it.
    if (!(flags & (SDL_OPENGL | SDL_OPENGLBLIT)))
        SDL_FillRect(screen, nullptr, 0);
    // Set before showCursor, which does nothing while the console is closed.
    isOpen = 1;
    showCursor(cursor);
    return 1;
}

void _kynPTC::releaseScreen()
{
    x_picture_close(xPicture);
    xPicture = nullptr;
    // In a plain or one-to-one mode screen and video are the same surface, so it must not be freed
    // twice.
    if (screen && screen != video)
        SDL_FreeSurface(screen);
    if (video)
        SDL_FreeSurface(video);
    screen = video = nullptr;
}

namespace {

struct scaled_layout {
    int width;  // of the video mode to ask for
    int height;
    int scale;
};

// Picks the mode size and the scale to aim for. In a 320x200 picture, window_scale 3 gives 960x600
// at scale 3; any negative value takes the automatic 80 % path. The scale is provisional, as
// setScaledMode lowers it if the display turns out smaller.
scaled_layout lay_out(int desktop_width, int desktop_height, int width, int height, int window_scale)
{
    if (window_scale == SCALED_FULLSCREEN) {
        // The whole desktop, so that the window is the desktop's size even
        // where no window manager makes it so.
        const int w = desktop_width > width ? desktop_width : width;
        // Taking the larger value keeps the mode at least as big as the picture when the desktop
        // is smaller or its size is unknown (0).
        const int h = desktop_height > height ? desktop_height : height;
        return {w, h, scale_filling(w, h, width, height)};
    }
    const int s = window_scale > 0 ? window_scale
                                   : scale_within_share(desktop_width, desktop_height, width, height, 80);
    return {width * s, height * s, s};
}

// The smallest rectangle holding every pixel that is not 0 (black in the
// direct-colour formats); empty when all are.
template <typename Pixel>
SDL_Rect unblack_box(const SDL_Surface* s)
{
    // The box starts inside out, and x1 staying at -1 marks an all-zero surface. Pixels set at
    // (10,5) and (20,7) alone give x 10, y 5, width 11, height 3.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y) {
        const Pixel* row = reinterpret_cast<const Pixel*>(static_cast<const uint8_t*>(s->pixels) + static_cast<long>(y) * s->pitch);
        int first = 0;
        while (first < s->w && row[first] == 0)
            ++first;
        if (first == s->w)
            continue;
        int last = s->w - 1;
        // Needs no lower bound: the forward scan has already found a pixel in this row that is not
        // 0.
        while (row[last] == 0)
            --last;
        if (first < x0) x0 = first;
        if (last > x1) x1 = last;
        if (y0 > y) y0 = y;
        y1 = y;
    }
    if (x1 < 0)
        return {0, 0, 0, 0};
    return {static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0 + 1), static_cast<Uint16>(y1 - y0 + 1)};
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b)
{
    // An empty box must not take part in the minimum, or its 0,0 corner would stretch the result
    // to the top left. Otherwise {10,10,5,5} and {20,12,10,3} give {10,10,20,5}.
    if (!a.w || !a.h)
        return b;
    if (!b.w || !b.h)
        return a;
    const int x0 = a.x < b.x ? a.x : b.x;
    const int y0 = a.y < b.y ? a.y : b.y;
    const int x1 = a.x + a.w > b.x + b.w ? a.x + a.w : b.x + b.w;
    const int y1 = a.y + a.h > b.y + b.h ? a.y + a.h : b.y + b.h;
    return {static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0), static_cast<Uint16>(y1 - y0)};
}

// The equal depth and masks let upscale_nearest copy pixels without converting them. For 8-bit
// formats the colours are copied too, so an index means the same in both surfaces. Returns null on
// failure; the caller owns the result.
SDL_Surface* same_format_surface(const SDL_Surface* like, int width, int height)
{
    const SDL_PixelFormat* f = like->format;
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, f->BitsPerPixel, f->Rmask, f->Gmask,
                                          f->Bmask, f->Amask);
    if (s && f->palette && s->format->palette)
        SDL_SetColors(s, f->palette->colors, 0, f->palette->ncolors);
    return s;
}

}  // namespace

int _kynPTC::openScaled(int width, int height, int mode, int window_scale)
{
    if (!restartVideo())
        return 0;
    // Forgets the window scale of an earlier picture, so that leaving full screen uses one worked
    // out for this size. setScaledMode called directly keeps the remembered scale.
    toggleScale = 0;
    return setScaledMode(width, height, mode, window_scale);
}

// Sets up the drawing surface, the display it is enlarged into and the position of the picture
// there. It clears the old state first and sets isOpen last, so each failure return leaves the
// console closed.
int _kynPTC::setScaledMode(int width, int height, int mode, int window_scale)
{
    releaseScreen();
    isOpen = 0;
    scaledMode = 0;
    // Zero means not yet known. coverDesktop fills these in when it succeeds; if they are still
    // zero further down, the display is the video surface itself.
    displayWidth = displayHeight = 0;
    const mode_choice choice = choose_mode(mode);
    // GL modes are refused because the enlargement writes pixels straight into the surface. The
    // size limit also keeps picture coordinates within the 16-bit fields of SDL_Rect.
    if (width < 1 || height < 1 || width > 16384 || height > 16384 || choice.gl)
        return 0;
    const scaled_layout layout = lay_out(desktopWidth, desktopHeight, width, height, window_scale);
    const int fullscreen = window_scale == SCALED_FULLSCREEN;
    const Uint32 flags = SDL_HWSURFACE | choice.flags | (fullscreen ? SDL_FULLSCREEN : 0);
    // Full screen, a mode of the screen's own size on a window made the
    // desktop's: the compatibility layer then keeps no desktop-sized copies.
    video = fullscreen ? coverDesktop(width, height, choice.depth, flags, layout.width, layout.height) : nullptr;
    // Reached for a window, and for full screen when coverDesktop declined: the mode itself then
    // has the full layout size.
    if (!video)
        video = SDL_SetVideoMode(layout.width, layout.height, choice.depth, flags);
    if (!video)
        return 0;
    if (displayWidth < 1 || displayHeight < 1) {
        displayWidth = video->w;
        displayHeight = video->h;
    }
    // The display may differ from what was asked for, so the scale is worked out again from its
    // real size. The cap keeps a requested window scale of 2 at 2 even in a display with room for
    // more.
    scale = scale_filling(displayWidth, displayHeight, width, height);
    if (scale > layout.scale)
        scale = layout.scale;
    // Not even scale 1 fits, and the origins below would come out negative.
    if (displayWidth < width || displayHeight < height) {
        releaseScreen();
        return 0;
    }
    SDL_FillRect(video, nullptr, 0);
    // When picture and display match exactly, the caller draws into video directly and no
    // enlarging step is needed. In all other cases drawing goes to a separate surface of the asked
    // size.
    if (scale == 1 && displayWidth == width && displayHeight == height && video->w == width && video->h == height) {
        screen = video;
    } else {
        screen = same_format_surface(video, width, height);
        if (!screen) {
            releaseScreen();
            return 0;
        }
        SDL_FillRect(screen, nullptr, 0);
    }
    // Centres the picture. On a 1920x1080 display, 320x200 at scale 5 covers 1600x1000 and starts
    // at 160, 40. With an odd remainder the extra pixel of border falls on the right or bottom.
    originX = (displayWidth - width * scale) / 2;
    originY = (displayHeight - height * scale) / 2;
    scaledMode = mode;
    // Holds the scale actually reached, not the one asked for, so toggleFullscreen can return to
    // it; SCALED_WINDOW_AUTO is not stored.
    windowScale = fullscreen ? SCALED_FULLSCREEN : scale;
    if (!fullscreen)
        toggleScale = scale;
    else if (toggleScale < 1)
        toggleScale = scale_within_share(desktopWidth, desktopHeight, width, height, 80);
    // Nothing of the new screen is on the display yet, so the first update has to show all of it,
    // and no earlier box needs erasing.
    wholeUpdate = 1;
    drawn = {0, 0, 0, 0};
    isOpen = 1;
    showCursor(fullscreen ? 0 : 1);
    if (fullscreen)
        pointer_grab_release();
    return 1;
}

// Sets the same picture size and mode again with the other window scale. The new screen surface
// starts black, so the caller has to draw and update again.
int _kynPTC::toggleFullscreen()
{
    if (!isOpen || !scaledMode || !screen)
        return 0;
    // Copied first because setScaledMode releases the surface and clears scaledMode before it uses
    // its arguments.
    const int width = screen->w;
    const int height = screen->h;
    const int mode = scaledMode;
    const int was = windowScale;
    if (setScaledMode(width, height, mode, was == SCALED_FULLSCREEN ? toggleScale : SCALED_FULLSCREEN))
        return 1;
    // Back to what worked, so the picture does not vanish.
    setScaledMode(width, height, mode, was);
    // Returned even if the old mode came back; isOpen tells whether it did.
    return 0;
}

namespace {

// The window surface, when it is width x height (any size for a negative
// width) in the video mode's format: the enlargement then goes straight
// into it.
int window_like(const SDL_Surface* video, int width, int height, window_pixels* out)
{
    if (!window_surface_get(out))
        return 0;
    const SDL_PixelFormat* f = video->format;
    // The format has to match byte for byte, since the enlargement copies pixels as they are. With
    // a negative width the size is ignored and this part alone decides.
    return (width < 0 || (out->width == width && out->height == height)) && out->bytes_per_pixel == f->BytesPerPixel &&
           out->red_mask == f->Rmask && out->green_mask == f->Gmask && out->blue_mask == f->Bmask;
}

// Black around the picture of width x height at x, y.
void clear_around(const window_pixels& w, int x, int y, int width, int height)
{
    // Counts visible pixels, not pitch, so padding at the end of a line is left alone.
    const size_t row = static_cast<size_t>(w.width) * static_cast<size_t>(w.bytes_per_pixel);
    for (int r = 0; r < w.height; ++r) {
        uint8_t* line = w.pixels + static_cast<long>(r) * w.pitch;
        if (r < y || r >= y + height) {
            std::memset(line, 0, row);
            continue;
        }
        // For 1600x1000 at 160, 40 in a 4-byte 1920x1080 window, rows 0 to 39 and 1040 to 1079 are
        // cleared whole; the others lose 640 bytes on the left and bytes 7040 to 7679 on the
        // right.
        std::memset(line, 0, static_cast<size_t>(x) * static_cast<size_t>(w.bytes_per_pixel));
        const size_t right = static_cast<size_t>(x + width) * static_cast<size_t>(w.bytes_per_pixel);
        std::memset(line + right, 0, row - right);
    }
}

// Bands of about 2 MB: large enough that a put costs little besides its
// copy, small enough to stay in the cache from being drawn to being copied.
constexpr long BAND_BYTES = 2L << 20;

x_picture* open_bands(const SDL_Surface* video, int width, int height, int scale)
{
    const SDL_PixelFormat* f = video->format;
    if (f->BytesPerPixel != 4)
        return nullptr;
    // Counts rows of the unenlarged picture, because a band must hold whole enlarged rows. Width
    // 320 at scale 5 costs 32000 bytes a row, so 65 rows fit and the band is 1600x325. It holds at
    // least one row and at most the picture's height.
    long rows = BAND_BYTES / (4L * width * scale * scale);
    if (rows < 1)
        rows = 1;
    if (rows > height)
        rows = height;
    return x_picture_open(width * scale, static_cast<int>(rows) * scale, f->Rmask, f->Gmask, f->Bmask);
}

}  // namespace

SDL_Surface* _kynPTC::coverDesktop(int width, int height, int depth, Uint32 flags, int desktop_width, int desktop_height)
{
    // Nothing to enlarge; the null sends setScaledMode to an ordinary full-screen mode.
    if (desktop_width == width && desktop_height == height)
        return nullptr;
    // A plain borderless window, made full screen only once it is the
    // desktop's size: every change of full screen waits for a window
    // manager, which a bare server never answers.
    SDL_Surface* small = SDL_SetVideoMode(width, height, depth, (flags & ~SDL_FULLSCREEN) | SDL_NOFRAME);
    window_pixels window;
    // The format is checked before the window is resized, so an unusable window surface is found
    // out early. The size cannot be checked yet, hence the -1.
    if (!small || !window_like(small, -1, -1, &window) || !window_surface_cover(desktop_width, desktop_height))
        return nullptr;
    // Straight to the X server where it can be, past the desktop-sized
    // window surface.
    xPicture = open_bands(small, width, height, scale_filling(desktop_width, desktop_height, width, height));
    // Without bands the enlargement goes into the window surface, which must be fetched again
    // because the window has changed size since the first check.
    if (!xPicture && !window_like(small, desktop_width, desktop_height, &window))
        return nullptr;
    displayWidth = desktop_width;
    displayHeight = desktop_height;
    return small;
}

// Enlarges one rectangle of screen onto the display. It goes through the X picture if there is
// one, else into the window surface if that fits the display, else into video.
void _kynPTC::presentScaled(int x, int y, int w, int h)
{
    // Cutting off a negative start shortens the rectangle as well: x -5 with w 20 becomes x 0 with
    // w 15.
    if (x < 0) { w += x; x = 0; }
    if (y < 0) { h += y; y = 0; }
    if (x + w > screen->w) w = screen->w - x;
    if (y + h > screen->h) h = screen->h - y;
    // Comes after the clipping and before the empty test, so a pending whole update goes out even
    // when the caller's rectangle is empty or off the screen.
    if (wholeUpdate) {
        // A new mode's display is black; only the screen has to go on it.
        x = y = 0;
        w = screen->w;
        h = screen->h;
    }
    if (w < 1 || h < 1)
        return;
    if (xPicture) {
        presentBands(x, y, w, h);
        return;
    }
    window_pixels window;
    const int direct = window_like(video, displayWidth, displayHeight, &window);
    if (!direct && (video->w < displayWidth || video->h < displayHeight)) {
        // The window lost the surface the small mode is shown through:
        // nothing fits into `video`; all of it again once it is back.
        wholeUpdate = 1;
        return;
    }
    // The early returns leave wholeUpdate set, so a whole update that could not be done is made up
    // for by the next call.
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;
    if (!direct && SDL_MUSTLOCK(video) && SDL_LockSurface(video) < 0) {
        if (SDL_MUSTLOCK(screen))
            SDL_UnlockSurface(screen);
        return;
    }
    uint8_t* target = direct ? window.pixels : static_cast<uint8_t*>(video->pixels);
    const int target_pitch = direct ? window.pitch : video->pitch;
    if (direct && wholeUpdate)
        clear_around(window, originX, originY, screen->w * scale, screen->h * scale);
    const int bytes = screen->format->BytesPerPixel;
    const uint8_t* from = static_cast<const uint8_t*>(screen->pixels) + static_cast<long>(y) * screen->pitch + x * bytes;
    // Screen position 10, 4 at scale 5 with origin 160, 40 lands at 210, 60 on the display. The
    // origin is not scaled.
    uint8_t* to = target + static_cast<long>(originY + y * scale) * target_pitch + static_cast<long>(originX + x * scale) * bytes;
    upscale_nearest(from, screen->pitch, w, h, bytes, to, target_pitch, scale);
    if (!direct && SDL_MUSTLOCK(video))
        SDL_UnlockSurface(video);
    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
    // Copied because the flag is cleared here, while the choice of what to refresh still depends
    // on it.
    const int whole = wholeUpdate;
    wholeUpdate = 0;
    if (direct) {
        if (whole)
            window_surface_update(0, 0, window.width, window.height);
        else
            window_surface_update(originX + x * scale, originY + y * scale, w * scale, h * scale);
        return;
    }
    if (whole) {
        // Four zeros mean the entire surface to SDL_UpdateRect.
        SDL_UpdateRect(video, 0, 0, 0, 0);
        return;
    }
    SDL_UpdateRect(video, originX + x * scale, originY + y * scale, static_cast<Uint32>(w * scale),
                   static_cast<Uint32>(h * scale));
}

// Sends the rectangle in strips, enlarging each into a buffer that is then put on the window. The
// fixed 4 bytes per pixel hold because open_bands accepts no other depth and screen shares video's
// format.
void _kynPTC::presentBands(int x, int y, int w, int h)
{
    if (wholeUpdate)
        x_picture_clear_around(xPicture, originX, originY, screen->w * scale, screen->h * scale);
    wholeUpdate = 0;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;
    const uint8_t* from = static_cast<const uint8_t*>(screen->pixels) + static_cast<long>(y) * screen->pitch + x * 4;
    window_pixels band;
    for (int row = 0; row < h && x_picture_band(xPicture, &band);) {
        // Turns the band's height back into screen rows. With 65 rows to a band, a 200-row update
        // goes out as 65, 65, 65 and 5.
        int rows = band.height / scale;
        if (rows > h - row)
            rows = h - row;
        upscale_nearest(from + static_cast<long>(row) * screen->pitch, screen->pitch, w, rows, 4, band.pixels,
                        band.pitch, scale);
        // If a band cannot be had or sent, the loop stops and the remaining rows are not shown by
        // this call.
        if (!x_picture_send(xPicture, originX + x * scale, originY + (y + row) * scale, w * scale, rows * scale))
            break;
        row += rows;
    }
    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
    // No wait for the server's copy of the last bands: it runs while the
    // frame loop goes on, and the next frame's bands wait for it if need be.
}

void _kynPTC::close()
{
    releaseScreen();
    SDL_Quit();
}

// Shows whatever may have changed since the last call, without the caller naming it. On a scaled
// screen this is the box around the pixels that are not black now or were not then.
void _kynPTC::updateScreen()
{
    if (!isOpen)
        return;
    if (screen == video) {
        SDL_UpdateRect(screen, 0, 0, 0, 0);
        return;
    }
    // What is black now and was black at the last update is black on the
    // display already: the frame's black border need not be enlarged again.
    SDL_Rect now = {0, 0, 0, 0};
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0)
        return;
    const int bytes = screen->format->BytesPerPixel;
    if (bytes == 4)
        now = unblack_box<uint32_t>(screen);
    else if (bytes == 2)
        now = unblack_box<uint16_t>(screen);
    else
        now = {0, 0, static_cast<Uint16>(screen->w), static_cast<Uint16>(screen->h)};
    if (SDL_MUSTLOCK(screen))
        SDL_UnlockSurface(screen);
    // Includes the old box so that what has turned black is wiped. A shape moved from {10,0,10,10}
    // to {30,0,10,10} gives {10,0,30,10}. Keeping now, not the union, in drawn stops the box from
    // growing with each frame.
    SDL_Rect changed = unite(now, drawn);
    drawn = now;
    // Still one update per call, as callers count on.
    if (!changed.w || !changed.h)
        changed = {0, 0, 1, 1};
    presentScaled(changed.x, changed.y, changed.w, changed.h);
}

void _kynPTC::updateRect(const SDL_Rect& rect)
{
    updateRect(rect.x, rect.y, rect.w, rect.h);
}

// On a scaled screen an empty rectangle shows nothing unless a whole update is pending; four zeros
// do not mean everything there, as they do to SDL_UpdateRect.
void _kynPTC::updateRect(int x, int y, int w, int h)
{
    if (!isOpen)
        return;
    if (screen == video) {
        SDL_UpdateRect(screen, x, y, static_cast<Uint32>(w), static_cast<Uint32>(h));
        return;
    }
    // Whatever this shows may be drawn over later; the next whole update
    // must then cover it.
    if (w > 0 && h > 0)
        drawn = unite(drawn, {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)});
    presentScaled(x, y, w, h);
}

// Empties the event queue in one call. When several keys were pressed, the later ones replace the
// earlier, so one key at most is reported per call.
int _kynPTC::pollKey(_kynMouse* mouse, int* left, int* right)
{
    int key = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_RETURN && (event.key.keysym.mod & KMOD_ALT)) {
                // The result is ignored: Alt+Enter is swallowed in a plain mode too, where the
                // toggle does nothing.
                toggleFullscreen();
                break;
            }
            key = event.key.keysym.sym;
            break;
        case SDL_VIDEOEXPOSE:
            // Whatever covered the window took the border with it.
            wholeUpdate = 1;
            break;
        case SDL_ACTIVEEVENT:
            // Gaining focus renews SDL's full-screen grab.
            if (event.active.gain && isOpen && scaledMode && windowScale == SCALED_FULLSCREEN)
                pointer_grab_release();
            break;
        case SDL_QUIT:
            key = 27;
            break;
        case SDL_MOUSEMOTION:
            if (mouse)
                *mouse = {event.motion.x, event.motion.y, event.motion.xrel, event.motion.yrel};
            // SDL's button mask has the left button in bit 1 and the right in bit 4. The outputs
            // are set to 1 but not cleared, so the caller resets them before polling, and a press
            // without motion does not set them.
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
    return key;
}

// Reading the queue also empties it: a key reported here is gone for a later pollKey, and so are
// the mouse events before and after it.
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
    // SDL reports success as 0; the console's methods report it as 1.
    return SDL_EnableKeyRepeat(delay, interval) == 0 ? 1 : 0;
}

int _kynPTC::disableKeyRepeat()
{
    // A delay of 0 is how SDL 1.2 turns key repeat off.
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
    // A longer message is cut to 1023 characters and stays terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Shown before the shutdown, so the screen is still in place while the user reads it.
    message_box(text);
    releaseScreen();
    SDL_Quit();
}

// The size callers draw at, not the enlarged size on the display.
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

// The colours are kept even without a screen. Setting a mode does not apply them, so an 8-bit
// screen opened afterwards needs applyPalette.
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
        const uint32_t c = entries ? entries[i] : 0;
        // Entries hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00FF8000
        // becomes 255, 128, 0. If lock gives no entries, all colours are black.
        colours[i].r = static_cast<Uint8>(c >> 16);
        colours[i].g = static_cast<Uint8>(c >> 8);
        colours[i].b = static_cast<Uint8>(c);
        colours[i].unused = 0;
    }
    palette.unlock();
    // Without a screen there is nothing to set.
    if (screen)
        SDL_SetColors(screen, colours, 0, PALETTE_ENTRIES);
    // In a scaled 8-bit mode the enlargement copies indices, and video looks them up in its own
    // palette, so both need the same colours.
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

// Looks at video, because a separate screen surface is made in software memory whatever the
// display is. While the console is closed this and isSoftware both give 0, so one is not the
// negation of the other.
int _kynPTC::isHardware() const
{
    return isOpen && video && (video->flags & SDL_HWSURFACE) ? 1 : 0;
}

int _kynPTC::isSoftware() const
{
    return isOpen && video && !(video->flags & SDL_HWSURFACE) ? 1 : 0;
}

int _kynPTC::videoMemory() const
{
    if (!isOpen)
        return 0;
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    return info ? static_cast<int>(info->video_mem) : 0;
}

// Packs SDL's separate capability fields into bits numbered by this method. A 0 can mean a closed
// console as well as no capabilities.
int _kynPTC::videoCapabilities() const
{
    if (!isOpen)
        return 0;
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (!info)
        return 0;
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

// Translates SDL's surface flags into the console's own numbering, in which 0x10 is not used here.
int _kynPTC::screenFlags() const
{
    if (!isOpen || !video)
        return 0;
    const Uint32 f = video->flags;
    int flags = 0;
    if (f & SDL_HWACCEL) flags |= 0x1;
    if (f & SDL_SRCCOLORKEY) flags |= 0x2;
    if (f & SDL_RLEACCEL) flags |= 0x4;
    if (f & SDL_SRCALPHA) flags |= 0x8;
    if (f & SDL_PREALLOC) flags |= 0x20;
    return flags;
}

// Takes the codes 1 to 12 of gl_attribute. A value affects the next mode set, not a context that
// already exists.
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

// A plain substring search is not enough, as one name can begin another. Looking for
// GL_EXT_texture in "GL_EXT_texture3D GL_EXT_texture", the first hit is followed by 3 and
// rejected; the second lies between a space and the end and gives 1.
int extension_listed(const char* extensions, const char* name)
{
    if (!extensions || !name || !*name)
        return 0;
    const size_t length = std::strlen(name);
    const char* from = extensions;
    while (const char* hit = std::strstr(from, name)) {
        const char* after = hit + length;
        // The test for the start of the list comes first, so that hit[-1] is not read in front of
        // the string.
        const int starts = hit == extensions || hit[-1] == ' ';
        const int ends = *after == ' ' || *after == '\0';
        if (starts && ends)
            return 1;
        // Skipping the whole hit loses nothing for a name without spaces: a word cannot begin
        // inside it.
        from = after;
    }
    return 0;
}

int _kynPTC::hasGlExtension(const char* name)
{
    if (!name)
        return 0;
    gl_library* lib = gl_library_open();
    using get_string_fn = const unsigned char* (*)(unsigned);
    auto get_string = reinterpret_cast<get_string_fn>(gl_library_symbol(lib, "glGetString"));
    int found = 0;
    // A name with a space could match two neighbouring entries of the list, so it is turned down
    // before the search.
    if (get_string && *name && !std::strchr(name, ' ')) {
        const unsigned char* extensions = get_string(GL_EXTENSIONS_NAME);
        if (extensions)
            found = extension_listed(reinterpret_cast<const char*>(extensions), name);
    }
    // Closed after the search, since both the function and the string it returned come from the
    // library.
    gl_library_close(lib);
    return found;
}
