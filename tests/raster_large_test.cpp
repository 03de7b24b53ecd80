// raster_large_test.cpp: the rasterizer's 16.16 fixed point at the largest
// frames (3840x2160 and 7680x4320): the pixels drawn are the sample points
// inside each triangle, the Gouraud ramp is the plane through its vertices,
// and no triangle of any kind writes outside the clip rectangle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "raster.h"

namespace {

constexpr uint32_t BACKGROUND = 0xDEADBEEF;
constexpr int GUARD = 16;

// A width x height target inside a guard band of background.
struct LargeSurface {
    int w, h, stride;
    std::vector<uint32_t> pixels;

    LargeSurface(int width, int height)
        : w(width), h(height), stride(width + 2 * GUARD),
          pixels(static_cast<size_t>(width + 2 * GUARD) * (height + 2 * GUARD), BACKGROUND)
    {
        raster_pixels = &pixels[static_cast<size_t>(GUARD) * stride + GUARD];
        raster_pitch = stride * 4;
    }
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y + GUARD) * stride + x + GUARD]; }
};

void set_clip(float x0, float y0, float x1, float y1)
{
    clip_x_min = x0;
    clip_y_min = y0;
    clip_x_max = x1;
    clip_y_max = y1;
}

struct large_size {
    int w, h;
};

void PrintTo(const large_size& s, std::ostream* os) { *os << s.w << "x" << s.h; }

class RasterLarge : public testing::TestWithParam<large_size> {};

// Away from its edges by more than EDGE_MARGIN pixels, a sample point's
// coverage is certain: the 16.16 edge steps drift by at most one part in
// 65536 per row, 0.07 pixel over 4320 rows. The ramp is within RAMP_MARGIN
// levels of the plane (the 16.16 step across 7680 columns drifts 0.12).
constexpr double EDGE_MARGIN = 0.125;
constexpr double RAMP_MARGIN = 0.75;

