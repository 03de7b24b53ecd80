// world_ring_test.cpp: ring generation, motion and the trail drawing of a dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "case_name.h"
#include "frame_geometry.h"
#include "raster.h"
#include "ring.h"
#include "trig.h"

namespace {

// The tests place dots by hand, let the ring code draw them into a 320 x 200 buffer of 32-bit
// pixels, and read that buffer back. The drawing code finds its target through globals:
// raster_pixels and raster_pitch, the four clip bounds, an optional band of rows and the dot
// scale. The fixture sets the buffer and the clip bounds before a test and undoes the clip, the
// scale and the buffer pointer after it; a test that sets a band clears it itself. A dot goes
// through two steps, recording its rounded screen position in a circular trail and then painting
// that trail, and ring_dot_draw does both.
constexpr int W = 320, H = 200;

class RingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        trig_init();
        // A fixed seed, so that whatever draws on std::rand gives the same dots on every run.
        std::srand(1234);
        pixels.assign(W * H, 0);
        raster_pixels = pixels.data();
        // The pitch counts bytes, at four per pixel, while at() indexes whole pixels.
        raster_pitch = W * 4;
        set_clip(CLIP_X_MIN, CLIP_Y_MIN, CLIP_X_MAX, CLIP_Y_MAX);
        std::vector<worldSaturnRingDot> scratch(1);
        ring_generate_wide(0, 1, 2, scratch.data(), 0, 0, 0);  // builds the ramps
    }
    void TearDown() override
    {
        // The buffer dies with the fixture, so the global must not go on pointing at it.
        raster_pixels = nullptr;
        set_clip(0, 0, FRAME_WIDTH, FRAME_HEIGHT);
        // The scale is global as well; without this the sizes set by the RingDotScale tests would
        // carry over into tests that count single pixels.
        ring_set_dot_scale(1, 1);
    }

    static void set_clip(float x_min, float y_min, float x_max, float y_max)
    {
        clip_x_min = x_min;
        clip_y_min = y_min;
        clip_x_max = x_max;
        clip_y_max = y_max;
    }

    // There is no range check: callers must stay within W and H.
    uint32_t at(int x, int y) const { return pixels[y * W + x]; }
    int lit() const
    {
        // Counts pixels that are not black, not pixels written. The newest point of a far dot is
        // painted with trail_ramp_far[0], which is 0, and would not be counted, so tests that
        // count points use near or mid dots.
        int n = 0;
        for (uint32_t p : pixels)
            n += p != 0;
        return n;
    }

    std::vector<uint32_t> pixels;
};

TEST_F(RingTest, RampsRunFromDarkToBright)
{
    EXPECT_EQ(trail_ramp_far[0], 0x000000u);
    // Seven steps of 2.5 give 17.5 and seven of 8.75 give 61.25, cut to 17 and 61. Rounding
    // instead would turn the 17.5 into 18.
    EXPECT_EQ(trail_ramp_far[7], 0x11113Du);    // (17, 17, 61)
    EXPECT_EQ(trail_ramp_mid[0], 0x1E1E32u);    // (30, 30, 50)
    EXPECT_EQ(trail_ramp_mid[7], 0x757589u);    // (117, 117, 137)
    EXPECT_EQ(trail_ramp_near[0], 0x505064u);   // (80, 80, 100)
    EXPECT_EQ(trail_ramp_near[7], 0xA7A7BBu);   // (167, 167, 187)
    EXPECT_EQ(trail_ramp_far[1], 0x020208u);    // 2.5 and 8.75 truncated
}

