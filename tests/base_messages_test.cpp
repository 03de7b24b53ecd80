// Console writers and checked allocation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "checked_alloc.h"
#include "messages.h"

namespace {

// Captures what a writer puts on one of the two message streams.
std::string written_by(FILE** stream, void (*write)())
{
    FILE* saved = *stream;
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    *stream = memory;
    write();
    *stream = saved;
    std::fclose(memory);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

TEST(ConsoleWriters, PrefixesAndStreams)
{
    EXPECT_EQ(written_by(&message_out, [] { console_message("\n total ticks: %d", 42); }),
              "\n total ticks: 42");
    EXPECT_EQ(written_by(&message_out, [] { console_warning("x%s", "y"); }), "\n Warning:xy");
    EXPECT_EQ(written_by(&message_err, [] { console_error("%d", 7); }), "\n Error:7");
    EXPECT_EQ(written_by(&message_out, [] { console_error("%d", 7); }), "");
    EXPECT_EQ(written_by(&message_err, [] { console_diagnostic("\n screenshot not saved: %s", "full"); }),
              "\n screenshot not saved: full");
    EXPECT_EQ(written_by(&message_out, [] { console_diagnostic("%d", 7); }), "");
}

// Whether the output's line is open after each write, in order: what the
// message box needs to start a line of its own.
TEST(ConsoleWriters, KnowWhetherTheOutputsLineIsOpen)
{
    const struct {
        FILE** stream;
        void (*write)();
        int open;
    } steps[] = {
        {&message_out, [] { console_message("\n%s", "SILENT ORBIT...init ok!"); }, 1},
        {&message_out, [] { console_message("done\n"); }, 0},
        {&message_err, [] { console_error("on the other stream"); }, 0},
        {&message_out, [] { console_message("%s", ""); }, 0},
        {&message_out, [] { console_warning("%s", ""); }, 1},
        {&message_out, [] { console_message("%0300d", 1); }, 1},
    };
    int step = 0;
    for (const auto& s : steps) {
        written_by(s.stream, s.write);
        EXPECT_EQ(console_line_open(), s.open) << "after step " << step;
        ++step;
    }
}

TEST(CheckedAllocation, ReleasingNullDoesNothing)
{
    checked_free(nullptr, __FILE__, __LINE__);
    operator delete(nullptr);
    operator delete[](nullptr);
}

TEST(CheckedAllocation, BlocksAreUsable)
{
    auto* zeros = static_cast<unsigned char*>(checked_calloc(10, 56, __FILE__, __LINE__, "zeros"));
    for (int i = 0; i < 560; ++i)
        ASSERT_EQ(zeros[i], 0) << "byte " << i;
    zeros = static_cast<unsigned char*>(checked_realloc(zeros, 1000, __FILE__, __LINE__, "grown"));
    zeros[999] = 1;
    checked_free(zeros, __FILE__, __LINE__);
    int* one = new (__FILE__, __LINE__, "one") int(5);
    EXPECT_EQ(*one, 5);
    delete one;
}

using CheckedAllocationDeathTest = ::testing::Test;

// Sizes no heap can give, so the failure path is taken for real.
constexpr size_t HUGE_SIZE = ~size_t(0) / 2;

TEST_F(CheckedAllocationDeathTest, FailuresNameSizeLabelAndSite)
{
    EXPECT_EXIT(checked_malloc(HUGE_SIZE, "a.cpp", 12, "bigbuffer"), ::testing::ExitedWithCode(1),
                "\n Error:\n memory mallocation \\(-1 bytes\\) error: \"bigbuffer\", file: a\\.cpp, line: 12");
    EXPECT_EXIT(checked_calloc(HUGE_SIZE / 8, 56, "b.cpp", 3, "list"), ::testing::ExitedWithCode(1),
                "memory callocation \\(56 bytes\\) error: \"list\", file: b\\.cpp, line: 3");
    EXPECT_EXIT(checked_realloc(nullptr, 100, "c.cpp", 9, "tab"), ::testing::ExitedWithCode(1),
                "memory re-allocation \\(100 bytes\\) error: \"tab\", file: c\\.cpp, line: 9");
    EXPECT_EXIT(operator new(HUGE_SIZE, "d.cpp", 1, "font_surface"), ::testing::ExitedWithCode(1),
                "memory new-allocation \\(-1 bytes\\) error: \"font_surface\", file: d\\.cpp, line: 1");
    EXPECT_EXIT(static_cast<void>(operator new[](HUGE_SIZE)), ::testing::ExitedWithCode(1),
                "memory new-allocation \\(-1 bytes\\) error: \"unknown\", file: unknown, line: -1");
}

}  // namespace
