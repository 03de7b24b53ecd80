// simd.h: whether the SSE2 paths are compiled. A portable build
// (SILENT_PORTABLE, a CMake option) takes the plain C++ twins on any
// machine: the code a target without SSE2 runs, WebAssembly included.
#pragma once

#if defined(__SSE2__) && !defined(SILENT_PORTABLE)
#define SILENT_SSE2 1
#include <emmintrin.h>
#else
#define SILENT_SSE2 0
#endif