TEST_F(RingTest, GeneratorsKeepTheirShells)
{
    std::vector<worldSaturnRingDot> wide(500), thin(500);
    ring_generate_wide(500, 180, 250, wide.data(), 0, 0, 0);
    ring_generate_thin(500, 107, 177, thin.data(), 0, 0, 0);
    for (int i = 0; i < 500; i++) {
        const worldVec3 w = wide[i].world;
        // Squared and summed in double, so that a point on the shell's boundary is not pushed out
        // by float rounding in the check itself.
        const double dw = std::sqrt(double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z);
        EXPECT_GE(dw, 180) << "wide dot " << i;
        EXPECT_LE(dw, 250) << "wide dot " << i;
        // The wide ring is bounded along x and the thin one along z, each on top of its limits on
        // the distance from the centre.
        EXPECT_LE(std::fabs(w.x), 66) << "wide dot " << i;
        // With the centre at the origin, the world and local positions must be the same numbers.
        EXPECT_EQ(w.x, wide[i].local.x);
        EXPECT_EQ(w.z, wide[i].local.z);
        const worldVec3 t = thin[i].world;
        const double dt = std::sqrt(double(t.x) * t.x + double(t.y) * t.y + double(t.z) * t.z);
        EXPECT_GE(dt, 107) << "thin dot " << i;
        EXPECT_LE(dt, 177) << "thin dot " << i;
        EXPECT_LE(std::fabs(t.z), 3) << "thin dot " << i;
    }
    // The shell is filled, not a few repeated points.
    EXPECT_NE(wide[0].world.y, wide[1].world.y);
}

TEST_F(RingTest, OffsetAndEmptyShellsAreHandled)
{
    std::vector<worldSaturnRingDot> dots(3);
    ring_generate_wide(3, 10, 20, dots.data(), 1000, 0, 0);
    for (const worldSaturnRingDot& d : dots) {
        EXPECT_GE(d.world.x, 1000 - 20);
        EXPECT_LE(d.world.x, 1000 + 20);
    }
    // A shell with rmin > rmax has no points: the dots stay as they were.
    dots[0].world = {1, 2, 3};
    // The call has to return although no point can satisfy both radii, and must leave the marker
    // position in place.
    ring_generate_thin(3, 50, 40, dots.data(), 0, 0, 0);
    EXPECT_EQ(dots[0].world.x, 1);
}

TEST_F(RingTest, PlaceAndRotateWorkDotByDot)
{
    std::vector<worldSaturnRingDot> dots(3);
    for (int i = 0; i < 3; i++)
        dots[i].local = {float(i), 1, 0};
    const float origin[3] = {0, 0, 0};
    // Placing adds the origin to local and stores the sum in world; with a zero origin the two are
    // equal.
    ring_place(dots.data(), 3, origin);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(dots[i].world.x, dots[i].local.x);
        EXPECT_EQ(dots[i].world.y, dots[i].local.y);
        EXPECT_EQ(dots[i].world.z, dots[i].local.z);
    }
    // The arguments after the array are the position to turn (1 is local), the number of dots, and
    // the angle in 1024ths of a turn, so 256 is a quarter. Dot 1 goes from (1, 1, 0) to (1, 0, 1).
    ring_rotate_x(dots.data(), 1, 2, 256);  // Y turns towards Z
    EXPECT_NEAR(dots[1].local.y, 0, 1e-6);
    EXPECT_NEAR(dots[1].local.z, 1, 1e-6);
    // Rotation works on local alone; world follows only at the next ring_place.
    EXPECT_EQ(dots[1].world.y, 1) << "world untouched";
    EXPECT_EQ(dots[2].local.y, 1) << "beyond the count";
    EXPECT_EQ(dots[1].trail_index, 0) << "the rest of the record is untouched";
    ring_rotate_z(dots.data(), 1, 1, 256);
    ring_rotate_y(dots.data(), 1, 1, 256);
    EXPECT_NEAR(dots[0].local.x, 1, 1e-6);  // (0,1,0) -> (0,0,1) -> (0,0,1) -> (1,0,0)
    const float centre[3] = {10, 20, 30};
    // Local (1, 0, 0) plus the centre (10, 20, 30) gives (11, 20, 30).
    ring_place(dots.data(), 1, centre);
    EXPECT_NEAR(dots[0].world.x, 11, 1e-5);
    EXPECT_NEAR(dots[0].world.y, 20, 1e-5);
    EXPECT_NEAR(dots[0].world.z, 30, 1e-5);
}

