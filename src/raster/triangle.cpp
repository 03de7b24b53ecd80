// triangle.cpp: triangle drivers: outcodes, trivial reject, area and
// gradients, clipping against the clip rectangle, and the hand-over in
// 16.16 fixed point to the span filler of each mode.
#include <array>
#include <cmath>

#include "fixed.h"
#include "raster.h"
#include "scan.h"

namespace {

clipVertex* clip_lists[2][CLIP_BUFFER_SIZE];
clipVertexUVI* clip_lists_uvi[2][CLIP_BUFFER_SIZE];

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
    uint32_t code = 0;
    if (y < clip_y_min)
        code |= OUT_TOP;
    if (y > clip_y_max)
        code |= OUT_BOTTOM;
    if (x < clip_x_min)
        code |= OUT_LEFT;
    if (x > clip_x_max)
        code |= OUT_RIGHT;
    return code;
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

// Coordinates and attributes below this magnitude are finite and convert to
// 16.16 without saturating.
constexpr float SMALL = 32768.0f;

// value * 65536 rounded to nearest for |value| < SMALL: the product is exact
// in float, so this is to_fixed without its range checks.
inline int32_t to_fixed_small(float value)
{
    return static_cast<int32_t>(std::lrint(value * 65536.0f));
}

inline void store_small(spanVertexXY& s, const clipVertex& p)
{
    s.x = to_fixed_small(p.x);
    s.y = to_fixed_small(p.y);
}
inline void store_small(spanVertexXYI& s, const clipVertex& p)
{
    s = {to_fixed_small(p.x), to_fixed_small(p.y), to_fixed_small(p.u)};
}
inline void store_small(spanVertexXYUV& s, const clipVertex& p)
{
    s = {to_fixed_small(p.x), to_fixed_small(p.y), to_fixed_small(p.u), to_fixed_small(p.v)};
}
inline void store_small(spanVertexXYUVI& s, const clipVertexUVI& p)
{
    s = {to_fixed_small(p.x), to_fixed_small(p.y), to_fixed_small(p.u), to_fixed_small(p.v), to_fixed_small(p.i)};
}

inline clipVertex* const* clip_of(clipVertex* buffer, int* count) { return clip_polygon(buffer, count); }
inline clipVertexUVI* const* clip_of(clipVertexUVI* buffer, int* count) { return clip_polygon_uvi(buffer, count); }

// Everything a driver does before its filler runs. Returns the vertex count
// of the polygon left in poly (0: nothing to draw) and its gradients. The
// attributes interpolated are those of the span vertex S; a mode without
// any (the flat fill) has no area test either.
template <class V, class S>
int set_up_triangle(V* vertices, V* buffer, S* poly, std::array<int32_t, span_attributes<S>::count>& gradients)
{
    constexpr int N = span_attributes<S>::count;
    if (!vertices)
        return 0;
    // The common case: everything well inside the 16.16 range, which also
    // rules out NaN and infinity (they fail the comparison).
    bool small = true;
    for (int k = 0; k < 3; ++k) {
        small &= std::fabs(vertices[k].x) < SMALL && std::fabs(vertices[k].y) < SMALL;
        for (double a : attributes_of<N>(vertices[k]))
            small &= std::fabs(a) < SMALL;
    }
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

    for (int k = 0; k < 3; ++k)
        vertices[k].outcode = outcode_of(vertices[k].x, vertices[k].y);
    if (vertices[0].outcode & vertices[1].outcode & vertices[2].outcode)
        return 0;

    if constexpr (N > 0) {
        const float y12 = vertices[1].y - vertices[2].y;
        const float y02 = vertices[0].y - vertices[2].y;
        const double d = (static_cast<double>(vertices[0].x) - vertices[2].x) * y12 -
                         (static_cast<double>(vertices[1].x) - vertices[2].x) * y02;
        // A float y difference can overflow to infinity for extreme input.
        if (d == 0.0 || !std::isfinite(d))
            return 0;
        // One division for every gradient.
        const double inverse = 1.0 / d;
        const std::array<double, N> a0 = attributes_of<N>(vertices[0]);
        const std::array<double, N> a1 = attributes_of<N>(vertices[1]);
        const std::array<double, N> a2 = attributes_of<N>(vertices[2]);
        for (int k = 0; k < N; ++k)
            gradients[k] = to_fixed(((a0[k] - a2[k]) * y12 - (a1[k] - a2[k]) * y02) * inverse);
    }

    if (!((vertices[0].outcode | vertices[1].outcode | vertices[2].outcode) &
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
    static clipVertex buffer[CLIP_BUFFER_SIZE];
    static spanVertexXYI poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 1> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_gouraud(poly, n, g[0]);
}

void draw_triangle_texture_gouraud(clipVertexUVI* vertices, const uint8_t* texture)
{
    static clipVertexUVI buffer[CLIP_BUFFER_SIZE];
    static spanVertexXYUVI poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 3> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_texture_gouraud(poly, n, texture, g[0], g[1], g[2]);
}

void draw_triangle_texture_linear(clipVertex* vertices, const uint32_t* image, int32_t width)
{
    static clipVertex buffer[CLIP_BUFFER_SIZE];
    static spanVertexXYUV poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 2> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_texture_linear(poly, n, image, width, g[0], g[1]);
}

void draw_triangle_texture(clipVertex* vertices, const uint8_t* texture)
{
    static clipVertex buffer[CLIP_BUFFER_SIZE];
    static spanVertexXYUV poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 2> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_texture(poly, n, reinterpret_cast<const uint32_t*>(texture), g[0], g[1]);
}

void draw_triangle_texture_unlit(clipVertex* vertices, const uint8_t* texture)
{
    static clipVertex buffer[CLIP_BUFFER_SIZE];
    static spanVertexXYUV poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 2> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_texture_unlit(poly, n, texture, g[0], g[1]);
}

void draw_triangle_flat8(clipVertex* vertices, int32_t colour)
{
    static clipVertex buffer[CLIP_BUFFER_SIZE];
    static spanVertexXY poly[CLIP_BUFFER_SIZE];
    std::array<int32_t, 0> g{};
    int n = set_up_triangle(vertices, buffer, poly, g);
    if (n >= 3)
        fill_flat8(poly, n, colour);
}
