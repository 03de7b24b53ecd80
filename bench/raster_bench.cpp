// raster_bench.cpp: speed of each span filler on a set of triangles like an
// intro frame's (1756 triangles of 30 to 300 pixels) and on a full-screen
// pair, in nanoseconds per pixel drawn; on the polygons the intro itself
// draws (read from a scene dump, SCENE_DUMP=path) in nanoseconds per
// triangle, split by a fit over sizes into fixed, per-row and per-pixel
// parts; and bare load/store loops, the floor of each pixel loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "peers/scene_dump_format.h"
#include "raster.h"
#include "scan.h"
#include "simd.h"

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

// The same pair with the texture enlarged about ten times and turned, as
// the bilinear fillers see it at 3840x2160: every pixel between texel
// centres, wrapping where the coordinates cross 256.
std::vector<Tri> magnified_pair()
{
    std::vector<Tri> tris = full_screen_pair();
    for (Tri& t : tris) {
        for (int k = 0; k < 3; ++k) {
            const float x = t.x[k], y = t.y[k];
            t.u[k] = 240.3f + 0.093f * x + 0.031f * y;
            t.v[k] = 3.7f - 0.031f * x + 0.093f * y;
        }
        finish(t);
    }
    return tris;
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

enum Filler {
    GOURAUD, FLAT8, TEXTURE_GOURAUD, TEXTURE_UNLIT, TEXTURE, TEXTURE8, TEXTURE_LINEAR,
    TEXTURE_GOURAUD_BILINEAR, TEXTURE_BILINEAR
};

enum Set { FRAME, FULL_SCREEN, MAGNIFIED };

void run(benchmark::State& state, Filler filler, Set set)
{
    static Target target;
    const std::vector<Tri> tris = set == FRAME ? frame_triangles() : set == FULL_SCREEN ? full_screen_pair() : magnified_pair();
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
            case TEXTURE_GOURAUD_BILINEAR:
                fill_texture_gouraud_bilinear(t.xyuvi, 3, target.indexed, t.dudx, t.dvdx, t.didx);
                break;
            case TEXTURE_BILINEAR: fill_texture_bilinear(t.xyuv, 3, target.strip.data(), t.dudx, t.dvdx); break;
            }
        }
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(pixels) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.counters["pixels"] = static_cast<double>(pixels);
}

// Runs measure with the SSE2 loops where the processor would take AVX2 ones.
template <class Measure>
void without_avx2(Measure measure)
{
#if SILENT_AVX2
    const int32_t chosen = raster_simd_avx2;
    raster_simd_avx2 = 0;
    measure();
    raster_simd_avx2 = chosen;
#else
    measure();
#endif
}

