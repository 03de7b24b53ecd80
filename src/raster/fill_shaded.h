// fill_shaded.h: the lit filler with every triangle through the scan
// converter's general walk, which fill_texture_gouraud's own walk of the
// triangles inside the clip rectangle must match pixel for pixel.
#pragma once

#include <cstdint>

#include "raster.h"

void fill_texture_gouraud_general(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                                  int32_t dudx, int32_t dvdx, int32_t didx);
