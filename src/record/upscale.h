// upscale.h: nearest-neighbour integer upscaling of 32-bit frames, so that
// every intro pixel becomes a sharp N x N block.
#pragma once

#include <cstdint>

// Widens one row of `width` pixels by `scale`: dst gets width * scale pixels.
void upscale_row(const uint32_t* src, int width, int scale, uint32_t* dst);

// Upscales a width x height frame (rows src_pitch bytes apart) into dst
// (width * scale x height * scale, rows dst_pitch bytes apart). Each source
// row is widened once and copied for its other scale - 1 rows.
void upscale_frame(const uint32_t* src, int src_pitch, int width, int height, int scale, uint32_t* dst,
                   int dst_pitch);
