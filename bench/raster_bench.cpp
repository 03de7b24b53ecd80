// raster_bench.cpp: speed of each span filler on a set of triangles like an
// intro frame's (1756 triangles of 30 to 300 pixels) and on a full-screen
// pair, in nanoseconds per pixel drawn.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "raster.h"
#include "scan.h"

namespace {

constexpr int W = 320, H = 200;
constexpr int FRAME_TRIANGLES = 1756;

struct Tri {
    float x[3], y[3];
    float u[3], v[3], i[3];
    int32_t dudx, dvdx, didx;
    spanVertexXY xy[3];
    spanVertexXYI xyi[3];
    spanVertexXYUV xyuv[3];
    spanVertexXYUVI xyuvi[3];
};

int32_t to_fx(double v) { return static_cast<int32_t>(std::lrint(v * 65536.0)); }

// Gradient of the attribute plane through the three vertices.
int32_t gradient(const Tri& t, const float* a)
{
    double d = (t.x[0] - t.x[2]) * (t.y[1] - t.y[2]) - (t.x[1] - t.x[2]) * (t.y[0] - t.y[2]);
    return to_fx(((a[0] - a[2]) * (t.y[1] - t.y[2]) - (a[1] - a[2]) * (t.y[0] - t.y[2])) / d);
}

void finish(Tri& t)
{
    t.dudx = gradient(t, t.u);
    t.dvdx = gradient(t, t.v);
    t.didx = gradient(t, t.i);
    for (int k = 0; k < 3; ++k) {
        int32_t x = to_fx(t.x[k]), y = to_fx(t.y[k]);
        t.xy[k] = {x, y};
        t.xyi[k] = {x, y, to_fx(t.i[k] * 4)};
        t.xyuv[k] = {x, y, to_fx(t.u[k]), to_fx(t.v[k])};
        t.xyuvi[k] = {x, y, to_fx(t.u[k]), to_fx(t.v[k]), to_fx(t.i[k])};
    }
}

// Texture coordinates follow the screen (u = x, v = y), which keeps the
// row-major image in range; lighting varies across each triangle.
Tri make(const float (&p)[3][2], float light)
{
    Tri t{};
    for (int k = 0; k < 3; ++k) {
        t.x[k] = p[k][0];
        t.y[k] = p[k][1];
        t.u[k] = p[k][0];
        t.v[k] = p[k][1];
        t.i[k] = std::fmod(light + 9.0f * k, 63.0f);
    }
    finish(t);
    return t;
}

std::vector<Tri> frame_triangles()
{
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 16777216.0f;
    };
    std::vector<Tri> tris;
    while (static_cast<int>(tris.size()) < FRAME_TRIANGLES) {
        const float cx = 30 + next() * 260, cy = 30 + next() * 140, r = 6 + next() * 22;
        float p[3][2];
        for (auto& v : p) {
            v[0] = cx + (next() * 2 - 1) * r;
            v[1] = cy + (next() * 2 - 1) * r;
        }
        // Counter-clockwise on screen is a positive cross product here.
        float cross = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
        if (cross > 0)
            std::swap(p[1], p[2]);
        const float area = std::fabs(cross) / 2;
        bool inside = true;
        for (auto& v : p)
            inside = inside && v[0] >= 10 && v[0] <= 310 && v[1] >= 10 && v[1] <= 190;
        if (area >= 30 && area <= 300 && inside)
            tris.push_back(make(p, next() * 63));
    }
    return tris;
}

std::vector<Tri> full_screen_pair()
{
    const float a[3][2] = {{10, 10}, {10, 190}, {310, 190}};
    const float b[3][2] = {{10, 10}, {310, 190}, {310, 10}};
    return {make(a, 5), make(b, 40)};
}

int64_t pixels_of(const std::vector<Tri>& tris)
{
    int64_t n = 0;
    for (const Tri& t : tris)
        scan_convert(t.xy, 3, {}, [&n](uint8_t*, int32_t, int32_t count, const std::array<int32_t, 0>&) { n += count; });
    return n;
}

struct Target {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(W * H);
    std::vector<uint8_t> storage = std::vector<uint8_t>(3 * 65536);
    std::vector<uint32_t> strip = std::vector<uint32_t>(65536);
    std::vector<uint8_t> strip8 = std::vector<uint8_t>(65536);
    std::vector<uint32_t> image = std::vector<uint32_t>(W * H);
    uint8_t* indexed;
    Target()
    {
        indexed = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 0xffff) & ~uintptr_t(0xffff));
        for (int k = 0; k < 65536 * 2; ++k)
            indexed[k] = static_cast<uint8_t>(k * 37);
        for (uint32_t k = 0; k < 65536; ++k) {
            strip[k] = k * 2654435761u;
            strip8[k] = static_cast<uint8_t>(k);
        }
        for (uint32_t k = 0; k < image.size(); ++k)
            image[k] = k;
        raster_pixels = pixels.data();
        raster_pitch = W * 4;
        clip_x_min = clip_y_min = 10;
        clip_x_max = 310;
        clip_y_max = 190;
    }
};

