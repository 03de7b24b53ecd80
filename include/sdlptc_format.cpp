// sdlptc_format.cpp: the pixel-format catalogue and rectangle conversion.
#include "sdlptc_format.h"

namespace {

// One catalogue row: the size of a pixel in memory and its channel masks. The masks are all zero
// for 8-bit formats, whose colours come from a palette.
struct layout {
    uint16_t bits;
    uint32_t r, g, b, a;
};

// Rows for ids 1000..1018, in id order.
constexpr layout catalogue[] = {
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
    {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
    {32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0},
    {32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF},
    {32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0},
    {32, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
    {24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0},
    {24, 0x000000FF, 0x0000FF00, 0x00FF0000, 0},
    {16, 0xF800, 0x07E0, 0x001F, 0},
    {16, 0x001F, 0x07E0, 0xF800, 0},
    {16, 0x7C00, 0x03E0, 0x001F, 0},
    {16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {16, 0x001F, 0x03E0, 0x7C00, 0},
    {16, 0x001F, 0x03E0, 0x7C00, 0x8000},
    {8, 0, 0, 0, 0},
    {8, 0, 0, 0, 0},
    {8, 0, 0, 0, 0},
};

}  // namespace

_kynFormat::_kynFormat(int catalogueId)
{
    // Keeps the table index in range. The stored id is replaced as well, and FORMAT_CUSTOM (1019)
    // also ends up as FORMAT_XRGB8888 here.
    if (catalogueId < FORMAT_XRGB8888 || catalogueId > FORMAT_RGB332)
        catalogueId = FORMAT_XRGB8888;
    // Relies on rows and ids being in the same order: 1010 picks row 10, the 5-6-5 layout.
    const layout& row = catalogue[catalogueId - FORMAT_XRGB8888];
    id = static_cast<uint16_t>(catalogueId);
    bits = row.bits;
    rMask = row.r;
    gMask = row.g;
    bMask = row.b;
    aMask = row.a;
}

_kynFormat::_kynFormat(int bits_, uint32_t r, uint32_t g, uint32_t b, uint32_t a)
    : id(FORMAT_CUSTOM), bits(static_cast<uint16_t>(bits_)), rMask(r), gMask(g), bMask(b), aMask(a)
{
}

// The id is custom even when the masks match a catalogue row, so compare such a format by
// sameLayout(), not identical().
_kynFormat::_kynFormat(const SDL_PixelFormat* sdl)
    : id(FORMAT_CUSTOM),
      bits(static_cast<uint16_t>(sdlptc_pixel_bits(sdl))),
      rMask(sdl ? sdl->Rmask : 0),
      gMask(sdl ? sdl->Gmask : 0),
      bMask(sdl ? sdl->Bmask : 0),
      aMask(sdl ? sdl->Amask : 0)
{
}

int sdlptc_pixel_bits(const SDL_PixelFormat* sdl)
{
    if (!sdl)
        return 0;
    // A 1-5-5-5 format reports 15 bits in 2 bytes and gives 16.
    return sdl->BitsPerPixel <= 8 ? sdl->BitsPerPixel : sdl->BytesPerPixel * 8;
}

int sdlptc_sdl_depth(const _kynFormat& format)
{
    const uint32_t used = format.rMask | format.gMask | format.bMask | format.aMask;
    // Without masks, or with masks beyond 16 bits, there is nothing to narrow by.
    if (format.bits != 16 || used == 0 || used > 0xFFFF)
        return format.bits;
    if (used < 0x1000)
        return 12;
    // FORMAT_XRGB1555 uses 0x7FFF and gives 15; the alpha bit of FORMAT_ARGB1555 makes it 0xFFFF,
    // which gives 16.
    return used < 0x8000 ? 15 : 16;
}

int _kynFormat::sameLayout(const _kynFormat& o) const
{
    return bits == o.bits && rMask == o.rMask && gMask == o.gMask && bMask == o.bMask &&
                   aMask == o.aMask
               ? 1
               : 0;
}

int _kynFormat::differentLayout(const _kynFormat& o) const
{
    return sameLayout(o) ? 0 : 1;
}

int _kynFormat::identical(const _kynFormat& o) const
{
    return id == o.id && sameLayout(o) ? 1 : 0;
}

// Values must already fit 16 bits, as the casts do not clamp: x = 40000 would become -25536, and w
// = -1 would become 65535.
SDL_Rect _kynRect::sdl() const
{
    SDL_Rect r;
    r.x = static_cast<Sint16>(x);
    r.y = static_cast<Sint16>(y);
    r.w = static_cast<Uint16>(w);
    r.h = static_cast<Uint16>(h);
    return r;
}
