// surface_fixture.h: pixel access for the surface and frame tests, each
// call locking and unlocking the surface around one pixel.
#pragma once

#include <cstdint>
#include <cstring>

#include "sdlptc_surface.h"

inline uint32_t pixel32(_kynSurface& s, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(s.lock());
    uint32_t v;
    std::memcpy(&v, p + y * s.pitch() + x * 4, 4);
    s.unlock();
    return v;
}

inline void set_pixel32(_kynSurface& s, int x, int y, uint32_t v)
{
    uint8_t* p = static_cast<uint8_t*>(s.lock());
    std::memcpy(p + y * s.pitch() + x * 4, &v, 4);
    s.unlock();
}

inline uint8_t pixel8(_kynSurface& s, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(s.lock());
    const uint8_t v = p[y * s.pitch() + x];
    s.unlock();
    return v;
}

inline void set_pixel8(_kynSurface& s, int x, int y, uint8_t v)
{
    static_cast<uint8_t*>(s.lock())[y * s.pitch() + x] = v;
    s.unlock();
}
