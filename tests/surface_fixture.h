// surface_fixture.h: pixel access for the surface and frame tests, each
// call locking and unlocking the surface around one pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sdlptc_palette.h"
#include "sdlptc_surface.h"

inline uint32_t pixel32(_kynSurface& s, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(s.lock());
    uint32_t v;
    std::memcpy(&v, p + y * s.pitch() + x * 4, 4);
    s.unlock();
    return v;
}

inline void set_pixel32(_kynSurface& s, int x, int y, uint32_t v)
{
    uint8_t* p = static_cast<uint8_t*>(s.lock());
    std::memcpy(p + y * s.pitch() + x * 4, &v, 4);
    s.unlock();
}

inline uint8_t pixel8(_kynSurface& s, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(s.lock());
    const uint8_t v = p[y * s.pitch() + x];
    s.unlock();
    return v;
}

inline void set_pixel8(_kynSurface& s, int x, int y, uint8_t v)
{
    static_cast<uint8_t*>(s.lock())[y * s.pitch() + x] = v;
    s.unlock();
}

// For EXPECT_PRED_FORMAT2: the palettes hold the same 256 entries. A failure
// names the first entry that differs and both its values.
inline ::testing::AssertionResult same_palette(const char* actual_text, const char* expected_text,
                                               const _kynPalette& actual, const _kynPalette& expected)
{
    if (!actual.data || !expected.data)
        return ::testing::AssertionFailure() << (actual.data ? expected_text : actual_text) << " has no entries";
    for (int i = 0; i < PALETTE_ENTRIES; ++i)
        if (actual.data[i] != expected.data[i]) {
            char values[64];
            std::snprintf(values, sizeof values, "0x%08X where 0x%08X was expected",
                          static_cast<unsigned>(actual.data[i]), static_cast<unsigned>(expected.data[i]));
            return ::testing::AssertionFailure()
                   << actual_text << " and " << expected_text << " differ first at entry " << i << ": " << values;
        }
    return ::testing::AssertionSuccess();
}
