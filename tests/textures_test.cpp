// textures_test.cpp: the texture arena, the two texture layouts, the shade
// table and the loaders' failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "messages.h"
#include "sdlptc_surface.h"
#include "textures.h"

namespace {

// A 32-bit surface whose texel (x, y) holds (y << 8) | x, plus `tag`.
_kynSurface coordinate_surface(int w, int h, uint32_t tag = 0)
{
    _kynSurface s(w, h, _kynFormat(FORMAT_XRGB8888));
    uint8_t* pixels = static_cast<uint8_t*>(s.lock());
    // Rows are found by the pitch in bytes before the cast to 32-bit texels, since the pitch may
    // exceed w * 4. Texel (9, 3) holds 0x0309.
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            reinterpret_cast<uint32_t*>(pixels + y * s.pitch())[x] = tag | (uint32_t(y & 255) << 8) | (x & 255);
    s.unlock();
    return s;
}

TEST(TextureArena, GivesFourAlignedSlotsInsideTheBlock)
{
    // The slots exist only between allocate and release; after release texture_slot must answer
    // null rather than an old address.
    texture_arena_allocate();
    for (int k = 0; k < TEXTURE_SLOTS; k++) {
        uint8_t* slot = texture_slot(k);
        ASSERT_NE(slot, nullptr) << "slot " << k;
        // Each slot starts at a multiple of its own size, which is stricter than the allocator's
        // usual alignment. The difference check below also makes the slots adjacent, with no gap
        // between them.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(slot) % TEXTURE_SLOT_BYTES, 0u) << "slot " << k;
        if (k > 0) {
            EXPECT_EQ(slot - texture_slot(k - 1), ptrdiff_t(TEXTURE_SLOT_BYTES));
        }
        // The whole slot is writable (the sanitizer build checks the bound).
        slot[0] = 1;
        slot[TEXTURE_SLOT_BYTES - 1] = 1;
    }
    // Both ends of the range are tried: -1 and the first index past the last slot give null.
    EXPECT_EQ(texture_slot(-1), nullptr);
    EXPECT_EQ(texture_slot(TEXTURE_SLOTS), nullptr);
    texture_arena_release();
    EXPECT_EQ(texture_slot(0), nullptr);
}

TEST(StripTexture, PlacesTexelsInEightWideStrips)
{
    _kynSurface s = coordinate_surface(256, 256);
    // Texel (9, 3) red: word 2048 + 24 + 1.
    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.lock()) + 3 * s.pitch())[9] = 0xFF0000;
    s.unlock();
    std::vector<uint32_t> slot(TEXTURE_SLOT_BYTES / 4);
    ASSERT_EQ(texture_store_rgb(&s, reinterpret_cast<uint8_t*>(slot.data())), 1);
    // Texel (9, 3) lies in strip 1, which starts at word 2048. Three rows of eight words add 24
    // and column 1 adds 1, giving 2073.
    EXPECT_EQ(slot[2073], 0xFF0000u);
    EXPECT_EQ(slot[65535], 0xFFFFu) << "texel (255, 255) is the slot's last word";
    for (uint32_t y = 0; y < 256; y++)
        for (uint32_t x = 0; x < 256; x++) {
            if (x == 9 && y == 3)
                continue;
            // A strip is 8 texels wide and 256 rows high, so it takes 2048 words. The formula is
            // written out here rather than taken from strip_texel_index, which keeps this check
            // independent of that helper.
            const uint32_t index = (x / 8) * 2048 + y * 8 + x % 8;
            ASSERT_EQ(slot[index], (y << 8) | x) << "texel (" << x << ", " << y << ")";
        }
}

