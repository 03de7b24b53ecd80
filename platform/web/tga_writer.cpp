// tga_writer.cpp: surfaces as uncompressed TGA.
#include "tga_writer.h"

#include "sdlptc_palette.h"
#include "sdlptc_surface.h"

namespace {

void put_le(std::vector<uint8_t>& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

int tga_encode(_kynSurface& s, std::vector<uint8_t>& out)
{
    const int bits = s.bitsPerPixel();
    if (!s.surface || s.width() > 0xFFFF || s.height() > 0xFFFF || (bits != 8 && bits != 24 && bits != 32))
        return 0;
    const int indexed = bits == 8;
    out.assign(18, 0);
    out[1] = indexed ? 1 : 0;
    out[2] = indexed ? 1 : 2;
    out[6] = indexed ? 1 : 0;  // 256 entries
    out[7] = indexed ? 24 : 0;
    out[12] = static_cast<uint8_t>(s.width());
    out[13] = static_cast<uint8_t>(s.width() >> 8);
    out[14] = static_cast<uint8_t>(s.height());
    out[15] = static_cast<uint8_t>(s.height() >> 8);
    out[16] = static_cast<uint8_t>(bits);
    out[17] = 0x20;
    if (indexed) {
        _kynPalette palette;
        if (!s.getPalette(palette))
            return 0;
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            put_le(out, palette.data[i], 3);
    }
    const uint8_t* pixels = static_cast<const uint8_t*>(s.lock());
    if (!pixels)
        return 0;
    const size_t row = static_cast<size_t>(s.width()) * (bits / 8);
    for (int y = 0; y < s.height(); ++y)
        out.insert(out.end(), pixels + static_cast<size_t>(y) * s.pitch(),
                   pixels + static_cast<size_t>(y) * s.pitch() + row);
    s.unlock();
    return 1;
}
