// sdlptc_convert.cpp: surface conversion between formats, memory types and
// sizes. Each result is built in a temporary surface and taken over whole.
#include "sdlptc_surface.h"

#include <algorithm>
#include <cstring>

#include "checked_alloc.h"

namespace {

// Grey is the plain mean of the three channels, so pure red (255, 0, 0) becomes index 85. An id
// other than FORMAT_GREY8 falls through to the 3-3-2 index.
inline uint8_t quantised(int targetId, int r, int g, int b)
{
    if (targetId == FORMAT_GREY8)
        return static_cast<uint8_t>((r + g + b) / 3);
    return rgb332_index(r, g, b);
}

// Must make the same choice as quantised() for a given id. An index from one only shows the right
// colour through the palette from the other.
_kynPalette target_palette(int targetId)
{
    _kynPalette palette;
    if (targetId == FORMAT_GREY8)
        palette.setGreyscale();
    else
        palette.setRGB332();
    return palette;
}

// The memcpy calls let the pixel sit at an unaligned address. The default case reads four bytes,
// so 3-byte pixels must not come here: quantiseDirect() widens them first and scale() refuses
// them.
inline uint32_t read_pixel(const uint8_t* p, int bytes)
{
    switch (bytes) {
    case 1: return *p;
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    default: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    }
}

inline void write_pixel(uint8_t* p, int bytes, uint32_t v)
{
    switch (bytes) {
    case 1: *p = static_cast<uint8_t>(v); break;
    case 2: { const uint16_t w = static_cast<uint16_t>(v); std::memcpy(p, &w, 2); break; }
    default: std::memcpy(p, &v, 4); break;
    }
}

// Nearest-neighbour columns: `step` is the 22.10 fixed-point source increment.
template <int Bytes>
void sample_columns(const uint8_t* from, int from_pitch, uint8_t* to, int to_pitch, int width,
                    int rows, long long step)
{
    // Rows are stepped by each surface's own pitch, since the two can be padded differently.
    for (int y = 0; y < rows; ++y) {
        const uint8_t* src = from + static_cast<long long>(y) * from_pitch;
        uint8_t* dst = to + static_cast<long long>(y) * to_pitch;
        long long u = 0;
        for (int x = 0; x < width; ++x) {
            // The upper bits of u are the source column. Going from 4 to 8 columns gives step 512
            // and columns 0,0,1,1,2,2,3,3; from 5 to 3 it gives step 1706 and columns 0,1,3. As
            // the step is rounded down, the last column read stays inside the source.
            write_pixel(dst + x * Bytes, Bytes, read_pixel(src + (u >> 10) * Bytes, Bytes));
            u += step;
        }
    }
}

}  // namespace

// The temporary must come from new and is gone after this call, so callers must not touch it
// again.
void _kynSurface::takeOver(_kynSurface* temporary)
{
    free();
    surface = temporary->surface;
    // Cleared before the delete, so that the temporary no longer refers to the SDL surface this
    // object now owns.
    temporary->surface = nullptr;
    delete temporary;
}

int _kynSurface::convert(const _kynFormat& target)
{
    if (!surface)
        return 0;
    const int bits = bitsPerPixel();
    // Direct-colour sources have no indices to keep, so a request for FORMAT_INDEX8 also gets the
    // 3-3-2 cube and its palette.
    if (bits >= 16) {
        if (target.id == FORMAT_INDEX8 || target.id == FORMAT_RGB332)
            return quantiseDirect(FORMAT_RGB332);
        if (target.id == FORMAT_GREY8)
            return quantiseDirect(FORMAT_GREY8);
    } else if (bits == 8) {
        // Has to come before the layout test: the 8-bit catalogue rows are all equal, so
        // sameLayout() cannot tell grey from 3-3-2 and the pixels would stay unmapped.
        if (target.id == FORMAT_RGB332 || target.id == FORMAT_GREY8)
            return remapIndexed(target.id);
    }
    if (format().sameLayout(target))
        return 1;
    return convertThroughSDL(target);
}

int _kynSurface::convertThroughSDL(const _kynFormat& target)
{
    SDL_PixelFormat wanted;
    // SDL also looks at fields not set below, such as the palette pointer, which must be null
    // rather than stack garbage.
    std::memset(&wanted, 0, sizeof wanted);
    wanted.BitsPerPixel = static_cast<Uint8>(sdlptc_sdl_depth(target));
    wanted.Rmask = target.rMask;
    wanted.Gmask = target.gMask;
    wanted.Bmask = target.bMask;
    wanted.Amask = target.aMask;
    SDL_Surface* converted = SDL_ConvertSurface(surface, &wanted, surface->flags);
    if (!converted)
        return 0;
    // The old surface is released only once the new one exists, so a failed conversion leaves the
    // pixels as they were.
    free();
    surface = converted;
    return 1;
}

