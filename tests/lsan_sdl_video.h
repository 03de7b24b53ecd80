// lsan_sdl_video.h: the SDL 1.2 compatibility layer keeps a small record of
// the video surface past SDL_Quit; the leak checker is told to ignore it.
// Include once, in test executables that open a console.
#pragma once

// SDL is built without frame pointers: the slow unwinder is needed to see
// which library a leaked block came through.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:SDL_SetVideoMode\n";
}
