// test_main.cpp: the tests' entry. SDL runs on its dummy video and audio
// drivers unless the environment names others.
#include <gtest/gtest.h>

#include <cstdlib>

// Under the sanitizers: a failed allocation returns null, so the checked
// allocation's own failure path is what the death tests see; SDL is built
// without frame pointers, so the slow unwinder is needed to match the leak
// suppression below.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:fast_unwind_on_malloc=0";
}

// The SDL 1.2 compatibility layer keeps a small record of the video surface
// past SDL_Quit.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:SDL_SetVideoMode\n";
}

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
