// fill_shaded.h: the lit filler with every triangle through the scan
// converter's general walk, and the lit driver with every triangle through
// the clipper: the fast paths must match them pixel for pixel.
#pragma once

#include <cstdint>

#include "raster.h"

void fill_texture_gouraud_general(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                                  int32_t dudx, int32_t dvdx, int32_t didx);

// draw_triangle_texture_gouraud with every triangle through the clipper and
// the polygon filler, as the triangles that cross the clip rectangle go.
void draw_triangle_texture_gouraud_clipped(clipVertexUVI* vertices, const uint8_t* texture);
