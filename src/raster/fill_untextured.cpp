// fill_untextured.cpp: span fillers without a texture: Gouraud grey and the
// 8-bit flat fill.
#include <cstring>

#include "raster.h"
#include "scan.h"

// Fills polygons with grey or a flat byte by handing scan_convert a lambda that writes one span.
// fill_gouraud steps i across the span with wrapping unsigned adds: 0x00800000 gives level 0x80
// and pixel 0x808080. Its loop writes before it tests, so a span needs at least one pixel.
void fill_gouraud(const spanVertexXYI* vertices, int count, int32_t didx)
{
    const uint32_t step = static_cast<uint32_t>(didx);
    scan_convert(vertices, count, {didx},
                 [step](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 1>& at) {
                     const uint32_t si = step;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     uint32_t i = static_cast<uint32_t>(at[0]);
                     do {
                         // The grey level wraps at 256 rather than clamping.
                         *dst++ = ((i >> 16) & 0xff) * 0x010101u;
                         i += si;
                     } while (dst != end);
                 });
}

void fill_flat8(const spanVertexXY* vertices, int count, int32_t colour)
{
    const int value = colour & 0xff;
    scan_convert(vertices, count, {},
                 [value](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 0>&) {
                     // With one byte per pixel, xs is a byte offset and n a byte count.
                     std::memset(row + xs, value, static_cast<size_t>(n));
                 });
}
