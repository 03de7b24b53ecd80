// web_assets_test.cpp: what the browser build embeds in place of the native
// build's resources: TGA pictures that decode to the surfaces the PNGs decode
// to, and the music's cue table, which replays the first pass and then the
// loop over and over.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mbinfile.h"
#include "sdlptc_imageloader.h"
#include "sdlptc_surface.h"
#include "tga_writer.h"
#include "web_cue_table.h"

namespace {

// Checks that what the browser build embeds gives back what went in. A picture goes from the PNG
// loader through tga_encode and loadTGA, and the two surfaces must agree in size, layout, palette
// and pixels. A cue table goes through web_cue_table_encode and web_cue_table_decode and is then
// walked past its last cue to see the loop repeat. The refusal tests hand the decoder defective
// input and expect false.
class WebPicture : public ::testing::TestWithParam<const char*> {};

TEST_P(WebPicture, TgaDecodesToThePngsSurface)
{
    _kynSurface png;
    ASSERT_TRUE(png.loadResource(GetParam(), SYSTEM_MEMORY, 0));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(tga_encode(png, bytes));
    mbinfile stream;
    ASSERT_TRUE(stream.open(bytes.data(), static_cast<int32_t>(bytes.size()), 0));
    _kynSurface tga;
    ASSERT_TRUE(loadTGA(stream, tga));
    ASSERT_EQ(tga.width(), png.width());
    ASSERT_EQ(tga.height(), png.height());
    ASSERT_TRUE(tga.format().sameLayout(png.format()));
    if (png.bitsPerPixel() == 8) {
        EXPECT_TRUE(tga.palette() == png.palette());
    }
    const uint8_t* a = static_cast<const uint8_t*>(png.lock());
    const uint8_t* b = static_cast<const uint8_t*>(tga.lock());
    // Rows are compared one at a time over their pixels alone, since the two surfaces may differ
    // in pitch.
    for (int y = 0; y < png.height(); ++y)
        ASSERT_EQ(std::memcmp(a + y * png.pitch(), b + y * tga.pitch(), size_t(png.width()) * png.bytesPerPixel()), 0)
            << "row " << y;
    png.unlock();
    tga.unlock();
}

// The intro's three pictures: RGB, 8-bit and 4-bit palette images.
INSTANTIATE_TEST_SUITE_P(Embedded, WebPicture,
                         ::testing::Values("DATA\\PLANET.PNG", "DATA\\SPLINK.PNG", "FONTS8X8"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             // gtest allows just letters, digits and underscores in these names,
                             // so the paths with backslashes and dots are named by index.
                             return i.index == 0 ? std::string("Planet") : i.index == 1 ? std::string("Splink") : std::string("Font");
                         });

TEST(WebCueTable, ReplaysTheLoopWithItsEndCountingPasses)
{
    // First pass ends at 100, the loop runs 100..160.
    const std::vector<web_cue> cues = {{WEB_CUE_INSTRUMENT, 15, 10},
                                       {WEB_CUE_END, 1, 100},
                                       {WEB_CUE_INSTRUMENT, 15, 100},
                                       {WEB_CUE_INSTRUMENT, 0x20015, 130},
                                       {WEB_CUE_END, 2, 160}};
    std::vector<uint8_t> bytes;
    web_cue_table_encode(100, 160, cues, bytes);
    web_cue_table table;
    ASSERT_TRUE(web_cue_table_decode(bytes.data(), uint32_t(bytes.size()), &table));
    web_cue_walk walk(&table);
    // After the end at 160 the walk goes back to the cues at 100 and 130 and adds the loop length,
    // 160 - 100 = 60: they come at 160 and 190, the next end at 220. The end's data goes on
    // counting, from 2 to 3.
    const std::vector<web_cue> expected = {{1, 15, 10}, {2, 1, 100}, {1, 15, 100}, {1, 0x20015, 130}, {2, 2, 160},
                                           {1, 15, 160}, {1, 0x20015, 190}, {2, 3, 220}, {1, 15, 220}};
    for (const web_cue& e : expected) {
        web_cue c{};
        ASSERT_TRUE(walk.next(&c));
        EXPECT_EQ(c.kind, e.kind);
        EXPECT_EQ(c.data, e.data);
        EXPECT_EQ(c.position, e.position);
    }
}

struct bad_table {
    const char* name;
    uint64_t loop_start, loop_end;
    std::vector<web_cue> cues;
    size_t cut;  // bytes taken off the end
};

class WebCueTableRefuses : public ::testing::TestWithParam<bad_table> {};

TEST_P(WebCueTableRefuses, ATableItCannotReplay)
{
    const bad_table& t = GetParam();
    std::vector<uint8_t> bytes;
    web_cue_table_encode(t.loop_start, t.loop_end, t.cues, bytes);
    // A cut of 0 leaves the table whole, so the refusal must then come from its contents; CutShort
    // loses a single byte.
    bytes.resize(bytes.size() - t.cut);
    web_cue_table table;
    EXPECT_FALSE(web_cue_table_decode(bytes.data(), uint32_t(bytes.size()), &table));
}

// EmptyLoop starts and ends at 20, a length of 0 that would never move the walk on. The third
// table's last cue is at 15, short of the loop's end at 20.
INSTANTIATE_TEST_SUITE_P(
    Tables, WebCueTableRefuses,
    ::testing::Values(bad_table{"NoCues", 10, 20, {}, 0},
                      bad_table{"EmptyLoop", 20, 20, {{WEB_CUE_END, 1, 20}}, 0},
                      bad_table{"NotEndingOnTheLoopsEnd", 10, 20, {{WEB_CUE_END, 1, 10}, {WEB_CUE_INSTRUMENT, 1, 15}}, 0},
                      bad_table{"CutShort", 10, 20, {{WEB_CUE_END, 1, 10}, {WEB_CUE_END, 2, 20}}, 1}),
    [](const ::testing::TestParamInfo<bad_table>& i) { return std::string(i.param.name); });

TEST(WebCueTable, RefusesBytesOfAnotherKind)
{
    const uint8_t junk[40] = {'S', 'O', 'C', 'U', 'E', 'S', '2'};
    web_cue_table table;
    EXPECT_FALSE(web_cue_table_decode(junk, sizeof junk, &table));
    EXPECT_FALSE(web_cue_table_decode(nullptr, 0, &table));
}

}  // namespace