// Reads each 16- or 32-bit pixel through SDL's channel rule; load time only.
int _kynSurface::quantiseDirect(int targetId)
{
    const int bytes = format().bytes();
    if (bytes < 2 || bytes > 4)
        return 0;
    // read_pixel() has no 3-byte case, so 24-bit pixels are widened first. This nested convert()
    // goes through SDL and replaces the surface itself; if a later step fails, the surface stays
    // 32-bit.
    if (bytes == 3 && !convert(_kynFormat(FORMAT_XRGB8888)))
        return 0;

    _kynSurface* result = new (__FILE__, __LINE__, "dest surf")
        _kynSurface(width(), height(), _kynFormat(targetId), SYSTEM_MEMORY, 0);
    if (!result->surface) {
        delete result;
        return 0;
    }
    result->setPalette(target_palette(targetId));

    uint8_t* to = static_cast<uint8_t*>(result->lock());
    const uint8_t* from = static_cast<const uint8_t*>(lock());
    // Asked for again because the widening above may have turned 3 bytes into 4, which leaves the
    // earlier count out of date.
    const int source_bytes = bytesPerPixel();
    if (to && from) {
        for (int y = 0; y < height(); ++y) {
            const uint8_t* src = from + static_cast<long long>(y) * pitch();
            uint8_t* dst = to + static_cast<long long>(y) * result->pitch();
            for (int x = 0; x < width(); ++x) {
                uint8_t r, g, b;
                getRGB(read_pixel(src + x * source_bytes, source_bytes), &r, &g, &b);
                dst[x] = quantised(targetId, r, g, b);
            }
        }
    }
    // Each lock is released on its own test, since one may have succeeded where the other failed.
    if (from)
        unlock();
    if (to)
        result->unlock();
    if (!to || !from) {
        delete result;
        return 0;
    }
    // Reached only with both locks released, because the surface locked above is freed here.
    takeOver(result);
    return 1;
}

// One table read per pixel: the source palette decides each index once.
int _kynSurface::remapIndexed(int targetId)
{
    // Created as FORMAT_RGB332 for grey targets too. The 8-bit layouts are the same, and the
    // palette set below is what makes the result grey.
    _kynSurface* result = new (__FILE__, __LINE__, "dest surf")
        _kynSurface(width(), height(), _kynFormat(FORMAT_RGB332), SYSTEM_MEMORY, 0);
    if (!result->surface) {
        delete result;
        return 0;
    }
    result->setPalette(target_palette(targetId));

    _kynPalette colours;
    getPalette(colours);
    uint8_t table[PALETTE_ENTRIES];
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        const uint32_t c = colours.data[i];
        // Entries are 0x00RRGGBB. For a grey target, entry 0x00FF8000 gives (255 + 128 + 0) / 3 =
        // 127, so each pixel holding that index becomes 127.
        table[i] = quantised(targetId, (c >> 16) & 255, (c >> 8) & 255, c & 255);
    }

    const uint8_t* from = static_cast<const uint8_t*>(lock());
    uint8_t* to = static_cast<uint8_t*>(result->lock());
    if (to && from) {
        for (int y = 0; y < height(); ++y) {
            const uint8_t* src = from + static_cast<long long>(y) * pitch();
            uint8_t* dst = to + static_cast<long long>(y) * result->pitch();
            for (int x = 0; x < width(); ++x)
                dst[x] = table[src[x]];
        }
    }
    if (to)
        result->unlock();
    if (from)
        unlock();
    // On failure only the temporary is dropped; the source keeps its indices and palette.
    if (!to || !from) {
        delete result;
        return 0;
    }
    takeOver(result);
    return 1;
}

// SDL converts to the format of the current display, so a video mode must be set first; otherwise
// it returns null and the surface is kept.
int _kynSurface::displayFormat()
{
    if (!surface)
        return 0;
    SDL_Surface* converted = SDL_DisplayFormat(surface);
    if (!converted)
        return 0;
    free();
    surface = converted;
    return 1;
}

// Works like displayFormat(), but the SDL call picks a display-friendly format that has an alpha
// channel.
int _kynSurface::displayFormatAlpha()
{
    if (!surface)
        return 0;
    SDL_Surface* converted = SDL_DisplayFormatAlpha(surface);
    if (!converted)
        return 0;
    free();
    surface = converted;
    return 1;
}

int _kynSurface::setMemoryType(int memoryType, int flags)
{
    if (!surface)
        return 0;
    // Size and pixel format are carried over; just the memory type and flags differ.
    _kynSurface* result = new (__FILE__, __LINE__, "dest surface")
        _kynSurface(width(), height(), format(), memoryType, flags);
    if (!result->surface || !blit(result, 0, 0)) {
        delete result;
        return 0;
    }
    result->setPalette(palette());
    takeOver(result);
    return 1;
}

