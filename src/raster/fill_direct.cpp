// fill_direct.cpp: span fillers that copy texels straight to pixels: the
// strip-tiled 256x256 textures (32- and 8-bit) and the row-major image.
#include <cstddef>

#include "raster.h"
#include "scan.h"
#include "simd.h"

namespace {

// u and v live in two packed registers whose sum, shifted down by 16, is the
// strip-tiled index (tu & 7) + 8 * tv + 2048 * (tu >> 3). Each keeps 15
// fraction bits in 0..14; U holds tu & 7 in 16..18 and tu >> 3 in 27..31,
// V holds tv in 19..26. Steps set the gap bits so carries ripple across.
constexpr uint32_t U_STEP_GAPS = 0x07F88000;
constexpr uint32_t V_STEP_GAPS = 0xF8078000;
constexpr uint32_t U_MASK = 0xF8077FFF;
constexpr uint32_t V_MASK = 0x07F87FFF;

inline uint32_t pack_u(int32_t a)
{
    uint32_t b = static_cast<uint32_t>(a);
    return ((b >> 1) & 0x7fff) | (b & 0x70000) | ((b << 8) & 0xF8000000);
}

inline uint32_t pack_v(int32_t a)
{
    uint32_t b = static_cast<uint32_t>(a);
    return ((b >> 1) & 0x7fff) | ((b << 3) & 0x07F80000);
}

#if SILENT_SSE2
// k steps at once, k possibly negative: packed adds through the set gap
// bits are one addition modulo 2^23 of the 15 fraction and 8 integer bits,
// so k steps are that 23-bit value times k, packed again.
inline uint32_t u_steps(int32_t d, int32_t k)
{
    const uint32_t value = ((static_cast<uint32_t>(d) >> 1) & 0x7fffff) * static_cast<uint32_t>(k) & 0x7fffff;
    return (value & 0x7fff) | (((value >> 15) & 7) << 16) | ((value >> 18) << 27) | U_STEP_GAPS;
}

inline uint32_t v_steps(int32_t d, int32_t k)
{
    const uint32_t value = ((static_cast<uint32_t>(d) >> 1) & 0x7fffff) * static_cast<uint32_t>(k) & 0x7fffff;
    return (value & 0x7fff) | ((value >> 15) << 19) | V_STEP_GAPS;
}

// Four pixels from the packed coordinates in the lanes. A lane's index is
// its sum's upper 16 bits: the sums leave the vector register two lanes at
// a time, and shifts take the indices out.
template <class Texel>
inline void copy_four(Texel* dst, const Texel* source, __m128i u, __m128i v)
{
    const __m128i sum = _mm_add_epi32(u, v);
    const uint64_t low = static_cast<uint64_t>(_mm_cvtsi128_si64(sum));
    const uint64_t high = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
    dst[0] = source[static_cast<uint32_t>(low) >> 16];
    dst[1] = source[low >> 48];
    dst[2] = source[static_cast<uint32_t>(high) >> 16];
    dst[3] = source[high >> 48];
}

template <class Texel>
void fill_strip_tiled(const spanVertexXYUV* vertices, int count, const Texel* texels,
                      int32_t dudx, int32_t dvdx)
{
    if (!texels)
        return;
    const uint32_t u_step = pack_u(dudx) | U_STEP_GAPS;
    const uint32_t v_step = pack_v(dvdx) | V_STEP_GAPS;
    // Lane k of a group of four pixels is k steps on from the first.
    const __m128i u_lanes = _mm_setr_epi32(0, int(u_step), int(u_steps(dudx, 2)), int(u_steps(dudx, 3)));
    const __m128i v_lanes = _mm_setr_epi32(0, int(v_step), int(v_steps(dvdx, 2)), int(v_steps(dvdx, 3)));
    const __m128i u_four = _mm_set1_epi32(int(u_steps(dudx, 4)));
    const __m128i v_four = _mm_set1_epi32(int(v_steps(dvdx, 4)));
    // From the group after the last whole one back to the span's last four
    // pixels, by the span's length modulo 4.
    uint32_t u_back[4], v_back[4];
    for (int r = 0; r < 4; ++r) {
        u_back[r] = u_steps(dudx, r - 4);
        v_back[r] = v_steps(dvdx, r - 4);
    }
    scan_convert(vertices, count, {dudx, dvdx},
                 [=, &u_back, &v_back](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     // Locals, so the pixel stores cannot be taken to alias them.
                     const Texel* const source = texels;
                     Texel* dst = reinterpret_cast<Texel*>(row) + xs;
                     uint32_t u = pack_u(at[0]);
                     uint32_t v = pack_v(at[1]);
                     // The masks clear the gap bits and drop the carry out of
                     // bit 31: the wrap at 256.
                     if (n < 4) {
                         const uint32_t su = u_step, sv = v_step;
                         for (int32_t k = n; k > 0; --k) {
                             *dst++ = source[(u + v) >> 16];
                             u = (u + su) & U_MASK;
                             v = (v + sv) & V_MASK;
                         }
                         return;
                     }
                     const __m128i umask = _mm_set1_epi32(int(U_MASK)), vmask = _mm_set1_epi32(int(V_MASK));
                     __m128i uu = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(int(u)), u_lanes), umask);
                     __m128i vv = _mm_and_si128(_mm_add_epi32(_mm_set1_epi32(int(v)), v_lanes), vmask);
                     Texel* const groups_end = dst + (n & ~3);
                     do {
                         copy_four(dst, source, uu, vv);
                         dst += 4;
                         uu = _mm_and_si128(_mm_add_epi32(uu, u_four), umask);
                         vv = _mm_and_si128(_mm_add_epi32(vv, v_four), vmask);
                     } while (dst != groups_end);
                     // The last four pixels once more, ending at the span's
                     // end: this covers the ones past the whole groups with
                     // no loop whose length is anyone's guess, and rewrites
                     // the others with the values they have.
                     const int r = n & 3;
                     uu = _mm_and_si128(_mm_add_epi32(uu, _mm_set1_epi32(int(u_back[r]))), umask);
                     vv = _mm_and_si128(_mm_add_epi32(vv, _mm_set1_epi32(int(v_back[r]))), vmask);
                     copy_four(dst - 4 + r, source, uu, vv);
                 });
}
#else
// The step of two steps at once: the gap-free part of a register plus a
// step is the packing of their sum, so doubling is one add and mask.
inline uint32_t double_step(uint32_t step, uint32_t mask, uint32_t gaps)
{
    return ((step + (step & mask)) & mask) | gaps;
}

