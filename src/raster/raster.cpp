// raster.cpp: the rasterizer's shared state.
#include "raster.h"

#include <cmath>
#include <cstring>

#include "clip_bounds.h"
#include "fixed.h"
#include "frame_geometry.h"

uint32_t* raster_pixels = nullptr;
int32_t raster_pitch = 0;

float clip_x_min = 0.0f;
float clip_y_min = 0.0f;
float clip_x_max = FRAME_WIDTH;
float clip_y_max = FRAME_HEIGHT;

namespace {

constexpr uint32_t NAN_BITS = 0x7fc00000;

int32_t dot_limit_of(float f, bool low)
{
    if (!(f == f))
        return low ? INT32_MAX : INT32_MIN;
    const double r = low ? std::floor(double(f)) : std::ceil(double(f));
    return r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(r);
}

}  // namespace

// The NaN rectangle's: pixel_ceil gives 0 and a NaN side admits no dot.
clip_bounds_cache raster_clip_bounds = {
    {NAN_BITS, NAN_BITS, NAN_BITS, NAN_BITS}, {0, 0, 0, 0}, {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}};

void refresh_clip_bounds()
{
    clip_bounds_cache& cache = raster_clip_bounds;
    const float now[4] = {clip_x_min, clip_x_max, clip_y_min, clip_y_max};
    cache.bounds = {pixel_ceil(now[0]), pixel_ceil(now[1]), pixel_ceil(now[2]), pixel_ceil(now[3])};
    cache.dots = {dot_limit_of(now[0], true), dot_limit_of(now[1], false), dot_limit_of(now[2], true),
                  dot_limit_of(now[3], false)};
    std::memcpy(cache.key, now, sizeof cache.key);
}
