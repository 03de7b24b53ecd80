// sdl_x11.cpp: SDL's own X connection and window.
#include "sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

// Asks SDL for its window information and hands out the X connection and window; on 0 both outputs
// are left untouched.
int sdl_x11_window(Display** display, Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display ||
        !info.info.x11.window)
        return 0;
    *display = info.info.x11.display;
    *window = info.info.x11.window;
    return 1;
}
