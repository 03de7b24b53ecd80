// TGA decoding: formats by depth, row order, the ID field and colour map
// offsets, colour-map limits and refused kinds.
#include <gtest/gtest.h>

#include <SDL.h>

#include "imageloader_fixtures.h"
#include "mbinfile.h"
#include "sdlptc_imageloader.h"
#include "sdlptc_surface.h"

namespace {

using fixtures::bytes;
using fixtures::tga_image;

class TgaDecoder : public fixtures::sdl_test {
protected:
    int decode(const bytes& data, _kynSurface& target)
    {
        mbinfile stream;
        fixtures::open_memory(stream, data);
        stream.seek(5);  // the decoder starts from offset 0 on its own
        int loaded = loadTGA(stream, target);
        stream.close();
        return loaded;
    }

    static uint8_t byte_at(_kynSurface& s, int x, int y)
    {
        const uint8_t* p = static_cast<const uint8_t*>(s.lock());
        uint8_t value = p[y * s.pitch() + x];
        s.unlock();
        return value;
    }
};

tga_image true_colour(int width, int height, int depth, bool topDown)
{
    tga_image t;
    t.width = static_cast<uint16_t>(width);
    t.height = static_cast<uint16_t>(height);
    t.depth = static_cast<uint8_t>(depth);
    t.descriptor = topDown ? 0x20 : 0;
    for (int i = 0; i < width * height * depth / 8; ++i)
        t.pixels.push_back(static_cast<uint8_t>(i));
    return t;
}

struct DepthCase {
    int depth;
    int formatId;
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.depth << " bits"; }

class TgaDepths : public TgaDecoder, public testing::WithParamInterface<DepthCase> {};

TEST_P(TgaDepths, DepthChoosesTheFormatAndRowsGoBottomUp)
{
    const DepthCase c = GetParam();
    for (bool topDown : {false, true}) {
        _kynSurface s;
        ASSERT_EQ(1, decode(fixtures::encode_tga(true_colour(3, 4, c.depth, topDown)), s));
        EXPECT_EQ(3, s.width());
        EXPECT_EQ(4, s.height());
        EXPECT_EQ(1, s.format().sameLayout(_kynFormat(c.formatId))) << "depth " << c.depth;
        EXPECT_EQ(c.depth, s.bitsPerPixel());
        EXPECT_EQ(c.depth / 8, s.bytesPerPixel());
        // The first stored row is the bottom row unless bit 5 says otherwise.
        const int rowBytes = 3 * c.depth / 8;
        const int firstRow = topDown ? 0 : 3;
        const int lastRow = topDown ? 3 : 0;
        EXPECT_EQ(0, byte_at(s, 0, firstRow));
        EXPECT_EQ(rowBytes - 1, byte_at(s, rowBytes - 1, firstRow));
        EXPECT_EQ(3 * rowBytes, byte_at(s, 0, lastRow));
    }
}

INSTANTIATE_TEST_SUITE_P(Tga, TgaDepths,
                         testing::Values(DepthCase{8, FORMAT_INDEX8}, DepthCase{16, FORMAT_XRGB1555},
                                         DepthCase{24, FORMAT_RGB888}, DepthCase{32, FORMAT_XRGB8888}),
                         [](const testing::TestParamInfo<DepthCase>& info) {
                             return "Depth" + std::to_string(info.param.depth);
                         });

TEST_F(TgaDecoder, SixteenBitImageQuantisesLikeAnyOther)
{
    tga_image t = true_colour(2, 1, 16, true);
    t.pixels = {0x00, 0x7C, 0xFF, 0x7F};  // pure red, white
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_tga(t), s));
    ASSERT_EQ(1, s.convert(_kynFormat(FORMAT_RGB332)));
    EXPECT_EQ(0xE0, byte_at(s, 0, 0));
    EXPECT_EQ(0xFF, byte_at(s, 1, 0));
}

