// The intro's entry as a whole: failures that end the program.
#include <gtest/gtest.h>

#include <cstdlib>

#include "intro.h"

namespace {

using IntroDeathTest = ::testing::Test;

TEST_F(IntroDeathTest, NoDisplayModeEndsWithTheModeMessage)
{
    EXPECT_EXIT(
        {
            setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
            SDL_main(0, nullptr);
        },
        ::testing::ExitedWithCode(1), "could not initialize 320x200 320x200 32/16bpp mode!\n$");
}

}  // namespace