TEST_P(RasterLarge, TrianglesDrawTheirSamplePointsWithTheirPlanesRamp)
{
    const large_size s = GetParam();
    LargeSurface surface(s.w, s.h);
    set_clip(0, 0, static_cast<float>(s.w), static_cast<float>(s.h));
    std::mt19937 rng(20270103u + static_cast<uint32_t>(s.w));
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    long inside_checked = 0;
    for (int n = 0; n < 36; ++n) {
        double v[3][3];  // x, y, intensity
        const int shape = n % 3;
        for (int k = 0; k < 3; ++k) {
            v[k][0] = uniform(0, s.w);
            v[k][1] = uniform(0, s.h);
            v[k][2] = uniform(0, 255);
        }
        if (shape == 1) {  // a long sliver across the frame
            const double t = uniform(0.2, 0.8);
            v[2][0] = v[0][0] + t * (v[1][0] - v[0][0]) + uniform(-30, 30);
            v[2][1] = v[0][1] + t * (v[1][1] - v[0][1]) + uniform(-30, 30);
        } else if (shape == 2) {  // corner to corner
            v[0][0] = uniform(0, 4), v[0][1] = uniform(0, 4);
            v[1][0] = s.w - uniform(0, 4), v[1][1] = s.h - uniform(0, 4);
            v[2][0] = uniform(0, 4), v[2][1] = s.h - uniform(0, 4);
        }
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 2; ++c)
                v[k][c] = std::fmin(std::fmax(v[k][c], 0.0), c == 0 ? s.w : s.h);
        // Counter-clockwise on the screen.
        const double cross = (v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) - (v[1][1] - v[0][1]) * (v[2][0] - v[0][0]);
        if (cross > 0)
            std::swap(v[1], v[2]);
        if (std::fabs(cross) < 1.0)
            continue;
        clipVertex t[3];
        for (int k = 0; k < 3; ++k)
            t[k] = {static_cast<float>(v[k][0]), static_cast<float>(v[k][1]), static_cast<float>(v[k][2]), 0, 0};
        // The plane and the edges from the vertices the driver was given.
        double p[3][3];
        for (int k = 0; k < 3; ++k)
            p[k][0] = t[k].x, p[k][1] = t[k].y, p[k][2] = t[k].u;
        draw_triangle_gouraud(t);

        // Each edge as a x + b y + c, its distance inside; the ramp as a
        // plane over x and y.
        double e[3][3];
        for (int k = 0; k < 3; ++k) {
            const double* a = p[k];
            const double* q = p[(k + 1) % 3];
            const double ex = q[0] - a[0], ey = q[1] - a[1], len = std::sqrt(ex * ex + ey * ey);
            e[k][0] = ey / len;
            e[k][1] = -ex / len;
            e[k][2] = (a[1] * ex - a[0] * ey) / len;
        }
        const double area = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
        const double lx = ((p[1][2] - p[0][2]) * (p[2][1] - p[0][1]) - (p[2][2] - p[0][2]) * (p[1][1] - p[0][1])) / area;
        const double ly = ((p[2][2] - p[0][2]) * (p[1][0] - p[0][0]) - (p[1][2] - p[0][2]) * (p[2][0] - p[0][0])) / area;
        const double l0 = p[0][2] - lx * p[0][0] - ly * p[0][1];
        const int x0 = std::max(0, static_cast<int>(std::floor(std::fmin(p[0][0], std::fmin(p[1][0], p[2][0])))) - 1);
        const int x1 = std::min(s.w - 1, static_cast<int>(std::ceil(std::fmax(p[0][0], std::fmax(p[1][0], p[2][0])))) + 1);
        const int y0 = std::max(0, static_cast<int>(std::floor(std::fmin(p[0][1], std::fmin(p[1][1], p[2][1])))) - 1);
        const int y1 = std::min(s.h - 1, static_cast<int>(std::ceil(std::fmax(p[0][1], std::fmax(p[1][1], p[2][1])))) + 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double d = e[0][0] * x + e[0][1] * y + e[0][2];
                d = std::fmin(d, e[1][0] * x + e[1][1] * y + e[1][2]);
                d = std::fmin(d, e[2][0] * x + e[2][1] * y + e[2][2]);
                uint32_t& pixel = surface.at(x, y);
                const bool drawn = pixel != BACKGROUND;
                bool right = true;
                if (d > EDGE_MARGIN) {
                    const double level = l0 + lx * x + ly * y;
                    const int grey = static_cast<int>(pixel & 0xFF);
                    right = drawn && grey >= std::floor(level - RAMP_MARGIN) && grey <= std::floor(level + RAMP_MARGIN);
                    ++inside_checked;
                } else if (d < -EDGE_MARGIN) {
                    right = !drawn;
                }
                if (!right) {
                    std::ostringstream what;
                    what.precision(10);
                    for (int k = 0; k < 3; ++k)
                        what << " (" << p[k][0] << ", " << p[k][1] << ", " << p[k][2] << ")";
                    FAIL() << "(" << x << ", " << y << ") " << (d > 0 ? "inside" : "outside") << ", level "
                           << l0 + lx * x + ly * y << ", pixel 0x" << std::hex << pixel << std::dec << ":"
                           << what.str();
                }
                pixel = BACKGROUND;
            }
    }
    EXPECT_GT(inside_checked, static_cast<long>(s.w) * s.h / 4) << "the triangles cover the frame";
    for (size_t i = 0; i < surface.pixels.size(); ++i)
        ASSERT_EQ(surface.pixels[i], BACKGROUND) << "a write outside every triangle's bounds at index " << i;
}

