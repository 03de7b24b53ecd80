// raster_triangle_test.cpp: triangle drivers and the clipper: outcodes,
// rejects, clipping against the rectangle, gradients, fixed-point hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "raster_test_surface.h"

namespace {

// Draws triangles through a table of drivers into guarded surfaces and compares each changed pixel
// with the value its plane predicts, while separate tests call the clippers directly and compare
// vertex lists. The table pairs each draw call with a function giving the expected pixel, so one
// loop can put the same triangle through them all and also demand equal coverage. Rasterizer state
// is global: the fixture sets the clip rectangle before each test, and constructing a surface
// points the rasterizer at it, so a surface must exist before the draw call.
struct Point {
    float x, y;
};
using Triangle = std::array<Point, 3>;

// The clip rectangle set here, x 10 to 310 and y 10 to 190, is repeated as literals in outcode()
// and in the expected pixels below, so a change here has to be made there too.
class TriangleTest : public ::testing::Test {
protected:
    void SetUp() override { set_clip(10, 10, 310, 190); }
};

// The comparisons are strict, so a point exactly on a side counts as inside: (310, 190) gives 0,
// while (5, 5) gives OUT_TOP | OUT_LEFT.
uint32_t outcode(float x, float y)
{
    return (y < 10 ? OUT_TOP : 0) | (y > 190 ? OUT_BOTTOM : 0) | (x < 10 ? OUT_LEFT : 0) | (x > 310 ? OUT_RIGHT : 0);
}

// --- Clipper ---------------------------------------------------------------

struct ClipCase {
    // Also becomes the suffix of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<clipVertex> input;     // three vertices; outcodes filled in
    std::vector<clipVertex> expected;  // x, y, u, v of the result, in order
};

// Found by GoogleTest through argument-dependent lookup; a failing case then prints its name
// rather than a dump of its bytes.
void PrintTo(const ClipCase& c, std::ostream* os) { *os << c.name; }

class ClipPolygon : public TriangleTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(ClipPolygon, ProducesTheCutPolygonInOrder)
{
    // The array has CLIP_BUFFER_SIZE entries although only three are filled, since cutting can add
    // vertices: one_vertex_left turns three into four.
    clipVertex buffer[CLIP_BUFFER_SIZE] = {};
    for (int k = 0; k < 3; ++k) {
        buffer[k] = GetParam().input[k];
        buffer[k].outcode = outcode(buffer[k].x, buffer[k].y);
    }
    // Starts at -1 so that a clipper which never stores a count also fails the case that expects
    // an empty polygon.
    int count = -1;
    clipVertex* const* list = clip_polygon(buffer, &count);
    const auto& expected = GetParam().expected;
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    constexpr float tolerance = 1e-4f;  // float storage of double arithmetic
    for (int k = 0; k < count; ++k) {
        EXPECT_NEAR(list[k]->x, expected[k].x, tolerance) << "vertex " << k;
        EXPECT_NEAR(list[k]->y, expected[k].y, tolerance) << "vertex " << k;
        EXPECT_NEAR(list[k]->u, expected[k].u, tolerance) << "vertex " << k;
        EXPECT_NEAR(list[k]->v, expected[k].v, tolerance) << "vertex " << k;
    }
}

// Attributes follow a plane, so cut values can be read off it. In one_vertex_left u = x - 5 and v
// = y - 50; the edge from (5, 50) to (50, 80) meets x = 10 after 5/45 = 1/9 of its length, giving
// y = 53.33, u = 5, v = 3.33. In one_vertex_below the slanted edge is cut halfway, at (140, 190)
// with u = 40 and v = 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClipPolygon,
    ::testing::Values(
        ClipCase{"inside",
                 {{20, 20, 1, 2, 0}, {20, 80, 3, 4, 0}, {90, 50, 5, 6, 0}},
                 {{20, 20, 1, 2, 0}, {20, 80, 3, 4, 0}, {90, 50, 5, 6, 0}}},
        // One vertex left of x = 10: two new vertices on x = 10, attributes
        // interpolated along the cut edges.
        ClipCase{"one_vertex_left",
                 {{5, 50, 0, 0, 0}, {50, 80, 45, 30, 0}, {50, 20, 45, -30, 0}},
                 {{10, 50 + 30.0f / 9, 5, 30.0f / 9, 0},
                  {50, 80, 45, 30, 0},
                  {50, 20, 45, -30, 0},
                  {10, 50 - 30.0f / 9, 5, -30.0f / 9, 0}}},
        // Outside near the top-left corner although no side holds all three.
        ClipCase{"corner_outside", {{12, 5, 0, 0, 0}, {5, 12, 0, 0, 0}, {5, 5, 0, 0, 0}}, {}},
        // Crosses the bottom side: cut at y = 190.
        ClipCase{"one_vertex_below",
                 {{100, 150, 0, 10, 0}, {100, 230, 0, 90, 0}, {180, 150, 80, 10, 0}},
                 {{100, 150, 0, 10, 0}, {100, 190, 0, 50, 0}, {140, 190, 40, 50, 0}, {180, 150, 80, 10, 0}}}),
    [](const ::testing::TestParamInfo<ClipCase>& info) { return std::string(info.param.name); });

