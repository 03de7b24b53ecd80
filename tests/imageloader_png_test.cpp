// PNG decoding: formats and palettes by colour type and depth, libpng's
// silent error return, and data that lies about its size.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "imageloader_fixtures.h"
#include "mbinfile.h"
#include "sdlptc_imageloader.h"
#include "sdlptc_surface.h"

namespace {

using fixtures::bytes;
using fixtures::png_image;

// Runs the PNG loader on images encoded in memory and checks the format, pixels and palette of the
// surface or, for refused data, the reason kept. A test fills a png_image, encode_png() makes the
// file, some tests then cut or alter its bytes, and decode() loads the result. The reason is
// fetched without naming a decode, so it has to be read before the next one runs. A capture of
// standard error likewise has to be ended before another begins.
class PngDecoder : public fixtures::sdl_test {
protected:
    // Decodes `data` through a read-only memory stream left at its end, as
    // a caller may hand it over.
    int decode(const bytes& data, _kynSurface& target)
    {
        mbinfile stream;
        fixtures::open_memory(stream, data);
        // Nothing is left to read from here, so a load succeeds only if loadPNG moves back to the
        // start first.
        stream.seekFromEnd(0);
        int loaded = loadPNG(stream, target);
        // Closed before the caller looks at the target, so the surface has to hold its pixels on
        // its own.
        stream.close();
        return loaded;
    }

    static uint8_t byte_at(_kynSurface& s, int x, int y, int k)
    {
        // k picks a byte inside the pixel: with 3-byte pixels, (200, 9) and k = 2 lie 9 pitches
        // plus 602 bytes in. The value is copied out before the unlock because the pointer is good
        // only while the surface is locked.
        const uint8_t* p = static_cast<const uint8_t*>(s.lock());
        uint8_t value = p[y * s.pitch() + x * s.bytesPerPixel() + k];
        s.unlock();
        return value;
    }
};

TEST_F(PngDecoder, RgbIsStoredBlueGreenRed)
{
    png_image image;
    image.width = 256;
    image.height = 256;
    // Red counts the columns, green counts the rows and blue stays fixed, so swapped channels or
    // swapped axes both show up. The file holds red first, the surface blue first.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            image.rows.insert(image.rows.end(), {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0x5A});
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_png(image), s));
    EXPECT_EQ(256, s.width());
    EXPECT_EQ(256, s.height());
    EXPECT_EQ(1, s.format().sameLayout(_kynFormat(FORMAT_RGB888)));
    EXPECT_EQ(1, s.inSystemMemory());
    EXPECT_EQ(0x5A, byte_at(s, 0, 0, 0)) << "blue first";
    EXPECT_EQ(7, byte_at(s, 3, 7, 1)) << "then green";
    EXPECT_EQ(200, byte_at(s, 200, 9, 2)) << "then red";
}

TEST_F(PngDecoder, InterlacedRowsAreAssembled)
{
    png_image image;
    image.width = 13;
    image.height = 11;
    image.interlace = PNG_INTERLACE_ADAM7;
    // Red is the running number of the pixel, at most 142, so no two pixels share it. 13 x 11 is
    // no multiple of Adam7's 8 x 8 block, which leaves partial blocks at the right and bottom
    // edges.
    for (int i = 0; i < 13 * 11; ++i)
        image.rows.insert(image.rows.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 1});
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_png(image), s));
    // Byte 2 is red: pixel (4, 2) must hold 2 * 13 + 4 = 30. A pixel placed by the wrong pass
    // breaks the sequence.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(static_cast<uint8_t>(y * 13 + x), byte_at(s, x, y, 2)) << x << "," << y;
}

TEST_F(PngDecoder, RgbaKeepsAlphaInTheTopByte)
{
    png_image image;
    image.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    image.rows = {0x11, 0x22, 0x33, 0x80};
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_png(image), s));
    EXPECT_EQ(1, s.format().sameLayout(_kynFormat(FORMAT_XRGB8888)));
    // The layout equals FORMAT_XRGB8888, yet the top byte must still carry the alpha of the file,
    // 0x80. On a little-endian machine the bytes 0x33, 0x22, 0x11, 0x80 read as 0x80112233.
    const uint32_t pixel = *static_cast<const uint32_t*>(s.lock());
    s.unlock();
    EXPECT_EQ(0x80112233u, pixel);
}