// Resizes in two passes, columns and then rows, through an intermediate surface of the new width
// and old height. Both passes pick existing pixels and never blend, which keeps palette indices
// valid.
int _kynSurface::scale(int newWidth, int newHeight)
{
    if (!surface)
        return 0;
    const int old_width = width();
    const int old_height = height();
    if (newWidth == old_width && newHeight == old_height)
        return 1;
    if (newWidth < 1 || newHeight < 1)
        return 0;
    const int bytes = bytesPerPixel();
    if (bytes != 1 && bytes != 2 && bytes != 4)
        return 0;
    // Kept by value because create() further down replaces the surface it describes.
    const _kynFormat layout = format();

    _kynSurface* columns = new (__FILE__, __LINE__, "tmp_resize_surf")
        _kynSurface(newWidth, old_height, layout, SYSTEM_MEMORY, 0);
    if (!columns->surface) {
        delete columns;
        return 0;
    }
    // Truncated toward zero, as the 22.10 increment is defined.
    const long long column_step = static_cast<long long>(old_width * 1024.0 / newWidth);
    const uint8_t* from = static_cast<const uint8_t*>(lock());
    uint8_t* to = static_cast<uint8_t*>(columns->lock());
    if (from && to) {
        if (bytes == 1)
            sample_columns<1>(from, pitch(), to, columns->pitch(), newWidth, old_height, column_step);
        else if (bytes == 2)
            sample_columns<2>(from, pitch(), to, columns->pitch(), newWidth, old_height, column_step);
        else
            sample_columns<4>(from, pitch(), to, columns->pitch(), newWidth, old_height, column_step);
    }
    if (to)
        columns->unlock();
    if (from)
        unlock();
    if (!from || !to) {
        delete columns;
        return 0;
    }

    _kynSurface* result = new (__FILE__, __LINE__, "finalsurf_resize_surf")
        _kynSurface(newWidth, newHeight, layout, SYSTEM_MEMORY, 0);
    if (!result->surface) {
        delete result;
        delete columns;
        return 0;
    }
    // The intermediate surface needs no palette, as its raw pixel values are copied without
    // looking at colours.
    result->setPalette(palette());
    // Same fixed-point scheme as the columns: 100 rows to 50 gives step 2048, which picks rows 0,
    // 2, 4 and so on.
    const long long row_step = static_cast<long long>(old_height * 1024.0 / newHeight);
    const uint8_t* rows_from = static_cast<const uint8_t*>(columns->lock());
    uint8_t* rows_to = static_cast<uint8_t*>(result->lock());
    if (rows_from && rows_to) {
        long long t = 0;
        const size_t row_bytes = static_cast<size_t>(newWidth) * bytes;
        for (int y = 0; y < newHeight; ++y) {
            // The first pass already made rows of the final width, so whole rows can be copied.
            // Only the pixel bytes are copied, while the pitch moves between rows.
            std::memcpy(rows_to + static_cast<long long>(y) * result->pitch(),
                        rows_from + (t >> 10) * columns->pitch(), row_bytes);
            t += row_step;
        }
    }
    if (rows_to)
        result->unlock();
    if (rows_from)
        columns->unlock();
    // Not needed past this point on either path, so the exits below have only the result to
    // delete.
    delete columns;
    if (!rows_from || !rows_to) {
        delete result;
        return 0;
    }

    if (!create(newWidth, newHeight, layout, SYSTEM_MEMORY, 0)) {
        console = nullptr;
        lockCount = 0;
        delete result;
        return 0;
    }
    const int copied = result->blit(this, 0, 0);
    if (copied)
        setPalette(result->palette());
    delete result;
    return copied;
}

int _kynSurface::crop(const _kynRect& area)
{
    if (!surface)
        return 0;
    if (area == rect())
        return 1;
    // An empty or negative area is refused before anything is allocated, leaving the surface
    // unchanged.
    if (area.w <= 0 || area.h <= 0)
        return 0;
    const _kynFormat layout = format();
    _kynSurface* result = new (__FILE__, __LINE__, "tmp_surf")
        _kynSurface(area.w, area.h, layout, SYSTEM_MEMORY, 0);
    if (!result->surface) {
        delete result;
        return 0;
    }
    // With the source's colours on both ends, SDL copies 8-bit indices as
    // they are instead of matching them against a black palette.
    const _kynPalette colours = palette();
    result->setPalette(colours);
    // Limits the copied size, not the result: a 100-wide area on a 64-wide surface copies at most
    // 64 columns into a result still 100 wide.
    const int32_t w = std::min(area.w, width());
    const int32_t h = std::min(area.h, height());
    if (!blit(result, _kynRect(area.x, area.y, w, h), _kynRect(0, 0, w, h))) {
        delete result;
        return 0;
    }
    // The surface is rebuilt at the cropped size and filled from the temporary, which must
    // therefore outlive the second blit.
    if (!create(result->width(), result->height(), result->format(), SYSTEM_MEMORY, 0)) {
        console = nullptr;
        lockCount = 0;
        delete result;
        return 0;
    }
    // Set before the blit so that both ends again share the same colours. The copy taken earlier
    // is used because create() has replaced the source surface.
    setPalette(colours);
    const int copied = result->blit(this, 0, 0);
    delete result;
    return copied;
}
