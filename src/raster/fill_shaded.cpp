// fill_shaded.cpp: span fillers for indexed textures lit through the shade
// table that follows the texels.
#include "raster.h"
#include "scan.h"

namespace {

constexpr int SHADE_TABLE_OFFSET = 65536;  // bytes from texels to shade table
constexpr uint32_t UNLIT_LEVEL = 31;       // the level holding the plain colour

// Texel offset: tv (bits 16..23 of v) high byte, tu (bits 16..23 of u) low.
inline uint32_t texel_offset(uint32_t u, uint32_t v)
{
    return ((v >> 8) & 0xff00) | ((u >> 16) & 0xff);
}

}  // namespace

void fill_texture_gouraud(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                          int32_t dudx, int32_t dvdx, int32_t didx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET);
    const uint32_t du = static_cast<uint32_t>(dudx);
    const uint32_t dv = static_cast<uint32_t>(dvdx);
    const uint32_t di = static_cast<uint32_t>(didx);
    scan_convert(vertices, count, {dudx, dvdx, didx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 3>& at) {
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t u = static_cast<uint32_t>(at[0]);
                     uint32_t v = static_cast<uint32_t>(at[1]);
                     uint32_t i = static_cast<uint32_t>(at[2]);
                     for (int32_t k = 0; k < n; ++k) {
                         uint32_t c = base[texel_offset(u, v)];
                         // Level modulo 64, not clamped.
                         dst[k] = shade[(c << 6) | ((i >> 16) & 63)];
                         u += du;
                         v += dv;
                         i += di;
                     }
                 });
}

void fill_texture_unlit(const spanVertexXYUV* vertices, int count, const uint8_t* base,
                        int32_t dudx, int32_t dvdx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET) + UNLIT_LEVEL;
    const uint32_t du = static_cast<uint32_t>(dudx);
    const uint32_t dv = static_cast<uint32_t>(dvdx);
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t u = static_cast<uint32_t>(at[0]);
                     uint32_t v = static_cast<uint32_t>(at[1]);
                     for (int32_t k = 0; k < n; ++k) {
                         dst[k] = shade[static_cast<uint32_t>(base[texel_offset(u, v)]) << 6];
                         u += du;
                         v += dv;
                     }
                 });
}
