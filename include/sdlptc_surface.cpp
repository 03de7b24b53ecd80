// sdlptc_surface.cpp: the pixel surface (creation, locking, blits, fills,
// colour key, alpha, colour mapping, clipping, palettes).
#include "sdlptc_surface.h"
