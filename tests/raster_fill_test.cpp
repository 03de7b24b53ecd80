// raster_fill_test.cpp: the span fillers' inner loops: grey levels, shade
// table lookups, strip-tiled and row-major texel addressing, wrapping.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fill_shaded.h"
#include "raster_test_surface.h"

namespace {

constexpr int ROW = 10;

// Four corners of a one-row span from column x for n pixels, starting with
// the attributes of v0 (only x and y of the right-hand corners matter).
template <class V>
std::vector<V> one_row_span(int x, int n, V v0)
{
    V top = v0, bottom = v0, right_bottom = v0, right_top = v0;
    top.x = bottom.x = fx(x);
    right_bottom.x = right_top.x = fx(x + n);
    top.y = right_top.y = fx(ROW);
    bottom.y = right_bottom.y = fx(ROW + 1);
    return {top, bottom, right_bottom, right_top};
}

class FillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_clip(0, 0, SURFACE_W, SURFACE_H);
        surface.bind();
    }
    GuardedSurface surface;
};

// --- Grey ---------------------------------------------------------------

struct GreyCase {
    double i0, didx;
    int n;
    std::vector<uint32_t> first_greys;  // expected grey of the first pixels
};

TEST_F(FillTest, GouraudGreyIsBits16To23OfTheRunningIntensity)
{
    const GreyCase cases[] = {
        {255.0, 0.0, 8, {255, 255, 255, 255, 255, 255, 255, 255}},
        {0.0, 1.0, 256, {0, 1, 2, 3, 4, 5}},
        {250.0, 1.0, 8, {250, 251, 252, 253, 254, 255, 0, 1}},  // wraps, no clamp
    };
    for (const GreyCase& c : cases) {
        surface.clear();
        auto v = one_row_span<spanVertexXYI>(20, c.n, {0, 0, fx(c.i0)});
        fill_gouraud(v.data(), 4, fx(c.didx));
        for (size_t k = 0; k < c.first_greys.size(); ++k)
            EXPECT_EQ(surface.at(20 + static_cast<int>(k), ROW) & 0xFFFFFF, c.first_greys[k] * 0x010101u)
                << "pixel " << k << " of the span from i = " << c.i0;
        if (c.n == 256) {
            EXPECT_EQ(surface.at(20 + 255, ROW) & 0xFFFFFF, 0xFFFFFFu) << "the ramp ends at 255";
        }
        EXPECT_EQ(surface.drawn().size(), static_cast<size_t>(c.n));
    }
}

TEST(FillFlat8, WritesTheLowByteOfTheColour)
{
    set_clip(0, 0, SURFACE_W, SURFACE_H);
    GuardedSurface8 surface;
    auto v = one_row_span<spanVertexXY>(30, 12, {0, 0});
    fill_flat8(v.data(), 4, 0x1234);
    EXPECT_EQ(surface.drawn(), rect_pixels(30, ROW, 42, ROW + 1));
    for (int x = 30; x < 42; ++x)
        EXPECT_EQ(surface.at(x, ROW), 0x34);
}

// --- Indexed texture with shade table --------------------------------------

// A 64 KB-aligned block: texel (u, v) = (u * 7 + v * 3) & 255; entry for
// colour c, level l = 0xC0000000 | c << 8 | l.
class ShadeFillTest : public FillTest {
protected:
    void SetUp() override
    {
        FillTest::SetUp();
        storage.assign(3 * 65536, 0);
        uintptr_t aligned = (reinterpret_cast<uintptr_t>(storage.data()) + 0xffff) & ~uintptr_t(0xffff);
        base = reinterpret_cast<uint8_t*>(aligned);
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u)
                base[v * 256 + u] = static_cast<uint8_t>(u * 7 + v * 3);
        uint32_t* shade = reinterpret_cast<uint32_t*>(base + 65536);
        for (uint32_t c = 0; c < 256; ++c)
            for (uint32_t l = 0; l < 64; ++l)
                shade[c * 64 + l] = entry(c, l);
    }
    static uint32_t entry(uint32_t c, uint32_t l) { return 0xC0000000u | c << 8 | l; }
    static uint32_t texel(int u, int v) { return static_cast<uint8_t>(u * 7 + v * 3); }

    std::vector<uint8_t> storage;
    uint8_t* base = nullptr;
};