TEST_F(TriangleTest, ClipPolygonUviInterpolatesAllThreeAttributes)
{
    // The third attribute is 9, 0 and 18, so the two cuts give different values: 9 - 9/9 = 8 on
    // the first edge, and 18 - 8 * 9/9 = 10 on the closing edge, which is cut at 8/9 of its
    // length.
    clipVertexUVI buffer[CLIP_BUFFER_SIZE] = {{5, 50, 0, 0, 9, 0}, {50, 80, 45, 30, 0, 0}, {50, 20, 45, -30, 18, 0}};
    for (int k = 0; k < 3; ++k)
        buffer[k].outcode = outcode(buffer[k].x, buffer[k].y);
    int count = 0;
    clipVertexUVI* const* list = clip_polygon_uvi(buffer, &count);
    ASSERT_EQ(count, 4);
    EXPECT_FLOAT_EQ(list[0]->x, 10);
    EXPECT_NEAR(list[0]->y, 50 + 30.0f / 9, 1e-4f);
    EXPECT_NEAR(list[0]->i, 8, 1e-4f);
    EXPECT_NEAR(list[3]->v, -30.0f / 9, 1e-4f);
    EXPECT_NEAR(list[3]->i, 10, 1e-4f);
    EXPECT_EQ(list[1], &buffer[1]) << "vertices inside are carried over, not copied";
}

// --- Drivers ---------------------------------------------------------------

// One driver with its own surface and the pixel it should write at (x, y)
// when u = x + 0.5 and v = y + 0.5 (or i = x + 0.5 for grey).
struct Driver {
    const char* name;
    // Chooses the surface in draw_and_check; the pixel size and pitch must match what the driver
    // writes.
    bool eight_bit;
    std::function<void(const Triangle&)> draw;
    std::function<uint32_t(int, int)> expected;
};

// Sits above the largest texel index, 65535, so tag and index never overlap and a wrong pixel
// shows which texel was read.
constexpr uint32_t TAG = 0x01000000;

struct Textures {
    // Three 64 KB blocks for two blocks of data: rounding up to a 64 KB boundary skips at most
    // 65535 bytes, which still leaves room for the texels and the shade table right behind them.
    std::vector<uint8_t> storage = std::vector<uint8_t>(3 * 65536);
    uint8_t* indexed;
    std::vector<uint32_t> strip = std::vector<uint32_t>(65536);
    std::vector<uint32_t> image = std::vector<uint32_t>(320 * 200);
    Textures()
    {
        indexed = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 0xffff) & ~uintptr_t(0xffff));
        // Modulo 256 the k * 5 term repeats on every row of 256, so k >> 8 is what makes rows
        // differ: texel (1, 0) is 5 and texel (0, 1) is 1.
        for (int k = 0; k < 65536; ++k)
            indexed[k] = static_cast<uint8_t>(k * 5 + (k >> 8));
        uint32_t* shade = reinterpret_cast<uint32_t*>(indexed + 65536);
        // 256 texel values times 64 levels, each entry holding its own index, so a drawn pixel
        // reveals both the texel and the level used.
        for (uint32_t k = 0; k < 256 * 64; ++k)
            shade[k] = 0xC0000000u | k;
        for (uint32_t k = 0; k < 65536; ++k)
            strip[k] = TAG | k;
        for (uint32_t k = 0; k < image.size(); ++k)
            image[k] = TAG | k;
    }
    // The table index is texel * 64 + level. For (1, 0) at level 40 the texel is 5, so the pixel
    // is 0xC0000000 | 360.
    uint32_t shaded(int x, int y, int level) const
    {
        return 0xC0000000u | (static_cast<uint32_t>(indexed[(y & 255) * 256 + (x & 255)]) << 6) | level;
    }
};

