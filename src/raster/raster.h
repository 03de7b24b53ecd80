// raster.h: the rasterizer's shared state: the locked render target.
#pragma once

#include <cstdint>

extern uint32_t* raster_pixels;  // locked 32-bit pixels of the render target
extern int32_t raster_pitch;     // bytes from one row to the next