struct ShadeCase {
    const char* what;
    double u0, v0, i0, dudx, dvdx, didx;
    std::vector<int> tu, tv, level;  // expected per pixel
};

TEST_F(ShadeFillTest, TexelAndLevelWrap)
{
    const ShadeCase cases[] = {
        {"u repeats every 256", 250, 3, 5, 1, 0, 0, {250, 251, 252, 253, 254, 255, 0, 1}, {3, 3, 3, 3, 3, 3, 3, 3},
         {5, 5, 5, 5, 5, 5, 5, 5}},
        {"v repeats every 256", 4, 254.5, 9, 0, 1, 0, {4, 4, 4, 4}, {254, 255, 0, 1}, {9, 9, 9, 9}},
        {"level is modulo 64", 0, 0, 63, 0, 0, 1, {0, 0, 0}, {0, 0, 0}, {63, 0, 1}},
        {"negative coordinates", -1, -1, 2, -1, 0, 0, {255, 254, 253}, {255, 255, 255}, {2, 2, 2}},
        {"fractions carry", 10.75, 20.5, 1.5, 0.25, 0.5, 0.5, {10, 11, 11, 11, 11}, {20, 21, 21, 22, 22},
         {1, 2, 2, 3, 3}},
    };
    for (const ShadeCase& c : cases) {
        surface.clear();
        const int n = static_cast<int>(c.tu.size());
        auto v = one_row_span<spanVertexXYUVI>(40, n, {0, 0, fx(c.u0), fx(c.v0), fx(c.i0)});
        fill_texture_gouraud(v.data(), 4, base, fx(c.dudx), fx(c.dvdx), fx(c.didx));
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(surface.at(40 + k, ROW), entry(texel(c.tu[k], c.tv[k]), c.level[k]))
                << c.what << ": pixel " << k;
        EXPECT_EQ(surface.drawn().size(), static_cast<size_t>(n)) << c.what;
    }
}

TEST_F(ShadeFillTest, UnlitAlwaysUsesLevel31)
{
    auto v = one_row_span<spanVertexXYUV>(40, 8, {0, 0, fx(250), fx(-1)});
    fill_texture_unlit(v.data(), 4, base, fx(1), fx(0.5));
    const int tu[] = {250, 251, 252, 253, 254, 255, 0, 1};
    const int tv[] = {255, 255, 0, 0, 1, 1, 2, 2};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(surface.at(40 + k, ROW), entry(texel(tu[k], tv[k]), 31)) << "pixel " << k;
}

// --- Strip-tiled direct colour ---------------------------------------------

constexpr uint32_t TAG = 0x01000000;  // keeps texels apart from the background

class StripFillTest : public FillTest {
protected:
    void SetUp() override
    {
        FillTest::SetUp();
        texels32.resize(65536);
        texels8.resize(65536);
        for (uint32_t k = 0; k < 65536; ++k) {
            texels32[k] = TAG | k;
            texels8[k] = static_cast<uint8_t>(k);
        }
    }
    static int strip_index(int tu, int tv) { return (tu & 7) + 8 * tv + 2048 * (tu >> 3); }

    // Draws the span with both strip-tiled fillers; returns the 32-bit
    // filler's texel indices and checks the 8-bit one agrees.
    std::vector<int> sample(int32_t u0, int32_t v0, int32_t dudx, int32_t dvdx, int n)
    {
        surface.clear();
        auto v = one_row_span<spanVertexXYUV>(50, n, {0, 0, u0, v0});
        fill_texture(v.data(), 4, texels32.data(), dudx, dvdx);
        std::vector<int> indices;
        for (int k = 0; k < n; ++k)
            indices.push_back(static_cast<int>(surface.at(50 + k, ROW) & ~TAG));
        EXPECT_EQ(surface.drawn().size(), static_cast<size_t>(n));

        GuardedSurface8 surface8;
        fill_texture8(v.data(), 4, texels8.data(), dudx, dvdx);
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(surface8.at(50 + k, ROW), indices[k] & 0xff) << "8-bit pixel " << k;
        surface.bind();
        return indices;
    }