TEST_F(RingTest, FreshDotDrawsOnlyItsNewestPoint)
{
    worldSaturnRingDot dot;
    dot.screen_x = 100.4f;
    dot.screen_y = 50.6f;
    dot.colour = dot_colour_near;
    ring_dot_draw(&dot);
    // The index moves on before the point is stored, so a new dot's first point lands in entry 1,
    // not 0.
    EXPECT_EQ(dot.trail_index, 1);
    EXPECT_EQ(dot.trail[1].x, 100);
    EXPECT_EQ(dot.trail[1].y, 51);
    EXPECT_EQ(dot.trail[1].colour, dot_colour_near);
    // The colour kept with the point selects the ramp, and the point's age selects the step within
    // it; the newest takes step 0.
    EXPECT_EQ(at(100, 51), trail_ramp_near[0]);
    // The seven entries not yet recorded must leave no mark.
    EXPECT_EQ(lit(), 1);
}

class RingDotScale : public RingTest, public ::testing::WithParamInterface<float> {};

// On a frame of `scale` pixels per 320x200 pixel a dot is round and covers
// about one such pixel.
TEST_P(RingDotScale, ADotIsRoundAndOfAboutOneClassicPixel)
{
    const float scale = GetParam();
    ring_set_dot_scale(scale, scale);
    worldSaturnRingDot dot;
    dot.screen_x = 150.2f;
    dot.screen_y = 80.7f;
    dot.colour = dot_colour_near;
    ring_dot_draw(&dot);
    // One pixel of the 320 x 200 frame covers scale * scale pixels here. At 5.4 that is 29.16
    // pixels, a disc with a radius of about 3.05.
    const double area = double(scale) * scale;
    double furthest = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (at(x, y) != 0) {
                EXPECT_EQ(at(x, y), trail_ramp_near[0]);
                // Measured from (150, 81), the rounded position, since the disc is centred on a
                // whole pixel.
                furthest = std::max(furthest, std::hypot(x - 150.0, y - 81.0));
            }
    // Of the scales tested only 1 falls below this limit; the dot is then a single pixel and the
    // disc bounds have no use.
    if (area < 1.5) {
        EXPECT_EQ(lit(), 1);
        return;
    }
    // Every pixel within the radius of a disc of that area is lit, and none
    // beyond the next pixel out.
    const double radius = std::sqrt(area / M_PI);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (std::hypot(x - 150.0, y - 81.0) <= radius - 1) {
                EXPECT_NE(at(x, y), 0u) << x << ", " << y;
            }
    EXPECT_LE(furthest, radius + 1);
    // The tolerance is the circumference, one pixel of doubt all along the edge: at 5.4 about 19
    // pixels either way.
    EXPECT_NEAR(lit(), area, 2 * M_PI * radius) << "within a ring of pixels of the classic pixel's area";
}

