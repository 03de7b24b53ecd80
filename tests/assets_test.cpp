// The embedded assets: image formats the loaders rely on, the font's cells,
// the module's header, its loop, level and music cues.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "xm_scan.h"
#include "xm_writer.h"

namespace {

std::string data_path(const char* name) { return std::string(SILENT_SOURCE_DIR) + "/data/" + name; }

struct png_image {
    bool ok = false;
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    std::vector<png_color> palette;
    std::vector<uint8_t> pixels;  // one byte per sample, unpacked
};

// Every failure returns an image with ok false: a file that won't open leaves at once, and a
// decoding error comes back through the setjmp branch. Only a file read through to its end sets
// ok.
png_image read_png(const std::string& path)
{
    png_image img;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return img;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, where setjmp then returns non-zero. The jump
    // point must be set before the first read call, or a broken file would have nowhere to return
    // to.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        img.ok = false;
        return img;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    png_get_IHDR(png, info, &img.width, &img.height, &img.bit_depth, &img.colour_type, &img.interlace, nullptr,
                 nullptr);
    // The pointer obtained refers to libpng's own storage, so the entries are copied before the
    // read struct is destroyed. Without a palette chunk the call returns 0 and the vector stays
    // empty, matching a palette_entries of 0.
    png_colorp plte = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &plte, &count))
        img.palette.assign(plte, plte + count);
    // Packing expands samples under 8 bits to a byte each. It must be requested before the info
    // update, so that the row size below counts the expanded bytes: a 432-pixel row of 4-bit
    // samples takes 432 bytes instead of 216. The bit depth was read earlier and still tells what
    // the file holds.
    png_set_packing(png);
    png_read_update_info(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    img.pixels.resize(row_bytes * img.height);
    // A single pass over the rows is enough for an image without interlacing, the layout the
    // format test demands.
    for (png_uint_32 y = 0; y < img.height; y++)
        png_read_row(png, &img.pixels[y * row_bytes], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    img.ok = true;
    return img;
}

struct image_case {
    const char* file;
    png_uint_32 width, height;
    int colour_type, bit_depth;
    size_t palette_entries;  // 0: no palette
};

class AssetImage : public ::testing::TestWithParam<image_case> {};

TEST_P(AssetImage, HasTheFormatTheLoadersExpect)
{
    const image_case& c = GetParam();
    const png_image img = read_png(data_path(c.file));
    ASSERT_TRUE(img.ok) << c.file << " does not decode";
    EXPECT_EQ(img.width, c.width) << c.file;
    EXPECT_EQ(img.height, c.height) << c.file;
    EXPECT_EQ(img.colour_type, c.colour_type) << c.file;
    EXPECT_EQ(img.bit_depth, c.bit_depth) << c.file;
    EXPECT_EQ(img.interlace, PNG_INTERLACE_NONE) << c.file;
    EXPECT_EQ(img.palette.size(), c.palette_entries) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Data, AssetImage,
                         ::testing::Values(image_case{"planet.png", 256, 256, PNG_COLOR_TYPE_RGB, 8, 0},
                                           image_case{"splink.png", 256, 256, PNG_COLOR_TYPE_PALETTE, 8, 256},
                                           image_case{"fonts8x8.png", 432, 9, PNG_COLOR_TYPE_PALETTE, 4, 16}),
                         [](const ::testing::TestParamInfo<image_case>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off at the dot: "fonts8x8.png" becomes "fonts8x8".
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

bool colour_is(const png_color& c, int r, int g, int b) { return c.red == r && c.green == g && c.blue == b; }

// The sheet is one row of 48 cells, each 9 x 9 pixels (48 * 9 = 432): an 8 x 8 glyph with a
// spacing column on its right and a spacing row below. Glyph i starts at x = 9 * i.
TEST(AssetFont, CellsHoldWhiteGlyphsOnMagentaWithBlueGreySpacing)
{
    const png_image img = read_png(data_path("fonts8x8.png"));
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img.palette.size(), 16u);
    ASSERT_EQ(img.width, 432u);
    ASSERT_EQ(img.height, 9u);
    EXPECT_TRUE(colour_is(img.palette[0], 0xFF, 0x00, 0xFF)) << "palette entry 0 must be magenta";
    // Unpacked palette pixels take one byte each, so y * 432 + x finds the index directly; this
    // relies on the width asserted above. A pixel index beyond the palette throws instead of
    // reading past it.
    auto colour_at = [&](int x, int y) { return img.palette.at(img.pixels[static_cast<size_t>(y) * 432 + x]); };
    for (int i = 0; i < 48; i++) {
        for (int k = 0; k < 9; k++) {
            EXPECT_TRUE(colour_is(colour_at(9 * i + 8, k), 115, 156, 189)) << "glyph " << i << " column 8 row " << k;
            EXPECT_TRUE(colour_is(colour_at(9 * i + k, 8), 115, 156, 189)) << "glyph " << i << " row 8 column " << k;
        }
        // Rows are scanned from top to bottom, so the last white pixel seen leaves the glyph's
        // bottom ink row in lowest.
        int ink = 0, lowest = -1;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const png_color c = colour_at(9 * i + x, y);
                const bool white = colour_is(c, 0xFF, 0xFF, 0xFF);
                EXPECT_TRUE(white || colour_is(c, 0xFF, 0x00, 0xFF)) << "glyph " << i << " at " << x << "," << y;
                if (white) {
                    ink++;
                    lowest = y;
                }
            }
        EXPECT_GT(ink, 0) << "glyph " << i << " is empty";
        // Letters and digits (the first 26 and the ten from index 32) stand
        // on one baseline.
        if (i < 26 || (i >= 32 && i < 42)) {
            // A lowest row of 6 also means that row 7 of these glyphs holds no ink.
            EXPECT_EQ(lowest, 6) << "glyph " << i << " leaves the baseline";
        }
    }
}

TEST(AssetModule, HeaderMatchesWhatTheIntroExpects)
{
    const std::vector<uint8_t> xm = file_bytes(data_path("skytune.xm"));
    xm_scan_result r;
    ASSERT_EQ(xm_read_header(xm.data(), static_cast<long>(xm.size()), r), 1) << "not an XM module";
    EXPECT_EQ(r.channels, 18);
    EXPECT_EQ(r.patterns, 14);
    EXPECT_EQ(r.instruments, 32);
    EXPECT_EQ(r.orders, 18);
    EXPECT_EQ(r.speed, 3);
    EXPECT_EQ(r.tempo, 147);
    // The header's flags are a little-endian 16-bit word at offset 74, and bit 0 selects linear
    // frequencies.
    EXPECT_EQ(xm[74] & 1, 1) << "linear frequency table";
    // The restart position is a zero-based index into the order list, so it must stay below the
    // count for the loop to land on an existing order.
    EXPECT_LT(r.restart, r.orders);
}

TEST(AssetModule, LoopsCleanlyWithCuesTheTextCanFollow)
{
    const std::vector<uint8_t> xm = file_bytes(data_path("skytune.xm"));
    xm_scan_result r;
    ASSERT_EQ(xm_scan(xm.data(), static_cast<long>(xm.size()), r), 1) << "libxmp does not load or loop it";
    EXPECT_GE(r.loop_length, 45.0);
    EXPECT_LE(r.loop_length, 90.0);
    // Full scale 1.0 is 0 dB, so the limits below allow a peak of about 0.891 and a loop RMS
    // between about 0.126 and 0.316.
    const double peak_db = 20.0 * std::log10(r.peak), rms_db = 20.0 * std::log10(r.loop_rms);
    EXPECT_LE(peak_db, -1.0) << "too close to clipping";
    EXPECT_GE(rms_db, -18.0) << "too quiet";
    EXPECT_LE(rms_db, -10.0) << "too loud";

    ASSERT_FALSE(r.cues.empty());
    EXPECT_GT(r.cues.front(), 4.25) << "first cue inside the fade-in";
    int in_loop = 0;
    for (size_t i = 0; i < r.cues.size(); i++) {
        if (i > 0) {
            EXPECT_GE(r.cues[i] - r.cues[i - 1], 1.2) << "cues at " << r.cues[i - 1] << " and " << r.cues[i];
        }
        // The cue list runs on past the first pass, so cues from first_pass onwards are those
        // heard in the repeated loop.
        if (r.cues[i] >= r.first_pass)
            in_loop++;
    }
    // The count is a divisor next, so a loop without cues has to stop the test here. A 60 s loop
    // with 20 cues would give a mean gap of 3 s.
    ASSERT_GT(in_loop, 0);
    const double mean = r.loop_length / in_loop;
    EXPECT_GE(mean, 2.0);
    EXPECT_LE(mean, 4.0);
    const std::vector<double> lines = xm_line_times(r.cues);
    ASSERT_EQ(lines.size(), 22u) << "not every text line appears within two passes";
    // The last line must come before the second pass ends, at first_pass plus one loop length.
    EXPECT_LT(lines.back(), r.first_pass + r.loop_length);
}

// The cue rule on a small module: one channel, instrument 1 and the cue
// instrument 15, speed 3 at 125 bpm, so a tick is 20 ms.
TEST(AssetCueScan, CountsNoteStartsOfInstrument15Only)
{
    xm_module m;
    m.channels = 1;
    m.speed = 3;
    m.tempo = 125;
    m.orders = {0};
    xm_pattern p;
    // At speed 3, row n starts at tick 3 * n, and the 16 rows last 48 ticks.
    p.rows = 16;
    p.cells.assign(16, xm_cell{});
    const uint8_t C4 = 49, XM_CUE = 15;
    p.cells[0] = {C4, XM_CUE, 0, 0, 0};            // plain note: tick 0
    // A note without an instrument number keeps the channel's current one, here still 15, so it
    // counts as a cue.
    p.cells[2] = {C4 + 2, 0, 0, 0, 0};             // no instrument column: tick 6
    // Row 4 starts at tick 12 and the delay adds 2, which gives 14.
    p.cells[4] = {C4 + 4, XM_CUE, 0, 0x0E, 0xD2};  // note delay 2: tick 14
    p.cells[6] = {C4 + 5, 0, 0, 0x03, 0x20};       // tone portamento: none
    p.cells[8] = {XM_KEY_OFF, 0, 0, 0, 0};         // key-off: none
    p.cells[10] = {C4, 1, 0, 0, 0};                // another instrument: none
    p.cells[12] = {C4, 0, 0, 0, 0};                // still the other one: none
    p.cells[14] = {C4, XM_CUE, 0, 0x0E, 0x91};     // retriggers: tick 42 only
    m.patterns.push_back(p);
    // Cells number instruments from 1, so fifteen must exist for number 15 to be valid.
    for (int i = 0; i < 15; i++) {
        xm_instrument ins;
        ins.data.assign(64, 0);
        ins.data[1] = 1000;
        ins.loop_length = 64;
        m.instruments.push_back(ins);
    }
    const std::vector<uint8_t> bytes = xm_serialise(m);
    ASSERT_FALSE(bytes.empty());
    xm_scan_result r;
    ASSERT_EQ(xm_scan(bytes.data(), static_cast<long>(bytes.size()), r), 1);
    std::vector<long> ticks;
    // Cue times are in seconds; dividing by the 20 ms tick and rounding absorbs floating-point
    // error, so 0.28 s becomes tick 14.
    for (double t : r.cues)
        ticks.push_back(std::lround(t / 0.02));
    // The scan covers the pattern twice: the last four ticks are the first four plus 48.
    const std::vector<long> expected = {0, 6, 14, 42, 48, 54, 62, 90};
    EXPECT_EQ(ticks, expected);
}

}  // namespace
