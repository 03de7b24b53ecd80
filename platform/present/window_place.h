// window_place.h: where the window of a mode stands on the desktop.
#pragma once

// The window's position (its inside's top-left corner); 0 where it cannot
// be known. Implemented through SDL 2 (sdl2_bridge.cpp).
int window_position(int* x, int* y);
// Moves the window there; 0 where it cannot be moved.
int window_move(int x, int y);
