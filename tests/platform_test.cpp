// Our stand-ins for the platform: resources, clock, GL library, message box.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "clock.h"
#include "gl_library.h"
#include "message_box.h"
#include "resources.h"
#include "standard_streams.h"

namespace {

long file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(Resources, FindsEveryAssetIgnoringCase)
{
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"DATA\\PLANET.PNG", "planet.png"},
        {"data\\planet.png", "planet.png"},
        {"data\\splink.png", "splink.png"},
        {"Fonts8x8", "fonts8x8.png"},
        {"skytune.xm", "skytune.xm"},
    };
    for (const auto& c : cases) {
        const unsigned char* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(resource_find("rt_rcdata", c.name, &data, &size), 1) << c.name;
        EXPECT_EQ(static_cast<long>(size), file_size(std::string(SILENT_SOURCE_DIR "/data/") + c.file))
            << c.name;
        EXPECT_NE(data, nullptr);
    }
}

TEST(Resources, MissingNamesAndTypesFail)
{
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(resource_find("RT_RCDATA", "DATA\\NONE.PNG", &data, &size), 0);
    EXPECT_EQ(resource_find("RT_BITMAP", "FONTS8X8", &data, &size), 0);
    EXPECT_EQ(resource_find("RT_RCDATA", "PLANET.PNG", &data, &size), 0);
    EXPECT_EQ(resource_find("RT_RCDATA", nullptr, &data, &size), 0);
    EXPECT_EQ(data, nullptr);
}

TEST(Clock, MovesForwardInMilliseconds)
{
    const uint32_t first = clock_ms();
    uint32_t now = first;
    while (now - first < 3)
        now = clock_ms();
    EXPECT_LT(now - first, 100u);
}

// Ticks ahead are slept to, never returned from early (no signal comes
// here); ticks not ahead, by signed difference across the wrap, at once.
// The upper bounds only catch a sleep taken as the unsigned distance.
TEST(Clock, SleepsUntilATickAheadAndNotForOneBehind)
{
    for (int32_t offset : {4, 1, 0, -1, -5000, INT32_MIN + 1}) {
        const uint32_t before = clock_ms();
        const uint32_t tick = before + static_cast<uint32_t>(offset);
        clock_sleep_until_ms(tick);
        const uint32_t after = clock_ms();
        if (offset > 0) {
            EXPECT_GE(static_cast<int32_t>(after - tick), 0) << "woke before a tick " << offset << " ms ahead";
        }
        EXPECT_LT(after - before, 10000u) << "offset " << offset;
    }
}

TEST(GlLibrary, NullHandlesAreHarmless)
{
    EXPECT_EQ(gl_library_symbol(nullptr, "glGetString"), nullptr);
    gl_library_close(nullptr);
    gl_library* lib = gl_library_open();
    if (lib) {  // present on machines with a GL driver installed
        EXPECT_NE(gl_library_symbol(lib, "glGetString"), nullptr);
    }
    gl_library_close(lib);
}

// The message keeps its own text after the program's name; the note about a
// missing display goes under the next message only.
TEST(MessageBox, WritesTheMessageOnItsOwnLineToStandardError)
{
    testing::internal::CaptureStderr();
    message_box("could not lock surface");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "silent-orbit: could not lock surface\n");

    testing::internal::CaptureStderr();
    message_box_note_no_display();
    message_box("could not initialize 320x200 320x200 32/16bpp mode!");
    message_box("can't play module!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "silent-orbit: could not initialize 320x200 320x200 32/16bpp mode!\n"
              "no display: set DISPLAY, or record with --record\n"
              "silent-orbit: can't play module!\n");
}

// Which of descriptors 0 to 2 the process starts without.
struct closed_streams_case {
    const char* name;
    std::vector<int> closed;
};

class StandardStreamsDeathTest : public ::testing::TestWithParam<closed_streams_case> {};

// The child ends 0 only when each closed descriptor reads or writes
// /dev/null the right way round and the next file opened lands above 2.
TEST_P(StandardStreamsDeathTest, ClosedOnesHoldDevNullSoNoFileTakesTheirPlace)
{
    const std::vector<int> closed = GetParam().closed;
    EXPECT_EXIT(
        {
            struct stat null_device;
            if (stat("/dev/null", &null_device) != 0)
                _exit(10);
            for (int fd : closed)
                close(fd);
            if (!standard_streams_open())
                _exit(11);
            for (int fd : closed) {
                struct stat st;
                if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != null_device.st_rdev)
                    _exit(20 + fd);
                if ((fcntl(fd, F_GETFL) & O_ACCMODE) != (fd == 0 ? O_RDONLY : O_WRONLY))
                    _exit(30 + fd);
            }
            const int file = open("/dev/zero", O_RDONLY);
            _exit(file > 2 ? 0 : 40 + file);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Closed, StandardStreamsDeathTest,
                         ::testing::Values(closed_streams_case{"Input", {0}}, closed_streams_case{"Output", {1}},
                                           closed_streams_case{"Error", {2}},
                                           closed_streams_case{"OutputAndError", {1, 2}},
                                           closed_streams_case{"All", {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<closed_streams_case>& info) { return info.param.name; });

}  // namespace
