// raster_scan_test.cpp: the scan converter's fill rule, windings, ties and
// shared edges, seen through the pixels a filler writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <random>

#include "fixed.h"
#include "raster_test_surface.h"
#include "scan.h"

namespace {

struct Point {
    double x, y;
};

PixelSet draw_polygon(GuardedSurface& surface, const std::vector<Point>& points)
{
    surface.clear();
    std::vector<spanVertexXYI> vertices;
    for (const Point& p : points)
        vertices.push_back({fx(p.x), fx(p.y), fx(255.0)});
    fill_gouraud(vertices.data(), static_cast<int>(vertices.size()), 0);
    return surface.drawn();
}

struct CoverageCase {
    const char* name;
    std::vector<Point> points;
    PixelSet expected;
};

PixelSet staircase()
{
    PixelSet set;
    for (int k = 1; k <= 9; ++k)
        for (int x = 10; x < 10 + k; ++x)
            set.insert({x, 10 + k});
    return set;
}

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.name; }

class Coverage : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(Coverage, DrawsExactlyTheSamplePointsInside)
{
    set_clip(0, 0, SURFACE_W, SURFACE_H);
    GuardedSurface surface;
    PixelSet got = draw_polygon(surface, GetParam().points);
    EXPECT_EQ(got, GetParam().expected) << GetParam().name << ": drew " << got.size()
                                        << " pixels, expected " << GetParam().expected.size();
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, Coverage,
    ::testing::Values(
        CoverageCase{"triangle", {{10, 10}, {10, 20}, {20, 20}}, staircase()},
        CoverageCase{"wrong_winding", {{10, 10}, {20, 20}, {10, 20}}, {}},
        CoverageCase{"square", {{10, 10}, {10, 20}, {20, 20}, {20, 10}}, rect_pixels(10, 10, 20, 20)},
        CoverageCase{"between_two_rows", {{10, 10.2}, {12, 10.8}, {30, 10.5}}, {}},
        CoverageCase{"span_on_integers", {{10, 10}, {10, 11}, {20, 11}, {20, 10}}, rect_pixels(10, 10, 20, 11)},
        CoverageCase{"span_on_halves", {{10.5, 10}, {10.5, 11}, {20.5, 11}, {20.5, 10}},
                     rect_pixels(11, 10, 21, 11)}),
    [](const ::testing::TestParamInfo<CoverageCase>& info) { return std::string(info.param.name); });

TEST(ScanTies, EarlierVertexWinsTopAndBottom)
{
    // Two share the smallest y (1 and 4) and two the largest (2 and 3).
    const spanVertexXY v[] = {{fx(5), fx(15)}, {fx(1), fx(10)}, {fx(5), fx(20)}, {fx(9), fx(20)}, {fx(4), fx(10)}};
    int top = -1, bottom = -1;
    find_top_bottom(v, 5, top, bottom);
    EXPECT_EQ(top, 1);
    EXPECT_EQ(bottom, 2);

    const spanVertexXY flat[] = {{fx(1), fx(10)}, {fx(5), fx(10)}, {fx(9), fx(10)}};
    find_top_bottom(flat, 3, top, bottom);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 0) << "all on one row: top and bottom coincide, nothing is drawn";
}

TEST(ScanSharedEdge, TwoTrianglesOfAQuadCoverItExactlyOnce)
{
    set_clip(0, 0, SURFACE_W, SURFACE_H);
    GuardedSurface surface;
    // Convex quads in counter-clockwise screen order, fractional corners.
    const std::vector<std::vector<Point>> quads = {
        {{30.25, 12.5}, {14.75, 80.125}, {150.5, 120.875}, {170.0, 20.0}},
        {{100.0, 10.0}, {40.3, 60.7}, {101.9, 190.2}, {300.1, 90.4}},
        {{60.0, 50.0}, {60.0, 51.5}, {250.0, 52.25}, {250.0, 50.75}},
    };
    for (const auto& q : quads) {
        PixelSet whole = draw_polygon(surface, q);
        PixelSet first = draw_polygon(surface, {q[0], q[1], q[2]});
        PixelSet second = draw_polygon(surface, {q[0], q[2], q[3]});
        PixelSet both;
        for (const auto& p : first)
            if (second.count(p))
                both.insert(p);
        EXPECT_TRUE(both.empty()) << both.size() << " pixels drawn by both triangles";
        PixelSet joined = first;
        joined.insert(second.begin(), second.end());
        EXPECT_EQ(joined, whole) << "the two halves must cover exactly the quad";
        EXPECT_FALSE(whole.empty());
    }
}

TEST(ScanEdgeSetUp, OneRowEdgeOfTheSmallestHeight)
{
    set_clip(0, 0, SURFACE_W, SURFACE_H);
    GuardedSurface surface;
    // Left edge crosses row 11 with dy = 1/65536 of a pixel.
    const spanVertexXYI v[] = {
        {fx(10), 11 * 65536 - 1, fx(255)}, {fx(10), 11 * 65536, fx(255)}, {fx(20), 12 * 65536, fx(255)}};
    fill_gouraud(v, 3, 0);
    // Only row 11 lies between the vertices. Its left end is x = 10 exactly;
    // the right edge, ten pixels wide over one row, passes row 11 one
    // 65536th of a row below its top, at x = 10 + 9/65536.
    EXPECT_EQ(surface.drawn(), (PixelSet{{10, 11}}));
}

