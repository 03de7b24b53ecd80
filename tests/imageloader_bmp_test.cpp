// BMP decoding through SDL's reader: from files and from streams that the
// PNG decoder has already read from, and headers that must not reach SDL.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "imageloader_fixtures.h"
#include "mbinfile.h"
#include "sdlptc_imageloader.h"
#include "sdlptc_surface.h"

namespace {

using fixtures::bytes;

// Checks the BMP loader against a picture whose colour at each position can be worked out: red is
// 0x5A, blue is x * 40 and green is y * 80. SetUp writes that picture into a fresh folder and
// keeps both its path and its bytes, so a test can load it by name, through a memory stream or
// from a changed copy. Results come back through pixel(), which turns one pixel of the loaded
// surface into 0xRRGGBB. Streams are opened over vectors that the tests own, and those must live
// until the stream is closed.
class BmpDecoder : public fixtures::temp_dir_test {
protected:
    void SetUp() override
    {
        temp_dir_test::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failed base SetUp still
        // returns here. Without this exit the picture would be written to a path with no folder.
        if (HasFatalFailure())
            return;
        path_ = path("picture.bmp");
        // A 5 x 3 24-bit picture written by SDL's own writer.
        SDL_Surface* picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 5, 3, 24, 0xFF0000, 0xFF00, 0xFF, 0);
        ASSERT_NE(nullptr, picture);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Rows are reached by pitch and not by 15 bytes, since SDL may pad them. The
                // largest values, 4 * 40 and 2 * 80, are both 160 and fit a byte.
                uint8_t* p = static_cast<uint8_t*>(picture->pixels) + y * picture->pitch + x * 3;
                p[0] = static_cast<uint8_t>(x * 40);  // blue
                p[1] = static_cast<uint8_t>(y * 80);  // green
                p[2] = 0x5A;                          // red
            }
        ASSERT_EQ(0, SDL_SaveBMP(picture, path_.c_str()));
        SDL_FreeSurface(picture);
        data_ = fixtures::read_file(path_);
    }

    // Joins the bytes of a pixel lowest first and lets getRGB turn the value into a colour, so one
    // check serves both 24-bit pixels and 8-bit palette indices.
    static uint32_t pixel(_kynSurface& s, int x, int y)
    {
        const uint8_t* p = static_cast<const uint8_t*>(s.lock()) + y * s.pitch() + x * s.bytesPerPixel();
        uint32_t value = 0;
        for (int k = 0; k < s.bytesPerPixel(); ++k)
            value |= static_cast<uint32_t>(p[k]) << (8 * k);
        s.unlock();
        uint8_t r, g, b;
        s.getRGB(value, &r, &g, &b);
        return static_cast<uint32_t>(r) << 16 | g << 8 | b;
    }

    std::string path_;
    bytes data_;
};

TEST_F(BmpDecoder, FileIsReadAfterThePngDecoderDeclines)
{
    _kynSurface s;
    EXPECT_EQ(0, loadPNG(path_.c_str(), s));
    EXPECT_EQ(nullptr, s.surface);
    ASSERT_EQ(1, loadBMP(path_.c_str(), s));
    EXPECT_EQ(5, s.width());
    EXPECT_EQ(3, s.height());
    EXPECT_EQ(0x5A0000u, pixel(s, 0, 0));
    // Column 4 of the bottom row: blue and green are both 160, 0xA0. BMP stores the bottom row
    // first, so this also shows that the rows were put back in order.
    EXPECT_EQ(0x5AA0A0u, pixel(s, 4, 2));
}

TEST_F(BmpDecoder, StreamIsReadFromTheStartAfterThePngProbe)
{
    mbinfile stream;
    ASSERT_EQ(1, stream.open(data_.data(), static_cast<int32_t>(data_.size()), 0));
    _kynSurface s;
    EXPECT_EQ(0, loadPNG(stream, s));
    EXPECT_EQ(4, stream.tell()) << "the PNG probe read its signature";
    // The stream stands past the 'BM' magic here, so this load succeeds only if loadBMP goes back
    // to offset 0 itself.
    ASSERT_EQ(1, loadBMP(stream, s));
    EXPECT_EQ(0x5A5028u, pixel(s, 1, 1)) << "x 1, y 1: blue 40, green 80";
    stream.close();
}

