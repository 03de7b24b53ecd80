// peer_draw_list.h: turns our renderer's dumped drawing steps into the runs a
// user of a general-purpose renderer would submit: consecutive polygons of
// one texture become one triangle list, consecutive ring dots one point list
// (where a dot is a disc of pixels, also as the disc's one-row spans).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "scene_dump_format.h"

namespace peer_list {

struct vertex {
    float x, y;      // pixels; the sample point of pixel (x, y) is its centre
    float s, t;      // texture coordinates, 0..1 across the texture
    uint8_t r, g, b; // modulation colour
};

struct point {
    float x, y;
    uint32_t colour;  // 0x00RRGGBB
};

// Pixels x .. x + length - 1 of row y, all of one colour.
struct span {
    int32_t x, y, length;
    uint32_t colour;
};

struct run {
    bool triangles = true;
    uint32_t texture = scene_dump::NO_TEXTURE;
    bool tiled = false;  // needs the texture repeated 2x2 (coordinates beyond one tile)
    std::vector<vertex> vertices;  // three per triangle
    std::vector<point> points;  // the dots' centres
    std::vector<span> spans;    // their pixels, when dots are discs
};

// Our light levels brighten the texture; modulation can only darken, so the
// peers get a grey ramp that keeps lit faces the brightest.
inline uint8_t level_grey(uint32_t mode, float i)
{
    if (mode == 3) return static_cast<uint8_t>(std::fmin(255.f, std::fmax(0.f, i)));
    if (mode != 4) return 255;
    return static_cast<uint8_t>(std::fmin(255.f, 191.f + std::fmax(0.f, i)));
}

// A classic frame's dots are single pixels; on a larger frame each is a
// disc of them, drawn as row spans.
inline bool dots_are_discs(const scene_dump::file& d)
{
    return d.width != scene_dump::CLASSIC_WIDTH || d.height != scene_dump::CLASSIC_HEIGHT;
}

// Dots' pixels in their order, each pixel that continues the span before it
// in its row and colour joining that span: the same pixels, drawn in an
// order that keeps every overwrite.
inline void add_spans(std::vector<span>& spans, const std::vector<scene_dump::point>& points)
{
    for (const scene_dump::point& p : points) {
        if (!spans.empty()) {
            span& s = spans.back();
            if (s.y == p.y && s.colour == p.colour && s.x + s.length == p.x) {
                ++s.length;
                continue;
            }
        }
        spans.push_back({p.x, p.y, 1, p.colour});
    }
}

// Our fillers sample pixel (x, y) at the integer point; the peers sample at
// the pixel centre, hence the half-pixel shift.
inline std::vector<run> build(const scene_dump::file& d, const scene_dump::frame& f, bool skip_unlit = false,
                              float shift = 0.5f)
{
    std::vector<run> runs;
    const bool discs = dots_are_discs(d);
    for (const scene_dump::item& it : f.items) {
        if (skip_unlit && it.kind == scene_dump::ITEM_POLYGON && it.mode == 2) continue;
        if (it.kind == scene_dump::ITEM_DOT) {
            if (runs.empty() || runs.back().triangles) runs.emplace_back(), runs.back().triangles = false;
            for (const scene_dump::point& p : it.points)
                runs.back().points.push_back({p.x + shift, p.y + shift, p.colour});
            if (discs) add_spans(runs.back().spans, scene_dump::dot_pixels(d, it));
            continue;
        }
        const std::vector<scene_dump::vertex>& poly = it.polygon;
        if (poly.size() < 3) continue;
        // The texture repeats every 256 texels: move the polygon to the first
        // tile; a polygon reaching past it needs the 2x2 texture.
        float umin = poly[0].u, vmin = poly[0].v, umax = umin, vmax = vmin;
        for (const scene_dump::vertex& v : poly) {
            umin = std::fmin(umin, v.u), umax = std::fmax(umax, v.u);
            vmin = std::fmin(vmin, v.v), vmax = std::fmax(vmax, v.v);
        }
        const float du = -256.f * std::floor(umin / 256.f), dv = -256.f * std::floor(vmin / 256.f);
        const bool tiled = umax + du > 256.f || vmax + dv > 256.f;
        const float span = tiled ? 512.f : 256.f;
        if (runs.empty() || !runs.back().triangles || runs.back().texture != it.texture || runs.back().tiled != tiled) {
            runs.emplace_back();
            runs.back().texture = it.texture;
            runs.back().tiled = tiled;
        }
        run& r = runs.back();
        auto out = [&](const scene_dump::vertex& v) {
            const uint8_t g = level_grey(it.mode, v.i);
            r.vertices.push_back({v.x + shift, v.y + shift, (v.u + du) / span, (v.v + dv) / span, g, g, g});
        };
        for (size_t j = 1; j + 1 < poly.size(); ++j) out(poly[0]), out(poly[j]), out(poly[j + 1]);
    }
    return runs;
}

// The 2x2 repetition of a 256x256 texture.
inline std::vector<uint32_t> tile_2x2(const std::vector<uint32_t>& t)
{
    std::vector<uint32_t> out(512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) out[y * 512 + x] = t[(y & 255) * 256 + (x & 255)];
    return out;
}

}  // namespace peer_list
