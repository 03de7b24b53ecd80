// upscale.cpp: nearest-neighbour integer upscaling.
#include "upscale.h"

#include <cstring>

namespace {

// Enlarges 32-bit pixels by repeating each one scale times across and each row scale times down.
// The row function picks a loop with a fixed count for factors 2 to 4, and the frame function
// builds on it. Source and destination must not overlap.
template <int N>
void widen(const uint32_t* src, int width, uint32_t* dst)
{
    for (int x = 0; x < width; ++x)
        for (int i = 0; i < N; ++i)
            *dst++ = src[x];
}

}  // namespace

void upscale_row(const uint32_t* src, int width, int scale, uint32_t* dst)
{
    // The usual factors get an unrolled inner loop.
    switch (scale) {
    case 1:
        std::memcpy(dst, src, static_cast<size_t>(width) * 4);
        return;
    case 2:
        widen<2>(src, width, dst);
        return;
    case 3:
        widen<3>(src, width, dst);
        return;
    case 4:
        widen<4>(src, width, dst);
        return;
    default:
        for (int x = 0; x < width; ++x)
            for (int i = 0; i < scale; ++i)
                *dst++ = src[x];
        return;
    }
}

void upscale_frame(const uint32_t* src, int src_pitch, int width, int height, int scale, uint32_t* dst,
                   int dst_pitch)
{
    // Pixel bytes only: 320 wide at scale 4 gives 5120. dst_pitch must be at least this, or rows
    // would overwrite each other.
    const size_t row_bytes = static_cast<size_t>(width) * scale * 4;
    const uint8_t* s = reinterpret_cast<const uint8_t*>(src);
    uint8_t* d = reinterpret_cast<uint8_t*>(dst);
    for (int y = 0; y < height; ++y) {
        uint8_t* first = d;
        upscale_row(reinterpret_cast<const uint32_t*>(s), width, scale, reinterpret_cast<uint32_t*>(first));
        d += dst_pitch;
        // Starts at 1 because the first output row is already widened; the others are plain copies
        // of it.
        for (int i = 1; i < scale; ++i, d += dst_pitch)
            std::memcpy(d, first, row_bytes);
        s += src_pitch;
    }
}