TEST_F(PngDecoder, PaletteImageGetsPlteColoursAndBlackRest)
{
    png_image image;
    image.width = 256;
    image.height = 256;
    image.colourType = PNG_COLOR_TYPE_PALETTE;
    image.palette = {{255, 0, 255}, {1, 2, 3}, {250, 128, 7}};
    for (int i = 0; i < 256 * 256; ++i)
        image.rows.push_back(static_cast<uint8_t>(i % 3));
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_png(image), s));
    EXPECT_EQ(8, s.bitsPerPixel());
    EXPECT_EQ(2, byte_at(s, 2, 0, 0));
    _kynPalette p = s.palette();
    EXPECT_EQ(0xFF00FFu, p.data[0]);
    EXPECT_EQ(0x010203u, p.data[1]);
    EXPECT_EQ(0xFA8007u, p.data[2]);
    // The file gives colours for three entries only; the rest must be zero and not whatever the
    // memory held before.
    for (int i = 3; i < 256; ++i)
        ASSERT_EQ(0u, p.data[i]) << "entry " << i;
}

TEST_F(PngDecoder, FourBitPaletteUnpacksToOneIndexPerByte)
{
    png_image image;
    image.width = 432;
    image.height = 9;
    image.depth = 4;
    image.colourType = PNG_COLOR_TYPE_PALETTE;
    for (int i = 0; i < 16; ++i)
        image.palette.push_back({static_cast<png_byte>(i * 16), 0, 0});
    // Two pixels share a byte, the left one in the high half: row 1 starts with indices 1 and 2,
    // stored as 0x12. A row takes 216 bytes, and adding y makes neighbouring rows differ, so a
    // wrong row step is noticed.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 432; x += 2)
            image.rows.push_back(static_cast<uint8_t>((((x + y) & 15) << 4) | ((x + y + 1) & 15)));
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_png(image), s));
    EXPECT_EQ(432, s.width());
    EXPECT_EQ(9, s.height());
    EXPECT_EQ(8, s.bitsPerPixel());
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 432; ++x)
            ASSERT_EQ((x + y) & 15, byte_at(s, x, y, 0)) << x << "," << y;
    // The red of the last entry is 15 * 16 = 240, or 0xF0.
    EXPECT_EQ(0xF00000u, s.palette().data[15]);
}

TEST_F(PngDecoder, SixteenBitGreyKeepsHighByteWithGreyRamp)
{
    png_image image;
    image.width = 3;
    image.depth = 16;
    image.colourType = PNG_COLOR_TYPE_GRAY;
    // PNG stores samples high byte first, so these are 0x1234, 0xABCD and 0xFF01. Taking the low
    // bytes would give 0x34, 0xCD and 0x01.
    image.rows = {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0x01};
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_png(image), s));
    EXPECT_EQ(8, s.bitsPerPixel());
    EXPECT_EQ(0x12, byte_at(s, 0, 0, 0));
    EXPECT_EQ(0xAB, byte_at(s, 1, 0, 0));
    EXPECT_EQ(0xFF, byte_at(s, 2, 0, 0));
    _kynPalette p = s.palette();
    // The pixels are palette indices, so entry v needs v in all three channels for the picture to
    // come out grey.
    EXPECT_EQ(0x808080u, p.data[0x80]);
    EXPECT_EQ(0xFFFFFFu, p.data[0xFF]);
}

TEST_F(PngDecoder, TwoBitGreyIsNotRescaled)
{
    png_image image;
    image.width = 4;
    image.depth = 2;
    image.colourType = PNG_COLOR_TYPE_GRAY;
    image.rows = {0x1B};  // 0, 1, 2, 3
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_png(image), s));
    // Stretched to the 8-bit range these would be 0, 85, 170 and 255; the surface must hold the
    // packed values themselves.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(x, byte_at(s, x, 0, 0));
}

