// Conversion between pixel formats, memory types and sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "sdlptc_console.h"
#include "sdlptc_surface.h"
#include "surface_fixture.h"

namespace {

// An 8-bit surface whose index 9 is the colour (255, 128, 64).
_kynSurface indexed_orange()
{
    _kynSurface s(3, 2, _kynFormat(FORMAT_INDEX8));
    _kynPalette colours;
    colours.data[9] = 0x00FF8040;
    colours.data[1] = 0x00102030;
    s.setPalette(colours);
    // The two marked pixels sit in opposite corners with different indices and colours, so a
    // swapped row or column, or an index taken for a colour, shows up in the callers.
    set_pixel8(s, 2, 1, 9);
    set_pixel8(s, 0, 0, 1);
    return s;
}

// index is what the pixel at (2, 1) must hold after the conversion. name becomes part of the
// test's name, so it may use only letters, digits and underscores.
struct quantise_case {
    const char* name;
    int source_id;
    int target_id;
    uint8_t index;
};

class QuantiseToIndexed : public ::testing::TestWithParam<quantise_case> {};

TEST_P(QuantiseToIndexed, OrangeGetsItsIndexAndTheTargetsPalette)
{
    const quantise_case& c = GetParam();
    _kynSurface s;
    // An indexed source needs its own palette to mean orange, so it comes from the helper. The
    // direct formats are filled with the colour at that single pixel.
    if (c.source_id == FORMAT_INDEX8) {
        s = indexed_orange();
    } else {
        ASSERT_TRUE(s.create(3, 2, _kynFormat(c.source_id)));
        s.fill(_kynRect(2, 1, 1, 1), 0xFF8040);
    }
    ASSERT_EQ(s.convert(_kynFormat(c.target_id)), 1);
    EXPECT_EQ(s.bitsPerPixel(), 8);
    EXPECT_EQ(s.width(), 3);
    EXPECT_EQ(pixel8(s, 2, 1), c.index);
    // A conversion has to release every lock it takes, or later users would find the surface still
    // locked.
    EXPECT_EQ(s.lockCount, 0);

    // FORMAT_INDEX8 as a target gets the same palette as FORMAT_RGB332, which is why both expect
    // the same index.
    _kynPalette expected;
    if (c.target_id == FORMAT_GREY8)
        expected.setGreyscale();
    else
        expected.setRGB332();
    EXPECT_PRED_FORMAT2(same_palette, s.palette(), expected);
}

// For (255, 128, 64), RGB332 keeps the top 3, 3 and 2 bits: 111, 100 and 01, together 0xF1. Grey
// is the plain mean: 447 / 3 = 149 = 0x95. A trip through RGB565 leaves those top bits alone, so
// its index is 0xF1 too.
INSTANTIATE_TEST_SUITE_P(
    Sources, QuantiseToIndexed,
    ::testing::Values(quantise_case{"xrgb_to_332", FORMAT_XRGB8888, FORMAT_RGB332, 0xF1},
                      quantise_case{"xrgb_to_grey", FORMAT_XRGB8888, FORMAT_GREY8, 0x95},
                      quantise_case{"xrgb_to_index8", FORMAT_XRGB8888, FORMAT_INDEX8, 0xF1},
                      quantise_case{"indexed_to_332", FORMAT_INDEX8, FORMAT_RGB332, 0xF1},
                      quantise_case{"indexed_to_grey", FORMAT_INDEX8, FORMAT_GREY8, 0x95},
                      quantise_case{"rgb888_to_grey", FORMAT_RGB888, FORMAT_GREY8, 0x95},
                      quantise_case{"rgb888_to_332", FORMAT_RGB888, FORMAT_RGB332, 0xF1},
                      quantise_case{"rgb565_to_332", FORMAT_RGB565, FORMAT_RGB332, 0xF1}),
    [](const ::testing::TestParamInfo<quantise_case>& info) { return std::string(info.param.name); });

// Comparing the SDL pointers shows that nothing was rebuilt. For the indexed surface it also means
// that index 9 stays 9 with its own palette and is not quantised to 0xF1, as a direct-colour
// source would be.
TEST(Convert, SameLayoutKeepsTheSdlSurface)
{
    _kynSurface s(4, 4, _kynFormat(FORMAT_XRGB8888));
    SDL_Surface* before = s.surface;
    EXPECT_EQ(s.convert(_kynFormat(FORMAT_XRGB8888)), 1);
    EXPECT_EQ(s.surface, before);

    _kynSurface indexed = indexed_orange();
    before = indexed.surface;
    EXPECT_EQ(indexed.convert(_kynFormat(FORMAT_INDEX8)), 1);
    EXPECT_EQ(indexed.surface, before);
    EXPECT_EQ(pixel8(indexed, 2, 1), 9);
}

// SDL counts only the colour bits of some 16-bit layouts (15 for 1-5-5-5,
// 12 for 4-4-4); the surface must still be 16-bit, keep its layout through
// copies and crops, and quantise like every other 16-bit source.
struct narrow_case {
    const char* name;
    _kynFormat format;
};

// Lets GoogleTest print the layout's name in a failure instead of the raw bytes of the format.
void PrintTo(const narrow_case& c, std::ostream* os) { *os << c.name; }

class NarrowSixteenBitLayouts : public ::testing::TestWithParam<narrow_case> {};

TEST_P(NarrowSixteenBitLayouts, CountAsSixteenBitsAndQuantise)
{
    const _kynFormat& layout = GetParam().format;
    _kynSurface s(2, 2, layout);
    ASSERT_TRUE(s.isValid());
    s.fill(0xFF0000);
    EXPECT_EQ(s.bitsPerPixel(), 16);
    EXPECT_EQ(s.bytesPerPixel(), 2);
    EXPECT_EQ(s.format().bits, 16);
    EXPECT_EQ(s.format().bytes(), 2);
    EXPECT_EQ(s.format().sameLayout(layout), 1);
    SDL_Surface* before = s.surface;
    EXPECT_EQ(s.convert(layout), 1);
    EXPECT_EQ(s.surface, before) << "converting to its own layout rebuilt the surface";
    _kynSurface copy(s);
    EXPECT_EQ(copy.format().sameLayout(layout), 1) << "a copy changed the layout";
    // The crop works on the copy, so s keeps its full size for the conversions below.
    ASSERT_EQ(copy.crop(_kynRect(1, 0, 1, 2)), 1);
    EXPECT_EQ(copy.format().sameLayout(layout), 1) << "a crop changed the layout";

    // Pure red has all three red bits set in RGB332, 11100000 = 0xE0, and its grey is 255 / 3 = 85
    // = 0x55.
    struct target {
        int id;
        uint8_t red;  // index of pure red
    } targets[] = {{FORMAT_RGB332, 0xE0}, {FORMAT_INDEX8, 0xE0}, {FORMAT_GREY8, 0x55}};
    for (const target& t : targets) {
        // convert works in place, so each target starts from a fresh copy; otherwise the second
        // would quantise the result of the first.
        _kynSurface q(s);
        ASSERT_EQ(q.convert(_kynFormat(t.id)), 1) << t.id;
        EXPECT_EQ(q.bitsPerPixel(), 8) << t.id;
        EXPECT_EQ(pixel8(q, 1, 1), t.red) << t.id;
        _kynPalette expected;
        if (t.id == FORMAT_GREY8)
            expected.setGreyscale();
        else
            expected.setRGB332();
        EXPECT_PRED_FORMAT2(same_palette, q.palette(), expected) << t.id;
    }
}

// The 4-4-4 layout is given by its masks, four bits for each colour in a 16-bit pixel, with no
// alpha mask.
INSTANTIATE_TEST_SUITE_P(
    Formats, NarrowSixteenBitLayouts,
    ::testing::Values(narrow_case{"xrgb1555", _kynFormat(FORMAT_XRGB1555)},
                      narrow_case{"xbgr1555", _kynFormat(FORMAT_XBGR1555)},
                      narrow_case{"rgb444", _kynFormat(16, 0x0F00, 0x00F0, 0x000F, 0)}),
    [](const ::testing::TestParamInfo<narrow_case>& info) { return std::string(info.param.name); });

TEST(Convert, IndexedToDirectColourThroughSdl)
{
    _kynSurface s = indexed_orange();
    ASSERT_EQ(s.convert(_kynFormat(FORMAT_XRGB8888)), 1);
    EXPECT_TRUE(s.format().sameLayout(_kynFormat(FORMAT_XRGB8888)));
    // The top byte of this format carries no colour, so it is masked off before comparing.
    EXPECT_EQ(pixel32(s, 2, 1) & 0xFFFFFF, 0xFF8040u);
    EXPECT_EQ(pixel32(s, 0, 0) & 0xFFFFFF, 0x102030u);
}

// One surface goes through all the steps, so a loss in any of them reaches the last check. Full
// red survives the narrow format: 255 becomes 31 of 31, which is 0xF800 in 5-6-5, and widens back
// to 255.
TEST(Convert, DirectLayoutsThroughSdl)
{
    _kynSurface s(2, 2, _kynFormat(FORMAT_XRGB8888));
    s.fill(0xFF0000);
    ASSERT_EQ(s.convert(_kynFormat(FORMAT_RGB565)), 1);
    EXPECT_EQ(s.bitsPerPixel(), 16);
    const uint8_t* p = static_cast<const uint8_t*>(s.lock());
    EXPECT_EQ(p[0] | (p[1] << 8), 0xF800);
    s.unlock();
    ASSERT_EQ(s.convert(_kynFormat(FORMAT_RGB888)), 1);
    EXPECT_EQ(s.bytesPerPixel(), 3);
    ASSERT_EQ(s.convert(_kynFormat(FORMAT_XRGB8888)), 1);
    EXPECT_EQ(pixel32(s, 1, 1) & 0xFFFFFF, 0xFF0000u);
}

// Changing the memory type must copy the indices as they are: 9 stays 9, and the palette taken
// beforehand still matches.
TEST(Convert, MemoryTypeCopiesPixelsAndPalette)
{
    _kynSurface s = indexed_orange();
    const _kynPalette colours = s.palette();
    ASSERT_EQ(s.setMemoryType(SYSTEM_MEMORY, 0), 1);
    EXPECT_EQ(pixel8(s, 2, 1), 9);
    EXPECT_PRED_FORMAT2(same_palette, s.palette(), colours);
}

// column is a column of the scaled surface, and source_column the one in the original that its
// pixel must come from.
struct column_case {
    int from, to;
    int column;
    int source_column;
};

class ScaleColumns : public ::testing::TestWithParam<column_case> {};

// Halving steps by exactly 2, so column 159 reads 318. Going from 100 to 300, the step is a third
// cut down to a binary fraction, so three steps fall just short of 1. With 16 fraction bits, for
// example, the step is 21845 and 3 * 21845 = 65535, one below 65536: column 3 still reads 0, and
// column 6 still reads 1.
TEST_P(ScaleColumns, SamplesNearestWithTheFixedPointStep)
{
    const column_case& c = GetParam();
    _kynSurface s(c.from, 2, _kynFormat(FORMAT_XRGB8888));
    for (int x = 0; x < c.from; ++x) {
        set_pixel32(s, x, 0, static_cast<uint32_t>(x));
        // Every pixel's value names its source column, and row 1 adds 1000, more than any column
        // here, so a pixel from the wrong row cannot pass for a right one.
        set_pixel32(s, x, 1, static_cast<uint32_t>(x + 1000));
    }
    ASSERT_EQ(s.scale(c.to, 2), 1);
    EXPECT_EQ(s.width(), c.to);
    EXPECT_EQ(pixel32(s, c.column, 0), static_cast<uint32_t>(c.source_column))
        << c.from << " to " << c.to << " columns, column " << c.column;
    EXPECT_EQ(pixel32(s, c.column, 1), static_cast<uint32_t>(c.source_column + 1000));
}

INSTANTIATE_TEST_SUITE_P(Steps, ScaleColumns,
                         ::testing::Values(column_case{320, 160, 0, 0}, column_case{320, 160, 1, 2},
                                           column_case{320, 160, 2, 4}, column_case{320, 160, 159, 318},
                                           column_case{100, 300, 0, 0}, column_case{100, 300, 3, 0},
                                           column_case{100, 300, 4, 1}, column_case{100, 300, 6, 1},
                                           column_case{100, 300, 7, 2}, column_case{100, 300, 299, 99}),
                         [](const ::testing::TestParamInfo<column_case>& info) {
                             const column_case& c = info.param;
                             // The numbers make each name unique, which GoogleTest requires within
                             // a suite.
                             return "From" + std::to_string(c.from) + "To" + std::to_string(c.to) + "Column" +
                                    std::to_string(c.column);
                         });

TEST(Scale, RowsAndIndexedSurfaces)
{
    _kynSurface s(2, 4, _kynFormat(FORMAT_GREY8));
    for (int y = 0; y < 4; ++y)
        set_pixel8(s, 1, y, static_cast<uint8_t>(10 + y));
    const _kynPalette grey = s.palette();
    // Halving four rows takes rows 0 and 2, hence the values 10 and 12. Doubling two columns makes
    // column 3 read source column 1, the only one that was set.
    ASSERT_EQ(s.scale(4, 2), 1);
    EXPECT_EQ(s.height(), 2);
    EXPECT_EQ(pixel8(s, 3, 0), 10);
    EXPECT_EQ(pixel8(s, 3, 1), 12);
    EXPECT_PRED_FORMAT2(same_palette, s.palette(), grey);

    _kynSurface wide(3, 3, _kynFormat(FORMAT_RGB565));
    EXPECT_EQ(wide.scale(6, 1), 1);
    EXPECT_EQ(wide.bitsPerPixel(), 16);
}

// Asking for the current size succeeds without rebuilding anything. A zero or negative size, or a
// surface of three bytes per pixel, is refused, and the old SDL surface stays in place.
TEST(Scale, RefusedSizesAndDepths)
{
    _kynSurface s(4, 4, _kynFormat(FORMAT_XRGB8888));
    SDL_Surface* before = s.surface;
    EXPECT_EQ(s.scale(4, 4), 1);
    EXPECT_EQ(s.surface, before);
    EXPECT_EQ(s.scale(0, 4), 0);
    EXPECT_EQ(s.scale(4, -1), 0);
    EXPECT_EQ(s.surface, before);

    _kynSurface packed(4, 4, _kynFormat(FORMAT_RGB888));
    before = packed.surface;
    EXPECT_EQ(packed.scale(8, 8), 0);
    EXPECT_EQ(packed.surface, before);
    EXPECT_EQ(packed.width(), 4);
}

TEST(Crop, KeepsTheRectangle)
{
    _kynSurface s(4, 4, _kynFormat(FORMAT_XRGB8888));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            set_pixel32(s, x, y, static_cast<uint32_t>(1 + y * 4 + x));
    SDL_Surface* before = s.surface;
    // A rectangle covering the whole surface succeeds and keeps the SDL surface, while one with no
    // width or a negative height is refused and changes nothing.
    EXPECT_EQ(s.crop(_kynRect(0, 0, 4, 4)), 1);
    EXPECT_EQ(s.surface, before);
    EXPECT_EQ(s.crop(_kynRect(0, 0, 0, 4)), 0);
    EXPECT_EQ(s.crop(_kynRect(1, 1, 2, -1)), 0);
    EXPECT_EQ(s.surface, before);

    // The arguments are x, y, width and height. The new corners come from (1, 2) and (2, 3): 1 + 8
    // + 1 = 10 and 1 + 12 + 2 = 15.
    ASSERT_EQ(s.crop(_kynRect(1, 2, 2, 2)), 1);
    EXPECT_EQ(s.width(), 2);
    EXPECT_EQ(s.height(), 2);
    EXPECT_EQ(pixel32(s, 0, 0), 10u);
    EXPECT_EQ(pixel32(s, 1, 1), 15u);

    // The surface is now 2x2, so only its pixel (1, 1), value 15, lies inside the rectangle. The
    // result is still the full 3x3 that was asked for, not clipped to the overlap.
    ASSERT_EQ(s.crop(_kynRect(1, 1, 3, 3)), 1) << "a rectangle reaching past the edges";
    EXPECT_EQ(s.width(), 3);
    EXPECT_EQ(pixel32(s, 0, 0), 15u);
    EXPECT_EQ(pixel32(s, 2, 2), 0u) << "outside the source stays zero";
}

TEST(Crop, IndexedSurfaceKeepsIndicesAndColours)
{
    _kynSurface s = indexed_orange();
    const _kynPalette colours = s.palette();
    // The marked pixel moves from (2, 1) to (1, 0), since the crop starts at (1, 1).
    ASSERT_EQ(s.crop(_kynRect(1, 1, 2, 1)), 1);
    EXPECT_EQ(pixel8(s, 1, 0), 9);
    EXPECT_PRED_FORMAT2(same_palette, s.palette(), colours);
}

// The pixel at (x, y) in whatever depth the surface has, as its colour and
// alpha.
struct rgba {
    uint8_t r, g, b, a;
};

rgba colour_at(_kynSurface& s, int x, int y)
{
    const int bytes = s.bitsPerPixel() / 8;
    const uint8_t* p = static_cast<const uint8_t*>(s.lock());
    // Cleared first, because memcpy fills only as many bytes as the pixel has. Those land in the
    // low end of the word, as getRGBA needs, on a little-endian machine.
    uint32_t pixel = 0;
    std::memcpy(&pixel, p + y * s.pitch() + x * bytes, static_cast<size_t>(bytes));
    s.unlock();
    rgba c;
    s.getRGBA(pixel, &c.r, &c.g, &c.b, &c.a);
    return c;
}

TEST(DisplayFormat, ConvertsToTheScreen)
{
    // SDL converts to the format of the current video mode, so a screen has to be open before
    // displayFormat is called, and it stays open until the test ends.
    _kynPTC console;
    ASSERT_TRUE(console.open(320, 200, MODE_16BPP, WINDOW_FULLSCREEN));
    // Channels at 0 and 255 only, which every depth keeps exactly.
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Builds a new surface on each call, as both conversions below change theirs in place.
    auto painted = [&] {
        _kynSurface s(2, 2, _kynFormat(FORMAT_XRGB8888));
        for (int i = 0; i < 4; ++i)
            set_pixel32(s, i % 2, i / 2, colours[i]);
        return s;
    };
    auto expect_colours = [&](_kynSurface& s, const char* what) {
        for (int i = 0; i < 4; ++i) {
            const rgba c = colour_at(s, i % 2, i / 2);
            // Leaves the alpha out, so that one comparison serves both the plain and the alpha
            // format.
            const uint32_t rgb = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
            EXPECT_EQ(rgb, colours[i]) << what << ", pixel " << i;
        }
    };

    _kynSurface s = painted();
    ASSERT_EQ(s.displayFormat(), 1);
    EXPECT_TRUE(s.format().sameLayout(console.format()));
    EXPECT_EQ(s.bitsPerPixel(), 16);
    expect_colours(s, "displayFormat");

    _kynSurface a = painted();
    ASSERT_EQ(a.displayFormatAlpha(), 1);
    // Without an alpha mask, the opacity check further down would say nothing about stored alpha.
    EXPECT_NE(a.format().aMask, 0u);
    expect_colours(a, "displayFormatAlpha");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(colour_at(a, i % 2, i / 2).a, 255) << "an image without alpha is opaque, pixel " << i;

    // An empty surface has nothing to convert, so the call answers 0 even with a screen open.
    _kynSurface empty;
    EXPECT_EQ(empty.displayFormat(), 0);
}

}  // namespace
