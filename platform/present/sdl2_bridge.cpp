// sdl2_bridge.cpp: SDL 2's functions under the compatibility layer, looked
// up once. SDL 2's own header gives their types; nothing here links it.
#include "sdl2_bridge.h"

#include <SDL2/SDL.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include "pointer_grab.h"
#include "window_place.h"
#include "sdl_x11.h"

namespace {

struct bridge {
    SDL_Window* (*compat_window)();
    decltype(&SDL_GetWindowSurface) get_window_surface;
    decltype(&SDL_UpdateWindowSurfaceRects) update_window_surface_rects;
    decltype(&SDL_GetWindowSize) get_window_size;
    decltype(&SDL_SetWindowSize) set_window_size;
    decltype(&SDL_GetWindowPosition) get_window_position;
    decltype(&SDL_SetWindowPosition) set_window_position;
    decltype(&SDL_GetWindowFlags) get_window_flags;
    decltype(&SDL_SetWindowFullscreen) set_window_fullscreen;
    decltype(&SDL_SetWindowBordered) set_window_bordered;
    decltype(&SDL_GetGrabbedWindow) get_grabbed_window;
    decltype(&SDL_SetWindowGrab) set_window_grab;
    decltype(&SDL_GetRelativeMouseMode) get_relative_mouse_mode;
    decltype(&SDL_SetRelativeMouseMode) set_relative_mouse_mode;
    decltype(&SDL_ShowCursor) show_cursor;
};

template <typename Fn>
int find(void* library, const char* name, Fn* out)
{
    *out = reinterpret_cast<Fn>(dlsym(library, name));
    return *out != nullptr;
}

int resolve(bridge* b)
{
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!sdl2)
        return 0;
    // The ordinary symbol search first for the update, so that a preloaded
    // probe sees it as it sees SDL 1.2's.
    const int found = find(RTLD_DEFAULT, "SDL12COMPAT_GetWindow", &b->compat_window) &&
                      find(sdl2, "SDL_GetWindowSurface", &b->get_window_surface) &&
                      (find(RTLD_DEFAULT, "SDL_UpdateWindowSurfaceRects", &b->update_window_surface_rects) ||
                       find(sdl2, "SDL_UpdateWindowSurfaceRects", &b->update_window_surface_rects)) &&
                      find(sdl2, "SDL_GetWindowSize", &b->get_window_size) &&
                      find(sdl2, "SDL_SetWindowSize", &b->set_window_size) &&
                      find(sdl2, "SDL_GetWindowPosition", &b->get_window_position) &&
                      find(sdl2, "SDL_SetWindowPosition", &b->set_window_position) &&
                      find(sdl2, "SDL_GetWindowFlags", &b->get_window_flags) &&
                      find(sdl2, "SDL_SetWindowFullscreen", &b->set_window_fullscreen) &&
                      find(sdl2, "SDL_SetWindowBordered", &b->set_window_bordered) &&
                      find(sdl2, "SDL_GetGrabbedWindow", &b->get_grabbed_window) &&
                      find(sdl2, "SDL_SetWindowGrab", &b->set_window_grab) &&
                      find(sdl2, "SDL_GetRelativeMouseMode", &b->get_relative_mouse_mode) &&
                      find(sdl2, "SDL_SetRelativeMouseMode", &b->set_relative_mouse_mode) &&
                      find(sdl2, "SDL_ShowCursor", &b->show_cursor);
    // The reference dlopen took is kept once everything was found.
    if (!found)
        dlclose(sdl2);
    return found;
}

const bridge* the_bridge()
{
    static bridge table;
    static int resolved = 0;
    if (!resolved)
        resolved = resolve(&table);
    return resolved ? &table : nullptr;
}

SDL_Window* window_of(const bridge* b)
{
    return b ? b->compat_window() : nullptr;
}

// Whether a window manager that follows the desktop conventions runs on
// SDL's X display; also 1 where SDL is not on X, to leave the choice to SDL.
int window_manager_running()
{
    Display* display = nullptr;
    Window window = 0;
    if (!sdl_x11_window(&display, &window))
        return 1;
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

int sdl2_window_pixels(display_pixels* out)
{
    const bridge* b = the_bridge();
    SDL_Window* window = window_of(b);
    SDL_Surface* s = window ? b->get_window_surface(window) : nullptr;
    if (!out || !s || !s->pixels || !s->format)
        return 0;
    *out = {static_cast<uint8_t*>(s->pixels), s->w, s->h, s->pitch, s->format->BytesPerPixel,
            s->format->Rmask, s->format->Gmask, s->format->Bmask};
    return 1;
}

int sdl2_update_window(int x, int y, int width, int height)
{
    const bridge* b = the_bridge();
    SDL_Window* window = window_of(b);
    const SDL_Rect rect = {x, y, width, height};
    return window && b->update_window_surface_rects(window, &rect, 1) == 0 ? 1 : 0;
}

int sdl2_cover_desktop(int width, int height)
{
    const bridge* b = the_bridge();
    SDL_Window* window = window_of(b);
    if (!window)
        return 0;
    // Full screen on the desktop leaves the window its own size where no
    // window manager enlarges it: the window is made the desktop's first,
    // as a plain borderless one, and only then full screen for a manager.
    // Each change of full screen waits up to 100 ms for that manager, so
    // where none runs (a bare X server) the window stays a plain one.
    if (b->get_window_flags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP)
        b->set_window_fullscreen(window, 0);
    b->set_window_bordered(window, SDL_FALSE);
    b->set_window_position(window, 0, 0);
    b->set_window_size(window, width, height);
    if (window_manager_running())
        b->set_window_fullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    int w = 0, h = 0;
    b->get_window_size(window, &w, &h);
    return w == width && h == height ? 1 : 0;
}

int window_position(int* x, int* y)
{
    const bridge* b = the_bridge();
    SDL_Window* window = window_of(b);
    if (!window || !x || !y)
        return 0;
    b->get_window_position(window, x, y);
    return 1;
}

int window_move(int x, int y)
{
    const bridge* b = the_bridge();
    SDL_Window* window = window_of(b);
    if (!window)
        return 0;
    b->set_window_position(window, x, y);
    return 1;
}

void pointer_grab_release()
{
    const bridge* b = the_bridge();
    if (!b)
        return;
    if (b->get_relative_mouse_mode())
        b->set_relative_mouse_mode(SDL_FALSE);
    if (SDL_Window* window = b->get_grabbed_window())
        b->set_window_grab(window, SDL_FALSE);
    b->show_cursor(SDL_DISABLE);
}
