// simd.h: whether the SSE2 paths are compiled: on x86-64, whose 64-bit
// moves out of a vector register they use too. A portable build
// (SILENT_PORTABLE, a CMake option) takes the plain C++ twins on any
// machine: the code every other target runs, WebAssembly included.
#pragma once

#if defined(__SSE2__) && defined(__x86_64__) && !defined(SILENT_PORTABLE)
#define SILENT_SSE2 1
#include <emmintrin.h>
#else
#define SILENT_SSE2 0
#endif
