// gen_icon.cpp: draws the application icon: the extruded logo mesh of
// src/world/mesh_data.cpp, lit and rendered by our own renderer and
// rasterizer, on a rounded night-sky tile, as an RGBA PNG.
//
// Usage: gen_icon <size> <output.png>
// The picture is rendered at four times the size and averaged down, which
// smooths the polygon edges; the same size always gives the same bytes.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "asset_png.h"
#include "mesh.h"
#include "raster.h"
#include "scene_render.h"
#include "trig.h"
#include "world.h"

namespace {

constexpr int SUPERSAMPLE = 4;
// Set in the top byte: no face covered the sample. The renderer writes
// 0x00gggggg, so a drawn sample never carries it.
constexpr uint32_t EMPTY = 0xff000000u;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "gen_icon: %s\n", what);
    std::exit(1);
}

// The logo seen from the front, a little from above and to the right, so
// the extruded sides show.
void render_logo(std::vector<uint32_t>& samples, int n)
{
    trig_init();
    worldScene* scene = world_scene_new(1);
    worldObject* logo = mesh_build(scene, &mesh_extrusion);
    if (!logo)
        fail("no logo mesh");
    // The mesh's outline runs with z down; half a turn about Y stands it up.
    vertices_rotate_y(logo->vertices, 1, logo->vertex_count, TRIG_STEPS / 2);
    object_to_world(logo);
    logo->shading_mode = SHADE_GOURAUD;
    world_sort_table_new(scene, 0);
    scene_vertex_normals(scene);

    worldObserver* observer = world_observer_new(50.0, 620.0, 150.0, 0.42, 0.42);
    world_scene_set_observer(scene, observer);
    observer_aim(observer, nullptr, 0.0f, 15.0f, -6.0f);
    light_position.world = {-200.0f, 700.0f, 300.0f};

    samples.assign(static_cast<size_t>(n) * n, EMPTY);
    raster_pixels = samples.data();
    raster_pitch = n * 4;
    clip_x_min = 0.0f;
    clip_y_min = 0.0f;
    clip_x_max = static_cast<float>(n);
    clip_y_max = static_cast<float>(n);
    scene_project(scene, n, n, 1.0f, 1.0f);
    scene_render(scene);
    raster_pixels = nullptr;
    world_scene_free(scene);
}

struct rgb {
    double r, g, b;
};

rgb mix(rgb a, rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Light term to colour: deep violet in shadow through ember orange to a
// pale gold highlight.
rgb logo_colour(uint32_t grey)
{
    const double t = (grey & 0xff) / 255.0;
    const rgb shadow{70, 36, 120}, mid{236, 112, 48}, high{255, 236, 190};
    return t < 0.6 ? mix(shadow, mid, t / 0.6) : mix(mid, high, (t - 0.6) / 0.4);
}

// The tile: a rounded square with a vertical gradient of night blue.
int inside_tile(double x, double y, double n)
{
    const double margin = n * 0.04, radius = n * 0.2;
    const double lo = margin + radius, hi = n - margin - radius;
    const double dx = x < lo ? lo - x : (x > hi ? x - hi : 0.0);
    const double dy = y < lo ? lo - y : (y > hi ? y - hi : 0.0);
    if (x < margin || y < margin || x > n - margin || y > n - margin)
        return 0;
    return dx * dx + dy * dy <= radius * radius;
}

rgb tile_colour(double y, double n)
{
    return mix(rgb{14, 20, 52}, rgb{44, 58, 118}, y / n);
}

// Averages each SUPERSAMPLE x SUPERSAMPLE block into one RGBA pixel; colours
// are weighted by coverage so the tile's edge fades into transparency.
std::vector<uint8_t> downsample(const std::vector<uint32_t>& samples, int size)
{
    const int n = size * SUPERSAMPLE;
    std::vector<uint8_t> out(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; py++)
        for (int px = 0; px < size; px++) {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < SUPERSAMPLE; sy++)
                for (int sx = 0; sx < SUPERSAMPLE; sx++) {
                    const int x = px * SUPERSAMPLE + sx, y = py * SUPERSAMPLE + sy;
                    const uint32_t s = samples[static_cast<size_t>(y) * n + x];
                    rgb c;
                    if (s != EMPTY)
                        c = logo_colour(s);
                    else if (inside_tile(x + 0.5, y + 0.5, n))
                        c = tile_colour(y + 0.5, n);
                    else
                        continue;
                    r += c.r;
                    g += c.g;
                    b += c.b;
                    covered += 1;
                }
            uint8_t* p = &out[(static_cast<size_t>(py) * size + px) * 4];
            if (covered > 0) {
                p[0] = static_cast<uint8_t>(std::lround(r / covered));
                p[1] = static_cast<uint8_t>(std::lround(g / covered));
                p[2] = static_cast<uint8_t>(std::lround(b / covered));
            }
            p[3] = static_cast<uint8_t>(std::lround(255.0 * covered / (SUPERSAMPLE * SUPERSAMPLE)));
        }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        fail("usage: gen_icon <size> <output.png>");
    const int size = std::atoi(argv[1]);
    if (size < 16 || size > 1024)
        fail("size must be 16 to 1024");
    std::vector<uint32_t> samples;
    render_logo(samples, size * SUPERSAMPLE);
    if (!png_save(argv[2], size, size, PNG_COLOR_TYPE_RGBA, 8, downsample(samples, size), {}))
        fail("cannot write the PNG");
    return 0;
}
