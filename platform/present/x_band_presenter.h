// x_band_presenter.h: the screen enlarged into bands of shared memory and
// put on SDL's X window, past SDL.
#pragma once

#include "enlarged_screen.h"

// `screen` (taken over) shown on the window under `video`; null without a
// local X server with shared memory and a 32-bit visual of the screen's
// masks.
presenter* x_band_presenter_open(SDL_Surface* screen, SDL_Surface* video, const present_layout& layout);