template <class Texel>
void fill_strip_tiled(const spanVertexXYUV* vertices, int count, const Texel* texels,
                      int32_t dudx, int32_t dvdx)
{
    if (!texels)
        return;
    const uint32_t u_step = pack_u(dudx) | U_STEP_GAPS;
    const uint32_t v_step = pack_v(dvdx) | V_STEP_GAPS;
    const uint32_t u_step2 = double_step(u_step, U_MASK, U_STEP_GAPS);
    const uint32_t v_step2 = double_step(v_step, V_MASK, V_STEP_GAPS);
    const uint32_t u_step4 = double_step(u_step2, U_MASK, U_STEP_GAPS);
    const uint32_t v_step4 = double_step(v_step2, V_MASK, V_STEP_GAPS);
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     // Locals, so the pixel stores cannot be taken to alias them.
                     const Texel* const source = texels;
                     const uint32_t su = u_step, sv = v_step, su2 = u_step2, sv2 = v_step2;
                     const uint32_t su4 = u_step4, sv4 = v_step4;
                     Texel* dst = reinterpret_cast<Texel*>(row) + xs;
                     Texel* const end = dst + n;
                     uint32_t u = pack_u(at[0]);
                     uint32_t v = pack_v(at[1]);
                     // The masks clear the gap bits and drop the carry out of
                     // bit 31: the wrap at 256. Pixels beyond a multiple of
                     // four first, one by one.
                     for (int32_t k = n & 3; k > 0; --k) {
                         *dst++ = source[(u + v) >> 16];
                         u = (u + su) & U_MASK;
                         v = (v + sv) & V_MASK;
                     }
                     if (dst == end)
                         return;
                     // Then four at a time: four pairs of registers one step
                     // apart, each advanced by four steps, so no pixel waits
                     // on the one before it.
                     uint32_t u1 = (u + su) & U_MASK, v1 = (v + sv) & V_MASK;
                     uint32_t u2 = (u + su2) & U_MASK, v2 = (v + sv2) & V_MASK;
                     uint32_t u3 = (u1 + su2) & U_MASK, v3 = (v1 + sv2) & V_MASK;
                     do {
                         dst[0] = source[(u + v) >> 16];
                         dst[1] = source[(u1 + v1) >> 16];
                         dst[2] = source[(u2 + v2) >> 16];
                         dst[3] = source[(u3 + v3) >> 16];
                         dst += 4;
                         u = (u + su4) & U_MASK;
                         v = (v + sv4) & V_MASK;
                         u1 = (u1 + su4) & U_MASK;
                         v1 = (v1 + sv4) & V_MASK;
                         u2 = (u2 + su4) & U_MASK;
                         v2 = (v2 + sv4) & V_MASK;
                         u3 = (u3 + su4) & U_MASK;
                         v3 = (v3 + sv4) & V_MASK;
                     } while (dst != end);
                 });
}

