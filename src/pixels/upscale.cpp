// upscale.cpp: sharp enlargement by a whole factor.
#include "upscale.h"

#include <cstring>

namespace {

// One source row into one destination row; the rest of the block's rows
// are copies of it, which the cache still holds.
template <typename Pixel, int Scale>
void widen_row_fixed(const Pixel* source, int width, Pixel* destination)
{
    for (int x = 0; x < width; ++x) {
        const Pixel p = source[x];
        for (int k = 0; k < Scale; ++k)
            destination[k] = p;
        destination += Scale;
    }
}

template <typename Pixel>
void widen_row(const Pixel* source, int width, Pixel* destination, int scale)
{
    switch (scale) {
    case 1: std::memcpy(destination, source, sizeof(Pixel) * static_cast<size_t>(width)); return;
    case 2: widen_row_fixed<Pixel, 2>(source, width, destination); return;
    case 3: widen_row_fixed<Pixel, 3>(source, width, destination); return;
    case 4: widen_row_fixed<Pixel, 4>(source, width, destination); return;
    case 5: widen_row_fixed<Pixel, 5>(source, width, destination); return;
    case 6: widen_row_fixed<Pixel, 6>(source, width, destination); return;
    default: break;
    }
    for (int x = 0; x < width; ++x) {
        const Pixel p = source[x];
        for (int k = 0; k < scale; ++k)
            *destination++ = p;
    }
}

template <typename Pixel>
void upscale_rows(const uint8_t* source, int source_pitch, int width, int height, uint8_t* destination,
                  int destination_pitch, int scale)
{
    const size_t row_bytes = sizeof(Pixel) * static_cast<size_t>(width) * static_cast<size_t>(scale);
    for (int y = 0; y < height; ++y) {
        uint8_t* first = destination + static_cast<long>(y) * scale * destination_pitch;
        widen_row(reinterpret_cast<const Pixel*>(source + static_cast<long>(y) * source_pitch), width,
                  reinterpret_cast<Pixel*>(first), scale);
        for (int k = 1; k < scale; ++k)
            std::memcpy(first + static_cast<long>(k) * destination_pitch, first, row_bytes);
    }
}

}  // namespace

int upscale_nearest(const uint8_t* source, int source_pitch, int width, int height, int bytes_per_pixel,
                    uint8_t* destination, int destination_pitch, int scale)
{
    if (!source || !destination || width < 1 || height < 1 || scale < 1)
        return 0;
    switch (bytes_per_pixel) {
    case 1: upscale_rows<uint8_t>(source, source_pitch, width, height, destination, destination_pitch, scale); return 1;
    case 2: upscale_rows<uint16_t>(source, source_pitch, width, height, destination, destination_pitch, scale); return 1;
    case 4: upscale_rows<uint32_t>(source, source_pitch, width, height, destination, destination_pitch, scale); return 1;
    default: return 0;
    }
}

void upscale_row(const uint32_t* source, int width, int scale, uint32_t* destination)
{
    if (source && destination && width > 0 && scale > 0)
        widen_row(source, width, destination, scale);
}

int scale_filling(int area_width, int area_height, int width, int height)
{
    if (width < 1 || height < 1)
        return 1;
    const int across = area_width / width;
    const int down = area_height / height;
    const int scale = across < down ? across : down;
    return scale > 1 ? scale : 1;
}

int scale_within_share(int area_width, int area_height, int width, int height, int percent)
{
    const long w = static_cast<long>(area_width) * percent / 100;
    const long h = static_cast<long>(area_height) * percent / 100;
    return scale_filling(static_cast<int>(w), static_cast<int>(h), width, height);
}
