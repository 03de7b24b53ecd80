// Surface creation, locking, fills, blits (with colour key, alpha and the
// 8-bit row copy), presentation and deep copies.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "sdlptc_console.h"
#include "sdlptc_surface.h"
#include "case_name.h"
#include "surface_fixture.h"

namespace {

// Builds small surfaces, writes known values into them, runs one operation, then reads the
// destination back through the fixture's pixel helpers, which lock and unlock around a single
// access. Operations report 1 for done and 0 for refused, so a set-up step is often asserted
// before the pixels that depend on it are read. Presenting and blitting to a console work only
// between its open and its close, so those tests check the closed state too. Each test makes its
// own surfaces and consoles. The parameterized 8-bit case runs one copy with many offsets and
// looks at one destination pixel for each.
TEST(Surface, EmptySurfaceAnswersZero)
{
    _kynSurface s, other(4, 4, _kynFormat(FORMAT_XRGB8888));
    EXPECT_EQ(s.lock(), nullptr);
    s.unlock();
    EXPECT_EQ(s.lockCount, 0);
    // The five answers are OR-ed, so the result is 0 only when each of them is 0; one stray bit in
    // any of them fails the check.
    EXPECT_EQ(s.width() | s.height() | s.pitch() | s.bitsPerPixel() | s.bytesPerPixel(), 0);
    EXPECT_EQ(s.pixelCount() | s.inVideoMemory() | s.inSystemMemory() | s.attributes(), 0);
    EXPECT_EQ(s.isValid(), 0);
    EXPECT_TRUE(s.rect() == _kynRect(0, 0, 0, 0));
    EXPECT_TRUE(s.format().identical(_kynFormat(0, 0, 0, 0, 0)));
    // The output starts as RGB565 rather than as an empty format, so that the id check below can
    // show that a refused getFormat leaves the caller's object alone.
    _kynFormat out(FORMAT_RGB565);
    EXPECT_EQ(s.getFormat(out), 0);
    EXPECT_EQ(out.id, FORMAT_RGB565);
    EXPECT_EQ(s.fill(0), 0);
    EXPECT_EQ(s.setAlpha(1), 0);
    EXPECT_EQ(s.setColorKey(0), 0);
    EXPECT_EQ(s.mapRGB(255, 255, 255), 0u);
    EXPECT_EQ(s.blit(&other, 0, 0), 0);
    EXPECT_EQ(other.blit(&s, 0, 0), 0);
    EXPECT_EQ(other.blit(static_cast<_kynSurface*>(nullptr), 0, 0), 0);
    EXPECT_EQ(s.convert(_kynFormat(FORMAT_RGB332)), 0);
    EXPECT_EQ(s.scale(2, 2), 0);
    EXPECT_EQ(s.crop(_kynRect(0, 0, 1, 1)), 0);
    EXPECT_EQ(s.setMemoryType(SYSTEM_MEMORY, 0), 0);
    EXPECT_EQ(s.assign(_kynSurface()), 0);
}

TEST(Surface, CreateReportsItsShapeAndMemory)
{
    // Whatever memory type is asked for, the surface must be created and must report system
    // memory, so callers cannot read their request back from these two answers.
    for (int memory : {SYSTEM_MEMORY, 0, 99}) {
        _kynSurface s(320, 200, _kynFormat(FORMAT_XRGB8888), memory, 0);
        ASSERT_TRUE(s.isValid()) << "memory type " << memory;
        EXPECT_EQ(s.inSystemMemory(), 1) << "memory type " << memory;
        EXPECT_EQ(s.inVideoMemory(), 0);
        EXPECT_EQ(s.width(), 320);
        EXPECT_EQ(s.height(), 200);
        EXPECT_EQ(s.pixelCount(), 64000);
        EXPECT_EQ(s.bitsPerPixel(), 32);
        EXPECT_EQ(s.bytesPerPixel(), 4);
        EXPECT_TRUE(s.rect() == _kynRect(0, 0, 320, 200));
        EXPECT_EQ(pixel32(s, 319, 199), 0u) << "a new surface is all 0";
    }
    // A negative width must not throw or crash: the constructor leaves an invalid surface, and the
    // caller finds out through isValid.
    _kynSurface bad(-1, 4, _kynFormat(FORMAT_XRGB8888));
    EXPECT_FALSE(bad.isValid());
}

TEST(Surface, LockCountsWithoutSdlLockOnPlainSurfaces)
{
    _kynSurface s(4, 4, _kynFormat(FORMAT_XRGB8888));
    void* p = s.lock();
    ASSERT_NE(p, nullptr);
    // For a plain software surface lock hands out SDL's own pixel pointer, with no copy in
    // between, so writes through it change the surface at once.
    EXPECT_EQ(p, s.surface->pixels);
    EXPECT_EQ(s.lockCount, 1);
    EXPECT_EQ(s.surface->locked, 0u) << "SDL was asked to lock a surface that needs none";
    s.unlock();
    EXPECT_EQ(s.lockCount, 0);
    s.unlock();
    // The surface's counter has no floor: one unlock too many takes it from 0 to -1, and the next
    // lock would only bring it back to 0. Locks and unlocks must therefore be paired. The
    // palette's counter behaves differently and stops at 0.
    EXPECT_EQ(s.lockCount, -1);
}

TEST(Surface, FillStoresMappedColourWithZeroFourthByte)
{
    _kynSurface s(320, 200, _kynFormat(FORMAT_XRGB8888));
    // The colour comes in with 0xFF in its top byte, but the stored pixel has 0 there: 0xFFFAFAFA
    // becomes 0x00FAFAFA. Comparisons of whole 32-bit pixels after a fill depend on this.
    ASSERT_EQ(s.fill(0xFFFAFAFA), 1);
    EXPECT_EQ(pixel32(s, 0, 0), 0x00FAFAFAu);
    EXPECT_EQ(pixel32(s, 319, 199), 0x00FAFAFAu);
    // The rectangle is x, y, width, height. (1, 1, 2, 2) covers columns and rows 1 and 2, so pixel
    // (2, 2) changes while (3, 3) keeps the earlier fill.
    ASSERT_EQ(s.fill(_kynRect(1, 1, 2, 2), 0x123456), 1);
    EXPECT_EQ(pixel32(s, 2, 2), 0x00123456u);
    EXPECT_EQ(pixel32(s, 3, 3), 0x00FAFAFAu);

    _kynSurface wide(2, 2, _kynFormat(FORMAT_RGB565));
    // fill takes a 0xRRGGBB colour and maps it to the surface's format. Full red keeps its upper
    // five bits, 31, and 31 << 11 is 0xF800. The bytes are put together below with the low one
    // first.
    ASSERT_EQ(wide.fill(0xFF0000), 1);
    const uint8_t* p = static_cast<const uint8_t*>(wide.lock());
    EXPECT_EQ(p[0] | (p[1] << 8), 0xF800);
    wide.unlock();
}

// Our wrapper must hand SDL the same flags and values as a direct call.
TEST(Surface, PerSurfaceAlphaBlitMatchesSdl)
{
    // The last value is 333, whose low eight bits are 77. The reference gets the masked value
    // while the wrapper gets the whole number, so the two match only if setAlpha keeps just the
    // low byte.
    for (int alpha : {0, 1, 128, 255, 256 + 77}) {
        _kynSurface src(4, 1, _kynFormat(FORMAT_XRGB8888)), dst(4, 1, _kynFormat(FORMAT_XRGB8888));
        src.fill(0x20A0F0);
        dst.fill(0xF04010);
        // The reference pair has the same size, depth and colour masks as the wrapped pair, so SDL
        // blends the same input in both and the rounding of the blend needs no formula here.
        SDL_Surface* ref_src = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        SDL_Surface* ref_dst = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
        SDL_FillRect(ref_src, nullptr, 0x20A0F0);
        SDL_FillRect(ref_dst, nullptr, 0xF04010);
        SDL_SetAlpha(ref_src, SDL_SRCALPHA, static_cast<Uint8>(alpha & 255));
        SDL_BlitSurface(ref_src, nullptr, ref_dst, nullptr);
        // The reference pixel has to be read before the two surfaces are freed, since the pixel
        // memory goes with them.
        const uint32_t expected = static_cast<const uint32_t*>(ref_dst->pixels)[0];
        SDL_FreeSurface(ref_src);
        SDL_FreeSurface(ref_dst);

        ASSERT_EQ(src.setAlpha(alpha), 1);
        EXPECT_EQ(src.attributes() & ATTRIBUTE_ALPHA, ATTRIBUTE_ALPHA);
        ASSERT_EQ(src.blit(&dst, 0, 0), 1);
        // Only the low 24 bits are compared, because the top byte of this format carries no colour
        // and a blend may leave something else there.
        EXPECT_EQ(pixel32(dst, 0, 0) & 0xFFFFFF, expected & 0xFFFFFF) << "alpha " << alpha;
        // Alpha 255 must give the source colour exactly, with no rounding loss. The last pixel of
        // the row is read here, so the whole width is known to be covered.
        if ((alpha & 255) == 255) {
            EXPECT_EQ(pixel32(dst, 3, 0) & 0xFFFFFF, 0x20A0F0u);
        }
    }
}

TEST(Surface, ColorKeyLeavesKeyedPixelsOut)
{
    _kynSurface src(2, 1, _kynFormat(FORMAT_XRGB8888)), dst(2, 1, _kynFormat(FORMAT_XRGB8888));
    set_pixel32(src, 0, 0, 0x00FF00FF);
    set_pixel32(src, 1, 0, 0x00123456);
    dst.fill(0x0000FF00);
    ASSERT_EQ(src.setColorKey(0xFF00FF, 0), 1);
    EXPECT_EQ(src.attributes() & ATTRIBUTE_COLORKEY, ATTRIBUTE_COLORKEY);
    ASSERT_EQ(src.blit(&dst, 0, 0), 1);
    // The keyed pixel is skipped, so the green fill shows through at (0, 0), while its neighbour
    // is copied as usual.
    EXPECT_EQ(pixel32(dst, 0, 0), 0x0000FF00u);
    EXPECT_EQ(pixel32(dst, 1, 0), 0x00123456u);

    // Clearing the key has to take effect on the next blit: the same source pixel that was skipped
    // above now overwrites the green.
    ASSERT_EQ(src.clearColorKey(), 1);
    EXPECT_EQ(src.attributes() & ATTRIBUTE_COLORKEY, 0);
    ASSERT_EQ(src.blit(&dst, 0, 0), 1);
    EXPECT_EQ(pixel32(dst, 0, 0), 0x00FF00FFu);
}

TEST(Surface, RectangleBlitAndClip)
{
    _kynSurface src(4, 4, _kynFormat(FORMAT_XRGB8888)), dst(4, 4, _kynFormat(FORMAT_XRGB8888));
    src.fill(0x0000FF);
    // The 2 by 2 block lands on columns and rows 2 and 3. The destination was never filled, so (1,
    // 1) still holds the 0 of a new surface.
    ASSERT_EQ(src.blit(&dst, _kynRect(0, 0, 2, 2), _kynRect(2, 2, 2, 2)), 1);
    EXPECT_EQ(pixel32(dst, 1, 1), 0u);
    EXPECT_EQ(pixel32(dst, 3, 3), 0x0000FFu);

    dst.fill(0);
    // The clip belongs to the destination and is one column wide and four rows high. The blit
    // below still returns 1 although three quarters of it is cut away, so the return value does
    // not tell whether pixels were clipped.
    ASSERT_EQ(dst.setClip(_kynRect(0, 0, 1, 4)), 1);
    ASSERT_EQ(src.blit(&dst, 0, 0), 1);
    EXPECT_EQ(pixel32(dst, 0, 3), 0x0000FFu);
    EXPECT_EQ(pixel32(dst, 1, 0), 0u) << "clipped pixel was written";
    ASSERT_EQ(dst.resetClip(), 1);
    ASSERT_EQ(src.blit(&dst, 0, 0), 1);
    EXPECT_EQ(pixel32(dst, 1, 0), 0x0000FFu);
}

TEST(Surface, MapAndSplitColours)
{
    _kynSurface s(1, 1, _kynFormat(FORMAT_RGB565));
    const uint32_t p = s.mapRGB(0x1FF, 0x100, 0x1FF);  // only the low 8 bits count
    // Red and blue keep 0xFF of 0x1FF, and green keeps 0 of 0x100. In 5-6-5 that is 31 << 11 | 31,
    // or 0xF81F.
    EXPECT_EQ(p, 0xF81Fu);
    uint8_t r = 0, b = 0;
    // Outputs that the caller does not want may be null. The five-bit value 31 must widen to the
    // full 255, not to 31 << 3, which is 248.
    s.getRGB(p, &r, nullptr, &b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(b, 255);
    _kynSurface a(1, 1, _kynFormat(FORMAT_ARGB8888));
    uint8_t alpha = 0;
    a.getRGBA(a.mapRGBA(1, 2, 3, 4), nullptr, nullptr, nullptr, &alpha);
    EXPECT_EQ(alpha, 4);
}

// The 8-bit row copy: source pixel value = 1 + row * 16 + column.
struct offset_case {
    // Where the source's top-left corner lands in the destination; negative values push part of
    // the source off the left or top edge.
    int x, y;
    int dst_col, dst_row;
    // Source values start at 1, so 0 can only come from a destination pixel that the copy did not
    // reach.
    int expected;  // 0: untouched
};

class IndexedBlit : public ::testing::TestWithParam<offset_case> {};

TEST_P(IndexedBlit, CopiesRawRowsAtAnyOffset)
{
    const offset_case& c = GetParam();
    _kynSurface src(16, 4, _kynFormat(FORMAT_INDEX8)), dst(16, 4, _kynFormat(FORMAT_INDEX8));
    // The loop below steps 16 bytes a row instead of asking for the pitch, so padded rows would
    // put the values in the wrong place.
    ASSERT_EQ(src.pitch(), 16);
    uint8_t* p = static_cast<uint8_t*>(src.lock());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            p[y * 16 + x] = static_cast<uint8_t>(1 + y * 16 + x);
    src.unlock();
    // The key is the value at source row 1, column 5. The case with offset -5 expects just that
    // pixel at destination (0, 1), so a copy that honoured the key would leave 0 there and fail.
    src.setColorKey(1 + 16 + 5, 0);  // ignored by the row copy

    // The copy returns 1 even when the offset puts the source wholly outside the destination.
    EXPECT_EQ(src.blit(&dst, c.x, c.y), 1);
    EXPECT_EQ(pixel8(dst, c.dst_col, c.dst_row), c.expected)
        << "blit at (" << c.x << ", " << c.y << "), destination (" << c.dst_col << ", " << c.dst_row << ")";
    // Both counters must be back at 0 for the cases with nothing to copy as well, so an early way
    // out may not skip an unlock.
    EXPECT_EQ(src.lockCount, 0);
    EXPECT_EQ(dst.lockCount, 0);
}

// With x at -5 a destination column c takes source column c + 5: column 10 gets source column 15,
// value 16, and column 11 has no source left. With (14, 3) destination (15, 3) takes source (1,
// 0), value 2. Offsets 16 and 17, -16 and -4 sit just at or beyond the edges, where nothing may be
// written. The INT_MIN and INT_MAX cases need the clipping to work without overflowing when it
// adds a size to the offset or negates it.
INSTANTIATE_TEST_SUITE_P(
    Offsets, IndexedBlit,
    ::testing::Values(offset_case{0, 0, 15, 3, 1 + 3 * 16 + 15},
                      offset_case{-5, 0, 0, 1, 1 + 16 + 5},
                      offset_case{-5, 0, 10, 0, 16},
                      offset_case{-5, 0, 11, 0, 0},
                      offset_case{3, 1, 3, 1, 1},
                      offset_case{3, 1, 2, 1, 0},
                      offset_case{0, -2, 0, 0, 1 + 2 * 16},
                      offset_case{0, -2, 0, 2, 0},
                      offset_case{14, 3, 15, 3, 2},
                      offset_case{16, 0, 0, 0, 0},
                      offset_case{17, 0, 0, 0, 0},
                      offset_case{0, 5, 0, 0, 0},
                      offset_case{-16, 0, 0, 0, 0},
                      offset_case{0, -4, 0, 0, 0},
                      offset_case{INT_MIN, INT_MIN, 0, 0, 0},
                      offset_case{INT_MAX, 0, 0, 0, 0},
                      offset_case{0, INT_MAX, 0, 0, 0}),
    [](const ::testing::TestParamInfo<offset_case>& info) {
        const offset_case& c = info.param;
        // The pixel is part of the name because one offset appears in several cases and test names
        // must be unique. Offsets can be negative, and a minus sign is not allowed in a name, so
        // they go through case_number.
        return "At_" + case_number(c.x) + "_" + case_number(c.y) + "_Pixel_" + std::to_string(c.dst_col) + "_" +
               std::to_string(c.dst_row);
    });

TEST(IndexedBlitPalette, LeavesBothPalettesAlone)
{
    // The two formats start with different palettes, grey and colour cube, so a copy that carried
    // the source's palette along would show.
    _kynSurface src(4, 4, _kynFormat(FORMAT_GREY8)), dst(4, 4, _kynFormat(FORMAT_RGB332));
    const _kynPalette before = dst.palette();
    ASSERT_EQ(src.blit(&dst, 0, 0), 1);
    EXPECT_PRED_FORMAT2(same_palette, dst.palette(), before);
}

TEST(Surface, PresentNeedsAnOpenConsole)
{
    _kynPTC console;
    _kynSurface frame(320, 200, _kynFormat(FORMAT_XRGB8888));
    const _kynRect r(10, 10, 296, 180);
    EXPECT_EQ(frame.present(&console, r, r), 0);
    EXPECT_EQ(frame.blit(&console, 0, 0), 0);
    EXPECT_EQ(frame.present(nullptr, r, r), 0);

    ASSERT_TRUE(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN));
    frame.fill(0xFFFFFF);
    EXPECT_EQ(frame.present(&console, r, r), 1);
    // An empty surface separates the two calls: present only tells whether the console was open,
    // while blit to the same console passes the failure on.
    _kynSurface empty;
    EXPECT_EQ(empty.present(&console, r, r), 1) << "open console: 1 whatever the blit gave";
    EXPECT_EQ(empty.blit(&console, 0, 0), 0);

    console.close();
    EXPECT_EQ(frame.present(&console, r, r), 0) << "closed console";
}

TEST(Surface, ConsoleCreationForms)
{
    _kynPTC console;
    _kynSurface s(4, 4, _kynFormat(FORMAT_XRGB8888));
    EXPECT_EQ(s.create(&console, SYSTEM_MEMORY, 0), 0);
    EXPECT_TRUE(s.isValid()) << "the screen-sized form keeps the surface on a closed console";
    EXPECT_EQ(s.create(&console, 8, 8, _kynFormat(FORMAT_XRGB8888), SYSTEM_MEMORY, 0), 0);
    EXPECT_FALSE(s.isValid()) << "the sized form frees it";
    // A failed sized create also drops the link to the console, so no pointer to it stays behind
    // in an invalid surface.
    EXPECT_EQ(s.console, nullptr);

    ASSERT_TRUE(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN));
    // Size and format are taken from the console, which therefore has to be open already.
    _kynSurface screen_sized(&console, SYSTEM_MEMORY, 0);
    ASSERT_TRUE(screen_sized.isValid());
    EXPECT_EQ(screen_sized.console, &console);
    EXPECT_EQ(screen_sized.width(), 320);
    EXPECT_TRUE(screen_sized.format().sameLayout(console.format()));
    _kynSurface sized(&console, 32, 16, _kynFormat(FORMAT_RGB565), SYSTEM_MEMORY, 0);
    EXPECT_EQ(sized.console, &console);
    EXPECT_EQ(sized.bitsPerPixel(), 16);
}

