// The intro's entry as a whole: failures that end the program, and the
// display's fall-back from 32 to 16 bits.
#include <gtest/gtest.h>

#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display.h"
#include "intro.h"
#include "sdlptc_console.h"

namespace {

// What the display below refuses, and the depths it was asked for.
bool refuse_32 = false;
bool refuse_16 = false;
std::vector<int> depths_asked;

}  // namespace

// Stands in for SDL's own, which it calls for every mode it does not refuse;
// a refusal is written on standard error for the death tests to see.
extern "C" SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags)
{
    depths_asked.push_back(bpp);
    if ((bpp == 32 && refuse_32) || (bpp == 16 && refuse_16)) {
        std::fprintf(stderr, "refused %d bits\n", bpp);
        return nullptr;
    }
    using set_mode_fn = SDL_Surface* (*)(int, int, int, Uint32);
    static const auto sdl = reinterpret_cast<set_mode_fn>(dlsym(RTLD_NEXT, "SDL_SetVideoMode"));
    return sdl ? sdl(width, height, bpp, flags) : nullptr;
}

namespace {

using IntroDeathTest = ::testing::Test;

// With no display server at all, the mode message says what to do.
TEST_F(IntroDeathTest, NoDisplayModeEndsWithTheModeMessage)
{
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("XDG_RUNTIME_DIR");
            SDL_main(0, nullptr);
        },
        ::testing::ExitedWithCode(1),
        "silent-orbit: could not initialize 320x200 320x200 32/16bpp mode!\n"
        "no display: set DISPLAY, or record with --record\n$");
}

// A driver that needs no server refuses for its own reasons: the mode
// message alone.
TEST_F(IntroDeathTest, BothDepthsRefusedEndWithTheModeMessage)
{
    EXPECT_EXIT(
        {
            refuse_32 = refuse_16 = true;
            SDL_main(0, nullptr);
        },
        ::testing::ExitedWithCode(1),
        "refused 32 bits\n(.*\n)?refused 16 bits\n(.*\n)?silent-orbit: could not initialize 320x200 320x200 32/16bpp mode!\n$");
}

class DisplayFallBack : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { refuse_32 = refuse_16 = false; }
};

TEST_P(DisplayFallBack, ThirtyTwoBitsRefusedOpenSixteen)
{
    refuse_32 = true;
    depths_asked.clear();
    _kynPTC console;
    display_open(console, GetParam());
    ASSERT_EQ(console.isOpen, 1);
    EXPECT_EQ(console.format().bits, 16);
    ASSERT_FALSE(depths_asked.empty());
    EXPECT_EQ(depths_asked.front(), 32) << "32 bits are asked for first";
    EXPECT_EQ(depths_asked.back(), 16);
    console.close();
}

INSTANTIATE_TEST_SUITE_P(Displays, DisplayFallBack, ::testing::Values(0, 2, DISPLAY_AUTO_SCALE),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0   ? std::string("FullScreen")
                                    : info.param > 0 ? "WindowScale" + std::to_string(info.param)
                                                     : std::string("WindowAutoScale");
                         });

}  // namespace