// Several lambdas hold a reference to t, so the textures must outlive the returned vector.
std::vector<Driver> drivers(const Textures& t)
{
    // Makes u and v equal to the position plus a bias. A bias of 0.5 puts the value at each pixel
    // midway between two integers, so small rounding errors cannot change the truncated result.
    // The outcode starts as all ones.
    auto slots = [](const Triangle& tri, float u_bias, float v_bias) {
        std::array<clipVertex, 3> s;
        for (int k = 0; k < 3; ++k)
            s[k] = {tri[k].x, tri[k].y, tri[k].x + u_bias, tri[k].y + v_bias, 0xffffffff};
        return s;
    };
    // The strip layout stores columns 8 texels wide and 256 rows high, 2048 texels each. For x =
    // 13, y = 3 the index is 5 + 24 + 2048 = 2077.
    auto strip_index = [](int x, int y) { return static_cast<uint32_t>((x & 7) + 8 * (y & 255) + 2048 * ((x & 255) >> 3)); };
    return {
        {"gouraud", false,
         [=](const Triangle& tri) { auto s = slots(tri, 0.5f, 0); draw_triangle_gouraud(s.data()); },
         [](int x, int) { return static_cast<uint32_t>(x & 255) * 0x010101u; }},
        {"texture_gouraud", false,
         [&t](const Triangle& tri) {
             std::array<clipVertexUVI, 3> s;
             for (int k = 0; k < 3; ++k)
                 s[k] = {tri[k].x, tri[k].y, tri[k].x + 0.5f, tri[k].y + 0.5f, 40.5f, 0};
             draw_triangle_texture_gouraud(s.data(), t.indexed);
         },
         [&t](int x, int y) { return t.shaded(x, y, 40); }},
        {"texture_linear", false,
         [=, &t](const Triangle& tri) { auto s = slots(tri, 0.5f, 0.5f); draw_triangle_texture_linear(s.data(), t.image.data(), 320); },
         [](int x, int y) { return TAG | static_cast<uint32_t>(y * 320 + x); }},
        {"texture", false,
         [=, &t](const Triangle& tri) {
             auto s = slots(tri, 0.5f, 0.5f);
             draw_triangle_texture(s.data(), reinterpret_cast<const uint8_t*>(t.strip.data()));
         },
         [=](int x, int y) { return TAG | strip_index(x, y); }},
        {"texture_unlit", false,
         [=, &t](const Triangle& tri) { auto s = slots(tri, 0.5f, 0.5f); draw_triangle_texture_unlit(s.data(), t.indexed); },
         [&t](int x, int y) { return t.shaded(x, y, 31); }},
        {"flat8", true,
         [=](const Triangle& tri) { auto s = slots(tri, 0, 0); draw_triangle_flat8(s.data(), 0x377); },
         [](int, int) { return 0x77u; }},
    };
}

// Draws with one driver and checks every pixel against its plane; returns
// the pixels covered.
PixelSet draw_and_check(const Driver& d, const Triangle& tri)
{
    // Pixels come from drawn(), which sees only changes from the background, so expected values
    // must differ from it. An empty result passes the colour checks here, and callers have to
    // judge the coverage themselves.
    PixelSet got;
    if (d.eight_bit) {
        GuardedSurface8 surface;
        d.draw(tri);
        got = surface.drawn();
        for (const auto& p : got)
            EXPECT_EQ(surface.at(p.first, p.second), d.expected(p.first, p.second))
                << d.name << " at (" << p.first << ", " << p.second << ")";
    } else {
        GuardedSurface surface;
        d.draw(tri);
        got = surface.drawn();
        for (const auto& p : got)
            EXPECT_EQ(surface.at(p.first, p.second), d.expected(p.first, p.second))
                << d.name << " at (" << p.first << ", " << p.second << ")";
    }
    return got;
}

TEST_F(TriangleTest, EveryDriverInterpolatesItsPlaneAndCoversTheSamePixels)
{
    Textures textures;
    const Triangle triangles[] = {
        {{{40.25f, 20.5f}, {30.75f, 120.25f}, {200.5f, 70.125f}}},  // inside
        {{{-30.0f, 40.0f}, {60.0f, 150.0f}, {120.0f, 30.0f}}},      // crosses the left side
        {{{150.0f, -80.0f}, {-90.0f, 260.0f}, {400.0f, 240.0f}}},   // crosses all four
    };
    for (const Triangle& tri : triangles) {
        PixelSet first;
        for (const Driver& d : drivers(textures)) {
            PixelSet got = draw_and_check(d, tri);
            EXPECT_FALSE(got.empty()) << d.name;
            for (const auto& p : got)
                ASSERT_TRUE(p.first >= 10 && p.first < 310 && p.second >= 10 && p.second < 190)
                    << d.name << " drew (" << p.first << ", " << p.second << ") outside the clip rectangle";
            // The first driver's coverage becomes the reference for the others, so this tests
            // agreement between drivers, not the exact shape.
            if (first.empty())
                first = got;
            else
                EXPECT_EQ(got, first) << d.name << " covers other pixels than " << drivers(textures)[0].name;
        }
    }
}

