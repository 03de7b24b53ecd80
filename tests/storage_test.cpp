// Loading surfaces from files, streams and embedded resources, and BMP
// screenshots.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "frames.h"
#include "imageloader_fixtures.h"
#include "mbinfile.h"
#include "screenshot.h"
#include "sdlptc_surface.h"

namespace {

using fixtures::bytes;

class Storage : public fixtures::temp_dir_test {
protected:
    static uint32_t first_word(_kynSurface& s)
    {
        uint32_t word = *static_cast<const uint32_t*>(s.lock());
        s.unlock();
        return word;
    }

    static bool exists(const std::string& p) { return access(p.c_str(), F_OK) == 0; }
};

TEST_F(Storage, ResourceNamesIgnoreCase)
{
    _kynSurface font;
    ASSERT_EQ(1, font.loadResource("fonts8x8", SYSTEM_MEMORY, 0));
    EXPECT_EQ(432, font.width());
    EXPECT_EQ(9, font.height());
    EXPECT_EQ(8, font.bitsPerPixel());
    EXPECT_EQ(0xFF00FFu, font.palette().data[0]);

    _kynSurface texture;
    ASSERT_EQ(1, texture.loadResource("data\\splink.png", SYSTEM_MEMORY, 0));
    EXPECT_EQ(256, texture.width());
    EXPECT_EQ(8, texture.bitsPerPixel());
}

TEST_F(Storage, MissingResourceKeepsTheSurface)
{
    _kynSurface s(2, 2, _kynFormat(FORMAT_XRGB8888));
    s.fill(0x123456);
    EXPECT_EQ(0, s.loadResource("DATA\\MISSING.PNG", SYSTEM_MEMORY, 0));
    ASSERT_NE(nullptr, s.surface);
    EXPECT_EQ(0x123456u, first_word(s));
    EXPECT_EQ(0, s.loadResource(nullptr, SYSTEM_MEMORY, 0));
    EXPECT_NE(nullptr, s.surface);
}

TEST_F(Storage, ResourceIntoVideoMemoryStillLoads)
{
    _kynSurface s;
    EXPECT_EQ(1, s.loadResource("DATA\\PLANET.PNG", VIDEO_MEMORY, 0));
    EXPECT_EQ(256, s.width());
}

TEST_F(Storage, EachKindOfFileLoadsThroughTheFallback)
{
    fixtures::png_image png;
    png.rows = {1, 2, 3};
    fixtures::tga_image tga;
    tga.depth = 32;
    tga.pixels = {0x33, 0x22, 0x11, 0};
    _kynSurface bmpSource(1, 1, _kynFormat(FORMAT_XRGB8888));
    bmpSource.fill(0x112233);
    ASSERT_EQ(1, bmpSource.saveBMP(path("in.bmp").c_str()));
    ASSERT_TRUE(fixtures::write_file(path("in.png"), fixtures::encode_png(png)));
    ASSERT_TRUE(fixtures::write_file(path("in.tga"), fixtures::encode_tga(tga)));
    ASSERT_TRUE(fixtures::write_file(path("junk"), bytes(100, 0x42)));

    struct Case {
        const char* file;
        int loaded;
    } cases[] = {{"in.png", 1}, {"in.bmp", 1}, {"in.tga", 1}, {"junk", 0}, {"missing", 0}};
    for (const Case& c : cases) {
        _kynSurface s(3, 3, _kynFormat(FORMAT_XRGB8888));
        EXPECT_EQ(c.loaded, s.loadFile(path(c.file).c_str(), SYSTEM_MEMORY)) << c.file;
        EXPECT_EQ(c.loaded == 1, s.surface != nullptr) << c.file;
        if (c.loaded) {
            EXPECT_EQ(1, s.width()) << c.file;
        }
    }
}

TEST_F(Storage, StreamOffersItselfToEveryDecoder)
{
    fixtures::tga_image tga;
    tga.pixels = {0x33, 0x22, 0x11};
    bytes data = fixtures::encode_tga(tga);
    mbinfile stream;
    stream.open(data.data(), static_cast<int32_t>(data.size()), 0);
    _kynSurface s;
    ASSERT_EQ(1, s.loadStream(stream, SYSTEM_MEMORY));
    EXPECT_EQ(24, s.bitsPerPixel());
    EXPECT_EQ(1, stream.flags != 0) << "the stream stays open for its owner";
    stream.close();
}

TEST_F(Storage, SaveBmpWritesNothingForAnEmptySurface)
{
    _kynSurface empty;
    EXPECT_EQ(0, empty.saveBMP(path("empty.bmp").c_str()));
    EXPECT_FALSE(exists(path("empty.bmp")));
    _kynSurface s(2, 2, _kynFormat(FORMAT_XRGB8888));
    EXPECT_EQ(0, s.saveBMP(path("no/such/folder.bmp").c_str()));
}

TEST_F(Storage, ScreenshotHoldsTheLaterFrame)
{
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(0, chdir(dir_.c_str()));
    _kynSurface frame(320, 200, _kynFormat(FORMAT_XRGB8888));
    _kynSurface* saved = frame_current;
    frame_current = &frame;
    frame.fill(0x0000FF);
    screenshot_save();
    frame.fill(0xFF8000);
    screenshot_save();
    frame_current = saved;

    _kynSurface back;
    ASSERT_EQ(1, back.loadFile("screenshot.bmp", SYSTEM_MEMORY));
    EXPECT_EQ(320, back.width());
    EXPECT_EQ(200, back.height());
    uint8_t r = 0, g = 0, b = 0;
    back.getRGB(first_word(back), &r, &g, &b);
    EXPECT_EQ(0xFF, r);
    EXPECT_EQ(0x80, g);
    EXPECT_EQ(0x00, b);
    ASSERT_EQ(0, chdir(previous));
    std::free(previous);
}

}  // namespace