// Images of other sizes: a smaller one fills the top-left corner, a larger
// one wraps (x and y modulo 256, the last row and column congruent to a texel
// win), rows are read at the surface's pitch, and nothing lands outside the
// slot.
struct SizeCase {
    int w, h;
};
// Lets gtest show a failing size as "300 x 280" instead of the raw bytes of the struct.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.w << " x " << c.h; }
std::string size_name(const ::testing::TestParamInfo<SizeCase>& info)
{
    return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
}
class StripTextureSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(StripTextureSize, WrapsOntoTheSlot)
{
    const SizeCase c = GetParam();
    _kynSurface s(c.w, c.h, _kynFormat(FORMAT_XRGB8888));
    uint8_t* pixels = static_cast<uint8_t*>(s.lock());
    // Row and column get 16 bits each, because these images pass 255 and the stored word must tell
    // which of several congruent texels won.
    for (int y = 0; y < c.h; y++)
        for (int x = 0; x < c.w; x++)
            reinterpret_cast<uint32_t*>(pixels + y * s.pitch())[x] = (uint32_t(y) << 16) | x;
    s.unlock();
    // The fill value does two jobs: it marks texels that a small image leaves untouched, and the
    // 16 extra words at the end show any write past the slot.
    std::vector<uint32_t> slot(TEXTURE_SLOT_BYTES / 4 + 16, 0x77777777);
    ASSERT_EQ(texture_store_rgb(&s, reinterpret_cast<uint8_t*>(slot.data())), 1);
    for (int ty = 0; ty < 256; ty++)
        for (int tx = 0; tx < 256; tx++) {
            uint32_t want = 0x77777777;
            if (tx < c.w && ty < c.h) {
                // Finds the largest source column that is congruent to tx. With a width of 600 and
                // tx = 100, (599 - 100) / 256 is 1, so column 356 wins; for tx = 10 it is 522.
                // Rows work the same way.
                const int x = tx + (c.w - 1 - tx) / 256 * 256;
                const int y = ty + (c.h - 1 - ty) / 256 * 256;
                want = (uint32_t(y) << 16) | x;
            }
            ASSERT_EQ(slot[strip_texel_index(tx, ty)], want) << "texel (" << tx << ", " << ty << ")";
        }
    for (size_t i = TEXTURE_SLOT_BYTES / 4; i < slot.size(); i++)
        ASSERT_EQ(slot[i], 0x77777777u) << "written past the slot at word " << i;
}

// The sizes cover wrapping once in both directions, an image smaller than the slot, a single
// column too many on a very low image, and wrapping twice.
INSTANTIATE_TEST_SUITE_P(Sizes, StripTextureSize,
                         ::testing::Values(SizeCase{300, 280}, SizeCase{100, 40}, SizeCase{257, 3},
                                           SizeCase{600, 520}),
                         size_name);

TEST(StripTexture, RefusesSurfacesThatAreNotThirtyTwoBit)
{
    _kynSurface empty;
    _kynSurface indexed(16, 16, _kynFormat(FORMAT_INDEX8));
    // The slot is filled with 5 so that a refusal can be told from a store that wrote before it
    // returned 0.
    std::vector<uint32_t> slot(TEXTURE_SLOT_BYTES / 4, 5);
    EXPECT_EQ(texture_store_rgb(&empty, reinterpret_cast<uint8_t*>(slot.data())), 0);
    EXPECT_EQ(texture_store_rgb(&indexed, reinterpret_cast<uint8_t*>(slot.data())), 0);
    EXPECT_EQ(slot[0], 5u);
}

TEST(ShadeTable, RowsOfBlackWhiteAndAMixedColour)
{
    // Entries 0, 1 and 2 are black, white and a mixed colour. White must stay white at each level,
    // and the mixed one shows that the channels are ramped separately.
    std::vector<uint32_t> palette(256, 0);
    palette[1] = 0xFFFFFF;
    palette[2] = 0x40C0FF;
    std::vector<uint32_t> table(256 * SHADE_LEVELS);
    shade_table_build(palette.data(), table.data());
    for (int level = 0; level < SHADE_LEVELS; level++) {
        const uint32_t* black = &table[0 * SHADE_LEVELS];
        const uint32_t* white = &table[1 * SHADE_LEVELS];
        const uint32_t* mixed = &table[2 * SHADE_LEVELS];
        EXPECT_EQ(white[level], 0xFFFFFFu) << "level " << level;
        // Levels 0 to 31 hold the plain colour and 32 to 62 climb towards white. Level 63 goes
        // back to the plain colour, so it is not the brightest one.
        if (level < 32 || level == 63) {
            EXPECT_EQ(black[level], 0u) << "level " << level;
            EXPECT_EQ(mixed[level], 0x40C0FFu) << "level " << level;
        } else {
            const int i = level - 32;
            // 7.96875 is 255 / 32, the step from black to white over 32 levels. The result is cut,
            // not rounded, so i = 1 gives 7.
            const uint32_t g = uint32_t(7.96875 * i);  // black: 0, 7, 15, 23, ... 239
            EXPECT_EQ(black[level], (g << 16) | (g << 8) | g) << "level " << level;
            // Each channel covers its own distance to 255. At level 48, i is 16: red is 64 + 16 *
            // 191 / 32 = 159.5, cut to 159, and green is 192 + 16 * 63 / 32 = 223.5, cut to 223.
            // Blue is full already and stays there.
            const uint32_t r = uint32_t(0x40 + i * (255 - 0x40) / 32.0);
            const uint32_t gg = uint32_t(0xC0 + i * (255 - 0xC0) / 32.0);
            EXPECT_EQ(mixed[level], (r << 16) | (gg << 8) | 0xFF) << "level " << level;
        }
    }
    EXPECT_EQ(table[62], 0xEFEFEFu) << "black at level 62 is 239 grey";
}

