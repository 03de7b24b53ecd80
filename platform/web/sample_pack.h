// sample_pack.h: the music's 16-bit stereo samples packed without loss for
// the page: blocks of 4096 frames, each channel of a block predicted by the
// fixed polynomial of order 0 to 4 that suits it best (its residuals
// Rice-coded), the stereo pair taken as left and right, left and side, or
// right and side. About 70 % of the samples' size, where gzip makes 95 %.
#pragma once

#include <cstdint>
#include <vector>

// Appends the packed `frames` stereo frames (interleaved) to `out`.
void sample_pack(const int16_t* samples, uint32_t frames, uint32_t rate, std::vector<uint8_t>& out);

// Unpacks bytes that sample_pack wrote: 1 with the frames (interleaved) and
// their rate; 0 for bytes it did not write or that end early.
int sample_unpack(const uint8_t* bytes, uint32_t size, std::vector<int16_t>* samples, uint32_t* rate);
