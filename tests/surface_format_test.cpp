// The pixel-format catalogue, the format comparisons and the console's
// screen format.
#include <gtest/gtest.h>

#include <string>

#include "sdlptc_console.h"
#include "sdlptc_surface.h"

namespace {

// Pins down how a pixel format is described and compared. A format comes either from a catalogue
// id, which fixes its bits and masks, or from explicit values, which mark it as custom. sameLayout
// looks at bits and masks only, while identical also needs equal ids, so code that compares a
// surface or screen format with a catalogue one has to use the layout test. The last tests read
// formats back from a surface and a console, then check how a rectangle narrows for SDL.
struct catalogue_row {
    int id;
    int bits;
    uint32_t r, g, b, a;
};

class FormatCatalogue : public ::testing::TestWithParam<catalogue_row> {};

TEST_P(FormatCatalogue, IdGivesItsBitsAndMasks)
{
    const catalogue_row& row = GetParam();
    const _kynFormat f(row.id);
    EXPECT_EQ(f.id, row.id);
    EXPECT_EQ(f.bits, row.bits);
    EXPECT_EQ(f.bytes(), row.bits / 8);
    EXPECT_EQ(f.rMask, row.r);
    EXPECT_EQ(f.gMask, row.g);
    EXPECT_EQ(f.bMask, row.b);
    EXPECT_EQ(f.aMask, row.a);
}

// The three 8-bit formats have all masks 0 because their pixels are palette indices; only the id
// tells them apart. For an X format and its A partner, the alpha mask is the sole difference.
INSTANTIATE_TEST_SUITE_P(
    AllIds, FormatCatalogue,
    ::testing::Values(
        catalogue_row{FORMAT_XRGB8888, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
        catalogue_row{FORMAT_ARGB8888, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
        catalogue_row{FORMAT_XBGR8888, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
        catalogue_row{FORMAT_ABGR8888, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
        catalogue_row{FORMAT_BGRX8888, 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0},
        catalogue_row{FORMAT_BGRA8888, 32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
        catalogue_row{FORMAT_RGBX8888, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0},
        catalogue_row{FORMAT_RGBA8888, 32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
        catalogue_row{FORMAT_RGB888, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
        catalogue_row{FORMAT_BGR888, 24, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
        catalogue_row{FORMAT_RGB565, 16, 0xF800, 0x07E0, 0x001F, 0},
        catalogue_row{FORMAT_BGR565, 16, 0x001F, 0x07E0, 0xF800, 0},
        catalogue_row{FORMAT_XRGB1555, 16, 0x7C00, 0x03E0, 0x001F, 0},
        catalogue_row{FORMAT_ARGB1555, 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
        catalogue_row{FORMAT_XBGR1555, 16, 0x001F, 0x03E0, 0x7C00, 0},
        catalogue_row{FORMAT_ABGR1555, 16, 0x001F, 0x03E0, 0x7C00, 0x8000},
        catalogue_row{FORMAT_INDEX8, 8, 0, 0, 0, 0},
        catalogue_row{FORMAT_GREY8, 8, 0, 0, 0, 0},
        catalogue_row{FORMAT_RGB332, 8, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<catalogue_row>& info) { return "id" + std::to_string(info.param.id); });

TEST(Format, IdsOutsideTheCatalogueMeanXrgb8888)
{
    const _kynFormat reference(FORMAT_XRGB8888);
    // FORMAT_CUSTOM alone carries no masks, so it falls back like any unknown number. identical
    // proves that the id is replaced too, not just the layout.
    for (int id : {int(FORMAT_CUSTOM), 999, 0, -1, 70000}) {
        const _kynFormat f(id);
        EXPECT_TRUE(f.identical(reference)) << "id " << id << " gave id " << f.id;
    }
}

TEST(Format, CustomFormatsCarryTheirValues)
{
    const _kynFormat f(16, 0xF800, 0x07E0, 0x001F, 0);
    // The masks equal those of RGB565, yet the id stays FORMAT_CUSTOM, which is why identical
    // fails further down.
    EXPECT_EQ(f.id, FORMAT_CUSTOM);
    EXPECT_TRUE(f.sameLayout(_kynFormat(FORMAT_RGB565)));
    EXPECT_FALSE(f.differentLayout(_kynFormat(FORMAT_RGB565)));
    EXPECT_TRUE(f.differentLayout(_kynFormat(FORMAT_BGR565)));
    EXPECT_FALSE(f.identical(_kynFormat(FORMAT_RGB565)));

    const _kynFormat empty(nullptr);
    EXPECT_TRUE(empty.identical(_kynFormat(0, 0, 0, 0, 0)));
}

TEST(Format, CreatedSurfaceReportsTheSameLayoutAsCustom)
{
    _kynSurface s(320, 200, _kynFormat(FORMAT_XRGB8888));
    ASSERT_TRUE(s.isValid());
    // A row needs 320 * 4 = 1280 bytes; SDL may pad it, so only the lower bound holds.
    EXPECT_GE(s.pitch(), 1280);
    const _kynFormat f = s.format();
    // The format is read back from the SDL surface, which knows bits and masks but no catalogue
    // id.
    EXPECT_EQ(f.id, FORMAT_CUSTOM);
    EXPECT_EQ(f.bits, 32);
    EXPECT_EQ(f.rMask, 0x00FF0000u);
    EXPECT_EQ(f.gMask, 0x0000FF00u);
    EXPECT_EQ(f.bMask, 0x000000FFu);
    EXPECT_EQ(f.aMask, 0u);
    EXPECT_TRUE(_kynFormat(FORMAT_XRGB8888).sameLayout(f));
    EXPECT_FALSE(_kynFormat(FORMAT_XRGB8888).identical(f));
}

TEST(Format, ConsoleScreenFormat)
{
    _kynPTC console;
    // Preloaded with a recognisable value, so that a write by the failing getFormat would show.
    _kynFormat out(FORMAT_RGB565);
    EXPECT_TRUE(console.format().identical(_kynFormat(0, 0, 0, 0, 0)));
    EXPECT_EQ(console.getFormat(out), 0);
    EXPECT_TRUE(out.identical(_kynFormat(FORMAT_RGB565))) << "left untouched without a screen";

    ASSERT_TRUE(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN));
    EXPECT_EQ(console.getFormat(out), 1);
    EXPECT_EQ(out.id, FORMAT_CUSTOM);
    EXPECT_EQ(out.bits, 32);
    EXPECT_TRUE(out.sameLayout(console.format()));
}

TEST(Rect, KeepsTheLow16BitsForSdl)
{
    // SDL_Rect fields hold 16 bits: 0x10005 becomes 5 and 0x10007 becomes 7, while -3 survives
    // because x is signed.
    const SDL_Rect r = _kynRect(-3, 0x10005, 0x10007, 9).sdl();
    EXPECT_EQ(r.x, -3);
    EXPECT_EQ(r.y, 5);
    EXPECT_EQ(r.w, 7);
    EXPECT_EQ(r.h, 9);
}

}  // namespace