// Oversized and narrow images (37 pixels give a padded pitch): indices land
// in rows of 256, read at the pitch, and nothing past the table is written.
class ShadedTextureSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ShadedTextureSize, CopiesIndicesAtRowsOf256AndNeverPastTheTable)
{
    const SizeCase c = GetParam();
    _kynSurface s(c.w, c.h, _kynFormat(FORMAT_INDEX8));
    _kynPalette palette;
    uint32_t* entries = palette.lock();
    // Entry p is grey p, so a table row can be recognised by its index: entry 200 must come out as
    // 0xC8C8C8.
    for (int p = 0; p < 256; p++)
        entries[p] = uint32_t(p) * 0x010101;
    palette.unlock();
    ASSERT_EQ(s.setPalette(palette), 1);
    uint8_t* pixels = static_cast<uint8_t*>(s.lock());
    // The value repeats after 256 columns and after 256 rows, since 3 * 256 is a multiple of 256.
    // The expected byte is therefore the same for all source texels congruent to a position.
    for (int y = 0; y < s.height(); y++)
        for (int x = 0; x < s.width(); x++)
            pixels[y * s.pitch() + x] = uint8_t(x + 3 * y);
    s.unlock();

    // The block holds the indices first, then the table from SHADE_TABLE_OFFSET, then 64 guard
    // bytes. The 0xEE fill marks index bytes outside a small image as well as writes past the
    // table.
    std::vector<uint8_t> block(SHADE_TABLE_OFFSET + 256 * SHADE_LEVELS * 4 + 64, 0xEE);
    ASSERT_EQ(texture_store_shaded(&s, block.data()), 1);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            const uint8_t want = x < c.w && y < c.h ? uint8_t(x + 3 * y) : 0xEE;
            ASSERT_EQ(block[y * 256 + x], want) << "texel (" << x << ", " << y << ")";
        }
    const uint32_t* table = reinterpret_cast<const uint32_t*>(block.data() + SHADE_TABLE_OFFSET);
    // Level 31 is the last one before the climb to white, so it must still hold the palette's own
    // colour.
    EXPECT_EQ(table[200 * SHADE_LEVELS + 31], 0xC8C8C8u);
    for (size_t i = SHADE_TABLE_OFFSET + 256 * SHADE_LEVELS * 4; i < block.size(); i++)
        ASSERT_EQ(block[i], 0xEE) << "written past the table at byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShadedTextureSize, ::testing::Values(SizeCase{300, 270}, SizeCase{37, 5}),
                         size_name);

TEST(ShadedTexture, RefusesSurfacesThatAreNotEightBit)
{
    _kynSurface rgb(16, 16, _kynFormat(FORMAT_XRGB8888));
    std::vector<uint8_t> block(SHADE_TABLE_OFFSET + 256 * SHADE_LEVELS * 4, 0xEE);
    EXPECT_EQ(texture_store_shaded(&rgb, block.data()), 0);
    EXPECT_EQ(block[0], 0xEE);
}

// The loaders' messages go to the plain stream; the death tests read stderr.
void messages_to_stderr()
{
    message_out = stderr;
}

TEST(TextureLoaderDeathTest, MissingResourceEndsTheProgram)
{
    std::vector<uint8_t> slot(TEXTURE_SLOT_BYTES);
    // The statement runs in a child process, so neither the changed message_out nor the exit
    // reaches the other tests. In the pattern a plain dot stands for the backslash in the name,
    // while the escaped dots match only real ones.
    EXPECT_EXIT((messages_to_stderr(), texture_load_shaded("data\\nothing.png", slot.data(), TEXTURE_SLOT_BYTES, 0)),
                ::testing::ExitedWithCode(1), "error reading file 'data.nothing.png'\\.\\.\\.");
}