    std::vector<uint32_t> texels32;
    std::vector<uint8_t> texels8;
};

TEST_F(StripFillTest, StripTiledIndex)
{
    EXPECT_EQ(sample(fx(9), fx(2), 0, 0, 1), std::vector<int>{2065});
    EXPECT_EQ(sample(fx(255), fx(255), 0, 0, 1), std::vector<int>{65535});
}

TEST_F(StripFillTest, WrapsInBothDirections)
{
    EXPECT_EQ(sample(fx(254), fx(7), fx(1), 0, 4),
              (std::vector<int>{strip_index(254, 7), strip_index(255, 7), strip_index(0, 7), strip_index(1, 7)}));
    EXPECT_EQ(sample(fx(3), fx(-0.5), 0, fx(1), 3),
              (std::vector<int>{strip_index(3, 255), strip_index(3, 0), strip_index(3, 1)}));
    EXPECT_EQ(sample(fx(-1), fx(0), fx(-1), 0, 2), (std::vector<int>{strip_index(255, 0), strip_index(254, 0)}));
}

TEST_F(StripFillTest, LowestFractionBitIsDropped)
{
    // u = 5 + 65535/65536 would reach 6 on the next pixel; with 15 fraction
    // bits and a step of 1/65536 it never moves.
    std::vector<int> got = sample(fx(5) + 0xffff, fx(0), 1, 0, 6);
    EXPECT_EQ(got, std::vector<int>(6, strip_index(5, 0)));
}

TEST_F(StripFillTest, FollowsFifteenBitCoordinates)
{
    // Against the plain definition: tu = (u/2 + k * dudx/2) >> 15, modulo 256.
    const int32_t cases[][4] = {
        {fx(12.3), fx(200.7), fx(3.1), fx(-1.7)},
        {fx(-40.2), fx(-3.3), fx(-0.9), fx(2.6)},
        {fx(0.999), fx(255.999), fx(7.77), fx(0.13)},
    };
    for (const auto& c : cases) {
        std::vector<int> got = sample(c[0], c[1], c[2], c[3], 64);
        for (int k = 0; k < 64; ++k) {
            int tu = static_cast<int>(((static_cast<int64_t>(c[0] >> 1) + k * static_cast<int64_t>(c[2] >> 1)) >> 15) & 255);
            int tv = static_cast<int>(((static_cast<int64_t>(c[1] >> 1) + k * static_cast<int64_t>(c[3] >> 1)) >> 15) & 255);
            ASSERT_EQ(got[k], strip_index(tu, tv)) << "pixel " << k;
        }
    }
}

// --- The lit filler's own walk of triangles inside the clip rectangle ------

// Small triangles drawn by fill_texture_gouraud and by the general walk
// must leave the same pixels, whatever the corners' sub-pixel positions.
struct LitWalkCase {
    const char* name;
    double size;                  // the corners lie within size pixels of the first
    std::vector<int32_t> nudges;  // fractions (in 1/65536) added to whole-pixel corners; empty: any
    float clip[4];                // x0, y0, x1, y1
    int band_top, band_end;       // rows of the band; band_end 0: no band
};

void PrintTo(const LitWalkCase& c, std::ostream* os) { *os << c.name; }

// A case's clip rectangle (x0, y0, x1, y1) and band of rows (band_end 0:
// none) set before the test.
template <class Case>
class ClippedShadeTest : public ShadeFillTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ShadeFillTest::SetUp();
        const Case& c = this->GetParam();
        set_clip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
        if (c.band_end)
            raster_set_band(c.band_top, c.band_end);
    }
    void TearDown() override { raster_clear_band(); }
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    std::mt19937 rng{1234};
};

class LitWalkTest : public ClippedShadeTest<LitWalkCase> {};

