// The 256-colour palette, its built-in tables, the surface's palette
// operations and the console's palette.
#include <gtest/gtest.h>

#include "checked_alloc.h"
#include "sdlptc_console.h"
#include "sdlptc_surface.h"
#include "surface_fixture.h"

namespace {

// Checks palettes by themselves, then on their way through surfaces and the console. A palette
// owns a block of 256 entries laid out as 0x00RRGGBB; the tests fill it directly, from a built-in
// table or with load, hand it over with setPalette, read it back and compare entry by entry.
// Palette calls report 1 or 0, and a refused read must leave the caller's palette as it was.
TEST(Palette, NewPalettesAreBlackAndEqual)
{
    _kynPalette a, b;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        ASSERT_EQ(a.data[i], 0u) << "entry " << i;
    b.data[7] = 1;
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
}

TEST(Palette, LockCountNeverGoesNegative)
{
    _kynPalette p;
    // An unlock without a lock is ignored. Were it counted as -1, the next lock would give 0
    // although the palette was in use.
    p.unlock();
    EXPECT_EQ(p.lockCount, 0);
    EXPECT_EQ(p.lock(), p.data);
    EXPECT_EQ(p.lock(), p.data);
    EXPECT_EQ(p.lockCount, 2);
    p.unlock();
    p.unlock();
    p.unlock();
    EXPECT_EQ(p.lockCount, 0);
}

TEST(Palette, BuiltInTables)
{
    _kynPalette p;
    ASSERT_EQ(p.setRGB332(), 1);
    // The index is split 3-3-2. 0x20 is red step 1 of 7, 255 / 7 cut to 36, or 0x24. 0x6D is red
    // 3, green 3 and blue 1: 3 * 255 / 7 gives 109 and 255 / 3 gives 85.
    EXPECT_EQ(p.data[0x20], 0x00240000u);
    EXPECT_EQ(p.data[0x03], 0x000000FFu);
    EXPECT_EQ(p.data[0xFF], 0x00FFFFFFu);
    EXPECT_EQ(p.data[0x6D], (109u << 16) | (109u << 8) | 85u);
    ASSERT_EQ(p.setGreyscale(), 1);
    EXPECT_EQ(p.data[0x80], 0x00808080u);
    EXPECT_EQ(p.lockCount, 0);
}

TEST(Palette, CopyAssignLoadSave)
{
    _kynPalette a;
    a.setRGB332();
    const _kynPalette copy(a);
    EXPECT_PRED_FORMAT2(same_palette, copy, a);
    // A copy needs a block of its own; sharing one would let a change in either palette show in
    // the other.
    EXPECT_NE(copy.data, a.data);
    _kynPalette b;
    b = a;
    EXPECT_PRED_FORMAT2(same_palette, b, a);

    uint32_t entries[PALETTE_ENTRIES];
    EXPECT_EQ(a.save(entries), 1);
    EXPECT_EQ(entries[0xFF], 0x00FFFFFFu);
    _kynPalette c;
    EXPECT_EQ(c.load(entries), 1);
    EXPECT_PRED_FORMAT2(same_palette, c, a);
    EXPECT_EQ(c.load(nullptr), 0);
    EXPECT_EQ(c.save(nullptr), 0);
}

TEST(Palette, MissingBlockIsAFailureNotACrash)
{
    _kynPalette broken, other;
    checked_free(broken.data, __FILE__, __LINE__);
    // The pointer is cleared by hand so that the destructor does not free the block again. The
    // palette now looks as it would without any block.
    broken.data = nullptr;
    uint32_t entries[PALETTE_ENTRIES] = {};
    EXPECT_EQ(broken.load(entries), 0);
    EXPECT_EQ(broken.save(entries), 0);
    EXPECT_EQ(broken.setGreyscale(), 0);
    EXPECT_EQ(broken.setRGB332(), 0);
    EXPECT_EQ(broken.lock(), nullptr);
    EXPECT_EQ(broken.lockCount, 0);
    EXPECT_FALSE(broken == other);
    EXPECT_TRUE(broken != other);
    other = broken;
    broken = other;
    EXPECT_EQ(broken.data, nullptr);
    // Copying a palette that has no block gives a usable one with black entries, unlike assignment
    // above, which leaves the blockless target without one.
    const _kynPalette copy(broken);
    EXPECT_PRED_FORMAT2(same_palette, copy, _kynPalette());
}

TEST(SurfacePalette, RoundTripOnAnIndexedSurfaceDropsTheTopByte)
{
    _kynSurface s(8, 8, _kynFormat(FORMAT_INDEX8));
    ASSERT_TRUE(s.isValid());
    _kynPalette in;
    // The multiplier gives the three channels different values, so swapped channels would show.
    // Entry 1 goes in as 0xAB010203 and must come back as 0x00010203.
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        in.data[i] = 0xAB000000u | static_cast<uint32_t>(i * 0x010203);
    ASSERT_EQ(s.setPalette(in), 1);
    _kynPalette out;
    ASSERT_EQ(s.getPalette(out), 1);
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        ASSERT_EQ(out.data[i], in.data[i] & 0x00FFFFFFu) << "entry " << i;
    EXPECT_EQ(out.lockCount, 0);
    EXPECT_PRED_FORMAT2(same_palette, s.palette(), out);
}

TEST(SurfacePalette, DirectColourSurfaceHasNone)
{
    _kynSurface s(8, 8, _kynFormat(FORMAT_XRGB8888));
    _kynPalette p;
    p.setGreyscale();
    const _kynPalette before(p);
    EXPECT_EQ(s.getPalette(p), 0);
    EXPECT_PRED_FORMAT2(same_palette, p, before);
    EXPECT_EQ(s.setPalette(p), 0);
    // palette() has no way to report failure, so a surface without a palette yields a black one;
    // getPalette is the call that tells the difference.
    EXPECT_PRED_FORMAT2(same_palette, s.palette(), _kynPalette());
    _kynSurface empty;
    EXPECT_EQ(empty.getPalette(p), 0);
    EXPECT_EQ(empty.setPalette(p), 0);
}

TEST(SurfacePalette, NewIndexedSurfacesGetTheirFormatsPalette)
{
    _kynPalette grey, cube;
    grey.setGreyscale();
    cube.setRGB332();
    EXPECT_PRED_FORMAT2(same_palette, _kynSurface(4, 4, _kynFormat(FORMAT_GREY8)).palette(), grey);
    EXPECT_PRED_FORMAT2(same_palette, _kynSurface(4, 4, _kynFormat(FORMAT_RGB332)).palette(), cube);
    EXPECT_PRED_FORMAT2(same_palette, _kynSurface(4, 4, _kynFormat(FORMAT_INDEX8)).palette(), _kynPalette());
    // A format made from a depth of 8 and no masks gets the black palette, just as FORMAT_INDEX8
    // does.
    EXPECT_PRED_FORMAT2(same_palette, _kynSurface(4, 4, _kynFormat(8, 0, 0, 0, 0)).palette(), _kynPalette());

    uint8_t pixels[16] = {};
    // Wrapping the caller's memory must set up the format's palette too, not only creation with
    // the surface's own pixels.
    _kynSurface wrapped(pixels, 4, 4, 4, _kynFormat(FORMAT_GREY8));
    ASSERT_TRUE(wrapped.isValid());
    EXPECT_PRED_FORMAT2(same_palette, wrapped.palette(), grey);
}

TEST(ConsolePalette, StartsBlackAndCopies)
{
    _kynPTC console;
    EXPECT_PRED_FORMAT2(same_palette, console.palette, _kynPalette());
    ASSERT_TRUE(console.open(320, 200, MODE_8BPP, WINDOW_FULLSCREEN));
    _kynPalette cube;
    cube.setRGB332();
    EXPECT_EQ(console.setPalette(cube), 1);
    _kynPalette out;
    EXPECT_EQ(console.getPalette(out), 1);
    EXPECT_PRED_FORMAT2(same_palette, out, cube);
    EXPECT_PRED_FORMAT2(same_palette, console.paletteCopy(), cube);
    // Setting, reading and copying the palette must each give back the locks they take.
    EXPECT_EQ(console.palette.lockCount, 0);
}

}  // namespace
