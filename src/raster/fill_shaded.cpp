// fill_shaded.cpp: span fillers for indexed textures lit through the shade
// table that follows the texels.
#include "raster.h"
#include "scan.h"
#include "simd.h"

namespace {

constexpr int SHADE_TABLE_OFFSET = 65536;  // bytes from texels to shade table
constexpr uint32_t UNLIT_LEVEL = 31;       // the level holding the plain colour

// The loops keep u and v shifted left by 8 and i by 10, so that the bits
// they need (16..23, and 16..21 of i) sit at the top of each register and
// one shift extracts them; shifting commutes with the wrapping adds.
inline uint32_t texel_offset(uint32_t u8, uint32_t v8)
{
    return ((v8 >> 24) << 8) | (u8 >> 24);
}

}  // namespace

void fill_texture_gouraud(const spanVertexXYUVI* vertices, int count, const uint8_t* base,
                          int32_t dudx, int32_t dvdx, int32_t didx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET);
#if SILENT_SSE2
    // u, v and i step in the lanes of one register, i shifted by 8 like u
    // and v: the top byte of each lane is then the texel's column, its row
    // and (modulo 64) the level. Packed to words and multiplied in pairs,
    // (column, row) becomes the texel offset and (level, 0) the level. The
    // loop needs few registers, where the scalar one, inlined into each of
    // the scan converter's row loops, ran short of them and kept its steps in
    // memory.
    const __m128i steps = _mm_setr_epi32(int(static_cast<uint32_t>(dudx) << 8), int(static_cast<uint32_t>(dvdx) << 8),
                                         int(static_cast<uint32_t>(didx) << 8), 0);
    scan_convert(vertices, count, {dudx, dvdx, didx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 3>& at) {
                     // Locals, so the pixel stores cannot be taken to alias them.
                     const uint8_t* const texels = base;
                     const uint32_t* const entries = shade;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     // The span's first pixel in scalar registers, straight
                     // from the values at xs: a single pixel is the common
                     // span, and this way is the shortest to its store.
                     {
                         const uint32_t u = static_cast<uint32_t>(at[0]) >> 16 & 255;
                         const uint32_t v = static_cast<uint32_t>(at[1]) >> 16 & 255;
                         const uint32_t level = static_cast<uint32_t>(at[2]) >> 16 & 63;
                         *dst = entries[(static_cast<uint32_t>(texels[v << 8 | u]) << 6) | level];
                     }
                     if (n == 1)
                         return;
                     uint32_t* const end = dst + n;
                     dst++;
                     const __m128i top_mask = _mm_setr_epi32(0xff, 0xff, 63, 0);
                     const __m128i weights = _mm_setr_epi16(1, 256, 1, 0, 1, 256, 1, 0);
                     __m128i uvi = _mm_add_epi32(_mm_setr_epi32(int(static_cast<uint32_t>(at[0]) << 8),
                                                                int(static_cast<uint32_t>(at[1]) << 8),
                                                                int(static_cast<uint32_t>(at[2]) << 8), 0),
                                                 steps);
                     // Two pixels a step, one register of pairs for both.
                     const __m128i steps2 = _mm_add_epi32(steps, steps);
                     const __m128i word_mask = _mm_packs_epi32(top_mask, top_mask);
                     for (; end - dst >= 2; dst += 2) {
                         const __m128i next = _mm_add_epi32(uvi, steps);
                         const __m128i words = _mm_and_si128(
                             _mm_packs_epi32(_mm_srli_epi32(uvi, 24), _mm_srli_epi32(next, 24)), word_mask);
                         const __m128i pairs = _mm_madd_epi16(words, weights);
                         const uint64_t first = static_cast<uint64_t>(_mm_cvtsi128_si64(pairs));
                         const uint64_t second = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs, pairs)));
                         const uint32_t c0 = texels[static_cast<uint32_t>(first)];
                         const uint32_t c1 = texels[static_cast<uint32_t>(second)];
                         dst[0] = entries[(c0 << 6) | static_cast<uint32_t>(first >> 32)];
                         dst[1] = entries[(c1 << 6) | static_cast<uint32_t>(second >> 32)];
                         uvi = _mm_add_epi32(uvi, steps2);
                     }
                     if (dst != end) {
                         const __m128i top = _mm_and_si128(_mm_srli_epi32(uvi, 24), top_mask);
                         const __m128i pairs = _mm_madd_epi16(_mm_packs_epi32(top, top), weights);
                         const uint64_t offset_level = static_cast<uint64_t>(_mm_cvtsi128_si64(pairs));
                         const uint32_t c = texels[static_cast<uint32_t>(offset_level)];
                         *dst = entries[(c << 6) | static_cast<uint32_t>(offset_level >> 32)];
                     }
                 });
#else
    const uint32_t du8 = static_cast<uint32_t>(dudx) << 8;
    const uint32_t dv8 = static_cast<uint32_t>(dvdx) << 8;
    const uint32_t di10 = static_cast<uint32_t>(didx) << 10;
    scan_convert(vertices, count, {dudx, dvdx, didx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 3>& at) {
                     // Locals, so the pixel stores cannot be taken to alias them.
                     const uint8_t* const texels = base;
                     const uint32_t* const entries = shade;
                     const uint32_t su = du8, sv = dv8, si = di10;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     uint32_t u = static_cast<uint32_t>(at[0]) << 8;
                     uint32_t v = static_cast<uint32_t>(at[1]) << 8;
                     uint32_t i = static_cast<uint32_t>(at[2]) << 10;
                     do {
                         uint32_t c = texels[texel_offset(u, v)];
                         // Level modulo 64, not clamped.
                         *dst++ = entries[(c << 6) | (i >> 26)];
                         u += su;
                         v += sv;
                         i += si;
                     } while (dst != end);
                 });
#endif
}

void fill_texture_unlit(const spanVertexXYUV* vertices, int count, const uint8_t* base,
                        int32_t dudx, int32_t dvdx)
{
    if (!base)
        return;
    const uint32_t* shade = reinterpret_cast<const uint32_t*>(base + SHADE_TABLE_OFFSET) + UNLIT_LEVEL;
    const uint32_t du8 = static_cast<uint32_t>(dudx) << 8;
    const uint32_t dv8 = static_cast<uint32_t>(dvdx) << 8;
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     const uint8_t* const texels = base;
                     const uint32_t* const entries = shade;
                     const uint32_t su = du8, sv = dv8;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     uint32_t u = static_cast<uint32_t>(at[0]) << 8;
                     uint32_t v = static_cast<uint32_t>(at[1]) << 8;
                     do {
                         *dst++ = entries[static_cast<uint32_t>(texels[texel_offset(u, v)]) << 6];
                         u += su;
                         v += sv;
                     } while (dst != end);
                 });
}