TEST(ScanEdgeSetUp, NearlyHorizontalOneRowEdgeStaysInsideTheClip)
{
    // Thin wedges 300 pixels long and 16/65536 of a pixel high: the one-row
    // step of the long edge wraps and its prestep lands two pixels beyond
    // the clip rectangle (left in the first, right in the mirrored one).
    set_clip(10, 10, 310, 190);
    GuardedSurface surface;
    const int32_t row = 50 * 65536;
    const spanVertexXYI wedges[][3] = {
        {{fx(10), row - 8, fx(255)}, {fx(310), row + 8, fx(255)}, {fx(310), row - 4, fx(255)}},
        {{fx(310), row - 8, fx(255)}, {fx(10), row - 4, fx(255)}, {fx(10), row + 8, fx(255)}},
    };
    for (const auto& wedge : wedges) {
        surface.clear();
        fill_gouraud(wedge, 3, 0);
        PixelSet got = surface.drawn();
        EXPECT_FALSE(got.empty());
        for (const auto& p : got) {
            EXPECT_TRUE(p.first >= 10 && p.first < 310 && p.second == 50)
                << "pixel (" << p.first << ", " << p.second << ") outside the clip rectangle";
        }
    }
}

TEST(FixedPoint, EdgeDivisionMatchesTheTruncatingIntegerQuotient)
{
    // Steps of edges taller than one row: (d << 16) / dy, truncated.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> any_d(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<int64_t> any_dy(65537, INT64_C(0xffffffff));
    const int32_t ds[] = {0, 1, -1, INT32_MAX, INT32_MIN, 65536, -65536, 3 * 65536 - 1};
    const int64_t dys[] = {65537, 65536 * 3, 65536 * 7 + 5, INT64_C(0xffffffff), 131071};
    auto exact = [](int32_t d, int64_t dy) { return static_cast<int32_t>(static_cast<int64_t>(d) * 65536 / dy); };
    // Both forms, the four-lane one with d in each lane in turn.
    auto check = [&](int32_t d, int64_t dy) {
        ASSERT_EQ(fixed_div(d, dy), exact(d, dy)) << d << " / " << dy;
#if SILENT_SSE2
        for (int lane = 0; lane < 4; ++lane) {
            int32_t in[4] = {1, -1, 65536, INT32_MIN};
            in[lane] = d;
            int32_t out[4];
            fixed_div4(in, dy, out);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(out[k], exact(in[k], dy)) << in[k] << " / " << dy << " in lane " << k;
        }
#endif
    };
    for (int32_t d : ds)
        for (int64_t dy : dys)
            check(d, dy);
    for (int k = 0; k < 200000; ++k) {
        int32_t d = any_d(rng);
        // Quotients that sit right at an integer are the hard cases.
        int64_t dy = k % 2 ? any_dy(rng) : 65537 + (k % 5000);
        if (k % 3 == 0)
            d = static_cast<int32_t>(static_cast<int64_t>(d % 30000) * dy / 65536);
        // And those one below or above one.
        if (k % 7 == 1)
            d = static_cast<int32_t>(static_cast<int64_t>(d % 30000) * dy / 65536 + (k % 2 ? 1 : -1));
        check(d, dy);
    }
}

TEST(FixedPoint, ConversionsRoundAndSaturate)
{
    EXPECT_EQ(to_fixed(1.5), 0x18000);
    EXPECT_EQ(to_fixed(-0.25), -0x4000);
    EXPECT_EQ(to_fixed(1.0 / 131072), 0) << "half a unit rounds to even";
    EXPECT_EQ(to_fixed(3.0 / 131072), 2);
    EXPECT_EQ(to_fixed(1e30), INT32_MAX);
    EXPECT_EQ(to_fixed(-1e30), INT32_MIN);
    EXPECT_EQ(to_fixed(std::nan("")), 0);
    EXPECT_EQ(fixed_ceil(0x10000), 1);
    EXPECT_EQ(fixed_ceil(0x10001), 2);
    EXPECT_EQ(fixed_ceil(-0x8000), 0);
    EXPECT_EQ(fixed_ceil(INT32_MAX), 32768) << "no overflow at the top of the range";
    EXPECT_EQ(fixed_mul(3 * 65536, -65536 / 2), -3 * 65536 / 2);
    // Clip bounds in whole pixels.
    EXPECT_EQ(pixel_ceil(10.0f), 10);
    EXPECT_EQ(pixel_ceil(10.25f), 11);
    EXPECT_EQ(pixel_ceil(-0.5f), 0);
    EXPECT_EQ(pixel_ceil(-1.5f), -1);
    EXPECT_EQ(pixel_ceil(std::nanf("")), 0);
    EXPECT_EQ(pixel_ceil(1e20f), 1 << 30);
    EXPECT_EQ(pixel_ceil(-1e20f), -(1 << 30));
}

}  // namespace
