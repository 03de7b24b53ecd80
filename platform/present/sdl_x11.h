// sdl_x11.h: SDL's own X connection and window.
#pragma once

#include <X11/Xlib.h>

// 1 and both filled when SDL's video runs on X and has a window; what is
// sent on this connection sits in one request stream with SDL's own.
int sdl_x11_window(Display** display, Window* window);
