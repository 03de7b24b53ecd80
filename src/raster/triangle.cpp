// triangle.cpp: triangle drivers: outcodes, trivial reject, area and
// gradients, clipping against the clip rectangle, and the hand-over in
// 16.16 fixed point to the span filler of each mode.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "fill_shaded.h"
#include "fixed.h"
#include "raster.h"
#include "scan.h"
#include "simd.h"

namespace {

// The clipped polygons handed back, one pair of lists per thread.
thread_local clipVertex* clip_lists[2][CLIP_BUFFER_SIZE];
thread_local clipVertexUVI* clip_lists_uvi[2][CLIP_BUFFER_SIZE];

// Float attributes a driver interpolates, per vertex record.
template <int N>
std::array<double, N> attributes_of(const clipVertex& p)
{
    static_assert(N <= 2, "clipVertex has two attributes");
    if constexpr (N == 0)
        return {};
    else if constexpr (N == 1)
        return {p.u};
    else
        return {p.u, p.v};
}

template <int N>
std::array<double, N> attributes_of(const clipVertexUVI& p)
{
    static_assert(N == 3, "clipVertexUVI has three attributes");
    return {p.u, p.v, p.i};
}

uint32_t outcode_of(float x, float y)
{
    // Comparisons as values, not branches: which sides a vertex crosses is
    // anyone's guess.
    return static_cast<uint32_t>(y < clip_y_min) * OUT_TOP | static_cast<uint32_t>(y > clip_y_max) * OUT_BOTTOM |
           static_cast<uint32_t>(x < clip_x_min) * OUT_LEFT | static_cast<uint32_t>(x > clip_x_max) * OUT_RIGHT;
}

// New vertex on the segment from p towards q at parameter t.
void interpolate(clipVertex& out, const clipVertex& p, const clipVertex& q, double t)
{
    out.x = static_cast<float>(p.x * (1.0 - t) + q.x * t);
    out.y = static_cast<float>(p.y * (1.0 - t) + q.y * t);
    out.u = static_cast<float>(p.u * (1.0 - t) + q.u * t);
    out.v = static_cast<float>(p.v * (1.0 - t) + q.v * t);
}

void interpolate(clipVertexUVI& out, const clipVertexUVI& p, const clipVertexUVI& q, double t)
{
    out.x = static_cast<float>(p.x * (1.0 - t) + q.x * t);
    out.y = static_cast<float>(p.y * (1.0 - t) + q.y * t);
    out.u = static_cast<float>(p.u * (1.0 - t) + q.u * t);
    out.v = static_cast<float>(p.v * (1.0 - t) + q.v * t);
    out.i = static_cast<float>(p.i * (1.0 - t) + q.i * t);
}

// Sutherland-Hodgman against left, right, top and bottom in turn, keeping
// the input order (and so the winding).
template <class V>
V* const* clip_generic(V* buffer, int* count, V* (&lists)[2][CLIP_BUFFER_SIZE])
{
    *count = 0;
    if (!buffer)
        return lists[0];
    int used = 3;  // records of the buffer in use
    V** in = lists[0];
    V** out = lists[1];
    int n = 3;
    for (int k = 0; k < 3; ++k)
        in[k] = &buffer[k];

    const uint32_t sides[4] = {OUT_LEFT, OUT_RIGHT, OUT_TOP, OUT_BOTTOM};
    for (uint32_t side : sides) {
        const bool vertical = side == OUT_LEFT || side == OUT_RIGHT;
        const double c = side == OUT_LEFT ? clip_x_min
                         : side == OUT_RIGHT ? clip_x_max
                         : side == OUT_TOP ? clip_y_min
                                           : clip_y_max;
        int m = 0;
        for (int k = 0; k < n; ++k) {
            V* p = in[k];
            V* q = in[k + 1 == n ? 0 : k + 1];
            const bool p_inside = !(p->outcode & side);
            const bool q_inside = !(q->outcode & side);
            if (p_inside)
                out[m++] = p;
            if (p_inside == q_inside)
                continue;
            // Rounding can make a sliver cross a side more often than a
            // convex polygon may; such a polygon is dropped rather than
            // overrun the buffer.
            if (used == CLIP_BUFFER_SIZE || m == CLIP_BUFFER_SIZE)
                return lists[0];
            V* r = &buffer[used++];
            double from = vertical ? p->x : p->y;
            double to = vertical ? q->x : q->y;
            double t = to != from ? (c - from) / (to - from) : 0.0;
            interpolate(*r, *p, *q, t);
            if (vertical) {
                r->x = static_cast<float>(c);
                r->outcode = outcode_of(r->x, r->y) & (OUT_TOP | OUT_BOTTOM);
            } else {
                r->y = static_cast<float>(c);
                r->outcode = 0;  // on the top side, so not below the bottom
            }
            out[m++] = r;
        }
        V** swap = in;
        in = out;
        out = swap;
        n = m;
        if (n == 0)
            break;
    }
    *count = n;
    return in;
}

inline void store(spanVertexXY& s, const std::array<double, 0>&) { (void)s; }
inline void store(spanVertexXYI& s, const std::array<double, 1>& a) { s.i = to_fixed(a[0]); }
inline void store(spanVertexXYUV& s, const std::array<double, 2>& a)
{
    s.u = to_fixed(a[0]);
    s.v = to_fixed(a[1]);
}
inline void store(spanVertexXYUVI& s, const std::array<double, 3>& a)
{
    s.u = to_fixed(a[0]);
    s.v = to_fixed(a[1]);
    s.i = to_fixed(a[2]);
}

inline void clear_unused(clipVertex& p, int used)
{
    if (used < 1)
        p.u = 0.0f;
    if (used < 2)
        p.v = 0.0f;
}
inline void clear_unused(clipVertexUVI&, int) {}

// Whether x, y and the N attributes of all three vertices have magnitudes
// below 32768, which makes them finite and lets them convert to 16.16
// without saturating. Tested on the float bits: without its sign such a
// value is below 0x47000000 (NaN and infinity are above), and adding
// 0x39000000 carries any other into the top bit.
template <int N, class V>
[[gnu::always_inline]] inline bool all_small(const V* vertices)
{
    static_assert(offsetof(V, x) == 0 && offsetof(V, y) == 4 && offsetof(V, u) == 8 && offsetof(V, v) == 12,
                  "x, y and the attributes lead the record");
    static_assert(sizeof(V) >= 16, "four fields to a vector");
    constexpr int fields = 2 + N;
#if SILENT_SSE2
    // x, y, u, v of a record in one vector; lanes past the used fields are
    // masked to 0, and a fifth field (i) is tested on its own.
    const __m128i magnitude = _mm_setr_epi32(int(0x7fffffff), int(0x7fffffff), fields > 2 ? int(0x7fffffff) : 0,
                                             fields > 3 ? int(0x7fffffff) : 0);
    const __m128i bias = _mm_setr_epi32(0x39000000, 0x39000000, fields > 2 ? 0x39000000 : 0,
                                        fields > 3 ? 0x39000000 : 0);
    __m128i above = _mm_setzero_si128();
    uint32_t above5 = 0;
    for (int k = 0; k < 3; ++k) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&vertices[k]));
        above = _mm_or_si128(above, _mm_add_epi32(_mm_and_si128(bits, magnitude), bias));
        if constexpr (fields > 4) {
            uint32_t b;
            std::memcpy(&b, reinterpret_cast<const char*>(&vertices[k]) + 16, sizeof b);
            above5 |= (b & 0x7fffffffu) + 0x39000000u;
        }
    }
    return !_mm_movemask_ps(_mm_castsi128_ps(above)) && !(above5 >> 31);