TEST_F(TgaDecoder, ColourMapFollowsTheIdField)
{
    tga_image t;
    t.imageType = 1;
    t.idLength = 30;
    t.id = bytes(30, 0xEE);  // would be read as colours if the offset were wrong
    t.mapType = 1;
    t.mapLength = 3;
    t.entryBits = 24;
    t.map = {0x30, 0x20, 0x10, 0xFF, 0x00, 0x00, 0x01, 0x02, 0x03};  // stored blue, green, red
    t.width = 2;
    t.height = 1;
    t.depth = 8;
    t.pixels = {2, 1};
    const bytes data = fixtures::encode_tga(t);
    ASSERT_EQ(48u + 9u + 2u, data.size()) << "colour map at offset 48";
    _kynSurface s;
    ASSERT_EQ(1, decode(data, s));
    _kynPalette p = s.palette();
    EXPECT_EQ(0x102030u, p.data[0]);
    EXPECT_EQ(0x0000FFu, p.data[1]);
    EXPECT_EQ(0x030201u, p.data[2]);
    EXPECT_EQ(0u, p.data[3]);
    EXPECT_EQ(2, byte_at(s, 0, 0));
}

TEST_F(TgaDecoder, SixteenBitColourMapIsConverted)
{
    tga_image t;
    t.imageType = 1;
    t.mapType = 1;
    t.mapLength = 2;
    t.entryBits = 16;
    t.map = {0x00, 0x7C, 0x1F, 0x00};  // 0x7C00 red, 0x001F blue
    t.depth = 8;
    t.pixels = {1};
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_tga(t), s));
    _kynPalette p = s.palette();
    EXPECT_EQ(0xFFu, (p.data[0] >> 16) & 0xFF);
    EXPECT_EQ(0u, p.data[0] & 0xFFFF);
    EXPECT_EQ(0xFFu, p.data[1] & 0xFF);
    EXPECT_EQ(0u, p.data[1] >> 8);
}

TEST_F(TgaDecoder, EightBitsWithoutAMapAreBlack)
{
    tga_image t = true_colour(2, 2, 8, false);
    _kynSurface s;
    ASSERT_EQ(1, decode(fixtures::encode_tga(t), s));
    EXPECT_EQ(_kynPalette(), s.palette());
}

TEST_F(TgaDecoder, RefusedImagesLeaveTheTargetEmpty)
{
    tga_image mapped;
    mapped.imageType = 1;
    mapped.mapType = 1;
    mapped.mapLength = 2;
    mapped.entryBits = 24;
    mapped.map = bytes(6, 9);
    mapped.depth = 8;
    mapped.pixels = {0};

    tga_image rle = true_colour(2, 2, 24, false);
    rle.imageType = 10;
    tga_image mono = true_colour(2, 2, 8, false);
    mono.imageType = 3;
    tga_image depth15 = true_colour(2, 2, 16, false);
    depth15.depth = 15;
    tga_image bigMap = mapped;
    bigMap.mapLength = 300;
    bigMap.map = bytes(900, 1);
    tga_image entry15 = mapped;
    entry15.entryBits = 15;
    tga_image shortMap = mapped;
    shortMap.map.resize(5);
    shortMap.pixels.clear();
    tga_image shortPixels = true_colour(4, 4, 24, true);
    shortPixels.pixels.pop_back();
    tga_image huge = true_colour(1, 1, 32, false);
    huge.width = 65535;
    huge.height = 65535;
    tga_image empty = true_colour(0, 3, 24, false);

    struct Case {
        const char* what;
        bytes data;
    } cases[] = {
        {"run-length encoded", fixtures::encode_tga(rle)},
        {"grey type 3", fixtures::encode_tga(mono)},
        {"depth 15", fixtures::encode_tga(depth15)},
        {"300 colour-map entries", fixtures::encode_tga(bigMap)},
        {"15-bit colour-map entries", fixtures::encode_tga(entry15)},
        {"cut in the colour map", fixtures::encode_tga(shortMap)},
        {"cut in the last row", fixtures::encode_tga(shortPixels)},
        {"65535 x 65535 claimed by a few bytes", fixtures::encode_tga(huge)},
        {"no columns", fixtures::encode_tga(empty)},
        {"header cut", bytes(17, 0)},
    };
    for (const Case& c : cases) {
        _kynSurface s;
        s.create(2, 2, _kynFormat(FORMAT_XRGB8888));
        EXPECT_EQ(0, decode(c.data, s)) << c.what;
        EXPECT_EQ(nullptr, s.surface) << c.what;
    }
    _kynSurface s;
    EXPECT_EQ(1, decode(fixtures::encode_tga(mapped), s)) << "the unbroken colour-mapped image loads";
}

}  // namespace
