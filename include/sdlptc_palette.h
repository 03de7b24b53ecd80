// sdlptc_palette.h: the 256-colour palette, 0x00RRGGBB entries in one owned
// block, with the grey ramp and the 3-3-2 colour cube built in.
#pragma once

#include <cstdint>

constexpr int PALETTE_ENTRIES = 256;
constexpr int PALETTE_BYTES = PALETTE_ENTRIES * 4;

class _kynPalette {
public:
    uint32_t* data;     // 256 entries, owned; a new palette is all black
    int32_t lockCount;  // lock calls not yet matched by unlock

    _kynPalette();
    _kynPalette(const _kynPalette& source);
    ~_kynPalette();
    _kynPalette& operator=(const _kynPalette& source);

    uint32_t* lock();
    void unlock();
    // Copy all 1024 bytes in or out; 0 for a null pointer or no block.
    int load(const void* entries);
    int save(void* entries) const;

    // 1/0; either missing block counts as unequal.
    int operator==(const _kynPalette& other) const;
    int operator!=(const _kynPalette& other) const;

    int setGreyscale();
    int setRGB332();
};

// The colour cube's entry i (3 bits red, 3 green, 2 blue).
uint32_t rgb332_colour(int index);
// The cube index of a colour, by its top bits.
inline uint8_t rgb332_index(int red, int green, int blue)
{
    return static_cast<uint8_t>((((red >> 5) & 7) << 5) | (((green >> 5) & 7) << 2) | ((blue >> 6) & 3));
}