TEST_F(PngDecoder, GreyWithAlphaIsRejectedThroughLibpng)
{
    png_image image;
    image.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    image.rows = {0x40, 0xFF};
    _kynSurface s;
    s.create(4, 4, _kynFormat(FORMAT_XRGB8888));
    // libpng's default handlers print to standard error. An empty capture together with the text
    // below shows that the message was kept instead of printed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(0, decode(fixtures::encode_png(image), s));
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "the decoder printed";
    EXPECT_STREQ("png: bad image color type", pngFailureReason());
    EXPECT_EQ(nullptr, s.surface);
}

TEST_F(PngDecoder, WarningsStaySilent)
{
    png_image image;
    image.rows = {1, 2, 3};
    bytes data = fixtures::encode_png(image);
    // An ancillary chunk with a wrong checksum after the header: libpng warns
    // and skips it.
    const bytes text = {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 0, 0, 0, 0};
    // Offset 33 is where the IHDR chunk ends: 8 bytes of signature, then 4 of length, 4 of type,
    // 13 of data and 4 of checksum.
    data.insert(data.begin() + 33, text.begin(), text.end());
    _kynSurface s;
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, decode(data, s));
    EXPECT_EQ("", testing::internal::GetCapturedStderr()) << "the decoder printed";
    // A warning is no failure, and a reason left by an image refused earlier must be gone as well.
    EXPECT_STREQ("", pngFailureReason());
}

TEST_F(PngDecoder, BadDataLeavesTheTargetEmpty)
{
    png_image image;
    image.width = 40;
    image.height = 30;
    image.rows.assign(40 * 30 * 3, 0x77);
    const bytes good = fixtures::encode_png(image);
    // The last 12 bytes are the whole end chunk, which has no data. The two size cases carry a
    // valid header checksum, so it is the size that is refused: first a side over the limit, then
    // two sides within it whose product is too large.
    struct Case {
        const char* what;
        bytes data;
        const char* reason;  // part of the reason kept
    } cases[] = {
        {"empty", {}, "no PNG signature"},
        {"signature only", bytes(good.begin(), good.begin() + 4), "reading png file"},
        {"header only", bytes(good.begin(), good.begin() + 33), "reading png file"},
        {"cut in the image data", bytes(good.begin(), good.begin() + good.size() / 2), "reading png file"},
        {"cut before the end chunk", bytes(good.begin(), good.end() - 12), "reading png file"},
        {"wider than any side", fixtures::with_png_size(good, IMAGE_MAX_SIDE + 1, 1), "Invalid IHDR"},
        {"more pixels than allowed", fixtures::with_png_size(good, IMAGE_MAX_SIDE, IMAGE_MAX_SIDE),
         "image too large"},
        {"not a PNG", bytes{'B', 'M', 0, 0, 0, 0}, "no PNG signature"},
    };
    for (const Case& c : cases) {
        _kynSurface s;
        s.create(2, 2, _kynFormat(FORMAT_XRGB8888));
        testing::internal::CaptureStderr();
        EXPECT_EQ(0, decode(c.data, s)) << c.what;
        EXPECT_EQ("", testing::internal::GetCapturedStderr()) << c.what << ": the decoder printed";
        // The text tells which check stopped the image, so a case refused for some other cause
        // than the intended one still fails.
        EXPECT_NE(nullptr, std::strstr(pngFailureReason(), c.reason)) << c.what << ": " << pngFailureReason();
        EXPECT_EQ(nullptr, s.surface) << c.what;
    }
}

TEST_F(PngDecoder, MissingFileLeavesTheTargetAsItWas)
{
    _kynSurface s;
    s.create(2, 2, _kynFormat(FORMAT_XRGB8888));
    EXPECT_EQ(0, loadPNG("/nonexistent/image.png", s));
    // Refused data empties the target, but a file that cannot be opened must leave the old surface
    // in place.
    EXPECT_NE(nullptr, s.surface);
}

}  // namespace
