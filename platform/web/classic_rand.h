// classic_rand.h: the C library's rand() and srand() as the native build's C
// library computes them (an additive feedback generator over 31 words,
// seeded by a multiplicative one), so that a seed places the intro's ring of
// dots where the native program places it. The browser build takes these as
// the C library's own; natively they carry the classic_ prefix, for tests.
#pragma once

#ifdef __EMSCRIPTEN__
#define CLASSIC_RAND(name) name
#else
#define CLASSIC_RAND(name) classic_##name
#endif

extern "C" {
void CLASSIC_RAND(srand)(unsigned seed);
int CLASSIC_RAND(rand)();
}