TEST_P(LitWalkTest, OwnWalkDrawsTheGeneralWalksPixels)
{
    const LitWalkCase& c = GetParam();
    auto coordinate = [&](double around) {
        const double at = around + uniform(-c.size, c.size);
        if (c.nudges.empty())
            return fx(at);
        const int32_t nudge = c.nudges[std::uniform_int_distribution<size_t>(0, c.nudges.size() - 1)(rng)];
        return static_cast<int32_t>(std::lround(at)) * 65536 + nudge;
    };
    std::vector<uint32_t> general;
    int drawn = 0;
    for (int k = 0; k < 3000; ++k) {
        std::vector<spanVertexXYUVI> t(3);
        const double x0 = uniform(4, SURFACE_W - 4), y0 = uniform(4, SURFACE_H - 4);
        for (spanVertexXYUVI& p : t)
            p = {coordinate(x0), coordinate(y0), fx(uniform(-600, 600)), fx(uniform(-600, 600)),
                 fx(uniform(-100, 100))};
        // Counter-clockwise on screen, or nothing is drawn.
        const int64_t cross = static_cast<int64_t>(t[1].x - t[0].x) * (t[2].y - t[0].y) -
                              static_cast<int64_t>(t[2].x - t[0].x) * (t[1].y - t[0].y);
        if (cross > 0)
            std::swap(t[1], t[2]);
        const int32_t du = fx(uniform(-300, 300)), dv = fx(uniform(-300, 300)), di = fx(uniform(-70, 70));
        surface.clear();
        fill_texture_gouraud_general(t.data(), 3, base, du, dv, di);
        general = surface.pixels;
        surface.clear();
        fill_texture_gouraud(t.data(), 3, base, du, dv, di);
        ASSERT_EQ(surface.pixels, general) << "triangle " << k << ": (" << t[0].x << ", " << t[0].y << ") ("
                                           << t[1].x << ", " << t[1].y << ") (" << t[2].x << ", " << t[2].y
                                           << "), gradients " << du << ", " << dv << ", " << di;
        drawn += surface.drawn().size() > 0;
    }
    EXPECT_GT(drawn, 300) << "too few triangles cover a pixel to tell the walks apart";
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, LitWalkTest,
    ::testing::Values(
        LitWalkCase{"WithinAPixel", 0.8, {}, {0, 0, SURFACE_W, SURFACE_H}, 0, 0},
        LitWalkCase{"AFewPixels", 3.0, {}, {0, 0, SURFACE_W, SURFACE_H}, 0, 0},
        LitWalkCase{"CornersOnPixelCentres", 2.0, {0}, {0, 0, SURFACE_W, SURFACE_H}, 0, 0},
        LitWalkCase{"CornersBesidePixelCentres", 2.0, {-1, 0, 1, 2}, {0, 0, SURFACE_W, SURFACE_H}, 0, 0},
        LitWalkCase{"CornersOnPixelEdges", 2.0, {-32769, -32768, 32767, 32768}, {0, 0, SURFACE_W, SURFACE_H}, 0, 0},
        LitWalkCase{"ColumnsClamped", 3.0, {}, {40.5f, 0, 280.25f, SURFACE_H}, 0, 0},
        LitWalkCase{"RowsClipped", 3.0, {}, {0, 50.5f, SURFACE_W, 150.25f}, 0, 0},
        LitWalkCase{"InABand", 3.0, {}, {0, 0, SURFACE_W, SURFACE_H}, 60, 140}),
    [](const ::testing::TestParamInfo<LitWalkCase>& info) { return std::string(info.param.name); });

// --- The lit driver's path for triangles inside the clip rectangle ---------

// Float triangles drawn by draw_triangle_texture_gouraud and by its clipped
// path (the clipper and the polygon filler) must leave the same pixels.
struct LitDriverCase {
    const char* name;
    double size;             // the corners lie within size pixels of the first
    double snap;             // corners on multiples of this (0: anywhere)
    float clip[4];           // x0, y0, x1, y1
    int band_top, band_end;  // rows of the band; band_end 0: no band
};

