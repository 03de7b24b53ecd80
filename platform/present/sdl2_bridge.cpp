// sdl2_bridge.cpp: SDL 2's functions under the compatibility layer, looked
// up once.
#include "sdl2_bridge.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include "sdl_x11.h"

namespace {

constexpr uint32_t FULLSCREEN_DESKTOP = 0x00001001;  // SDL_WINDOW_FULLSCREEN_DESKTOP

template <typename Fn>
int find(void* library, const char* name, Fn* out)
{
    *out = reinterpret_cast<Fn>(dlsym(library, name));
    return *out != nullptr;
}

int resolve(sdl2_bridge* b)
{
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!sdl2)
        return 0;
    // The ordinary symbol search first for the update, so that a preloaded
    // probe sees it as it sees SDL 1.2's.
    b->update_window_surface_rects = reinterpret_cast<decltype(b->update_window_surface_rects)>(
        dlsym(RTLD_DEFAULT, "SDL_UpdateWindowSurfaceRects"));
    const int found = find(RTLD_DEFAULT, "SDL12COMPAT_GetWindow", &b->compat_window) &&
                      find(sdl2, "SDL_GetWindowSurface", &b->get_window_surface) &&
                      (b->update_window_surface_rects ||
                       find(sdl2, "SDL_UpdateWindowSurfaceRects", &b->update_window_surface_rects)) &&
                      find(sdl2, "SDL_GetWindowSize", &b->get_window_size) &&
                      find(sdl2, "SDL_SetWindowSize", &b->set_window_size) &&
                      find(sdl2, "SDL_SetWindowPosition", &b->set_window_position) &&
                      find(sdl2, "SDL_GetWindowFlags", &b->get_window_flags) &&
                      find(sdl2, "SDL_SetWindowFullscreen", &b->set_window_fullscreen) &&
                      find(sdl2, "SDL_SetWindowBordered", &b->set_window_bordered) &&
                      find(sdl2, "SDL_GetGrabbedWindow", &b->get_grabbed_window) &&
                      find(sdl2, "SDL_SetWindowGrab", &b->set_window_grab) &&
                      find(sdl2, "SDL_GetRelativeMouseMode", &b->get_relative_mouse_mode) &&
                      find(sdl2, "SDL_SetRelativeMouseMode", &b->set_relative_mouse_mode) &&
                      find(sdl2, "SDL_ShowCursor", &b->show_cursor);
    // The reference taken by dlopen is kept when everything was found: the
    // table must outlive any unloading by the compatibility layer.
    if (!found)
        dlclose(sdl2);
    return found;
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

const sdl2_bridge* sdl2_bridge_get()
{
    static sdl2_bridge bridge;
    static int resolved = 0;
    if (!resolved)
        resolved = resolve(&bridge);
    return resolved ? &bridge : nullptr;
}

void* sdl2_window()
{
    const sdl2_bridge* b = sdl2_bridge_get();
    return b ? b->compat_window() : nullptr;
}

int sdl2_cover_desktop(int width, int height)
{
    const sdl2_bridge* b = sdl2_bridge_get();
    void* window = b ? b->compat_window() : nullptr;
    if (!window)
        return 0;
    // Full screen on the desktop leaves the window its own size where no
    // window manager enlarges it: the window is made the desktop's first,
    // as a plain borderless one, and only then full screen for a manager.
    // Each change of full screen waits up to 100 ms for that manager, so
    // where none runs (a bare X server) the window stays a plain one.
    if (b->get_window_flags(window) & FULLSCREEN_DESKTOP)
        b->set_window_fullscreen(window, 0);
    b->set_window_bordered(window, 0);
    b->set_window_position(window, 0, 0);
    b->set_window_size(window, width, height);
    if (window_manager_running())
        b->set_window_fullscreen(window, FULLSCREEN_DESKTOP);
    int w = 0, h = 0;
    b->get_window_size(window, &w, &h);
    return w == width && h == height ? 1 : 0;
}