#else
    uint32_t above = 0;
    for (int k = 0; k < 3; ++k) {
        uint32_t bits[fields];
        std::memcpy(bits, &vertices[k], sizeof bits);
        for (int j = 0; j < fields; ++j)
            above |= (bits[j] & 0x7fffffffu) + 0x39000000u;
    }
    return !(above >> 31);
#endif
}

// The outcodes of the three vertices, written into them.
template <class V>
[[gnu::always_inline]] inline void set_outcodes(V* vertices)
{
#if SILENT_SSE2
    // Lanes (y, y, x, x) against (y_min, -, x_min, -) and (-, y_max, -,
    // x_max): a NaN side compares false, as in outcode_of, and the four
    // results in lane order are the bits TOP, BOTTOM, LEFT, RIGHT.
    static_assert(OUT_TOP == 1 && OUT_BOTTOM == 2 && OUT_LEFT == 4 && OUT_RIGHT == 8, "bits in lane order");
    const float none = std::numeric_limits<float>::quiet_NaN();
    const __m128 low = _mm_setr_ps(clip_y_min, none, clip_x_min, none);
    const __m128 high = _mm_setr_ps(none, clip_y_max, none, clip_x_max);
    for (int k = 0; k < 3; ++k) {
        const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&vertices[k].x)));
        const __m128 p = _mm_shuffle_ps(xy, xy, _MM_SHUFFLE(0, 0, 1, 1));
        vertices[k].outcode =
            static_cast<uint32_t>(_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(p, low), _mm_cmpgt_ps(p, high))));
    }
