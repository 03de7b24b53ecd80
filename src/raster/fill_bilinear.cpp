// fill_bilinear.cpp: the textured span fillers with bilinear sampling, for
// frames where a texel covers many pixels: each pixel blends the four texels
// around its sample point, weighted by the point's place between their
// centres.
#include "raster.h"
#include "scan.h"

int32_t raster_bilinear = 0;

namespace {

constexpr int SHADE_TABLE_OFFSET = 65536;  // bytes from texels to shade table

// The four texels around the 16.16 point u, v (texel t's centre at t + 0.5),
// wrapping at 256 both ways.
struct texel_square {
    uint32_t u0, u1, v0, v1;  // texel columns and rows
    uint32_t fu, fv;          // 0..255: how far towards u1, v1
};

inline texel_square square_at(int32_t u, int32_t v)
{
    const uint32_t su = static_cast<uint32_t>(u) - 0x8000u;
    const uint32_t sv = static_cast<uint32_t>(v) - 0x8000u;
    texel_square s;
    s.u0 = (su >> 16) & 255;
    s.v0 = (sv >> 16) & 255;
    s.u1 = (s.u0 + 1) & 255;
    s.v1 = (s.v0 + 1) & 255;
    s.fu = (su >> 8) & 255;
    s.fv = (sv >> 8) & 255;
    return s;
}

// The weighted mean of four 0x00RRGGBB colours (weights summing to 256);
// the top byte is the first colour's.
inline uint32_t blend4(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fu, uint32_t fv)
{
    const uint32_t w00 = (256 - fu) * (256 - fv) >> 8;
    const uint32_t w10 = fu * (256 - fv) >> 8;
    const uint32_t w01 = (256 - fu) * fv >> 8;
    const uint32_t w11 = 256 - w00 - w10 - w01;
    const uint32_t rb = (c00 & 0xFF00FF) * w00 + (c10 & 0xFF00FF) * w10 + (c01 & 0xFF00FF) * w01 +
                        (c11 & 0xFF00FF) * w11;
    const uint32_t g = (c00 & 0xFF00) * w00 + (c10 & 0xFF00) * w10 + (c01 & 0xFF00) * w01 + (c11 & 0xFF00) * w11;
    return (c00 & 0xFF000000) | ((rb >> 8) & 0xFF00FF) | ((g >> 8) & 0xFF00);
}

// Element of texel (u, v) in the strip-tiled layout.
inline uint32_t strip_index(uint32_t u, uint32_t v)
{
    return (u & 7) + 8 * v + 2048 * (u >> 3);
}

}  // namespace

void fill_texture_gouraud_bilinear(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                                   int32_t dudx, int32_t dvdx, int32_t didx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET);
    scan_convert(vertices, count, {dudx, dvdx, didx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 3>& at) {
                     const uint8_t* const texels = base;
                     const uint32_t* const entries = shade;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     uint32_t u = static_cast<uint32_t>(at[0]), v = static_cast<uint32_t>(at[1]);
                     uint32_t i = static_cast<uint32_t>(at[2]);
                     do {
                         const texel_square s = square_at(static_cast<int32_t>(u), static_cast<int32_t>(v));
                         // Level modulo 64, as the nearest filler takes it.
                         const uint32_t level = (i >> 16) & 63;
                         const uint32_t r0 = s.v0 << 8, r1 = s.v1 << 8;
                         *dst++ = blend4(entries[(uint32_t(texels[r0 | s.u0]) << 6) | level],
                                         entries[(uint32_t(texels[r0 | s.u1]) << 6) | level],
                                         entries[(uint32_t(texels[r1 | s.u0]) << 6) | level],
                                         entries[(uint32_t(texels[r1 | s.u1]) << 6) | level], s.fu, s.fv);
                         u += static_cast<uint32_t>(dudx);
                         v += static_cast<uint32_t>(dvdx);
                         i += static_cast<uint32_t>(didx);
                     } while (dst != end);
                 });
}

void fill_texture_bilinear(const spanVertexXYUV* vertices, int count, const uint32_t* texels, int32_t dudx,
                           int32_t dvdx)
{
    if (!texels)
        return;
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     const uint32_t* const source = texels;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     uint32_t u = static_cast<uint32_t>(at[0]), v = static_cast<uint32_t>(at[1]);
                     do {
                         const texel_square s = square_at(static_cast<int32_t>(u), static_cast<int32_t>(v));
                         *dst++ = blend4(source[strip_index(s.u0, s.v0)], source[strip_index(s.u1, s.v0)],
                                         source[strip_index(s.u0, s.v1)], source[strip_index(s.u1, s.v1)], s.fu,
                                         s.fv);
                         u += static_cast<uint32_t>(dudx);
                         v += static_cast<uint32_t>(dvdx);
                     } while (dst != end);
                 });
}
