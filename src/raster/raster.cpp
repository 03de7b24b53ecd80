// raster.cpp: the rasterizer's shared state.
#include "raster.h"

#include <cmath>
#include <cstring>

#include "clip_bounds.h"
#include "fixed.h"
#include "frame_geometry.h"

// Holds the render target and clip rectangle, and caches the rectangle's edges rounded up to whole
// pixels, keyed by their float bits.
uint32_t* raster_pixels = nullptr;
int32_t raster_pitch = 0;

float clip_x_min = 0.0f;
float clip_y_min = 0.0f;
float clip_x_max = FRAME_WIDTH;
float clip_y_max = FRAME_HEIGHT;

namespace {

// The rows this thread draws: all of them until a band is set.
thread_local int32_t band_top = INT32_MIN;
thread_local int32_t band_end = INT32_MAX;

int32_t dot_limit_of(float f, bool low)
{
    if (!(f == f))
        return low ? INT32_MAX : INT32_MIN;
    const double r = low ? std::floor(double(f)) : std::ceil(double(f));
    return r >= 2147483647.0 ? INT32_MAX : r <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(r);
}

}  // namespace

void refresh_clip_bounds()
{
    clip_bounds_cache& cache = raster_clip_bounds;
    const float now[4] = {clip_x_min, clip_x_max, clip_y_min, clip_y_max};
    pixel_bounds b = {pixel_ceil(now[0]), pixel_ceil(now[1]), pixel_ceil(now[2]), pixel_ceil(now[3])};
    const dot_limits whole = {dot_limit_of(now[0], true), dot_limit_of(now[1], false), dot_limit_of(now[2], true),
                              dot_limit_of(now[3], false)};
    dot_limits d = whole;
    // Only the rows change: the rectangle's own edges, and so every
    // polygon's clipped vertices, are those of the whole frame.
    if (b.row_min < band_top)
        b.row_min = band_top;
    if (b.row_end > band_end)
        b.row_end = band_end;
    const int64_t above = static_cast<int64_t>(band_top) - 1;  // above < v
    if (d.y_low < above)
        d.y_low = static_cast<int32_t>(above);
    if (d.y_high > band_end)
        d.y_high = band_end;
    cache.bounds = b;
    cache.dots = d;
    cache.whole_dots = whole;
    std::memcpy(cache.key, now, sizeof cache.key);
}

void raster_set_band(int32_t top, int32_t end)
{
    band_top = top;
    band_end = end;
    refresh_clip_bounds();
}

void raster_clear_band()
{
    raster_set_band(INT32_MIN, INT32_MAX);
}
