// window_surface.cpp: SDL 2's window surface, reached past the compatibility
// layer.
#include "window_surface.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace {

// SDL 2's records and signatures, declared here: its headers cannot be
// included beside SDL 1.2's. Both records are fixed by SDL 2's ABI.
struct sdl2_pixel_format {
    uint32_t format;
    void* palette;
    uint8_t bits_per_pixel;
    uint8_t bytes_per_pixel;
    uint8_t padding[2];
    uint32_t red_mask;
    uint32_t green_mask;
    uint32_t blue_mask;
    uint32_t alpha_mask;
};

struct sdl2_surface {
    uint32_t flags;
    sdl2_pixel_format* format;
    int w;
    int h;
    int pitch;
    void* pixels;
};

struct sdl2_rect {
    int x, y, w, h;
};

using get_window_fn = void* (*)();
using get_surface_fn = sdl2_surface* (*)(void*);
using update_rects_fn = int (*)(void*, const sdl2_rect*, int);
using get_size_fn = void (*)(void*, int*, int*);
using set_size_fn = void (*)(void*, int, int);
using set_position_fn = void (*)(void*, int, int);
using get_flags_fn = uint32_t (*)(void*);
using set_fullscreen_fn = int (*)(void*, uint32_t);
using set_bordered_fn = void (*)(void*, int);

constexpr uint32_t fullscreen_desktop = 0x00001001;  // SDL_WINDOW_FULLSCREEN_DESKTOP

template <typename Fn>
Fn symbol(void* library, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(library, name));
}

// The compatibility layer's window; null without one.
void* compat_window()
{
    auto get_window = symbol<get_window_fn>(RTLD_DEFAULT, "SDL12COMPAT_GetWindow");
    return get_window ? get_window() : nullptr;
}

// Only the copy of SDL 2 the compatibility layer already loaded; never a
// second. The reference taken here is given back at once: the layer holds
// its own for as long as video runs.
void* loaded_sdl2()
{
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (sdl2)
        dlclose(sdl2);
    return sdl2;
}

// Whether a window manager that follows the desktop conventions runs on
// SDL's X display; also 1 where SDL is not on X, to leave the choice to SDL.
int window_manager_running()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return 1;
    Display* display = info.info.x11.display;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    const int asked = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                         &format, &items, &left, &data);
    const int found = asked == Success && type == XA_WINDOW && format == 32 && items == 1;
    if (data)
        XFree(data);
    return found;
}

}  // namespace

int window_surface_get(window_pixels* out)
{
    void* sdl2 = loaded_sdl2();
    void* window = compat_window();
    if (!out || !sdl2 || !window)
        return 0;
    auto get_surface = symbol<get_surface_fn>(sdl2, "SDL_GetWindowSurface");
    sdl2_surface* s = get_surface ? get_surface(window) : nullptr;
    if (!s || !s->pixels || !s->format)
        return 0;
    *out = {static_cast<uint8_t*>(s->pixels), s->w, s->h, s->pitch, s->format->bytes_per_pixel,
            s->format->red_mask, s->format->green_mask, s->format->blue_mask};
    return 1;
}

int window_surface_update(int x, int y, int width, int height)
{
    void* sdl2 = loaded_sdl2();
    void* window = compat_window();
    if (!sdl2 || !window)
        return 0;
    // The ordinary symbol search first, so that a preloaded probe sees the
    // update as it sees SDL 1.2's.
    auto update = symbol<update_rects_fn>(RTLD_DEFAULT, "SDL_UpdateWindowSurfaceRects");
    if (!update)
        update = symbol<update_rects_fn>(sdl2, "SDL_UpdateWindowSurfaceRects");
    const sdl2_rect rect = {x, y, width, height};
    return update && update(window, &rect, 1) == 0 ? 1 : 0;
}

int window_surface_cover(int width, int height)
{
    void* sdl2 = loaded_sdl2();
    void* window = compat_window();
    if (!sdl2 || !window)
        return 0;
    auto get_size = symbol<get_size_fn>(sdl2, "SDL_GetWindowSize");
    auto set_size = symbol<set_size_fn>(sdl2, "SDL_SetWindowSize");
    auto set_position = symbol<set_position_fn>(sdl2, "SDL_SetWindowPosition");
    auto get_flags = symbol<get_flags_fn>(sdl2, "SDL_GetWindowFlags");
    auto set_fullscreen = symbol<set_fullscreen_fn>(sdl2, "SDL_SetWindowFullscreen");
    auto set_bordered = symbol<set_bordered_fn>(sdl2, "SDL_SetWindowBordered");
    if (!get_size || !set_size || !set_position || !get_flags || !set_fullscreen || !set_bordered)
        return 0;
    // Full screen on the desktop leaves the window its own size where no
    // window manager enlarges it: the window is made the desktop's first,
    // as a plain borderless one, and only then full screen for a manager.
    // Each change of full screen waits up to 100 ms for that manager, so
    // where none runs (a bare X server) the window stays a plain one.
    if (get_flags(window) & fullscreen_desktop)
        set_fullscreen(window, 0);
    set_bordered(window, 0);
    set_position(window, 0, 0);
    set_size(window, width, height);
    if (window_manager_running())
        set_fullscreen(window, fullscreen_desktop);
    int w = 0, h = 0;
    get_size(window, &w, &h);
    return w == width && h == height ? 1 : 0;
}