#else
    for (int k = 0; k < 3; ++k)
        vertices[k].outcode = outcode_of(vertices[k].x, vertices[k].y);
#endif
}

// value * 65536 rounded to nearest for the values all_small admits: the
// product is exact in float, so this is to_fixed without its range checks.
inline int32_t to_fixed_small(float value)
{
    return static_cast<int32_t>(std::lrint(value * 65536.0f));
}

// The same for four consecutive floats at once.
inline void to_fixed_small4(const float* in, int32_t* out)
{
#if SILENT_SSE2
    // Rounds in the current mode, to nearest by default, as lrint does.
    const __m128i fixed = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(65536.0f)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), fixed);
#else
    for (int k = 0; k < 4; ++k)
        out[k] = to_fixed_small(in[k]);
#endif
}

inline void store_small(spanVertexXY& s, const clipVertex& p)
{
    s = {to_fixed_small(p.x), to_fixed_small(p.y)};
}
inline void store_small(spanVertexXYI& s, const clipVertex& p)
{
    s = {to_fixed_small(p.x), to_fixed_small(p.y), to_fixed_small(p.u)};
}
// x, y, u and v of the span vertex as one block: one store, no repacking.
template <class S>
inline void store_small_xyuv(S& s, const float* xyuv)
{
    static_assert(offsetof(S, x) == 0 && offsetof(S, y) == 4 && offsetof(S, u) == 8 && offsetof(S, v) == 12,
                  "x, y, u, v lead the record");
    int32_t f[4];
    to_fixed_small4(xyuv, f);
    std::memcpy(&s, f, sizeof f);
}
inline void store_small(spanVertexXYUV& s, const clipVertex& p) { store_small_xyuv(s, &p.x); }
inline void store_small(spanVertexXYUVI& s, const clipVertexUVI& p)
{
    store_small_xyuv(s, &p.x);
    s.i = to_fixed_small(p.i);
}

// The x gradients of the N attributes over the triangle, in 16.16; false
// when it has no area. Each numerator (a0 - a2) * y12 - (a1 - a2) * y02
// shares the one division by the doubled area d, x's own numerator.
template <int N, class V>
[[gnu::always_inline]] inline bool plane_gradients(const V* vertices, std::array<int32_t, N>& gradients)
{
    const float y12 = vertices[1].y - vertices[2].y;
    const float y02 = vertices[0].y - vertices[2].y;
#if SILENT_SSE2
    // Lanes of doubles: (x, i) or (x, u) and (u, v), as the layout has them.
    constexpr int pairs = N == 1 ? 1 : 2;
    __m128d numerators[pairs];
    {
        const __m128d w12 = _mm_set1_pd(y12), w02 = _mm_set1_pd(y02);
        __m128d p[3][pairs];
        for (int k = 0; k < 3; ++k) {
            const __m128 uv = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&vertices[k].u)));
            float second = 0.0f;  // the lane beside x
            if constexpr (N == 1)
                second = vertices[k].u;
            else if constexpr (N == 3)
                second = vertices[k].i;
            p[k][0] = _mm_cvtps_pd(_mm_setr_ps(vertices[k].x, second, 0.0f, 0.0f));
            if constexpr (pairs == 2)
                p[k][1] = _mm_cvtps_pd(uv);
        }
        for (int j = 0; j < pairs; ++j)
            numerators[j] = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(p[0][j], p[2][j]), w12),
                                       _mm_mul_pd(_mm_sub_pd(p[1][j], p[2][j]), w02));
    }
    const double d = _mm_cvtsd_f64(numerators[0]);
    // A float y difference can overflow to infinity for extreme input.
    if (d == 0.0 || !std::isfinite(d))
        return false;
    const __m128d scale = _mm_set1_pd(1.0 / d);
    // Rounded as lrint (the current mode); a lane out of range or NaN comes
    // back as INT32_MIN, and then to_fixed decides, saturating.
    alignas(16) int32_t fixed[4];
    alignas(16) double values[4];
    for (int j = 0; j < pairs; ++j) {
        const __m128d value = _mm_mul_pd(numerators[j], scale);
        _mm_store_pd(&values[2 * j], value);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&fixed[2 * j]),
                         _mm_cvtpd_epi32(_mm_mul_pd(value, _mm_set1_pd(65536.0))));
    }
    // Lanes of fixed[] and values[] in attribute order.
    constexpr int lane[3] = {N == 1 ? 1 : 2, 3, 1};
    for (int k = 0; k < N; ++k) {
        const int32_t g = fixed[lane[k]];
        gradients[k] = g != INT32_MIN ? g : to_fixed(values[lane[k]]);
    }
