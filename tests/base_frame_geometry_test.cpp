// base_frame_geometry_test.cpp: the 320x200 frame's quantities at other
// screen sizes: the picture's place, the rectangles and the factors.
#include <gtest/gtest.h>

#include <string>

#include "case_name.h"
#include "frame_geometry.h"

namespace {

// Compares the computed geometry with the classic constants at 320x200, with a table of expected
// numbers at other sizes, and with its former state after a refusal. frame_geometry_for fills the
// caller's struct, while frame_geometry_set changes the shared geometry that
// frame_geometry_current returns. The tests here call the setter only with sizes it refuses, so
// the current frame can still be expected to be the classic one.
TEST(FrameGeometry, At320x200EveryQuantityIsTheClassicOne)
{
    frame_geometry g;
    ASSERT_TRUE(frame_geometry_for(320, 200, &g));
    EXPECT_EQ(g.width, FRAME_WIDTH);
    EXPECT_EQ(g.height, FRAME_HEIGHT);
    EXPECT_EQ(g.picture_x, 0);
    EXPECT_EQ(g.picture_y, 0);
    EXPECT_EQ(g.present_x, PRESENT_X);
    EXPECT_EQ(g.present_y, PRESENT_Y);
    EXPECT_EQ(g.present_width, PRESENT_WIDTH);
    EXPECT_EQ(g.present_height, PRESENT_HEIGHT);
    EXPECT_EQ(g.clip_x_min, CLIP_X_MIN);
    EXPECT_EQ(g.clip_y_min, CLIP_Y_MIN);
    EXPECT_EQ(g.clip_x_max, CLIP_X_MAX);
    EXPECT_EQ(g.clip_y_max, CLIP_Y_MAX);
    EXPECT_EQ(g.centre_x, 160.0f) << "the projection's axis of scene_project at 320x200";
    EXPECT_EQ(g.centre_y, 100.0f);
    EXPECT_EQ(g.glyph_scale, 1);
    EXPECT_EQ(g.drift, 1);
    // Until set, the intro draws the classic frame.
    EXPECT_EQ(frame_geometry_current().width, FRAME_WIDTH);
}

struct size_case {
    int screen_w, screen_h;
    int x, y, w, h;          // the picture on the screen
    // Positions inside the picture, not on the screen: 1280x1024 shifts the picture down by 112
    // and still expects clip_top 40. present_right is the first column past the rectangle.
    int present_x, present_right, clip_top, clip_bottom;
    // The scale factor rounded to the nearest whole number: 1728 / 320 = 5.4 gives 5, and 3456 /
    // 320 = 10.8 gives 11.
    int glyph_scale, drift;
};

class FrameGeometrySizes : public testing::TestWithParam<size_case> {};

TEST_P(FrameGeometrySizes, PictureIsCentredSixteenByTenAndTheBorderScales)
{
    const size_case& c = GetParam();
    frame_geometry g;
    ASSERT_TRUE(frame_geometry_for(c.screen_w, c.screen_h, &g));
    EXPECT_EQ(g.screen_width, c.screen_w);
    EXPECT_EQ(g.screen_height, c.screen_h);
    // The space left over is halved. At 1920x1080 the height allows a picture 1728 wide, so 192
    // columns remain and it starts at 96.
    EXPECT_EQ(g.picture_x, c.x);
    EXPECT_EQ(g.picture_y, c.y);
    EXPECT_EQ(g.width, c.w);
    EXPECT_EQ(g.height, c.h);
    EXPECT_EQ(g.present_x, c.present_x);
    // The right edge is checked rather than the width: 306 in the classic frame times 5.4 is
    // 1652.4, expected as 1652.
    EXPECT_EQ(g.present_x + g.present_width, c.present_right);
    EXPECT_EQ(g.clip_y_min, static_cast<float>(c.clip_top));
    EXPECT_EQ(g.clip_y_max, static_cast<float>(c.clip_bottom));
    EXPECT_EQ(g.glyph_scale, c.glyph_scale);
    EXPECT_EQ(g.drift, c.drift);
    // The border is the same on both sides of the clip rectangle.
    EXPECT_EQ(g.clip_x_min, static_cast<float>(g.width) - g.clip_x_max);
    // Exact float comparison works because the edges are whole numbers, as in 800 - 760 = 40.
    EXPECT_EQ(g.clip_y_min, static_cast<float>(g.height) - g.clip_y_max);
}

// The sizes include wider and taller screens than 16:10. At 321x200 the single spare column cannot
// be halved, and the picture stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Screens, FrameGeometrySizes,
    testing::Values(size_case{1280, 800, 0, 0, 1280, 800, 40, 1224, 40, 760, 4, 4},
                    size_case{1920, 1080, 96, 0, 1728, 1080, 54, 1652, 54, 1026, 5, 5},
                    size_case{1280, 1024, 0, 112, 1280, 800, 40, 1224, 40, 760, 4, 4},
                    size_case{3840, 2160, 192, 0, 3456, 2160, 108, 3305, 108, 2052, 11, 11},
                    size_case{7680, 4320, 384, 0, 6912, 4320, 216, 6610, 216, 4104, 22, 22},
                    size_case{321, 200, 0, 0, 320, 200, 10, 306, 10, 190, 1, 1},
                    size_case{640, 1000, 0, 300, 640, 400, 20, 612, 20, 380, 2, 2}),
    [](const testing::TestParamInfo<size_case>& i) {
        return case_name(std::to_string(i.param.screen_w) + "x" + std::to_string(i.param.screen_h));
    });

TEST(FrameGeometry, SizesOutsideTheRangeAreRefusedAndChangeNothing)
{
    const frame_geometry before = frame_geometry_current();
    // The first four miss the range by one pixel in one direction; 320x200 and 7680x4320
    // themselves are accepted in the tests above.
    for (const auto& s : {std::pair<int, int>{319, 200}, {320, 199}, {7681, 4320}, {7680, 4321}, {0, 0}, {-320, -200}}) {
        frame_geometry g{};
        // Wider than any accepted screen, so a refused call that wrote a width would show.
        g.width = 12345;
        EXPECT_FALSE(frame_geometry_for(s.first, s.second, &g)) << s.first << "x" << s.second;
        EXPECT_EQ(g.width, 12345) << "left untouched";
        EXPECT_FALSE(frame_geometry_set(s.first, s.second));
        EXPECT_EQ(frame_geometry_current().width, before.width);
    }
    // The size is valid, so the null pointer alone causes the refusal.
    EXPECT_FALSE(frame_geometry_for(320, 200, nullptr));
}

// At a whole factor, classic pixel edges land on whole multiples: the
// blocks of a 320x200 pixel tile the frame.
TEST(FrameGeometry, EdgesAtAWholeFactorAreItsMultiples)
{
    // 21 is the largest whole factor in range, since 7680x4320 scales by 21.6. Edge 320 is
    // included because it closes the last pixel.
    for (int scale = 1; scale <= 21; ++scale)
        for (int edge = 0; edge <= 320; ++edge)
            ASSERT_EQ(frame_edge(edge, static_cast<float>(scale)), edge * scale) << edge << " at " << scale;
}

}  // namespace
