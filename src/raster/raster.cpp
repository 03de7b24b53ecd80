// raster.cpp: the rasterizer's shared state.
#include "raster.h"
#include "scan.h"

#include <cstring>

#include "frame_geometry.h"

// Holds the render target and clip rectangle, and caches the rectangle's edges rounded up to whole
// pixels, keyed by their float bits.
uint32_t* raster_pixels = nullptr;
int32_t raster_pitch = 0;

float clip_x_min = 0.0f;
float clip_y_min = 0.0f;
float clip_x_max = FRAME_WIDTH;
float clip_y_max = FRAME_HEIGHT;

constexpr uint32_t NAN_BITS = 0x7fc00000;
// No finite edge has NaN bits, so the initial key matches no finite rectangle.
clip_bounds_cache raster_clip_bounds = {{NAN_BITS, NAN_BITS, NAN_BITS, NAN_BITS}, {0, 0, 0, 0}};

void refresh_clip_bounds()
{
    clip_bounds_cache& cache = raster_clip_bounds;
    const float now[4] = {clip_x_min, clip_x_max, clip_y_min, clip_y_max};
    cache.bounds = {pixel_ceil(now[0]), pixel_ceil(now[1]), pixel_ceil(now[2]), pixel_ceil(now[3])};
    std::memcpy(cache.key, now, sizeof cache.key);
}