TEST_F(BmpDecoder, BrokenHeadersNeverReachTheReader)
{
    // Changes one little-endian word in a copy, leaving data_ intact for the next case. Offset 14
    // holds the size of the info header, 18 the width and 22 the height.
    auto patched = [this](size_t at, uint32_t value) {
        bytes b = data_;
        for (int k = 0; k < 4; ++k)
            b[at + k] = static_cast<uint8_t>(value >> (8 * k));
        return b;
    };
    struct Case {
        const char* what;
        bytes data;
    } cases[] = {
        {"magic only", bytes(data_.begin(), data_.begin() + 2)},
        {"cut in the info header", bytes(data_.begin(), data_.begin() + 40)},
        {"cut in the pixels", bytes(data_.begin(), data_.end() - 7)},
        {"width past any side", patched(18, IMAGE_MAX_SIDE + 1)},
        {"more pixels than allowed", patched(22, IMAGE_MAX_SIDE)},
        {"height of the most negative value", patched(22, 0x80000000u)},
        {"info header of unknown size", patched(14, 20)},
        {"not a BMP", bytes{0x89, 'P', 'N', 'G'}},
    };
    for (const Case& c : cases) {
        mbinfile stream;
        fixtures::open_memory(stream, c.data);
        _kynSurface s;
        // The target starts out filled, so the null pointer checked below shows that the refused
        // load emptied it.
        s.create(2, 2, _kynFormat(FORMAT_XRGB8888));
        EXPECT_EQ(0, loadBMP(stream, s)) << c.what;
        EXPECT_EQ(nullptr, s.surface) << c.what;
        stream.close();
    }
}

// The colour count matters only where it sizes a palette: a 24-bit picture
// may carry any, an 8-bit one no more than 256.
TEST_F(BmpDecoder, ColourCountIsLimitedOnlyWithAPalette)
{
    SDL_Surface* indexed = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 2, 8, 0, 0, 0, 0);
    ASSERT_NE(nullptr, indexed);
    SDL_Color red = {0xFF, 0, 0, 0};
    SDL_SetColors(indexed, &red, 1, 1);
    // Pixel (1, 0) gets index 1, the entry just made red, hence 0xFF0000 in the 8-bit cases.
    static_cast<uint8_t*>(indexed->pixels)[1] = 1;
    const std::string indexedPath = path("indexed.bmp");
    ASSERT_EQ(0, SDL_SaveBMP(indexed, indexedPath.c_str()));
    SDL_FreeSurface(indexed);
    const bytes indexedData = fixtures::read_file(indexedPath);

    // biClrUsed, the last word of the 40-byte info header.
    auto with_colours = [](const bytes& source, uint32_t count) {
        bytes b = source;
        // Offset 46 is the 14-byte file header plus 32. A count of 300 is stored as 0x2C, 0x01, 0,
        // 0. The size test keeps an empty source, as a failed read returns, from being written
        // past its end.
        for (size_t k = 0; k < 4 && 46 + k < b.size(); ++k)
            b[46 + k] = static_cast<uint8_t>(count >> (8 * k));
        return b;
    };
    struct Case {
        const char* what;
        bytes data;
        int loaded;
        uint32_t pixel;  // colour at (1, 0) when loaded
    } cases[] = {
        {"24 bits, 300 colours", with_colours(data_, 300), 1, 0x5A0028},
        {"24 bits, 2^32 - 1 colours", with_colours(data_, 0xFFFFFFFFu), 1, 0x5A0028},
        {"8 bits, 256 colours", with_colours(indexedData, 256), 1, 0xFF0000},
        {"8 bits, 257 colours", with_colours(indexedData, 257), 0, 0},
        {"8 bits, 300 colours", with_colours(indexedData, 300), 0, 0},
    };
    for (const Case& c : cases) {
        mbinfile stream;
        fixtures::open_memory(stream, c.data);
        _kynSurface s;
        EXPECT_EQ(c.loaded, loadBMP(stream, s)) << c.what;
        if (c.loaded && s.surface) {
            EXPECT_EQ(c.pixel, pixel(s, 1, 0)) << c.what;
        }
        EXPECT_EQ(c.loaded == 1, s.surface != nullptr) << c.what;
        stream.close();
    }
}

// The 62 bytes before the data are 14 of file header, 40 of info header and two 4-byte palette
// entries. The data are the pair 2, 1: a run of two pixels of index 1, where the header claims 4 x
// 4.
TEST_F(BmpDecoder, RunLengthDataEndingEarlyStops)
{
    // An 8-bit run-length picture whose data stop before any end marker:
    // SDL's reader must see the end of the stream and give up.
    bytes b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0, 40, 0, 0, 0, 4, 0, 0, 0,
               4, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
               2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0, 2, 1};
    mbinfile stream;
    stream.open(b.data(), static_cast<int32_t>(b.size()), 0);
    _kynSurface s;
    loadBMP(stream, s);  // returns at all: that is the check
    stream.close();
}

}  // namespace