// A dot just inside the clip rectangle keeps all of itself inside.
TEST_P(RingDotScale, NoPixelOfADotLeavesTheClipRectangle)
{
    ring_set_dot_scale(GetParam(), GetParam());
    for (const float corner : {0.0f, 1.0f}) {
        worldSaturnRingDot dot;
        // The centre lies 1.2 pixels inside the bounds, so it is accepted, but at scale 21.6 the
        // radius is about 12 and the disc has to be cut.
        dot.screen_x = corner ? CLIP_X_MAX - 1.2f : CLIP_X_MIN + 1.2f;
        dot.screen_y = corner ? CLIP_Y_MAX - 1.2f : CLIP_Y_MIN + 1.2f;
        dot.colour = dot_colour_near;
        ring_dot_draw(&dot);
    }
    // Without this the loop below would pass on an empty picture.
    EXPECT_GT(lit(), 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (at(x, y) != 0) {
                EXPECT_TRUE(x > CLIP_X_MIN && x < CLIP_X_MAX && y > CLIP_Y_MIN && y < CLIP_Y_MAX) << x << ", " << y;
            }
}

INSTANTIATE_TEST_SUITE_P(Scales, RingDotScale, ::testing::Values(1.0f, 2.0f, 4.0f, 5.4f, 10.8f, 21.6f),
                         [](const ::testing::TestParamInfo<float>& i) {
                             // Rounding matters because 10 times the float may land just under a
                             // whole number, and truncation would then give the wrong tenth. 5.4
                             // becomes 54 and the name Scale5_4; GoogleTest names cannot hold a
                             // dot.
                             const int tenths = static_cast<int>(std::lround(i.param * 10));
                             return "Scale" + std::to_string(tenths / 10) + "_" + std::to_string(tenths % 10);
                         });

// Dots painted band by band (raster_set_band) are the dots painted whole,
// and each band keeps to its rows: trails that cross a band's edge, a
// newest point in another band than its older ones, discs cut by an edge.
TEST_P(RingDotScale, BandByBandIsTheWholePaint)
{
    ring_set_dot_scale(GetParam(), GetParam());
    std::vector<worldSaturnRingDot> dots(60);
    const uint32_t colours[] = {dot_colour_near, dot_colour_mid, dot_colour_far};
    for (size_t d = 0; d < dots.size(); ++d) {
        // Two points more than the trail length, so that the circular buffer has wrapped and its
        // newest entry sits in the middle of the array.
        for (int k = 0; k < RING_TRAIL_LENGTH + 2; ++k) {
            dots[d].screen_x = 12.0f + 4.9f * d + 1.3f * k;
            // Across row 100 one way or the other, a few near the frame's edges.
            dots[d].screen_y = d % 10 == 9 ? (d % 20 == 9 ? 11.4f : 188.6f) : 96.0f + (d % 2 ? k : -k) * 0.9f + d % 5;
            // Neighbouring dots and successive points differ in colour, so a point taken from the
            // wrong entry changes the picture.
            dots[d].colour = colours[(d + k) % 3];
            ring_dot_record(&dots[d]);
        }
    }
    // Painting leaves the dot as it is, so the same recorded trails can be painted once whole and
    // then again for each band.
    for (const worldSaturnRingDot& dot : dots)
        ring_dot_paint(&dot);
    const std::vector<uint32_t> whole = pixels;
    ASSERT_GT(lit(), 60);

    // Ten cuts make nine bands, each from its first row up to but not including its last value.
    // Around row 100, where most of the trails cross, three of them are a single row high; the
    // outermost two are open-ended.
    const int32_t cuts[] = {INT32_MIN, 20, 99, 100, 101, 102, 104, 187, 189, INT32_MAX};
    std::vector<uint32_t> banded(W * H, 0);
    for (size_t b = 0; b + 1 < sizeof cuts / sizeof cuts[0]; ++b) {
        std::fill(pixels.begin(), pixels.end(), 0u);
        raster_set_band(cuts[b], cuts[b + 1]);
        for (const worldSaturnRingDot& dot : dots)
            ring_dot_paint(&dot);
        // Cleared before the checks, because a failing ASSERT_EQ leaves the test at once and the
        // band would stay set for the tests after it.
        raster_clear_band();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Rows inside the band are collected into one picture; a row outside it must still
                // be black from the fill above.
                if (y >= cuts[b] && y < cuts[b + 1])
                    banded[y * W + x] = at(x, y);
                else
                    ASSERT_EQ(at(x, y), 0u) << "band " << cuts[b] << ".." << cuts[b + 1] << " wrote " << x << ", " << y;
            }
    }
    EXPECT_TRUE(banded == whole);
}

