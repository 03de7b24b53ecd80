// lsan_sdl_video.h: kept for the tests that include it; the sanitizer
// settings for every test executable now live in test_main.cpp.
#pragma once