#endif

}  // namespace

void fill_texture(const spanVertexXYUV* vertices, int count, const uint32_t* texels,
                  int32_t dudx, int32_t dvdx)
{
    fill_strip_tiled(vertices, count, texels, dudx, dvdx);
}

void fill_texture8(const spanVertexXYUV* vertices, int count, const uint8_t* texels,
                   int32_t dudx, int32_t dvdx)
{
    fill_strip_tiled(vertices, count, texels, dudx, dvdx);
}

void fill_texture_linear(const spanVertexXYUV* vertices, int count, const uint32_t* texels,
                         int32_t width, int32_t dudx, int32_t dvdx)
{
    if (!texels)
        return;
    const ptrdiff_t w = width;
    const ptrdiff_t base_step = static_cast<ptrdiff_t>(dvdx >> 16) * w + (dudx >> 16);
    // The v carry picks one of two index steps instead of multiplying by w.
    const ptrdiff_t steps[2] = {base_step, base_step + w};
    const uint32_t fu_step = static_cast<uint32_t>(dudx) & 0xffff;
    const uint32_t fv_step = static_cast<uint32_t>(dvdx) & 0xffff;
    scan_convert(vertices, count, {dudx, dvdx},
                 [=](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                     const uint32_t* const source = texels;
                     const ptrdiff_t step0 = steps[0], step1 = steps[1];
                     // Fractions kept in the top 16 bits, so each add's
                     // carry-out is the carry into the index.
                     const uint32_t su = fu_step << 16, sv = fv_step << 16;
                     uint32_t* dst = reinterpret_cast<uint32_t*>(row) + xs;
                     uint32_t* const end = dst + n;
                     ptrdiff_t index = static_cast<ptrdiff_t>(at[1] >> 16) * w + (at[0] >> 16);
                     uint32_t fu = static_cast<uint32_t>(at[0]) << 16;
                     uint32_t fv = static_cast<uint32_t>(at[1]) << 16;
                     do {
                         *dst++ = source[index];
                         const uint32_t nu = fu + su, nv = fv + sv;
                         index += (nv < fv ? step1 : step0) + (nu < fu ? 1 : 0);
                         fu = nu;
                         fv = nv;
                     } while (dst != end);
                 });
}