void run_sse2(benchmark::State& state, Filler filler, Set set)
{
    without_avx2([&] { run(state, filler, set); });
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

BENCHMARK_CAPTURE(run, fill_gouraud_frame, GOURAUD, FRAME);
BENCHMARK_CAPTURE(run, fill_gouraud_fullscreen, GOURAUD, FULL_SCREEN);
BENCHMARK_CAPTURE(run, fill_flat8_frame, FLAT8, FRAME);
BENCHMARK_CAPTURE(run, fill_flat8_fullscreen, FLAT8, FULL_SCREEN);
BENCHMARK_CAPTURE(run, fill_texture_gouraud_frame, TEXTURE_GOURAUD, FRAME);
BENCHMARK_CAPTURE(run, fill_texture_gouraud_fullscreen, TEXTURE_GOURAUD, FULL_SCREEN);
BENCHMARK_CAPTURE(run, fill_texture_unlit_frame, TEXTURE_UNLIT, FRAME);
BENCHMARK_CAPTURE(run, fill_texture_unlit_fullscreen, TEXTURE_UNLIT, FULL_SCREEN);
BENCHMARK_CAPTURE(run, fill_texture_frame, TEXTURE, FRAME);
BENCHMARK_CAPTURE(run, fill_texture_fullscreen, TEXTURE, FULL_SCREEN);
BENCHMARK_CAPTURE(run, fill_texture8_frame, TEXTURE8, FRAME);
BENCHMARK_CAPTURE(run, fill_texture8_fullscreen, TEXTURE8, FULL_SCREEN);
BENCHMARK_CAPTURE(run, fill_texture_linear_frame, TEXTURE_LINEAR, FRAME);
BENCHMARK_CAPTURE(run, fill_texture_linear_fullscreen, TEXTURE_LINEAR, FULL_SCREEN);
BENCHMARK_CAPTURE(run, fill_texture_gouraud_bilinear_magnified, TEXTURE_GOURAUD_BILINEAR, MAGNIFIED);
BENCHMARK_CAPTURE(run, fill_texture_bilinear_magnified, TEXTURE_BILINEAR, MAGNIFIED);
BENCHMARK_CAPTURE(run_sse2, fill_texture_gouraud_bilinear_magnified, TEXTURE_GOURAUD_BILINEAR, MAGNIFIED);
BENCHMARK_CAPTURE(run_sse2, fill_texture_bilinear_magnified, TEXTURE_BILINEAR, MAGNIFIED);
BENCHMARK(run_scan_only)->Name("scan_convert_only_frame");
BENCHMARK_CAPTURE(run_driver, draw_triangle_texture_gouraud_frame, false);
BENCHMARK_CAPTURE(run_driver, draw_triangle_texture_gouraud_fullscreen, true);

// --- The intro's own polygons ----------------------------------------------

namespace {

constexpr uint32_t MODE_TEXTURE = 2;          // the sky (SHADE_TEXTURE)
constexpr uint32_t MODE_TEXTURE_GOURAUD = 4;  // the lit objects
constexpr size_t ROW_GROUPS = 4, WIDTH_GROUPS = 4, BINS = ROW_GROUPS * WIDTH_GROUPS;

// One polygon as its filler receives it, with the plane gradients of its
// attributes and its size.
struct Poly {
    std::vector<spanVertexXY> xy;
    std::vector<spanVertexXYI> xyi;
    std::vector<spanVertexXYUV> xyuv, screen_uv;  // screen_uv: u = x, v = y (the linear image)
    std::vector<spanVertexXYUVI> xyuvi;
    std::vector<clipVertexUVI> fan_uvi;  // the polygon as triangles for the driver
    std::vector<clipVertex> fan_uv;
    int32_t du = 0, dv = 0, di = 0;
    int rows = 0, pixels = 0;
};

struct IntroSet {
    std::vector<Poly> lit, sky;
    std::vector<std::vector<const Poly*>> lit_bins;  // lit polygons by size
};

double plane_gradient(const scene_dump::vertex* p, double a0, double a1, double a2)
{
    const double d = (double(p[0].x) - p[2].x) * (double(p[1].y) - p[2].y) -
                     (double(p[1].x) - p[2].x) * (double(p[0].y) - p[2].y);
    if (d == 0)
        return 0;
    return ((a0 - a2) * (double(p[1].y) - p[2].y) - (a1 - a2) * (double(p[0].y) - p[2].y)) / d;
}

Poly poly_of(const scene_dump::item& it)
{
    Poly q;
    const scene_dump::vertex* p = it.polygon.data();
    q.du = to_fx(plane_gradient(p, p[0].u, p[1].u, p[2].u));
    q.dv = to_fx(plane_gradient(p, p[0].v, p[1].v, p[2].v));
    q.di = to_fx(plane_gradient(p, p[0].i, p[1].i, p[2].i));
    for (const scene_dump::vertex& v : it.polygon) {
        const int32_t x = to_fx(v.x), y = to_fx(v.y);
        q.xy.push_back({x, y});
        q.xyi.push_back({x, y, to_fx(v.i * 4)});
        q.xyuv.push_back({x, y, to_fx(v.u), to_fx(v.v)});
        q.screen_uv.push_back({x, y, x, y});
        q.xyuvi.push_back({x, y, to_fx(v.u), to_fx(v.v), to_fx(v.i)});
    }
    for (size_t k = 1; k + 1 < it.polygon.size(); ++k)
        for (size_t j : {size_t(0), k, k + 1}) {
            const scene_dump::vertex& v = it.polygon[j];
            q.fan_uvi.push_back({v.x, v.y, v.u, v.v, v.i, 0});
            q.fan_uv.push_back({v.x, v.y, v.u, v.v, 0});
        }
    // Rows walked, empty ones included: ceil(bottom y) - ceil(top y).
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const spanVertexXY& v : q.xy) {
        top = std::min(top, fixed_ceil(v.y));
        bottom = std::max(bottom, fixed_ceil(v.y));
    }
    q.rows = bottom - top;
    scan_convert(q.xy.data(), static_cast<int>(q.xy.size()), {},
                 [&](uint8_t*, int32_t, int32_t n, const std::array<int32_t, 0>&) { q.pixels += n; });
    return q;
}

const IntroSet* intro_set()
{
    static IntroSet set;
    static bool loaded = false;
    if (loaded)
        return set.lit.empty() ? nullptr : &set;
    loaded = true;
    const char* path = std::getenv("SCENE_DUMP");
    scene_dump::file dump;
    if (!path || !scene_dump::load(path, dump)) {
        std::fprintf(stderr, "raster_bench: no scene dump (SCENE_DUMP=%s); the intro sets are skipped\n",
                     path ? path : "unset");
        return nullptr;
    }
    if (dump.width != W || dump.height != H) {
        std::fprintf(stderr, "raster_bench: the scene dump is of %dx%d frames, not %dx%d; the intro sets are skipped\n",
                     dump.width, dump.height, W, H);
        return nullptr;
    }
    static Target target;  // the clip rectangle and render target of the counts
    for (const scene_dump::frame& f : dump.frames)
        for (const scene_dump::item& it : f.items) {
            if (it.kind != scene_dump::ITEM_POLYGON || it.polygon.size() < 3)
                continue;
            if (it.mode == MODE_TEXTURE_GOURAUD)
                set.lit.push_back(poly_of(it));
            else if (it.mode == MODE_TEXTURE)
                set.sky.push_back(poly_of(it));
        }
    // Bins by rows and, within each row group, by pixels per row, so that
    // the fit sees rows and pixels vary apart.
    std::vector<const Poly*> order;
    for (const Poly& q : set.lit)
        order.push_back(&q);
    std::stable_sort(order.begin(), order.end(), [](const Poly* a, const Poly* b) { return a->rows < b->rows; });
    set.lit_bins.resize(BINS);
    const size_t per_group = (order.size() + ROW_GROUPS - 1) / ROW_GROUPS;
    for (size_t g = 0; g < ROW_GROUPS; ++g) {
        const size_t from = std::min(order.size(), g * per_group), to = std::min(order.size(), from + per_group);
        std::stable_sort(order.begin() + from, order.begin() + to, [](const Poly* a, const Poly* b) {
            return a->pixels * std::max(1, b->rows) < b->pixels * std::max(1, a->rows);
        });
        for (size_t k = from; k < to; ++k)
            set.lit_bins[g * WIDTH_GROUPS + (k - from) * WIDTH_GROUPS / (to - from)].push_back(order[k]);
    }
    return set.lit.empty() ? nullptr : &set;
}

enum IntroFiller {
    I_GOURAUD, I_FLAT8, I_TEXTURE_GOURAUD, I_TEXTURE_UNLIT, I_TEXTURE, I_TEXTURE8, I_TEXTURE_LINEAR,
    I_DRIVER_TEXTURE_GOURAUD, I_DRIVER_TEXTURE
};

void draw_poly(const Poly& q, IntroFiller f, Target& t)
{
    const int n = static_cast<int>(q.xy.size());
    switch (f) {
    case I_GOURAUD: fill_gouraud(q.xyi.data(), n, q.di * 4); break;
    case I_FLAT8: fill_flat8(q.xy.data(), n, 0x5a); break;
    case I_TEXTURE_GOURAUD: fill_texture_gouraud(q.xyuvi.data(), n, t.indexed, q.du, q.dv, q.di); break;
    case I_TEXTURE_UNLIT: fill_texture_unlit(q.xyuv.data(), n, t.indexed, q.du, q.dv); break;
    case I_TEXTURE: fill_texture(q.xyuv.data(), n, t.strip.data(), q.du, q.dv); break;
    case I_TEXTURE8: fill_texture8(q.xyuv.data(), n, t.strip8.data(), q.du, q.dv); break;
    case I_TEXTURE_LINEAR: fill_texture_linear(q.screen_uv.data(), n, t.image.data(), W, FIXED_ONE, 0); break;
    case I_DRIVER_TEXTURE_GOURAUD:
        for (size_t k = 0; k < q.fan_uvi.size(); k += 3) {
            clipVertexUVI s[3] = {q.fan_uvi[k], q.fan_uvi[k + 1], q.fan_uvi[k + 2]};
            draw_triangle_texture_gouraud(s, t.indexed);
        }
        break;
    case I_DRIVER_TEXTURE:
        for (size_t k = 0; k < q.fan_uv.size(); k += 3) {
            clipVertex s[3] = {q.fan_uv[k], q.fan_uv[k + 1], q.fan_uv[k + 2]};
            draw_triangle_texture(s, reinterpret_cast<const uint8_t*>(t.strip.data()));
        }
        break;
    }
}

// Least squares of time = fixed + per_row * rows + per_pixel * pixels over
// the bins (normal equations, 3x3, Cramer's rule).
struct Fit {
    double fixed = 0, per_row = 0, per_pixel = 0;
};

Fit fit_sizes(const std::vector<double>& rows, const std::vector<double>& pixels, const std::vector<double>& ns)
{
    double m[3][3] = {}, r[3] = {};
    for (size_t k = 0; k < ns.size(); ++k) {
        const double x[3] = {1, rows[k], pixels[k]};
        for (int i = 0; i < 3; ++i) {
            r[i] += x[i] * ns[k];
            for (int j = 0; j < 3; ++j)
                m[i][j] += x[i] * x[j];
        }
    }
    auto det = [](const double (&a)[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    double out[3] = {};
    for (int c = 0; c < 3 && d != 0; ++c) {
        double a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = j == c ? r[i] : m[i][j];
        out[c] = det(a) / d;
    }
    return {out[0], out[1], out[2]};
}

double median_of(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The intro's polygons, drawn into target; null (the benchmark skipped)
// without a scene dump.
const IntroSet* intro_set_drawn_into(benchmark::State& state, Target& target)
{
    const IntroSet* set = intro_set();
    if (!set) {
        state.SkipWithError("no scene dump (SCENE_DUMP=path)");
        return nullptr;
    }
    raster_pixels = target.pixels.data();
    return set;
}

// Every lit polygon of the dumped frames through one filler (or driver),
// bin by bin; the counters are per polygon.
void run_intro(benchmark::State& state, IntroFiller f)
{
    static Target target;
    const IntroSet* set = intro_set_drawn_into(state, target);
    if (!set)
        return;
    std::vector<std::vector<double>> samples(BINS);
    for (auto _ : state) {
        for (size_t b = 0; b < BINS; ++b) {
            const auto t0 = std::chrono::steady_clock::now();
            for (const Poly* q : set->lit_bins[b])
                draw_poly(*q, f, target);
            const auto t1 = std::chrono::steady_clock::now();
            samples[b].push_back(std::chrono::duration<double, std::nano>(t1 - t0).count() / set->lit_bins[b].size());
        }
        benchmark::ClobberMemory();
    }
    std::vector<double> rows, pixels, ns;
    double all_rows = 0, all_pixels = 0, all_ns = 0;
    for (size_t b = 0; b < BINS; ++b) {
        double r = 0, p = 0;
        for (const Poly* q : set->lit_bins[b]) {
            r += q->rows;
            p += q->pixels;
        }
        const double count = static_cast<double>(set->lit_bins[b].size());
        rows.push_back(r / count);
        pixels.push_back(p / count);
        ns.push_back(median_of(samples[b]));
        all_rows += r;
        all_pixels += p;
        all_ns += ns.back() * count;
    }
    const Fit fit = fit_sizes(rows, pixels, ns);
    const double polys = static_cast<double>(set->lit.size());
    state.counters["ns_per_triangle"] = all_ns / polys;
    state.counters["fixed_ns"] = fit.fixed;
    state.counters["row_ns"] = fit.per_row;
    state.counters["pixel_ns"] = fit.per_pixel;
    state.counters["rows"] = all_rows / polys;
    state.counters["pixels"] = all_pixels / polys;
    state.counters["polygons"] = polys;
}

// The sky's polygons through the direct texture filler: few, large ones.
void run_intro_sky(benchmark::State& state)
{
    static Target target;
    const IntroSet* set = intro_set_drawn_into(state, target);
    if (!set)
        return;
    int64_t pixels = 0;
    for (const Poly& q : set->sky)
        pixels += q.pixels;
    for (auto _ : state) {
        for (const Poly& q : set->sky)
            draw_poly(q, I_TEXTURE, target);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(pixels) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
    state.counters["ns_per_polygon"] = benchmark::Counter(static_cast<double>(set->sky.size()) * 1e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
    state.counters["pixels_per_polygon"] = static_cast<double>(pixels) / std::max<size_t>(1, set->sky.size());
}

// --- Bare loops --------------------------------------------------------------
// The full-screen pair's spans (180 rows of 1 to 300 pixels) with nothing
// but the memory traffic of a pixel loop: one store; a load at a stepped
// address and a store; a byte load, a load indexed by it and a store; and
// the bilinear fillers' loads: four texels of a 2x2 square, added and
// stored, or four bytes of the square each indexing a load. Kept scalar,
// like the fillers. Each loop starts a cache line: left where other code
// happens to end, these few bytes can straddle a line, and that alone moved
// the floor by half.

#define BARE_LOOP_ALIGN asm volatile(".p2align 6")

enum Bare { BARE_STORE, BARE_LOAD_STORE, BARE_TWO_LOADS_STORE, BARE_FOUR_LOADS_STORE, BARE_FOUR_TWO_LOADS_STORE };

__attribute__((optimize("no-tree-vectorize"))) void bare_span(Bare kind, uint32_t* dst, int32_t n, uint32_t a,
                                                                uint32_t step, const uint32_t* src32,
                                                                const uint8_t* src8, const uint32_t* table)
{
    uint32_t* const end = dst + n;
    switch (kind) {
    case BARE_STORE:
        BARE_LOOP_ALIGN;
        do {
            *dst++ = a;
            a += step;
        } while (dst != end);
        break;
    case BARE_LOAD_STORE:
        BARE_LOOP_ALIGN;
        do {
            *dst++ = src32[a >> 16];
            a += step;
        } while (dst != end);
        break;
    case BARE_TWO_LOADS_STORE:
        BARE_LOOP_ALIGN;
        do {
            *dst++ = table[static_cast<uint32_t>(src8[a >> 16]) << 6];
            a += step;
        } while (dst != end);
        break;
    case BARE_FOUR_LOADS_STORE:
        BARE_LOOP_ALIGN;
        do {
            const uint32_t* s = src32 + (a >> 16);
            *dst++ = s[0] + s[1] + s[8] + s[9];
            a += step;
        } while (dst != end);
        break;
    case BARE_FOUR_TWO_LOADS_STORE:
        BARE_LOOP_ALIGN;
        do {
            const uint8_t* s = src8 + (a >> 16);
            *dst++ = table[static_cast<uint32_t>(s[0]) << 6] + table[static_cast<uint32_t>(s[1]) << 6] +
                     table[static_cast<uint32_t>(s[256]) << 6] + table[static_cast<uint32_t>(s[257]) << 6];
            a += step;
        } while (dst != end);
        break;
    }
}

struct BareSpans {
    struct Span {
        uint32_t* dst;
        int32_t n;
    };
    std::vector<Span> spans;
    int64_t pixels = 0;
    template <class Vertex>
    void add(const Vertex* vertices, int count)
    {
        scan_convert(vertices, count, {}, [&](uint8_t* row, int32_t xs, int32_t n, const std::array<int32_t, 0>&) {
            spans.push_back({reinterpret_cast<uint32_t*>(row) + xs, n});
            pixels += n;
        });
    }
};

// The bare loop over the spans, drawn into target.
void time_bare(benchmark::State& state, Bare kind, const BareSpans& bare, Target& target)
{
    const uint32_t* table = reinterpret_cast<const uint32_t*>(target.indexed + 65536);
    for (auto _ : state) {
        for (const BareSpans::Span& s : bare.spans)
            bare_span(kind, s.dst, s.n, static_cast<uint32_t>(s.n) << 20, 0x10101, target.strip.data(),
                      target.indexed, table);
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(static_cast<double>(bare.pixels) * 1e-9,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void run_bare(benchmark::State& state, Bare kind)
{
    static Target target;
    raster_pixels = target.pixels.data();
    BareSpans bare;
    for (const Tri& t : full_screen_pair())
        bare.add(t.xy, 3);
    time_bare(state, kind, bare, target);
}

// --- The sky's filler ----------------------------------------------------------
// The strip-tiled filler on the sky's polygons with the SSE2 loop where the
// processor would take the AVX2 one, and the bare load-and-store loop over
// the same spans: the floor of its pixels, with none of its per-row work.

void run_intro_sky_sse2(benchmark::State& state)
{
    without_avx2([&] { run_intro_sky(state); });
}

void run_intro_sky_bare(benchmark::State& state)
{
    static Target target;
    const IntroSet* set = intro_set_drawn_into(state, target);
    if (!set)
        return;
    BareSpans bare;
    for (const Poly& q : set->sky)
        bare.add(q.xy.data(), static_cast<int>(q.xy.size()));
    time_bare(state, BARE_LOAD_STORE, bare, target);
}

}  // namespace

BENCHMARK_CAPTURE(run_intro, fill_gouraud, I_GOURAUD)->Name("intro/fill_gouraud");
BENCHMARK_CAPTURE(run_intro, fill_flat8, I_FLAT8)->Name("intro/fill_flat8");
BENCHMARK_CAPTURE(run_intro, fill_texture_gouraud, I_TEXTURE_GOURAUD)->Name("intro/fill_texture_gouraud");
BENCHMARK_CAPTURE(run_intro, fill_texture_unlit, I_TEXTURE_UNLIT)->Name("intro/fill_texture_unlit");
BENCHMARK_CAPTURE(run_intro, fill_texture, I_TEXTURE)->Name("intro/fill_texture");
BENCHMARK_CAPTURE(run_intro, fill_texture8, I_TEXTURE8)->Name("intro/fill_texture8");
BENCHMARK_CAPTURE(run_intro, fill_texture_linear, I_TEXTURE_LINEAR)->Name("intro/fill_texture_linear");
BENCHMARK_CAPTURE(run_intro, draw_triangle_texture_gouraud, I_DRIVER_TEXTURE_GOURAUD)
    ->Name("intro/draw_triangle_texture_gouraud");
BENCHMARK_CAPTURE(run_intro, draw_triangle_texture, I_DRIVER_TEXTURE)->Name("intro/draw_triangle_texture");
BENCHMARK(run_intro_sky)->Name("intro_sky/fill_texture");
BENCHMARK(run_intro_sky_sse2)->Name("intro_sky/fill_texture_sse2");
BENCHMARK(run_intro_sky_bare)->Name("intro_sky/bare_load_store");
BENCHMARK_CAPTURE(run_sse2, fill_texture_fullscreen, TEXTURE, FULL_SCREEN);
BENCHMARK_CAPTURE(run_bare, store, BARE_STORE)->Name("bare_fullscreen/store");
BENCHMARK_CAPTURE(run_bare, load_store, BARE_LOAD_STORE)->Name("bare_fullscreen/load_store");
BENCHMARK_CAPTURE(run_bare, two_loads_store, BARE_TWO_LOADS_STORE)->Name("bare_fullscreen/two_loads_store");
BENCHMARK_CAPTURE(run_bare, four_loads_store, BARE_FOUR_LOADS_STORE)->Name("bare_fullscreen/four_loads_store");
BENCHMARK_CAPTURE(run_bare, four_two_loads_store, BARE_FOUR_TWO_LOADS_STORE)
    ->Name("bare_fullscreen/four_two_loads_store");
