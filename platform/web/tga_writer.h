// tga_writer.h: a decoded surface as an uncompressed TGA that the TGA
// decoder (sdlptc_imageloader.h) reads back into the same surface: top-down
// rows of the surface's own bytes, an 8-bit surface with its whole palette
// as 24-bit colour-map entries.
#pragma once

#include <cstdint>
#include <vector>

class _kynSurface;

// The file's bytes in `out`: 1, or 0 for an empty surface or one of another
// depth than 8, 24 or 32 bits.
int tga_encode(_kynSurface& surface, std::vector<uint8_t>& out);