void PrintTo(const LitDriverCase& c, std::ostream* os) { *os << c.name; }

class LitDriverTest : public ClippedShadeTest<LitDriverCase> {};

TEST_P(LitDriverTest, InsidePathDrawsTheClippedPathsPixels)
{
    const LitDriverCase& c = GetParam();
    rng.seed(99);
    auto coordinate = [&](double around) {
        const double at = around + uniform(-c.size, c.size);
        return static_cast<float>(c.snap > 0 ? std::round(at / c.snap) * c.snap : at);
    };
    int drawn = 0;
    for (int k = 0; k < 3000; ++k) {
        clipVertexUVI t[3];
        const double x0 = uniform(2, SURFACE_W - 2), y0 = uniform(2, SURFACE_H - 2);
        for (clipVertexUVI& p : t)
            p = {coordinate(x0), coordinate(y0), static_cast<float>(uniform(-300, 300)),
                 static_cast<float>(uniform(-300, 300)), static_cast<float>(uniform(-40, 100)), 0};
        // Either winding: a clockwise triangle must draw nothing on both paths.
        clipVertexUVI copy[3] = {t[0], t[1], t[2]};
        surface.clear();
        draw_triangle_texture_gouraud_clipped(copy, base);
        const std::vector<uint32_t> clipped = surface.pixels;
        surface.clear();
        draw_triangle_texture_gouraud(t, base);
        ASSERT_EQ(surface.pixels, clipped) << "triangle " << k << ": (" << t[0].x << ", " << t[0].y << ") ("
                                           << t[1].x << ", " << t[1].y << ") (" << t[2].x << ", " << t[2].y << ")";
        drawn += surface.drawn().size() > 0;
    }
    EXPECT_GT(drawn, 300) << "too few triangles cover a pixel to tell the paths apart";
}

INSTANTIATE_TEST_SUITE_P(
    Triangles, LitDriverTest,
    ::testing::Values(LitDriverCase{"WithinAPixel", 1.0, 0, {0, 0, SURFACE_W, SURFACE_H}, 0, 0},
                      LitDriverCase{"AFewPixels", 4.0, 0, {0, 0, SURFACE_W, SURFACE_H}, 0, 0},
                      LitDriverCase{"CornersOnHalfPixels", 3.0, 0.5, {0, 0, SURFACE_W, SURFACE_H}, 0, 0},
                      LitDriverCase{"CrossingTheClipRectangle", 6.0, 0, {40.5f, 30.25f, 280.75f, 170.5f}, 0, 0},
                      LitDriverCase{"InABand", 4.0, 0, {0, 0, SURFACE_W, SURFACE_H}, 60, 140}),
    [](const ::testing::TestParamInfo<LitDriverCase>& info) { return std::string(info.param.name); });

// --- Row-major direct colour -----------------------------------------------

TEST_F(FillTest, LinearIndexFollowsCarries)
{
    std::vector<uint32_t> image(320 * 200);
    for (uint32_t k = 0; k < image.size(); ++k)
        image[k] = TAG | k;
    struct {
        double u0, v0, dudx, dvdx;
        std::vector<uint32_t> indices;
    } cases[] = {
        {10, 10, 0, 0, {3210}},
        {10, 10, 0.5, 0.25, {3210, 3210, 3211, 3211, 3532}},  // the fifth pixel is on the next row
        {20, 10, -0.5, 0, {3220, 3219, 3219, 3218, 3218}},    // floor of a falling u
        {5.5, 30.75, 2.25, -0.5, {9605, 9607, 9290, 9292, 8974}},
    };
    for (const auto& c : cases) {
        surface.clear();
        const int n = static_cast<int>(c.indices.size());
        auto v = one_row_span<spanVertexXYUV>(60, n, {0, 0, fx(c.u0), fx(c.v0)});
        fill_texture_linear(v.data(), 4, image.data(), 320, fx(c.dudx), fx(c.dvdx));
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(surface.at(60 + k, ROW) & ~TAG, c.indices[k]) << "pixel " << k << " from u " << c.u0;
    }
}

}  // namespace