// The coordinates a clipping fault would show at: wild values, far
// off-screen, on pixel centres, anywhere around the frame.
float wild_coordinate(std::mt19937& rng, float extent)
{
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    switch (pick(10)) {
    case 0: {
        const float values[] = {FLT_MAX, -FLT_MAX, 1e20f, 65536.0f * 32768.0f, -2147483648.0f, 32767.99f, -32768.5f,
                                std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
        return values[pick(9)];
    }
    case 1: return (pick(2) ? 1 : -1) * uniform(extent, 1e6f);
    case 2: return std::round(uniform(-0.2f * extent, 1.2f * extent));
    default: return uniform(-0.3f * extent, 1.3f * extent);
    }
}

// A pixel outside columns c0 .. c1 - 1 and rows r0 .. r1 - 1 that is no
// longer the background, in *x, *y; the inside is made background again.
bool find_stray(LargeSurface& s, int c0, int c1, int r0, int r1, int* x, int* y)
{
    const std::vector<uint32_t> clean(static_cast<size_t>(s.stride), BACKGROUND);
    for (int row = -GUARD; row < s.h + GUARD; ++row) {
        uint32_t* p = &s.at(-GUARD, row);
        const bool clipped = row >= r0 && row < r1;
        const int from = clipped ? c0 + GUARD : s.stride, to = clipped ? c1 + GUARD : s.stride;
        if (std::memcmp(p, clean.data(), static_cast<size_t>(from) * 4) != 0 ||
            std::memcmp(p + to, clean.data(), static_cast<size_t>(s.stride - to) * 4) != 0) {
            for (int k = 0; k < s.stride; ++k)
                if ((k < from || k >= to) && p[k] != BACKGROUND) {
                    *x = k - GUARD;
                    *y = row;
                    return true;
                }
        }
        std::fill(p + from, p + to, BACKGROUND);
    }
    return false;
}

TEST_P(RasterLarge, NoDriverWritesOutsideTheClipRectangle)
{
    const large_size s = GetParam();
    LargeSurface surface(s.w, s.h);
    std::vector<uint8_t> storage(3 * 65536, 0x5a);
    const uint8_t* indexed =
        reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 0xffff) & ~uintptr_t(0xffff));
    std::vector<uint32_t> strip(65536, 0x00123456);
    std::vector<uint32_t> image(320 * 200, 0x00654321);
    // The scene's border at this size, and one on no pixel edge.
    const float b = static_cast<float>(s.h) / 20;
    const float rects[2][4] = {{b, b, s.w - b, s.h - b}, {b + 0.5f, b - 0.25f, s.w - b - 0.75f, s.h - b + 0.5f}};
    std::mt19937 rng(7680u + static_cast<uint32_t>(s.h));
    auto attribute = [&]() { return std::uniform_real_distribution<float>(-300, 600)(rng); };
    for (const auto& r : rects) {
        set_clip(r[0], r[1], r[2], r[3]);
        const int c0 = static_cast<int>(std::ceil(r[0])), c1 = static_cast<int>(std::ceil(r[2]));
        const int r0 = static_cast<int>(std::ceil(r[1])), r1 = static_cast<int>(std::ceil(r[3]));
        for (int driver = 0; driver < 5; ++driver) {
            for (int batch = 0; batch < 2; ++batch) {
                for (int n = 0; n < 100; ++n) {
                    clipVertex t[3];
                    clipVertexUVI tu[3];
                    const float lu = std::uniform_real_distribution<float>(0, 319)(rng);
                    const float lv = std::uniform_real_distribution<float>(0, 199)(rng);
                    for (int k = 0; k < 3; ++k) {
                        const float x = wild_coordinate(rng, static_cast<float>(s.w));
                        const float y = wild_coordinate(rng, static_cast<float>(s.h));
                        const float u = driver == 2 ? lu : attribute(), v = driver == 2 ? lv : attribute();
                        t[k] = {x, y, u, v, 0};
                        tu[k] = {x, y, u, v, attribute(), 0};
                    }
                    switch (driver) {
                    case 0: draw_triangle_gouraud(t); break;
                    case 1: draw_triangle_texture_gouraud(tu, indexed); break;
                    case 2: draw_triangle_texture_linear(t, image.data(), 320); break;
                    case 3: draw_triangle_texture(t, reinterpret_cast<const uint8_t*>(strip.data())); break;
                    default: draw_triangle_texture_unlit(t, indexed); break;
                    }
                }
                // A batch at a time: the whole surface outside the clip
                // rectangle still holds the background.
                int x = 0, y = 0;
                ASSERT_FALSE(find_stray(surface, c0, c1, r0, r1, &x, &y))
                    << "driver " << driver << " wrote (" << x << ", " << y << ") outside the clip " << r[0] << ","
                    << r[1] << "," << r[2] << "," << r[3];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, RasterLarge, testing::Values(large_size{3840, 2160}, large_size{7680, 4320}),
                         [](const testing::TestParamInfo<large_size>& i) {
                             return case_name(std::to_string(i.param.w) + "x" + std::to_string(i.param.h));
                         });

}  // namespace
