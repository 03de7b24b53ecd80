// pointer_grab.cpp: the full-screen grab undone through SDL 2's own calls.
#include "pointer_grab.h"

#include <dlfcn.h>

namespace {

// SDL 2's signatures, with its SDL_bool and window handle as plain types:
// its headers cannot be included beside SDL 1.2's.
using get_grabbed_window_fn = void* (*)();
using set_window_grab_fn = void (*)(void*, int);
using get_relative_mode_fn = int (*)();
using set_relative_mode_fn = int (*)(int);
using show_cursor_fn = int (*)(int);

template <typename Fn>
Fn symbol(void* library, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

void pointer_grab_release()
{
    // Only the copy the compatibility layer already loaded; never a second.
    void* sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!sdl2)
        return;
    auto get_grabbed = symbol<get_grabbed_window_fn>(sdl2, "SDL_GetGrabbedWindow");
    auto set_grab = symbol<set_window_grab_fn>(sdl2, "SDL_SetWindowGrab");
    auto get_relative = symbol<get_relative_mode_fn>(sdl2, "SDL_GetRelativeMouseMode");
    auto set_relative = symbol<set_relative_mode_fn>(sdl2, "SDL_SetRelativeMouseMode");
    auto show_cursor = symbol<show_cursor_fn>(sdl2, "SDL_ShowCursor");
    if (get_relative && set_relative && get_relative())
        set_relative(0);
    if (get_grabbed && set_grab)
        if (void* window = get_grabbed())
            set_grab(window, 0);
    if (show_cursor)
        show_cursor(0);
    dlclose(sdl2);
}
