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

// Loops with an AVX2 twin compile it as well where GCC can target it
// function by function; raster_simd_avx2 (set from the processor at
// start-up) chooses it. Both twins give the same pixels.
#if SILENT_SSE2 && defined(__GNUC__) && !defined(__clang__)
#define SILENT_AVX2 1
#include <immintrin.h>
#include <cstdint>
extern int32_t raster_simd_avx2;  // non-zero: take the AVX2 twins
// Non-zero: the strip filler's AVX2 twin packs its coordinates by bit
// deposit (pdep), set where that is fast: on cores that microcode it, it
// would cost more than it saves. Both ways give the same pixels.
extern int32_t raster_simd_pdep;
#else
#define SILENT_AVX2 0
#endif