TEST_F(RingTest, RoundingHalvesGoToEven)
{
    worldSaturnRingDot dot;
    dot.colour = dot_colour_near;
    dot.screen_x = 100.5f;
    dot.screen_y = 51.5f;
    ring_dot_draw(&dot);
    // 100.5 goes down to 100 and 51.5 up to 52. Rounding halves upwards would give 101 for the
    // first.
    EXPECT_EQ(dot.trail[1].x, 100);
    EXPECT_EQ(dot.trail[1].y, 52);
}

TEST_F(RingTest, PointsOnTheFrameEdgeAreRecordedButNotDrawn)
{
    // The first four lie exactly on a bound, which counts as outside. The last two fit no integer,
    // yet must still advance the index without drawing anything.
    const float edges[][2] = {{10, 100}, {310, 100}, {100, 10}, {100, 190}, {-1e30f, 50}, {NAN, 50}};
    worldSaturnRingDot dot;
    dot.colour = dot_colour_near;
    for (int i = 0; i < 6; i++) {
        dot.screen_x = edges[i][0];
        dot.screen_y = edges[i][1];
        ring_dot_draw(&dot);
        EXPECT_EQ(dot.trail_index, (i + 1) & 7);
    }
    EXPECT_EQ(dot.trail[1].x, 10);
    EXPECT_EQ(dot.trail[2].x, 310);
    EXPECT_EQ(lit(), 0);
}

TEST_F(RingTest, TheClipRectangleBoundsTheTrail)
{
    set_clip(40, 30, 60, 50);
    worldSaturnRingDot dot;
    dot.colour = dot_colour_near;
    const float points[][2] = {{45, 35}, {55, 45}, {40, 35}, {59, 49}};
    for (const auto& p : points) {
        dot.screen_x = p[0];
        dot.screen_y = p[1];
        // The third point has x = 40 on the bound, so that call paints nothing but still records
        // the point. The fourth call paints the trail again, and x = 40 must stay dark while the
        // other three show.
        ring_dot_draw(&dot);
    }
    EXPECT_NE(at(45, 35), 0u);
    EXPECT_NE(at(55, 45), 0u);
    EXPECT_NE(at(59, 49), 0u);
    EXPECT_EQ(lit(), 3) << "x = 40 lies on the rectangle's first column";
    dot.screen_x = 70;  // outside: the trail stays as it was
    ring_dot_draw(&dot);
    // The buffer is not cleared between draws, so an unchanged count means this call added
    // nothing.
    EXPECT_EQ(lit(), 3);
}

// A trail point is drawn exactly when it lies strictly inside the clip
// rectangle's columns and rows and in the band's rows, whatever its
// coordinates: the newest point (inside the rectangle, so the dot is
// painted) and one probe point.
struct TrailPointCase {
    const char* name;
    float clip[4];           // x_min, y_min, x_max, y_max
    int32_t band_top, band_end;  // no band when equal
    int32_t newest_x, newest_y;
    int32_t x, y;            // the probe
    int drawn;               // pixels expected in all
};

class RingTrailPoint : public RingTest, public ::testing::WithParamInterface<TrailPointCase> {};

