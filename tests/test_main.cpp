// test_main.cpp: the tests' entry. SDL runs on its dummy video and audio
// drivers unless the environment names others. The sanitizers' settings of
// a sanitizer build are in tests/suppressions/.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
