// sdlptc_format.h: pixel-format descriptors (the numbered catalogue and the
// custom form) and the signed rectangle of the surface operations.
#pragma once

#include <SDL.h>

#include <cstdint>

// The catalogue. An id outside FORMAT_XRGB8888..FORMAT_RGB332 means
// FORMAT_XRGB8888; FORMAT_CUSTOM is what bits-and-masks formats carry.
constexpr uint16_t FORMAT_XRGB8888 = 1000;  // 32-bit 0x00RRGGBB
constexpr uint16_t FORMAT_ARGB8888 = 1001;
constexpr uint16_t FORMAT_XBGR8888 = 1002;
constexpr uint16_t FORMAT_ABGR8888 = 1003;
constexpr uint16_t FORMAT_BGRX8888 = 1004;
constexpr uint16_t FORMAT_BGRA8888 = 1005;
constexpr uint16_t FORMAT_RGBX8888 = 1006;
constexpr uint16_t FORMAT_RGBA8888 = 1007;
constexpr uint16_t FORMAT_RGB888 = 1008;    // 24-bit, bytes blue, green, red
constexpr uint16_t FORMAT_BGR888 = 1009;
constexpr uint16_t FORMAT_RGB565 = 1010;
constexpr uint16_t FORMAT_BGR565 = 1011;
constexpr uint16_t FORMAT_XRGB1555 = 1012;
constexpr uint16_t FORMAT_ARGB1555 = 1013;
constexpr uint16_t FORMAT_XBGR1555 = 1014;
constexpr uint16_t FORMAT_ABGR1555 = 1015;
constexpr uint16_t FORMAT_INDEX8 = 1016;    // 8-bit, black initial palette
constexpr uint16_t FORMAT_GREY8 = 1017;     // 8-bit, grey ramp palette
constexpr uint16_t FORMAT_RGB332 = 1018;    // 8-bit, 3-3-2 cube palette
constexpr uint16_t FORMAT_CUSTOM = 1019;    // bits and masks from the caller

// Bits a pixel of an SDL format takes in memory: SDL counts only the bits
// that carry colour (15 for 1-5-5-5, 12 for 4-4-4), the catalogue counts the
// whole 16-bit word. Depths below 8 stay as SDL has them.
int sdlptc_pixel_bits(const SDL_PixelFormat* sdl);

// A plain value; the fields are read directly (they are the accessors).
class _kynFormat {
public:
    uint16_t id;
    uint16_t bits;   // 8, 16, 24 or 32; 0 for the format of an empty surface
    uint32_t rMask;
    uint32_t gMask;
    uint32_t bMask;
    uint32_t aMask;  // 0 when there is no alpha

    // Catalogue entry; any id outside 1000..1018 gives FORMAT_XRGB8888.
    explicit _kynFormat(int catalogueId);
    // Custom format; all zeros is the format of an empty surface.
    _kynFormat(int bits, uint32_t rMask, uint32_t gMask, uint32_t bMask, uint32_t aMask);
    // Custom format with the bits an SDL format's pixel takes (sdlptc_pixel_bits)
    // and its masks (null: all zero).
    explicit _kynFormat(const SDL_PixelFormat* sdl);

    int bytes() const { return bits / 8; }

    // Bits and masks equal, id ignored.
    int sameLayout(const _kynFormat& other) const;
    int differentLayout(const _kynFormat& other) const;
    // All six fields equal.
    int identical(const _kynFormat& other) const;
};

// The depth to ask SDL for a format: SDL knows some 16-bit layouts only by
// the bits that carry colour (12 for 4-4-4 and 15 for 1-5-5-5 without
// alpha), so a 16-bit format whose masks stay below bit 12 or bit 15 is
// named that way; other depths pass as they are.
int sdlptc_sdl_depth(const _kynFormat& format);

// Handed to SDL as its 16-bit rectangle: x, y signed, w, h unsigned.
class _kynRect {
public:
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;

    _kynRect() : x(0), y(0), w(0), h(0) {}
    _kynRect(int32_t x_, int32_t y_, int32_t w_, int32_t h_) : x(x_), y(y_), w(w_), h(h_) {}

    SDL_Rect sdl() const;
    bool operator==(const _kynRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const _kynRect& o) const { return !(*this == o); }
};