TEST_P(RingTrailPoint, DrawnOnlyStrictlyInsideTheRectangleAndTheBand)
{
    const TrailPointCase& c = GetParam();
    set_clip(c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    // Equal values mean no band at all, so a case cannot ask for an empty one.
    if (c.band_top != c.band_end)
        raster_set_band(c.band_top, c.band_end);
    worldSaturnRingDot dot;
    // Every entry gets the newest point's position, so the seven apart from the probe fall on one
    // pixel and can add only one to the count.
    for (postab& e : dot.trail) {
        e.x = c.newest_x;
        e.y = c.newest_y;
        e.colour = dot_colour_near;
    }
    // With the index at 0 the newest entry is trail[0], and trail[1] is the oldest. The dot is
    // painted only if trail[0] passes the clip test, whatever the probe's position.
    dot.trail_index = 0;
    dot.trail[1].x = c.x;
    dot.trail[1].y = c.y;
    ring_dot_paint(&dot);
    raster_clear_band();
    EXPECT_EQ(lit(), c.drawn);
    // The range test comes first because at() does not check its arguments, and some probes lie
    // far off the frame.
    if (c.x >= 0 && c.x < W && c.y >= 0 && c.y < H && c.drawn > 0 && (c.x != c.newest_x || c.y != c.newest_y)) {
        EXPECT_EQ(at(c.x, c.y) != 0u, c.drawn == 2) << "the probe";
    }
}

// The last number is 2 when newest point and probe both show, 1 when only the newest does, and 0
// when the band excludes the newest and the rectangle the probe. Bounds are compared as fractions:
// with 10.5 to 20.5, columns 11 to 20 are inside and 10 and 21 are not. A band of 50 to 60
// includes row 59 but not 60.
const TrailPointCase trail_point_cases[] = {
    {"inside", {10, 10, 310, 190}, 0, 0, 100, 100, 11, 11, 2},
    {"first column", {10, 10, 310, 190}, 0, 0, 100, 100, 10, 50, 1},
    {"last column", {10, 10, 310, 190}, 0, 0, 100, 100, 309, 189, 2},
    {"past the last column", {10, 10, 310, 190}, 0, 0, 100, 100, 310, 50, 1},
    {"past the last row", {10, 10, 310, 190}, 0, 0, 100, 100, 50, 190, 1},
    {"fractional edges inside", {10.5f, 10.5f, 20.5f, 20.5f}, 0, 0, 15, 15, 20, 11, 2},
    {"fractional edges outside", {10.5f, 10.5f, 20.5f, 20.5f}, 0, 0, 15, 15, 21, 10, 1},
    {"far left", {10, 10, 310, 190}, 0, 0, 100, 100, INT32_MIN, 50, 1},
    {"far right", {10, 10, 310, 190}, 0, 0, 100, 100, INT32_MAX, 50, 1},
    {"far above", {10, 10, 310, 190}, 0, 0, 100, 100, 50, INT32_MIN, 1},
    {"far below", {10, 10, 310, 190}, 0, 0, 100, 100, 50, INT32_MAX, 1},
    {"off screen marks", {10, 10, 310, 190}, 0, 0, 100, 100, -1, 1000000, 1},
    {"band below the rectangle", {10, 10, 310, 190}, 195, 200, 100, 100, 50, 196, 0},
    {"band above the rectangle", {10, 10, 310, 190}, 0, 5, 100, 100, 50, 3, 0},
    {"in the band", {10, 10, 310, 190}, 50, 60, 100, 55, 50, 59, 2},
    {"on the band's end", {10, 10, 310, 190}, 50, 60, 100, 55, 50, 60, 1},
    {"above the band", {10, 10, 310, 190}, 50, 60, 100, 55, 50, 49, 1},
    {"whole plane", {-1e30f, -1e30f, 1e30f, 1e30f}, 0, 0, 100, 100, 0, 199, 2},
    {"whole plane far off", {-1e30f, -1e30f, 1e30f, 1e30f}, 0, 0, 319, 0, INT32_MIN, INT32_MIN, 1},
};

INSTANTIATE_TEST_SUITE_P(Points, RingTrailPoint, ::testing::ValuesIn(trail_point_cases),
                         [](const ::testing::TestParamInfo<TrailPointCase>& info) {
                             // The table's names contain spaces, which GoogleTest does not accept
                             // in a test name.
                             return case_name(info.param.name);
                         });

// The polygons and the dots keep one set of clip bounds: a change of the
// rectangle after either has used it reaches both.
TEST_F(RingTest, DotsAndPolygonsFollowTheSameClipChange)
{
    set_clip(0, 0, W, H);
    // The long side runs along x + y = 2000, far beyond the frame's corner at (320, 200), so the
    // triangle covers every pixel and the clip bounds alone decide how many are lit.
    const clipVertex whole[3] = {{-1000, -1000, 200, 0, 0}, {-1000, 3000, 200, 0, 0}, {3000, -1000, 200, 0, 0}};
    clipVertex slots[3] = {whole[0], whole[1], whole[2]};
    draw_triangle_gouraud(slots);
    EXPECT_EQ(lit(), W * H);
    pixels.assign(W * H, 0);
    set_clip(40, 30, 60, 50);
    worldSaturnRingDot dot;
    dot.colour = dot_colour_near;
    dot.screen_x = 100;
    dot.screen_y = 100;
    ring_dot_draw(&dot);
    EXPECT_EQ(lit(), 0);
    set_clip(0, 0, W, H);
    ring_dot_draw(&dot);
    EXPECT_NE(at(100, 100), 0u);
    pixels.assign(W * H, 0);
    set_clip(40, 30, 60, 50);
    // Filled again from whole, because the drawing call takes the vertices as a writable array and
    // they need not have kept their values.
    std::copy(whole, whole + 3, slots);
    draw_triangle_gouraud(slots);
    // Columns 40 to 59 and rows 30 to 49. A polygon includes the first column and row of the
    // rectangle, whereas a dot at x = 40 is left out.
    EXPECT_EQ(lit(), 20 * 20);
    EXPECT_NE(at(40, 30), 0u);
    EXPECT_NE(at(59, 49), 0u);
}

TEST_F(RingTest, NinthDrawOverwritesTheOldestAndTheRampFollowsAge)
{
    worldSaturnRingDot dot;
    dot.colour = dot_colour_mid;
    for (int i = 0; i < 9; i++) {
        if (i == 8)
            std::fill(pixels.begin(), pixels.end(), 0u);  // look at the ninth drawing alone
        dot.screen_x = 20.0f + 10 * i;
        dot.screen_y = 100;
        ring_dot_draw(&dot);
    }
    // Nine draws at x = 20, 30, ..., 100: the first (x = 20) is gone.
    EXPECT_EQ(dot.trail_index, 1);
    EXPECT_EQ(at(20, 100), 0u);
    EXPECT_EQ(at(100, 100), trail_ramp_mid[0]) << "newest: darkest";
    EXPECT_EQ(at(90, 100), trail_ramp_mid[7]) << "previous: brightest";
    // The step falls with age from 7 for the previous point to 1 for the oldest, so x = 30 takes
    // step 1 and x = 90 step 7.
    for (int k = 1; k < 8; k++)  // oldest (x = 30) to previous (x = 90)
        EXPECT_EQ(at(20 + 10 * k, 100), trail_ramp_mid[k]) << "age step " << k;
    EXPECT_EQ(lit(), 8);
}

TEST_F(RingTest, EachTrailPointKeepsTheColourItWasRecordedWith)
{
    worldSaturnRingDot dot;
    dot.screen_y = 60;
    dot.colour = dot_colour_far;
    dot.screen_x = 50;
    ring_dot_draw(&dot);
    dot.colour = dot_colour_near;
    dot.screen_x = 51;
    ring_dot_draw(&dot);
    EXPECT_EQ(at(51, 60), trail_ramp_near[0]);
    // The older point takes step 7 of the far ramp, although the dot itself has meanwhile become
    // near.
    EXPECT_EQ(at(50, 60), trail_ramp_far[7]);
}

TEST_F(RingTest, DrawingHonoursThePitch)
{
    std::vector<uint32_t> wide(400 * H, 0);
    raster_pixels = wide.data();
    // A row is now 400 pixels long. The point belongs at 40 * 400 + 30 = 16030; code that assumed
    // 320 would write to 12830.
    raster_pitch = 400 * 4;
    worldSaturnRingDot dot;
    dot.colour = dot_colour_near;
    dot.screen_x = 30;
    dot.screen_y = 40;
    ring_dot_draw(&dot);
    EXPECT_EQ(wide[40 * 400 + 30], trail_ramp_near[0]);
}

}  // namespace
