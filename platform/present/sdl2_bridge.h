// sdl2_bridge.h: the SDL 2 beneath the compatibility layer, reached through
// one table of its functions, looked up once.
#pragma once

#include "display_pixels.h"

// Only the copy of SDL 2 already loaded is used, never a second. The table
// is looked up until it is found, then kept with a reference to the library,
// so it stays valid for the whole process; every call below goes through it
// and looks nothing up. Where SDL 1.2 does not run on SDL 2, each answers 0.

// The compatibility layer's window surface, where it has a window; SDL 2
// makes a new surface where the window changed size.
int sdl2_window_pixels(display_pixels* out);

// Shows x, y, width, height of the window surface; 1 on success.
int sdl2_update_window(int x, int y, int width, int height);

// Makes the window width x height at the desktop's corner, borderless and
// full screen on the desktop as SDL 2 means it, so that a small video mode
// can be shown on the whole desktop. 1 when the window is then that size.
int sdl2_cover_desktop(int width, int height);

// The window's place (window_place.h) and the pointer grab (pointer_grab.h)
// go through the same table.