enum Filler { GOURAUD, FLAT8, TEXTURE_GOURAUD, TEXTURE_UNLIT, TEXTURE, TEXTURE8, TEXTURE_LINEAR };

void run(benchmark::State& state, Filler filler, bool full_screen)
{
    static Target target;
    const std::vector<Tri> tris = full_screen ? full_screen_pair() : frame_triangles();
    const int64_t pixels = pixels_of(tris);
    for (auto _ : state) {
        for (const Tri& t : tris) {
            switch (filler) {
            case GOURAUD: fill_gouraud(t.xyi, 3, t.didx * 4); break;
            case FLAT8: fill_flat8(t.xy, 3, 0x5a); break;
            case TEXTURE_GOURAUD: fill_texture_gouraud(t.xyuvi, 3, target.indexed, t.dudx, t.dvdx, t.didx); break;
            case TEXTURE_UNLIT: fill_texture_unlit(t.xyuv, 3, target.indexed, t.dudx, t.dvdx); break;
            case TEXTURE: fill_texture(t.xyuv, 3, target.strip.data(), t.dudx, t.dvdx); break;
            case TEXTURE8: fill_texture8(t.xyuv, 3, target.strip8.data(), t.dudx, t.dvdx); break;
            case TEXTURE_LINEAR: fill_texture_linear(t.xyuv, 3, target.image.data(), W, t.dudx, t.dvdx); break;
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(pixels) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.counters["pixels"] = static_cast<double>(pixels);
}

// The edge walking alone, with a span loop that writes nothing: the share
// of the frame figures that is set-up rather than pixels.
void run_scan_only(benchmark::State& state)
{
    static Target target;
    const std::vector<Tri> tris = frame_triangles();
    const int64_t pixels = pixels_of(tris);
    for (auto _ : state) {
        int64_t sum = 0;
        for (const Tri& t : tris)
            scan_convert(t.xyuv, 3, {t.dudx, t.dvdx},
                         [&sum](uint8_t*, int32_t xs, int32_t n, const std::array<int32_t, 2>& at) {
                             sum += xs + n + at[0] + at[1];
                         });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(pixels) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

// The driver the intro's lit objects go through, clipping and set-up included.
void run_driver(benchmark::State& state, bool full_screen)
{
    static Target target;
    const std::vector<Tri> tris = full_screen ? full_screen_pair() : frame_triangles();
    const int64_t pixels = pixels_of(tris);
    for (auto _ : state) {
        for (const Tri& t : tris) {
            clipVertexUVI s[3];
            for (int k = 0; k < 3; ++k)
                s[k] = {t.x[k], t.y[k], t.u[k], t.v[k], t.i[k], 0};
            draw_triangle_texture_gouraud(s, target.indexed);
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(pixels) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_CAPTURE(run, fill_gouraud_frame, GOURAUD, false);
BENCHMARK_CAPTURE(run, fill_gouraud_fullscreen, GOURAUD, true);
BENCHMARK_CAPTURE(run, fill_flat8_frame, FLAT8, false);
BENCHMARK_CAPTURE(run, fill_flat8_fullscreen, FLAT8, true);
BENCHMARK_CAPTURE(run, fill_texture_gouraud_frame, TEXTURE_GOURAUD, false);
BENCHMARK_CAPTURE(run, fill_texture_gouraud_fullscreen, TEXTURE_GOURAUD, true);
BENCHMARK_CAPTURE(run, fill_texture_unlit_frame, TEXTURE_UNLIT, false);
BENCHMARK_CAPTURE(run, fill_texture_unlit_fullscreen, TEXTURE_UNLIT, true);
BENCHMARK_CAPTURE(run, fill_texture_frame, TEXTURE, false);
BENCHMARK_CAPTURE(run, fill_texture_fullscreen, TEXTURE, true);
BENCHMARK_CAPTURE(run, fill_texture8_frame, TEXTURE8, false);
BENCHMARK_CAPTURE(run, fill_texture8_fullscreen, TEXTURE8, true);
BENCHMARK_CAPTURE(run, fill_texture_linear_frame, TEXTURE_LINEAR, false);
BENCHMARK_CAPTURE(run, fill_texture_linear_fullscreen, TEXTURE_LINEAR, true);
BENCHMARK(run_scan_only)->Name("scan_convert_only_frame");
BENCHMARK_CAPTURE(run_driver, draw_triangle_texture_gouraud_frame, false);
BENCHMARK_CAPTURE(run_driver, draw_triangle_texture_gouraud_fullscreen, true);
