// sdlptc_palette.cpp: the 256-colour palette and its built-in tables.
#include "sdlptc_palette.h"

#include <cstring>

#include "checked_alloc.h"

// Keeps 256 packed colours in one heap block per object and fills it from a copy, a caller's
// buffer, a grey ramp or a 3-3-2 cube. Each cube field is scaled to 0..255 in integers: index 0xE0
// has red 7 and gives 0xFF0000, and a blue field of 1 gives 85. lock and unlock only count; they
// exclude nobody.
uint32_t rgb332_colour(int index)
{
    const uint32_t red = static_cast<uint32_t>((index >> 5) & 7) * 255 / 7;
    const uint32_t green = static_cast<uint32_t>((index >> 2) & 7) * 255 / 7;
    const uint32_t blue = static_cast<uint32_t>(index & 3) * 255 / 3;
    return (red << 16) | (green << 8) | blue;
}

_kynPalette::_kynPalette()
    : data(static_cast<uint32_t*>(checked_calloc(1, PALETTE_BYTES, __FILE__, __LINE__, "_kynPalette::Data"))),
      lockCount(0)
{
}

_kynPalette::_kynPalette(const _kynPalette& source)
    : data(static_cast<uint32_t*>(checked_calloc(1, PALETTE_BYTES, __FILE__, __LINE__, "_kynPalette::Data"))),
      lockCount(0)
{
    if (source.data)
        std::memcpy(data, source.data, PALETTE_BYTES);
}

_kynPalette::~_kynPalette()
{
    checked_free(data, __FILE__, __LINE__);
    data = nullptr;
}

_kynPalette& _kynPalette::operator=(const _kynPalette& source)
{
    // The pointer comparison skips self-assignment. lockCount stays with each object and is not
    // copied.
    if (data && source.data && data != source.data)
        std::memcpy(data, source.data, PALETTE_BYTES);
    return *this;
}

uint32_t* _kynPalette::lock()
{
    if (data)
        ++lockCount;
    return data;
}

void _kynPalette::unlock()
{
    // A surplus unlock is ignored, so the count never drops below zero here.
    if (lockCount > 0)
        --lockCount;
}

int _kynPalette::load(const void* entries)
{
    if (!entries || !data)
        return 0;
    std::memcpy(lock(), entries, PALETTE_BYTES);
    unlock();
    return 1;
}

int _kynPalette::save(void* entries) const
{
    if (!entries || !data)
        return 0;
    std::memcpy(entries, data, PALETTE_BYTES);
    return 1;
}

int _kynPalette::operator==(const _kynPalette& other) const
{
    // The comparison covers the top byte too, so two entries with equal colours but different top
    // bytes are unequal.
    return data && other.data && std::memcmp(data, other.data, PALETTE_BYTES) == 0 ? 1 : 0;
}

int _kynPalette::operator!=(const _kynPalette& other) const
{
    return *this == other ? 0 : 1;
}

int _kynPalette::setGreyscale()
{
    if (!data)
        return 0;
    uint32_t* entries = lock();
    // Each entry repeats its index in all three channels: 128 becomes 0x808080.
    for (uint32_t i = 0; i < PALETTE_ENTRIES; ++i)
        entries[i] = (i << 16) | (i << 8) | i;
    unlock();
    return 1;
}

int _kynPalette::setRGB332()
{
    if (!data)
        return 0;
    uint32_t* entries = lock();
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        entries[i] = rgb332_colour(i);
    unlock();
    return 1;
}
