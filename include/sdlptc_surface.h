// sdlptc_surface.h: the pixel surface, a value object owning at most one
// SDL surface.
#pragma once

#include <SDL.h>

#include <cstdint>

class _kynPTC;

class _kynSurface {
public:
    SDL_Surface* surface = nullptr;  // the pixels; null means empty
    _kynPTC* console = nullptr;      // the console this surface was made for
    int32_t lockCount = 0;
};