// The loader's own line, then why the load failed on a line of its own.
TEST(TextureLoaderDeathTest, FailedLoadNamesItsReason)
{
    struct Case {
        const char* name;
        const char* expected;
    } cases[] = {
        {"data\\nothing.png", "error reading file 'data.nothing.png'\\.\\.\\.\n not among the program's resources"},
        {"SKYTUNE.XM", "error reading file 'SKYTUNE.XM'\\.\\.\\.\n not a PNG, BMP or TGA image"},
    };
    // Each pattern spans the line break, so the reason must follow the loader's own message
    // directly. One name is missing from the resources; the other is found but is not an image the
    // loader can read.
    for (const Case& c : cases) {
        std::vector<uint8_t> slot(TEXTURE_SLOT_BYTES);
        EXPECT_EXIT((messages_to_stderr(), texture_load_shaded(c.name, slot.data(), TEXTURE_SLOT_BYTES, 0)),
                    ::testing::ExitedWithCode(1), c.expected)
            << c.name;
    }
}

TEST(TextureLoaderDeathTest, TrueColourImageIsRefusedForShading)
{
    // The shaded layout stores palette indices, so a true-colour image ends the program here,
    // although textures_load_rgb takes the same file further down.
    std::vector<uint8_t> slot(TEXTURE_SLOT_BYTES);
    EXPECT_EXIT((messages_to_stderr(), texture_load_shaded("data\\planet.png", slot.data(), TEXTURE_SLOT_BYTES, 0)),
                ::testing::ExitedWithCode(1),
                "Texture 'data.planet.png' in gouraud shading should have only 256 colors!");
}

TEST(TextureLoader, LoadsTheIntroTexturesAndReportsWhenVerbose)
{
    FILE* capture = std::tmpfile();
    ASSERT_NE(capture, nullptr);
    // message_out is shared by the program, so the old stream is kept and put back before the
    // capture file is closed; later messages would otherwise go to a closed file.
    FILE* saved = message_out;
    message_out = capture;
    texture_arena_allocate();
    const char* const names[] = {"data\\splink.png", "data\\planet.png"};
    textures_load_rgb(2, names, texture_slot(0), TEXTURE_SLOT_BYTES, 1);
    texture_load_shaded("data\\splink.png", texture_slot(3), TEXTURE_SLOT_BYTES, 1);
    message_out = saved;

    std::string printed(512, '\0');
    std::rewind(capture);
    // The string is cut to the number of bytes read, so the comparison covers the exact output
    // without trailing zeros.
    printed.resize(std::fread(&printed[0], 1, printed.size(), capture));
    std::fclose(capture);
    EXPECT_EQ(printed,
              "\nTexture no.1 'data\\splink.png' loaded...ok!"
              "\nTexture no.2 'data\\planet.png' loaded...ok!"
              "\nTexture 'data\\splink.png' loaded and initialized...ok!");

    // Slot 0 and slot 3 hold the same image in the two layouts.
    _kynSurface* splink = texture_image_load("data\\splink.png");
    // The image is loaded again only for its palette, which gives the colours that both stored
    // layouts must agree on.
    _kynPalette palette;
    ASSERT_EQ(splink->getPalette(palette), 1);
    const uint32_t* entries = palette.lock();
    const uint32_t* rgb = reinterpret_cast<const uint32_t*>(texture_slot(0));
    const uint8_t* indexed = texture_slot(3);
    const uint32_t* table = reinterpret_cast<const uint32_t*>(indexed + SHADE_TABLE_OFFSET);
    // Steps of 17 and 13 sample the image instead of testing all 65536 texels. As 13 is odd, the
    // samples fall on different columns within the eight-wide strips.
    for (int y = 0; y < 256; y += 17)
        for (int x = 0; x < 256; x += 13) {
            const uint8_t p = indexed[y * 256 + x];
            ASSERT_EQ(rgb[strip_texel_index(x, y)], entries[p] & 0xFFFFFF) << "texel (" << x << ", " << y << ")";
            // Level 63 holds the plain colour, so the table must give the palette's entry back
            // unchanged. The top byte is masked off because only the three colour bytes count.
            ASSERT_EQ(table[p * SHADE_LEVELS + 63], entries[p] & 0xFFFFFF);
        }
    palette.unlock();
    // The loaded image belongs to the caller, which frees the surface and then deletes the object.
    splink->free();
    delete splink;
    // Released last, because rgb, indexed and table all point into the arena's slots.
    texture_arena_release();
}

}  // namespace