#else
    const double d = (static_cast<double>(vertices[0].x) - vertices[2].x) * y12 -
                     (static_cast<double>(vertices[1].x) - vertices[2].x) * y02;
    // A float y difference can overflow to infinity for extreme input.
    if (d == 0.0 || !std::isfinite(d))
        return false;
    // One division for every gradient.
    const double inverse = 1.0 / d;
    const std::array<double, N> a0 = attributes_of<N>(vertices[0]);
    const std::array<double, N> a1 = attributes_of<N>(vertices[1]);
    const std::array<double, N> a2 = attributes_of<N>(vertices[2]);
    for (int k = 0; k < N; ++k)
        gradients[k] = to_fixed(((a0[k] - a2[k]) * y12 - (a1[k] - a2[k]) * y02) * inverse);
#endif
    return true;
}

inline clipVertex* const* clip_of(clipVertex* buffer, int* count) { return clip_polygon(buffer, count); }
inline clipVertexUVI* const* clip_of(clipVertexUVI* buffer, int* count) { return clip_polygon_uvi(buffer, count); }

// Everything a driver does before its filler runs. Returns the vertex count
// of the polygon left in poly (0: nothing to draw) and its gradients. The
// attributes interpolated are those of the span vertex S; a mode without
// any (the flat fill) has no area test either.
template <class V, class S, bool AlwaysClip = false>
int set_up_triangle(V* vertices, V* buffer, S* poly, std::array<int32_t, span_attributes<S>::count>& gradients)
{
    constexpr int N = span_attributes<S>::count;
    if (!vertices)
        return 0;
    // The common case: everything well inside the 16.16 range, which also
    // rules out NaN and infinity.
    const bool small = all_small<N>(vertices);
    if (!small) {
        // NaN and infinity have no place on the screen and no 16.16 value.
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(vertices[k].x) || !std::isfinite(vertices[k].y))
                return 0;
            for (double a : attributes_of<N>(vertices[k]))
                if (!std::isfinite(a))
                    return 0;
        }
    }

    set_outcodes(vertices);
    if (vertices[0].outcode & vertices[1].outcode & vertices[2].outcode)
        return 0;

    if constexpr (N > 0) {
        if (!plane_gradients<N>(vertices, gradients))
            return 0;
    }

    if (!AlwaysClip && !((vertices[0].outcode | vertices[1].outcode | vertices[2].outcode) &
                         (OUT_TOP | OUT_BOTTOM | OUT_LEFT | OUT_RIGHT))) {
        if (small) {
            for (int k = 0; k < 3; ++k)
                store_small(poly[k], vertices[k]);
        } else {
            for (int k = 0; k < 3; ++k) {
                poly[k].x = to_fixed(vertices[k].x);
                poly[k].y = to_fixed(vertices[k].y);
                store(poly[k], attributes_of<N>(vertices[k]));
            }
        }
        return 3;
    }

    for (int k = 0; k < 3; ++k) {
        buffer[k] = vertices[k];
        clear_unused(buffer[k], N);
    }
    int count = 0;
    V* const* list = clip_of(buffer, &count);
    if (count < 3)
        return 0;
    for (int k = 0; k < count; ++k) {
        poly[k].x = to_fixed(list[k]->x);
        poly[k].y = to_fixed(list[k]->y);
        store(poly[k], attributes_of<N>(*list[k]));
    }
    return count;
}

}  // namespace

