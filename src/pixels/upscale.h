// upscale.h: sharp enlargement of a picture by a whole factor, and the
// factors that fit a picture onto a desktop. No SDL: the display and the
// recording both enlarge with it.
#pragma once

#include <cstdint>

// Each pixel of the width x height source becomes a scale x scale block of
// the destination (nearest neighbour). 1, 2 and 4 bytes per pixel; returns 0
// for anything else, a null buffer or a size below 1.
int upscale_nearest(const uint8_t* source, int source_pitch, int width, int height, int bytes_per_pixel,
                    uint8_t* destination, int destination_pitch, int scale);

// One row of `width` 32-bit pixels widened into width * scale pixels, for a
// writer that takes a picture row by row.
void upscale_row(const uint32_t* source, int width, int scale, uint32_t* destination);

// The largest whole factor at which width x height fits inside the area; at
// least 1 (a desktop smaller than the picture still shows it unscaled).
int scale_filling(int area_width, int area_height, int width, int height);

// The largest whole factor at which width x height fits inside `percent` per
// cent of the area in both directions; at least 1.
int scale_within_share(int area_width, int area_height, int width, int height, int percent);
