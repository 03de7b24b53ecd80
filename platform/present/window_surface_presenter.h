// window_surface_presenter.h: the screen enlarged straight into SDL 2's
// window surface.
#pragma once

#include "sdl_presenter.h"

// SDL 1.2's screen is, behind the compatibility layer, a surface of its own
// that each update copies into a texture, which the next event pump
// stretches over the whole window and sends to the X server: three passes
// over the display per frame. Drawing into SDL 2's window surface and
// updating only a rectangle of it sends just that rectangle.
//
// `screen` (taken over) shown through `video`; null where SDL 2's window
// surface is not the layout's display in the mode's format.
presenter* window_surface_presenter_open(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout);
