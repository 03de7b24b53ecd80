// clip_bounds.h: the clip rectangle in whole pixels, for the fillers and for
// the ring's dots, with the band of rows this thread draws.
#pragma once

#include <cstdint>
#include <cstring>

#include "raster.h"

// The pixels a polygon may cover: col_min <= x < col_end, row_min <= y < row_end.
struct pixel_bounds {
    int32_t col_min, col_end, row_min, row_end;
};

// The limits of a single dot, an open interval: for an integer v, v > f
// exactly when v > floor(f), and v < f when v < ceil(f). Unlike a polygon,
// a dot on the rectangle's first row or column is not drawn. A NaN side
// admits nothing.
struct dot_limits {
    int32_t x_low, x_high, y_low, y_high;  // inside: low < v < high
};

// Both, with the bits of the four floats they were made from. The rectangle
// seldom changes, so they are recomputed only when a float differs from its
// key (or the band changes). bounds and dots are the rectangle's rows
// within the band; whole_dots the rectangle's, for what depends on the
// whole frame. Each thread has its own, beside the band. The key starts as
// the bits of a NaN rectangle, with that rectangle's bounds and limits, so
// nothing needs to say whether it has been filled yet.
struct clip_bounds_cache {
    uint32_t key[4];  // clip_x_min, clip_x_max, clip_y_min, clip_y_max
    pixel_bounds bounds;
    dot_limits dots;
    dot_limits whole_dots;
};
constexpr uint32_t CLIP_BOUNDS_NAN_BITS = 0x7fc00000;
// The NaN rectangle's: pixel_ceil gives 0 and a NaN side admits no dot.
inline thread_local clip_bounds_cache raster_clip_bounds = {
    {CLIP_BOUNDS_NAN_BITS, CLIP_BOUNDS_NAN_BITS, CLIP_BOUNDS_NAN_BITS, CLIP_BOUNDS_NAN_BITS},
    {0, 0, 0, 0},
    {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN},
    {INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}};

// Makes raster_clip_bounds that of the rectangle now set (raster.cpp).
void refresh_clip_bounds();

inline const clip_bounds_cache& clip_bounds()
{
    const clip_bounds_cache& cache = raster_clip_bounds;
    uint32_t bits[4];
    std::memcpy(&bits[0], &clip_x_min, sizeof bits[0]);
    std::memcpy(&bits[1], &clip_x_max, sizeof bits[1]);
    std::memcpy(&bits[2], &clip_y_min, sizeof bits[2]);
    std::memcpy(&bits[3], &clip_y_max, sizeof bits[3]);
    if ((bits[0] ^ cache.key[0]) | (bits[1] ^ cache.key[1]) | (bits[2] ^ cache.key[2]) | (bits[3] ^ cache.key[3]))
        refresh_clip_bounds();
    return cache;
}

inline const pixel_bounds& clip_pixel_bounds() { return clip_bounds().bounds; }
inline const dot_limits& clip_dot_limits() { return clip_bounds().dots; }
inline const dot_limits& clip_whole_dot_limits() { return clip_bounds().whole_dots; }