TEST_F(TriangleTest, TriangleOverTheWholeRectangleFillsExactlyIt)
{
    Textures textures;
    // The long edge lies on x + y = 2000, far beyond the rectangle's farthest corner at 310 + 190
    // = 500, so clipping leaves the whole rectangle.
    const Triangle tri = {{{-1000, -1000}, {-1000, 3000}, {3000, -1000}}};
    for (const Driver& d : drivers(textures))
        EXPECT_EQ(draw_and_check(d, tri), rect_pixels(10, 10, 310, 190)) << d.name;
}

TEST_F(TriangleTest, VerticesOnTheRightAndBottomSidesAreInsideButNotDrawn)
{
    GuardedSurface surface;
    clipVertex s[3] = {{300, 180, 255, 0, 0}, {300, 190, 255, 0, 0}, {310, 190, 255, 0, 0}};
    draw_triangle_gouraud(s);
    for (const clipVertex& v : s)
        EXPECT_EQ(v.outcode, 0u);
    PixelSet expected;
    // The slanted edge runs along x - 300 = y - 180, and pixels on it are left out: row 185 gets
    // columns 300 to 304. Row 180 has no width, and row 190 lies on the excluded bottom side.
    for (int k = 1; k <= 9; ++k)
        for (int x = 300; x < 300 + k; ++x)
            expected.insert({x, 180 + k});
    EXPECT_EQ(surface.drawn(), expected);
}

struct RejectCase {
    const char* name;
    Triangle tri;
    uint32_t outcodes[3];
};

TEST_F(TriangleTest, RejectedTrianglesDrawNothingAndKeepTheirOutcodes)
{
    // The outcodes of corner_outside share no common bit, yet its long edge on x + y = 17 passes
    // outside the corner (10, 10). The last case is a visible triangle with two vertices swapped.
    const RejectCase cases[] = {
        {"all_above", {{{-5, 5}, {100, 8}, {400, 2}}}, {OUT_TOP | OUT_LEFT, OUT_TOP, OUT_TOP | OUT_RIGHT}},
        {"collinear", {{{20, 20}, {40, 40}, {80, 80}}}, {0, 0, 0}},
        {"corner_outside", {{{12, 5}, {5, 12}, {5, 5}}}, {OUT_TOP, OUT_LEFT, OUT_TOP | OUT_LEFT}},
        {"wrong_winding", {{{20, 20}, {90, 50}, {20, 80}}}, {0, 0, 0}},
    };
    Textures textures;
    for (const RejectCase& c : cases) {
        GuardedSurface surface;
        clipVertex s[3];
        // All ones beforehand proves that the outcodes are written even for a rejected triangle.
        // The driver table cannot show this, because its lambdas draw from local vertex copies.
        for (int k = 0; k < 3; ++k)
            s[k] = {c.tri[k].x, c.tri[k].y, 255, 0, 0xffffffff};
        draw_triangle_gouraud(s);
        EXPECT_TRUE(surface.drawn().empty()) << c.name;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(s[k].outcode, c.outcodes[k]) << c.name << " vertex " << k;
        // Must follow the check of surface, since each draw_and_check call points the rasterizer
        // at a surface of its own.
        for (const Driver& d : drivers(textures))
            EXPECT_TRUE(draw_and_check(d, c.tri).empty()) << c.name << " with " << d.name;
    }
}

TEST_F(TriangleTest, NonFiniteCoordinatesDrawNothing)
{
    Textures textures;
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (float b : bad) {
        for (int k = 0; k < 6; ++k) {
            Triangle tri = {{{40, 20}, {30, 120}, {200, 70}}};
            (k % 2 ? tri[k / 2].y : tri[k / 2].x) = b;
            for (const Driver& d : drivers(textures))
                EXPECT_TRUE(draw_and_check(d, tri).empty()) << d.name << " with " << b << " in field " << k;
        }
    }
}

TEST_F(TriangleTest, NonFiniteAttributeDrawsNothing)
{
    GuardedSurface surface;
    // Positions are finite, inside the rectangle and wound like the drawn triangles, so the NaN in
    // the last vertex's v is the only reason to draw nothing.
    clipVertexUVI s[3] = {{40, 20, 0, 0, 0, 0}, {30, 120, 0, 0, 0, 0}, {200, 70, 0, std::nanf(""), 0, 0}};
    Textures textures;
    draw_triangle_texture_gouraud(s, textures.indexed);
    EXPECT_TRUE(surface.drawn().empty());
}

}  // namespace