clipVertex* const* clip_polygon(clipVertex* buffer, int* count)
{
    int unused;
    return clip_generic(buffer, count ? count : &unused, clip_lists);
}

clipVertexUVI* const* clip_polygon_uvi(clipVertexUVI* buffer, int* count)
{
    int unused;
    return clip_generic(buffer, count ? count : &unused, clip_lists_uvi);
}

void draw_triangle_gouraud(clipVertex* vertices)
{
    clipVertex buffer[CLIP_BUFFER_SIZE];
    spanVertexXYI poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 1> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_gouraud(poly, n, g[0]);
}

namespace {

// Out of line: the clip buffers and the clipper need a large frame, which
// the driver's path for triangles inside the rectangle would pay for too.
template <bool AlwaysClip>
[[gnu::noinline]] void draw_lit_polygon(clipVertexUVI* vertices, const uint8_t* texture)
{
    clipVertexUVI buffer[CLIP_BUFFER_SIZE];
    spanVertexXYUVI poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 3> g{};
    int n = set_up_triangle<clipVertexUVI, spanVertexXYUVI, AlwaysClip>(vertices, buffer, poly, g);
    if (n < 3)
        return;
    if (raster_bilinear)
        fill_texture_gouraud_bilinear(poly, n, texture, g[0], g[1], g[2]);
    else
        fill_texture_gouraud(poly, n, texture, g[0], g[1], g[2]);
}

}  // namespace

void draw_triangle_texture_gouraud(clipVertexUVI* vertices, const uint8_t* texture)
{
    // Almost every lit triangle is small and inside the clip rectangle: it
    // goes straight to the filler, with no clip buffers on the way.
    if (vertices && !raster_bilinear && all_small<3>(vertices)) {
        set_outcodes(vertices);
        const uint32_t any = vertices[0].outcode | vertices[1].outcode | vertices[2].outcode;
        if (!(any & (OUT_TOP | OUT_BOTTOM | OUT_LEFT | OUT_RIGHT))) {
            std::array<int32_t, 3> g;
            if (!plane_gradients<3>(vertices, g))
                return;
            spanVertexXYUVI poly[3];
            for (int k = 0; k < 3; ++k)
                store_small(poly[k], vertices[k]);
            fill_texture_gouraud(poly, 3, texture, g[0], g[1], g[2]);
            return;
        }
    }
    draw_lit_polygon<false>(vertices, texture);
}

void draw_triangle_texture_gouraud_clipped(clipVertexUVI* vertices, const uint8_t* texture)
{
    draw_lit_polygon<true>(vertices, texture);
}

void draw_triangle_texture_linear(clipVertex* vertices, const uint32_t* image, int32_t width)
{
    clipVertex buffer[CLIP_BUFFER_SIZE];
    spanVertexXYUV poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 2> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_texture_linear(poly, n, image, width, g[0], g[1]);
}

void draw_triangle_texture(clipVertex* vertices, const uint8_t* texture)
{
    clipVertex buffer[CLIP_BUFFER_SIZE];
    spanVertexXYUV poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 2> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n < 3)
        return;
    if (raster_bilinear)
        fill_texture_bilinear(poly, n, reinterpret_cast<const uint32_t*>(texture), g[0], g[1]);
    else
        fill_texture(poly, n, reinterpret_cast<const uint32_t*>(texture), g[0], g[1]);
}

void draw_triangle_texture_unlit(clipVertex* vertices, const uint8_t* texture)
{
    clipVertex buffer[CLIP_BUFFER_SIZE];
    spanVertexXYUV poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 2> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_texture_unlit(poly, n, texture, g[0], g[1]);
}

void draw_triangle_flat8(clipVertex* vertices, int32_t colour)
{
    clipVertex buffer[CLIP_BUFFER_SIZE];
    spanVertexXY poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 0> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_flat8(poly, n, colour);
}
