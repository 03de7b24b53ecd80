// Sharp whole-factor enlargement and the factors that fit a desktop.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "upscale.h"

namespace {

struct upscale_case {
    int bytes;
    int scale;
};

// Every destination pixel is the source pixel it lies over, and nothing
// beyond the enlarged block is touched.
TEST(Upscale, EachPixelBecomesABlock)
{
    const upscale_case cases[] = {{1, 1}, {1, 3}, {2, 2}, {2, 5}, {4, 1}, {4, 2}, {4, 3}, {4, 4}, {4, 6}, {4, 7}, {4, 10}};
    const int w = 5, h = 3;
    for (const upscale_case& c : cases) {
        const int source_pitch = (w + 2) * c.bytes;  // padding the routine must step over
        std::vector<uint8_t> source(static_cast<size_t>(source_pitch * h));
        // The multiplier is odd, so the bytes do not repeat within 256 positions. The largest
        // source has 7 * 4 * 3 = 84 bytes, so a pixel taken from the wrong place cannot match by
        // chance.
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<uint8_t>(i * 37 + 11);
        const int margin = 2;  // pixels of untouched border right and below
        const int destination_pitch = (w * c.scale + margin) * c.bytes;
        std::vector<uint8_t> destination(static_cast<size_t>(destination_pitch * (h * c.scale + margin)), 0xEE);
        ASSERT_EQ(upscale_nearest(source.data(), source_pitch, w, h, c.bytes, destination.data(), destination_pitch,
                                  c.scale), 1);
        for (int y = 0; y < h * c.scale + margin; ++y)
            for (int x = 0; x < w * c.scale + margin; ++x) {
                const uint8_t* got = &destination[static_cast<size_t>(y * destination_pitch + x * c.bytes)];
                const int inside = x < w * c.scale && y < h * c.scale;
                for (int b = 0; b < c.bytes; ++b) {
                    // Integer division maps a block back to its source pixel: at scale 3, columns
                    // 6 to 8 all come from column 2. Outside the enlarged block the fill value
                    // must survive.
                    const uint8_t want = inside ? source[static_cast<size_t>((y / c.scale) * source_pitch +
                                                                           (x / c.scale) * c.bytes + b)]
                                                : 0xEE;
                    ASSERT_EQ(got[b], want) << c.bytes << " bytes, scale " << c.scale << ", at " << x << "," << y;
                }
            }
    }
}

// A row widened alone is the first row of the block, and nothing past it.
TEST(Upscale, RowIsTheBlocksFirstRow)
{
    const uint32_t source[5] = {0x010203, 0xFFFFFF, 0, 0x123456, 0xABCDEF};
    for (int scale = 1; scale <= 9; ++scale) {
        std::vector<uint32_t> row(5 * scale + 1, 0xEEEEEEEE);
        upscale_row(source, 5, scale, row.data());
        for (int x = 0; x < 5 * scale; ++x)
            ASSERT_EQ(row[x], source[x / scale]) << "scale " << scale << ", at " << x;
        EXPECT_EQ(row[5 * scale], 0xEEEEEEEEu) << "scale " << scale << " wrote past the row";
    }
}

TEST(Upscale, RefusesWhatItCannotDo)
{
    uint8_t pixels[64] = {};
    EXPECT_EQ(upscale_nearest(nullptr, 8, 2, 2, 4, pixels, 16, 2), 0);
    EXPECT_EQ(upscale_nearest(pixels, 8, 2, 2, 4, nullptr, 16, 2), 0);
    // Three bytes per pixel, a zero width and a zero scale are refused in turn. Source and
    // destination use separate halves of the 64 bytes.
    EXPECT_EQ(upscale_nearest(pixels, 8, 2, 2, 3, pixels + 32, 16, 1), 0);
    EXPECT_EQ(upscale_nearest(pixels, 8, 0, 2, 4, pixels + 32, 16, 1), 0);
    EXPECT_EQ(upscale_nearest(pixels, 8, 2, 2, 4, pixels + 32, 16, 0), 0);
}

struct fit_case {
    int area_w, area_h;
    int filling;    // whole factor filling the area
    int within80;   // whole factor within 80 % of it
};

TEST(Upscale, FactorsThatFitTheDesktop)
{
    // The tighter axis decides, rounded down but not below 1. For 1920 x 1080 the axes allow 6 and
    // 5, so 5 fills the area; 80 % is 1536 x 864, which allows 4 and 4. For 1280 x 1024 the width
    // limits both, with 4 and then 1024 / 320 = 3.
    const fit_case cases[] = {
        {320, 200, 1, 1},     {640, 480, 2, 1},   {1024, 768, 3, 2},  {1280, 1024, 4, 3},
        {1920, 1080, 5, 4},   {2560, 1440, 7, 5}, {3840, 2160, 10, 8}, {200, 100, 1, 1},  // smaller than the picture
        {0, 0, 1, 1},
    };
    for (const fit_case& c : cases) {
        EXPECT_EQ(scale_filling(c.area_w, c.area_h, 320, 200), c.filling) << c.area_w << "x" << c.area_h;
        EXPECT_EQ(scale_within_share(c.area_w, c.area_h, 320, 200, 80), c.within80) << c.area_w << "x" << c.area_h;
    }
}

}  // namespace
