// Loading surfaces from files, streams and embedded resources, and BMP
// screenshots.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dirent.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "frames.h"
#include "imageloader_fixtures.h"
#include "mbinfile.h"
#include "messages.h"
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

std::set<std::string> names_in(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

// Presses S with a frame of one colour in `folder`; answers what the intro
// printed on the error stream, and anything it printed on the output.
std::string press_s(const std::string& folder, uint32_t colour)
{
    char* previous = getcwd(nullptr, 0);
    if (chdir(folder.c_str()) != 0) {
        std::free(previous);
        return "cannot enter " + folder;
    }
    _kynSurface frame(320, 200, _kynFormat(FORMAT_XRGB8888));
    frame.fill(colour);
    _kynSurface* savedFrame = frame_current;
    frame_current = &frame;
    FILE* savedOut = message_out;
    FILE* savedErr = message_err;
    char* text = nullptr;
    size_t size = 0;
    char* outText = nullptr;
    size_t outSize = 0;
    message_err = open_memstream(&text, &size);
    message_out = open_memstream(&outText, &outSize);
    screenshot_save();
    std::fclose(message_err);
    std::fclose(message_out);
    message_err = savedErr;
    message_out = savedOut;
    frame_current = savedFrame;
    std::string printed(text, size);
    // Diagnostics belong on the error stream alone.
    if (outSize)
        printed += " (on the output: " + std::string(outText, outSize) + ")";
    std::free(text);
    std::free(outText);
    if (chdir(previous) != 0)
        printed += " (cannot go back)";
    std::free(previous);
    return printed;
}

// A second screenshot that cannot be written keeps the first one, leaves no
// other file behind, and prints one line with the reason.
void expect_failed_press_keeps_the_old_file(const std::string& folder, int error)
{
    const fixtures::bytes old = fixtures::read_file(folder + "/screenshot.bmp");
    ASSERT_GT(old.size(), 1000u);
    const std::string printed = press_s(folder, 0xFF8000);
    EXPECT_EQ(0u, printed.rfind("\n screenshot not saved: ", 0)) << printed;
    EXPECT_NE(std::string::npos, printed.find(std::strerror(error))) << printed;
    EXPECT_EQ(std::string::npos, printed.find('\n', 1)) << "one line: " << printed;
    EXPECT_TRUE(old == fixtures::read_file(folder + "/screenshot.bmp")) << "the old screenshot changed";
    EXPECT_EQ(std::set<std::string>{"screenshot.bmp"}, names_in(folder)) << "a temporary file was left";
}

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

TEST_F(Storage, FailedLoadKeepsItsReason)
{
    fixtures::png_image png;
    png.rows = {1, 2, 3};
    const bytes good = fixtures::encode_png(png);
    const bytes cut(good.begin(), good.begin() + 33);
    ASSERT_TRUE(fixtures::write_file(path("cut.png"), cut));
    ASSERT_TRUE(fixtures::write_file(path("junk"), bytes(100, 0x42)));
    auto from_stream = [](bytes data) {
        mbinfile stream;
        stream.open(data.data(), static_cast<int32_t>(data.size()), 0);
        _kynSurface s;
        return s.loadStream(stream, SYSTEM_MEMORY);
    };
    struct Case {
        const char* what;
        std::function<int()> load;
        std::string reason;  // part of the reason kept
    } cases[] = {
        {"a cut PNG stream", [&] { return from_stream(cut); }, "png: fatal error reading png file"},
        {"a stream of no known kind", [&] { return from_stream(bytes(100, 0x42)); },
         "not a PNG, BMP or TGA image"},
        {"a cut PNG file", [&] { return _kynSurface().loadFile(path("cut.png").c_str(), SYSTEM_MEMORY); },
         "png: fatal error reading png file"},
        {"a file of no known kind", [&] { return _kynSurface().loadFile(path("junk").c_str(), SYSTEM_MEMORY); },
         "not a PNG, BMP or TGA image"},
        {"a missing file", [&] { return _kynSurface().loadFile(path("missing").c_str(), SYSTEM_MEMORY); },
         std::strerror(ENOENT)},
        {"a missing resource", [] { return _kynSurface().loadResource("DATA\\MISSING.PNG", SYSTEM_MEMORY, 0); },
         "not among the program's resources"},
        {"a resource that is no image", [] { return _kynSurface().loadResource("SKYTUNE.XM", SYSTEM_MEMORY, 0); },
         "not a PNG, BMP or TGA image"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, c.load()) << c.what;
        EXPECT_NE(nullptr, std::strstr(loadFailureReason(), c.reason.c_str()))
            << c.what << ": expected \"" << c.reason << "\", kept \"" << loadFailureReason() << "\"";
    }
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
    EXPECT_NE(nullptr, std::strstr(saveBMPFailureReason(), std::strerror(ENOENT)))
        << saveBMPFailureReason();
}

TEST_F(Storage, ScreenshotReplacesASymlinkNotItsTarget)
{
    ASSERT_TRUE(fixtures::write_file(path("precious"), fixtures::bytes{'k', 'e', 'e', 'p'}));
    ASSERT_EQ(0, symlink("precious", path("screenshot.bmp").c_str()));
    EXPECT_EQ("", press_s(dir_, 0x0000FF));
    EXPECT_TRUE(fixtures::bytes({'k', 'e', 'e', 'p'}) == fixtures::read_file(path("precious")))
        << "the link's target was written";
    struct stat link;
    ASSERT_EQ(0, lstat(path("screenshot.bmp").c_str(), &link));
    EXPECT_TRUE(S_ISREG(link.st_mode)) << "the link itself was not replaced";
    _kynSurface back;
    ASSERT_EQ(1, back.loadFile(path("screenshot.bmp").c_str(), SYSTEM_MEMORY));
    EXPECT_EQ(320, back.width());
    EXPECT_EQ((std::set<std::string>{"precious", "screenshot.bmp"}), names_in(dir_));
}

// A real full filesystem: a tmpfs with room for one screenshot and a half.
TEST_F(Storage, ScreenshotOnAFullFilesystemKeepsTheOldOne)
{
    const std::string small = path("small");
    ASSERT_EQ(0, mkdir(small.c_str(), 0700));
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "no tmpfs here (" << std::strerror(errno)
                     << "); the write-failure test covers the same path";
    struct unmount {
        const std::string& at;
        ~unmount() { umount2(at.c_str(), MNT_DETACH); }
    } unmountLater{small};
    EXPECT_EQ("", press_s(small, 0x0000FF));
    expect_failed_press_keeps_the_old_file(small, ENOSPC);
}

// The same failure without a mount: the process may not write a file past
// 100000 bytes.
TEST_F(Storage, ScreenshotWriteFailureKeepsTheOldOne)
{
    EXPECT_EQ("", press_s(dir_, 0x0000FF));
    struct file_size_limit {
        rlimit saved;
        void (*savedSignal)(int);
        explicit file_size_limit(rlim_t bytes)
        {
            getrlimit(RLIMIT_FSIZE, &saved);
            rlimit limit = saved;
            limit.rlim_cur = bytes;
            savedSignal = std::signal(SIGXFSZ, SIG_IGN);  // a plain EFBIG instead
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        ~file_size_limit()
        {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, savedSignal);
        }
    } limit(100000);
    expect_failed_press_keeps_the_old_file(dir_, EFBIG);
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
