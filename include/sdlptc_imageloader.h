// sdlptc_imageloader.h: PNG (libpng), BMP (SDL's reader) and uncompressed
// TGA decoders into _kynSurface.
//
// Each decoder comes in a file-name form, which opens the file read-only
// and leaves the target untouched when it cannot, and a stream form, which
// reads from offset 0 whatever the stream's position and never closes it.
// Both free the target first, create it in system memory and answer 1, or
// 0 with the target empty. Nothing is printed: the PNG decoder keeps the
// reason for its last failure (pngFailureReason) instead of letting libpng
// write it on standard error.
//
// Images whose pixels would take more than IMAGE_MAX_BYTES, or wider or
// taller than IMAGE_MAX_SIDE, are refused before anything is allocated.
#pragma once

#include <cstdint>

class binfile;
class _kynSurface;

constexpr int32_t IMAGE_MAX_SIDE = 16384;
constexpr int64_t IMAGE_MAX_BYTES = 64 << 20;

// Grey 0 and palette 3 become FORMAT_INDEX8 (grey ramp / PLTE palette, one
// index per byte, low depths unscaled), RGB 2 FORMAT_RGB888, RGBA 6
// FORMAT_XRGB8888 with alpha left in the top byte; 16-bit samples keep their
// high byte. Grey with alpha fails.
int loadPNG(const char* fileName, _kynSurface& target);
int loadPNG(binfile& stream, _kynSurface& target);
// Why the last PNG decode failed, in libpng's or the decoder's words
// ("png: bad image color type"); empty while nothing has failed since the
// last decode began.
const char* pngFailureReason();

int loadBMP(const char* fileName, _kynSurface& target);
int loadBMP(binfile& stream, _kynSurface& target);

// Types 1 and 2 only; 8 bits FORMAT_INDEX8 (colour map or black), 16
// FORMAT_XRGB1555, 24 FORMAT_RGB888, 32 FORMAT_XRGB8888. Colour maps of at
// most 256 entries of 16, 24 or 32 bits.
int loadTGA(const char* fileName, _kynSurface& target);
int loadTGA(binfile& stream, _kynSurface& target);