TEST(Surface, CopyTakesPixelsPaletteAndConsoleButNotTheKey)
{
    _kynPTC console;
    ASSERT_TRUE(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN));
    _kynSurface src(&console, 2, 1, _kynFormat(FORMAT_XRGB8888), SYSTEM_MEMORY, 0);
    set_pixel32(src, 0, 0, 0x00FF00FF);
    set_pixel32(src, 1, 0, 0x00010203);
    // The key matches pixel 1 and is still set while the copy is made, so that pixel is left out
    // and stays 0 in the new surface. The copy itself then carries no key.
    src.setColorKey(0x00010203, 0);
    _kynSurface copy(src);
    ASSERT_TRUE(copy.isValid());
    EXPECT_NE(copy.surface, src.surface);
    EXPECT_EQ(copy.console, &console);
    EXPECT_EQ(copy.attributes() & ATTRIBUTE_COLORKEY, 0);
    EXPECT_EQ(pixel32(copy, 0, 0), 0x00FF00FFu);
    EXPECT_EQ(pixel32(copy, 1, 0), 0u) << "key-coloured pixels are not copied";

    _kynSurface indexed(4, 4, _kynFormat(FORMAT_GREY8));
    // Byte 5 of rows four bytes long is row 1, column 1, the pixel read back from the target
    // below.
    static_cast<uint8_t*>(indexed.lock())[5] = 200;
    indexed.unlock();
    _kynSurface target(1, 1, _kynFormat(FORMAT_XRGB8888));
    // Assigning replaces size and depth as well as pixels: a 1 by 1 32-bit target turns into a 4
    // by 4 8-bit surface with the source's palette.
    ASSERT_EQ(target.assign(indexed), 1);
    EXPECT_EQ(target.bitsPerPixel(), 8);
    EXPECT_EQ(pixel8(target, 1, 1), 200);
    EXPECT_PRED_FORMAT2(same_palette, target.palette(), indexed.palette());
    // Assigning a surface to itself must succeed and leave it valid; freeing the old pixels first
    // would destroy the source.
    EXPECT_EQ(target.assign(target), 1);
    EXPECT_TRUE(target.isValid());
    EXPECT_EQ(target.assign(_kynSurface()), 0);
    EXPECT_TRUE(target.isValid()) << "an empty source leaves the target";
}

TEST(Surface, CreateFromWrapsCallerMemory)
{
    // Two rows of four 32-bit pixels, 16 bytes a row, which is the pitch passed below. The array
    // is declared before the surface so that it outlives it.
    uint32_t pixels[4 * 2] = {};
    _kynSurface s(pixels, 4, 2, 16, _kynFormat(FORMAT_XRGB8888));
    ASSERT_TRUE(s.isValid());
    EXPECT_EQ(s.attributes() & ATTRIBUTE_PREALLOC, ATTRIBUTE_PREALLOC);
    s.fill(0x00ABCDEF);
    // The fill goes straight to the caller's array. Element 7 is row 1, column 3, the last pixel.
    EXPECT_EQ(pixels[7], 0x00ABCDEFu);
    EXPECT_EQ(s.createFrom(nullptr, 4, 2, 16, _kynFormat(FORMAT_XRGB8888)), 0);
    // A row needs 4 * 4 = 16 bytes, more than the pitch of 8, so rows would overlap; the call must
    // refuse.
    EXPECT_EQ(s.createFrom(pixels, 4, 2, 8, _kynFormat(FORMAT_XRGB8888)), 0) << "rows longer than the pitch";
}

}  // namespace
