// png_frame.h: one 32-bit frame written as an RGB PNG, upscaled by an
// integer factor. libpng's complaints are kept, not printed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Writes width x height pixels 0x00RRGGBB (rows `pitch` bytes apart) as a
// (width * scale) x (height * scale) PNG to `file`. 1, or 0 with *error set.
int png_frame_write(FILE* file, const uint32_t* pixels, int pitch, int width, int height, int scale,
                    std::string* error);
