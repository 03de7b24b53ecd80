// sdl_soft.cpp: SDL 1.2's software surfaces for the browser build. The
// blends are those the native SDL gives, found by blitting every source,
// destination and alpha value through it (sdl_soft_test): a surface alpha
// blit is d + floor((s - d) * a / 256), alpha 255 a plain copy; with a
// colour key as well it is d + (s - d) * a / 255 rounded toward zero, alpha
// 0 leaving the destination alone.
#include "sdl_soft.h"

#include <cstdlib>
#include <cstring>

namespace {

// A surface, its format and its palette live in one allocation, with `surface` first so that
// FreeSurface can cast an SDL_Surface back to the whole. Fills, blits and conversions go pixel by
// pixel: intersect clips the area, pixel_at finds the address, read_pixel and GetRGBA turn stored
// bits into colours, and MapRGBA and write_pixel turn them back. The rest is a stream over a fixed
// piece of memory and a BMP writer that works through any stream's function pointers.
// `owns_pixels` tells whether the pixels are freed along with the surface.
struct soft_surface {
    SDL_Surface surface;
    SDL_PixelFormat format;
    SDL_Palette palette;
    SDL_Color colours[256];
    int owns_pixels;
};

int mask_shift(Uint32 mask)
{
    // Without this test a zero mask would keep the loop below running for ever. A mask of 0xF800
    // gives 11.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int mask_loss(Uint32 mask)
{
    int bits = 0;
    // Each round clears the lowest set bit, so this counts the bits. Five bits give a loss of 3,
    // and an empty mask gives 8, which makes the channel map to 0 and read as 0.
    for (; mask; mask &= mask - 1)
        ++bits;
    return bits >= 8 ? 0 : 8 - bits;
}

void set_format(SDL_PixelFormat* f, int depth, Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    f->BitsPerPixel = static_cast<Uint8>(depth);
    // Rounds up to whole bytes.
    f->BytesPerPixel = static_cast<Uint8>((depth + 7) / 8);
    f->Rmask = r;
    f->Gmask = g;
    f->Bmask = b;
    f->Amask = a;
    f->Rshift = static_cast<Uint8>(mask_shift(r));
    f->Gshift = static_cast<Uint8>(mask_shift(g));
    f->Bshift = static_cast<Uint8>(mask_shift(b));
    f->Ashift = static_cast<Uint8>(mask_shift(a));
    f->Rloss = static_cast<Uint8>(mask_loss(r));
    f->Gloss = static_cast<Uint8>(mask_loss(g));
    f->Bloss = static_cast<Uint8>(mask_loss(b));
    f->Aloss = static_cast<Uint8>(a ? mask_loss(a) : 8);
    f->colorkey = 0;
    f->alpha = 255;
}

// Makes a surface over the caller's `pixels` or, when that is null, over zeroed memory of its own.
// In the second case `pitch` is ignored and worked out here. The clip rectangle starts as the
// whole surface and the reference count at 1.
SDL_Surface* make_surface(Uint32 flags, int width, int height, int depth, int pitch, void* pixels,
                          Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    if (width < 0 || height < 0 || (depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return nullptr;
    soft_surface* s = static_cast<soft_surface*>(std::calloc(1, sizeof(soft_surface)));
    if (!s)
        return nullptr;
    SDL_PixelFormat* f = &s->format;
    if (depth == 8) {
        // The masks passed in are dropped for 8-bit surfaces, whose pixels are palette indices.
        set_format(f, 8, 0, 0, 0, 0);
        s->palette.ncolors = 256;
        s->palette.colors = s->colours;
        // Every entry starts white. Until SetColors fills the palette, MapRGB finds all entries
        // equally near and returns index 0.
        std::memset(s->colours, 0xFF, sizeof s->colours);
        f->palette = &s->palette;
    } else {
        set_format(f, depth, r, g, b, a);
    }
    SDL_Surface* surface = &s->surface;
    surface->flags = flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA);
    surface->format = f;
    surface->w = width;
    surface->h = height;
    if (pixels) {
        surface->pitch = static_cast<Uint16>(pitch);
        surface->pixels = pixels;
        surface->flags |= SDL_PREALLOC;
    } else {
        // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 16, not 15.
        const long bytes_pitch = (static_cast<long>(width) * f->BytesPerPixel + 3) & ~3L;
        // The pitch is stored in 16 bits, so a larger one would be cut. At 4 bytes a pixel the
        // widest surface is 16383 pixels.
        if (bytes_pitch > 65535) {
            std::free(s);
            return nullptr;
        }
        surface->pitch = static_cast<Uint16>(bytes_pitch);
        surface->pixels = std::calloc(static_cast<size_t>(bytes_pitch) * (height ? height : 1), 1);
        if (!surface->pixels) {
            std::free(s);
            return nullptr;
        }
        s->owns_pixels = 1;
    }
    surface->clip_rect.x = 0;
    surface->clip_rect.y = 0;
    surface->clip_rect.w = static_cast<Uint16>(width);
    surface->clip_rect.h = static_cast<Uint16>(height);
    surface->refcount = 1;
    return surface;
}

// Does no bounds check, so callers clip first or stay within w and h. Rows are stepped by pitch,
// since it can be more than the width in bytes.
Uint8* pixel_at(SDL_Surface* s, int x, int y)
{
    return static_cast<Uint8*>(s->pixels) + static_cast<long>(y) * s->pitch + x * s->format->BytesPerPixel;
}

Uint32 read_pixel(const Uint8* p, int bytes)
{
    // Bytes are put together lowest first, one at a time, so the address needs no alignment.
    switch (bytes) {
    case 1: return p[0];
    case 2: return static_cast<Uint32>(p[0] | p[1] << 8);
    case 3: return static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16);
    default: return static_cast<Uint32>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<Uint32>(p[3]) << 24;
    }
}

void write_pixel(Uint8* p, int bytes, Uint32 v)
{
    p[0] = static_cast<Uint8>(v);
    if (bytes > 1)
        p[1] = static_cast<Uint8>(v >> 8);
    if (bytes > 2)
        p[2] = static_cast<Uint8>(v >> 16);
    if (bytes > 3)
        p[3] = static_cast<Uint8>(v >> 24);
}

// A channel of `loss` bits lost, widened back by repeating its bits.
Uint8 expand(Uint32 v, int loss)
{
    if (loss == 0)
        return static_cast<Uint8>(v);
    const int bits = 8 - loss;
    if (bits <= 0)
        return 0;
    // The 5-bit value 22 becomes 176, then 176 | 176 >> 5 = 181. The full value 31 gives 248 | 7 =
    // 255, so full brightness stays full. Narrow channels need more rounds, until eight bits are
    // filled.
    Uint32 x = v << loss;
    for (int have = bits; have < 8; have += bits)
        x |= x >> bits;
    return static_cast<Uint8>(x);
}

// Clips `r` to `clip`; 0 when nothing is left.
int intersect(SDL_Rect* r, const SDL_Rect& clip)
{
    // The edges are worked out as int, so a 16-bit position plus a width cannot wrap. With x = -5
    // and w = 20 against a clip of 0 to 10, the result is x = 0 and w = 10.
    const int x0 = r->x > clip.x ? r->x : clip.x;
    const int y0 = r->y > clip.y ? r->y : clip.y;
    const int x1 = r->x + r->w < clip.x + clip.w ? r->x + r->w : clip.x + clip.w;
    const int y1 = r->y + r->h < clip.y + clip.h ? r->y + r->h : clip.y + clip.h;
    if (x1 <= x0 || y1 <= y0) {
        // Only the size is cleared; x and y keep the values they came with.
        r->w = r->h = 0;
        return 0;
    }
    r->x = static_cast<Sint16>(x0);
    r->y = static_cast<Sint16>(y0);
    r->w = static_cast<Uint16>(x1 - x0);
    r->h = static_cast<Uint16>(y1 - y0);
    return 1;
}

// Packs the colour as 0xRRGGBB, from the palette or the masks, and drops the alpha.
int rgb_of(const SDL_Surface* s, Uint32 pixel)
{
    Uint8 r, g, b;
    SOFT_SDL(GetRGB)(pixel, s->format, &r, &g, &b);
    return r << 16 | g << 8 | b;
}

int blend_floor(int s, int d, int a)
{
    // The shift rounds a negative product down, unlike the division below. Source 0 over 1 at
    // alpha 128 gives 1 + (-128 >> 8) = 0 here, while blend_toward_zero gives 1 + (-128 / 255) =
    // 1.
    return d + (((s - d) * a) >> 8);
}

int blend_toward_zero(int s, int d, int a)
{
    return d + (s - d) * a / 255;
}

}  // namespace

extern "C" {

SDL_Surface* SOFT_SDL(CreateRGBSurface)(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                        Uint32 Gmask, Uint32 Bmask, Uint32 Amask)
{
    return make_surface(flags, width, height, depth, 0, nullptr, Rmask, Gmask, Bmask, Amask);
}

// The pixels are used in place, not copied, so they must outlive the surface, and FreeSurface
// leaves them to the caller. The pitch has to fit the surface's 16-bit field.
SDL_Surface* SOFT_SDL(CreateRGBSurfaceFrom)(void* pixels, int width, int height, int depth, int pitch,
                                            Uint32 Rmask, Uint32 Gmask, Uint32 Bmask, Uint32 Amask)
{
    if (!pixels || pitch <= 0 || pitch > 65535)
        return nullptr;
    return make_surface(0, width, height, depth, pitch, pixels, Rmask, Gmask, Bmask, Amask);
}

void SOFT_SDL(FreeSurface)(SDL_Surface* surface)
{
    // Only the call that brings the count to zero frees anything; earlier ones just drop a
    // reference.
    if (!surface || --surface->refcount > 0)
        return;
    soft_surface* s = reinterpret_cast<soft_surface*>(surface);
    if (s->owns_pixels)
        std::free(surface->pixels);
    std::free(s);
}

int SOFT_SDL(LockSurface)(SDL_Surface* surface)
{
    if (!surface)
        return -1;
    // Locks are only counted. The pixels stay at the same address, and fills and blits do not look
    // at the count.
    ++surface->locked;
    return 0;
}

void SOFT_SDL(UnlockSurface)(SDL_Surface* surface)
{
    if (surface && surface->locked)
        --surface->locked;
}

// `color` is a pixel value already mapped to the surface's format. With no rectangle the whole
// clip area is filled. A given rectangle is overwritten with the part really filled, so a caller
// that reuses it must set it again.
int SOFT_SDL(FillRect)(SDL_Surface* dst, SDL_Rect* dstrect, Uint32 color)
{
    if (!dst)
        return -1;
    SDL_Rect r = dstrect ? *dstrect : dst->clip_rect;
    if (!intersect(&r, dst->clip_rect)) {
        if (dstrect)
            *dstrect = r;
        return 0;
    }
    const int bytes = dst->format->BytesPerPixel;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            write_pixel(pixel_at(dst, x, y), bytes, color);
    if (dstrect)
        *dstrect = r;
    return 0;
}

Uint32 SOFT_SDL(MapRGBA)(const SDL_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    if (!f)
        return 0;
    if (f->palette) {
        // The nearest colour by squared distance, the first of equals.
        Uint32 best = 0;
        // A negative distance means no entry has been looked at yet.
        long best_distance = -1;
        for (int i = 0; i < f->palette->ncolors; ++i) {
            const SDL_Color& c = f->palette->colors[i];
            const long dr = c.r - r, dg = c.g - g, db = c.b - b;
            const long distance = dr * dr + dg * dg + db * db;
            if (best_distance < 0 || distance < best_distance) {
                best = static_cast<Uint32>(i);
                best_distance = distance;
                if (distance == 0)
                    break;
            }
        }
        return best;
    }
    // Each channel loses its low bits and moves to its place. In 5-6-5, with red on top, (255,
    // 128, 0) gives 31 << 11 | 32 << 5 = 0xFC00. The last mask keeps alpha out of formats without
    // an alpha channel.
    return (static_cast<Uint32>(r >> f->Rloss) << f->Rshift) | (static_cast<Uint32>(g >> f->Gloss) << f->Gshift) |
           (static_cast<Uint32>(b >> f->Bloss) << f->Bshift) |
           ((static_cast<Uint32>(a >> f->Aloss) << f->Ashift) & f->Amask);
}

Uint32 SOFT_SDL(MapRGB)(const SDL_PixelFormat* f, Uint8 r, Uint8 g, Uint8 b)
{
    // Alpha 255 makes the pixel opaque where the format has an alpha channel.
    return SOFT_SDL(MapRGBA)(f, r, g, b, 255);
}

void SOFT_SDL(GetRGBA)(Uint32 pixel, const SDL_PixelFormat* f, Uint8* r, Uint8* g, Uint8* b, Uint8* a)
{
    // With any pointer null, none of the outputs is written.
    if (!f || !r || !g || !b || !a)
        return;
    if (f->palette) {
        // An index past the palette reads as black instead of reaching beyond the array.
        const SDL_Color c = pixel < static_cast<Uint32>(f->palette->ncolors) ? f->palette->colors[pixel] : SDL_Color{};
        *r = c.r;
        *g = c.g;
        *b = c.b;
        *a = 255;
        return;
    }
    *r = expand((pixel & f->Rmask) >> f->Rshift, f->Rloss);
    *g = expand((pixel & f->Gmask) >> f->Gshift, f->Gloss);
    *b = expand((pixel & f->Bmask) >> f->Bshift, f->Bloss);
    *a = f->Amask ? expand((pixel & f->Amask) >> f->Ashift, f->Aloss) : 255;
}

void SOFT_SDL(GetRGB)(Uint32 pixel, const SDL_PixelFormat* f, Uint8* r, Uint8* g, Uint8* b)
{
    Uint8 a;
    SOFT_SDL(GetRGBA)(pixel, f, r, g, b, &a);
}

int SOFT_SDL(SetColors)(SDL_Surface* surface, SDL_Color* colors, int firstcolor, int ncolors)
{
    if (!surface || !colors || !surface->format->palette || firstcolor < 0)
        return 0;
    SDL_Palette* p = surface->format->palette;
    // Entries past the end of the palette are dropped and the call still returns 1. Ten colours
    // from index 250 store six in a palette of 256.
    for (int i = 0; i < ncolors && firstcolor + i < p->ncolors; ++i)
        p->colors[firstcolor + i] = colors[i];
    return 1;
}

int SOFT_SDL(SetPalette)(SDL_Surface* surface, int, SDL_Color* colors, int firstcolor, int ncolors)
{
    return SOFT_SDL(SetColors)(surface, colors, firstcolor, ncolors);
}

int SOFT_SDL(SetAlpha)(SDL_Surface* surface, Uint32 flag, Uint8 alpha)
{
    if (!surface)
        return -1;
    if (flag & SDL_SRCALPHA) {
        surface->flags |= SDL_SRCALPHA;
        surface->format->alpha = alpha;
    } else {
        // Turning alpha off also forgets the old value, so it has to be passed again when alpha is
        // turned on.
        surface->flags &= ~SDL_SRCALPHA;
        surface->format->alpha = 255;
    }
    return 0;
}

int SOFT_SDL(SetColorKey)(SDL_Surface* surface, Uint32 flag, Uint32 key)
{
    if (!surface)
        return -1;
    if (flag & SDL_SRCCOLORKEY) {
        surface->flags |= SDL_SRCCOLORKEY;
        // The key is a raw pixel value in this surface's own format, not a colour. UpperBlit
        // compares it with stored pixels.
        surface->format->colorkey = key;
    } else {
        surface->flags &= ~SDL_SRCCOLORKEY;
        surface->format->colorkey = 0;
    }
    return 0;
}

SDL_bool SOFT_SDL(SetClipRect)(SDL_Surface* surface, const SDL_Rect* rect)
{
    if (!surface)
        return SDL_FALSE;
    SDL_Rect whole = {0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
    if (!rect) {
        surface->clip_rect = whole;
        return SDL_TRUE;
    }
    // Works on a copy, so the caller's rectangle keeps its values. One wholly outside the surface
    // leaves an empty clip, and later fills and blits then draw nothing.
    SDL_Rect r = *rect;
    const int any = intersect(&r, whole);
    surface->clip_rect = r;
    return any ? SDL_TRUE : SDL_FALSE;
}

// Returns a new surface that the caller must free; the source is left alone. Colour key and alpha
// are carried over when `flags` asks for them, whatever the source's own flags say.
SDL_Surface* SOFT_SDL(ConvertSurface)(SDL_Surface* src, SDL_PixelFormat* fmt, Uint32 flags)
{
    if (!src || !fmt)
        return nullptr;
    SDL_Surface* out = SOFT_SDL(CreateRGBSurface)(0, src->w, src->h, fmt->BitsPerPixel, fmt->Rmask, fmt->Gmask,
                                                   fmt->Bmask, fmt->Amask);
    if (!out)
        return nullptr;
    // The palette has to be in place before the pixels are converted, because MapRGBA searches it
    // for each one.
    if (out->format->palette && fmt->palette)
        SOFT_SDL(SetColors)(out, fmt->palette->colors, 0, fmt->palette->ncolors);
    const int from = src->format->BytesPerPixel, to = out->format->BytesPerPixel;
    for (int y = 0; y < src->h; ++y) {
        for (int x = 0; x < src->w; ++x) {
            Uint8 r, g, b, a;
            SOFT_SDL(GetRGBA)(read_pixel(pixel_at(src, x, y), from), src->format, &r, &g, &b, &a);
            write_pixel(pixel_at(out, x, y), to, SOFT_SDL(MapRGBA)(out->format, r, g, b, a));
        }
    }
    if (flags & SDL_SRCCOLORKEY) {
        Uint8 r, g, b;
        // The key is turned into a colour and mapped again, since the same bits mean another
        // colour in the new format.
        SOFT_SDL(GetRGB)(src->format->colorkey, src->format, &r, &g, &b);
        SOFT_SDL(SetColorKey)(out, SDL_SRCCOLORKEY, SOFT_SDL(MapRGB)(out->format, r, g, b));
    }
    if (flags & SDL_SRCALPHA)
        SOFT_SDL(SetAlpha)(out, SDL_SRCALPHA, src->format->alpha);
    return out;
}

// Clips to the source first, then to the destination's clip rectangle, and copies or blends what
// is left. `srcrect` is only read, while `dstrect` gives the position and gets back the area
// drawn, with zero size when there is none.
int SOFT_SDL(UpperBlit)(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect)
{
    if (!src || !dst)
        return -1;
    SDL_Rect from = srcrect ? *srcrect : SDL_Rect{0, 0, static_cast<Uint16>(src->w), static_cast<Uint16>(src->h)};
    SDL_Rect to = {dstrect ? dstrect->x : Sint16(0), dstrect ? dstrect->y : Sint16(0), from.w, from.h};
    // The source's own bounds, moving the destination along.
    const SDL_Rect whole = {0, 0, static_cast<Uint16>(src->w), static_cast<Uint16>(src->h)};
    SDL_Rect kept = from;
    if (!intersect(&kept, whole)) {
        if (dstrect)
            dstrect->w = dstrect->h = 0;
        return 0;
    }
    // What is cut off the source's left or top moves the destination by as much. A source x of -3
    // with a width of 10, drawn at 5, becomes 7 pixels from 0 drawn at 8.
    to.x = static_cast<Sint16>(to.x + kept.x - from.x);
    to.y = static_cast<Sint16>(to.y + kept.y - from.y);
    to.w = kept.w;
    to.h = kept.h;
    SDL_Rect clipped = to;
    if (!intersect(&clipped, dst->clip_rect)) {
        if (dstrect)
            *dstrect = clipped;
        return 0;
    }
    // Cuts made by the destination's clip move the start in the source. In the same example a clip
    // that begins at 10 starts the source at 0 + 10 - 8 = 2.
    const int sx0 = kept.x + clipped.x - to.x, sy0 = kept.y + clipped.y - to.y;
    const int sbytes = src->format->BytesPerPixel, dbytes = dst->format->BytesPerPixel;
    const int keyed = (src->flags & SDL_SRCCOLORKEY) != 0;
    // A source with an alpha channel is drawn as opaque: the surface alpha is not applied, and
    // rgb_of drops the alpha of each pixel.
    const int alpha = (src->flags & SDL_SRCALPHA) && !src->format->Amask ? src->format->alpha : 255;
    // Only colour bits count in the key test, so pixels that differ just in alpha or spare bits
    // still match. Palette indices are compared whole.
    const Uint32 rgb_mask = src->format->palette ? 0xFFFFFFFFu : src->format->Rmask | src->format->Gmask | src->format->Bmask;
    const Uint32 key = src->format->colorkey & rgb_mask;
    const int both_indexed = src->format->palette && dst->format->palette;
    for (int y = 0; y < clipped.h; ++y) {
        for (int x = 0; x < clipped.w; ++x) {
            const Uint32 sp = read_pixel(pixel_at(src, sx0 + x, sy0 + y), sbytes);
            if (keyed && (sp & rgb_mask) == key)
                continue;
            Uint8* dp = pixel_at(dst, clipped.x + x, clipped.y + y);
            // Indices are copied as they are, with no colour matching and no alpha. The picture
            // keeps its colours only if both palettes agree.
            if (both_indexed) {
                write_pixel(dp, dbytes, sp);
                continue;
            }
            const int s = rgb_of(src, sp);
            if (alpha == 255 && !keyed) {
                write_pixel(dp, dbytes, SOFT_SDL(MapRGB)(dst->format, Uint8(s >> 16), Uint8(s >> 8), Uint8(s)));
                continue;
            }
            // Skipping the pixel leaves all its bits alone, where a blend would map the colour
            // again and write it back.
            if (alpha == 0 && keyed)
                continue;
            const Uint32 old = read_pixel(dp, dbytes);
            const int d = rgb_of(dst, old);
            int c[3];
            for (int i = 0; i < 3; ++i) {
                const int sc = (s >> (16 - 8 * i)) & 255, dc = (d >> (16 - 8 * i)) & 255;
                c[i] = (keyed ? blend_toward_zero(sc, dc, alpha) : blend_floor(sc, dc, alpha)) & 255;
            }
            Uint32 v = SOFT_SDL(MapRGB)(dst->format, Uint8(c[0]), Uint8(c[1]), Uint8(c[2]));
            // The plain blend keeps what the destination had beside its colours.
            if (!keyed && dbytes == 4 && !dst->format->palette)
                v |= old & ~(dst->format->Rmask | dst->format->Gmask | dst->format->Bmask);
            write_pixel(dp, dbytes, v);
        }
    }
    if (dstrect)
        *dstrect = clipped;
    return 0;
}

}  // extern "C"

namespace {

// Moves to an offset from the start, the current position or, for any other `whence`, the end, and
// returns the new position. The result is held within the memory: in 100 bytes, 20 past the end
// gives 100.
int mem_seek(SDL_RWops* c, int offset, int whence)
{
    Uint8* base = whence == RW_SEEK_SET ? c->hidden.mem.base : whence == RW_SEEK_CUR ? c->hidden.mem.here : c->hidden.mem.stop;
    Uint8* at = base + offset;
    if (at < c->hidden.mem.base)
        at = c->hidden.mem.base;
    if (at > c->hidden.mem.stop)
        at = c->hidden.mem.stop;
    c->hidden.mem.here = at;
    return static_cast<int>(at - c->hidden.mem.base);
}

// Whole items of `size` bytes, at most `num`, that fit before the end; the
// position moves past them. `at` gets where they start.
int mem_take(SDL_RWops* c, int size, int num, Uint8** at)
{
    // This also keeps a zero size away from the division below.
    if (size <= 0 || num <= 0)
        return 0;
    // Division drops a partial item. With 10 bytes left, five items of 4 become two, and the last
    // 2 bytes stay unread.
    const long left = (c->hidden.mem.stop - c->hidden.mem.here) / size;
    const int n = left < num ? static_cast<int>(left) : num;
    *at = c->hidden.mem.here;
    c->hidden.mem.here += static_cast<long>(n) * size;
    return n;
}

int mem_read(SDL_RWops* c, void* ptr, int size, int maxnum)
{
    Uint8* at = nullptr;
    const int n = mem_take(c, size, maxnum, &at);
    if (n > 0)
        std::memcpy(ptr, at, static_cast<size_t>(n) * size);
    return n;
}

// The memory never grows. Items that do not fit are left out of the count returned, which is how a
// caller learns that the space ran out.
int mem_write(SDL_RWops* c, const void* ptr, int size, int num)
{
    Uint8* at = nullptr;
    const int n = mem_take(c, size, num, &at);
    if (n > 0)
        std::memcpy(at, ptr, static_cast<size_t>(n) * size);
    return n;
}

int mem_close(SDL_RWops* c)
{
    // Frees the stream alone; the memory under it stays with whoever passed it to RWFromMem.
    std::free(c);
    return 0;
}

void put_le(SDL_RWops* dst, Uint32 v, int bytes, int* ok)
{
    // Shifts fix the byte order whatever the machine's own. The bytes go out as one item, and `ok`
    // is only ever cleared, so one check after many calls catches any failure.
    Uint8 b[4] = {Uint8(v), Uint8(v >> 8), Uint8(v >> 16), Uint8(v >> 24)};
    if (dst->write(dst, b, bytes, 1) != 1)
        *ok = 0;
}

}  // namespace

extern "C" {

SDL_RWops* SOFT_SDL(RWFromMem)(void* mem, int size)
{
    if (!mem || size < 0)
        return nullptr;
    SDL_RWops* c = static_cast<SDL_RWops*>(std::calloc(1, sizeof(SDL_RWops)));
    if (!c)
        return nullptr;
    c->seek = mem_seek;
    c->read = mem_read;
    c->write = mem_write;
    c->close = mem_close;
    // The stream points into the caller's memory without copying, so that memory must outlive it.
    c->hidden.mem.base = static_cast<Uint8*>(mem);
    c->hidden.mem.here = c->hidden.mem.base;
    c->hidden.mem.stop = c->hidden.mem.base + size;
    return c;
}

// A 24-bit bottom-up BMP of any surface's colours.
int SOFT_SDL(SaveBMP_RW)(SDL_Surface* surface, SDL_RWops* dst, int freedst)
{
    if (!surface || !dst)
        return -1;
    // BMP rows are padded to four bytes, so a width of 5 takes 16.
    const Uint32 row = (static_cast<Uint32>(surface->w) * 3 + 3) & ~3u;
    const Uint32 image = row * static_cast<Uint32>(surface->h);
    int ok = 1;
    const Uint8 magic[2] = {'B', 'M'};
    if (dst->write(dst, magic, 2, 1) != 1)
        ok = 0;
    // The pixels start after 14 bytes of file header and 40 of picture header, hence 54. A 5 by 2
    // picture has 32 bytes of pixels and a file size of 86.
    put_le(dst, 54 + image, 4, &ok);
    put_le(dst, 0, 4, &ok);
    put_le(dst, 54, 4, &ok);
    put_le(dst, 40, 4, &ok);
    put_le(dst, static_cast<Uint32>(surface->w), 4, &ok);
    // A positive height tells readers that the bottom row comes first, which the loop below has to
    // match.
    put_le(dst, static_cast<Uint32>(surface->h), 4, &ok);
    put_le(dst, 1, 2, &ok);
    put_le(dst, 24, 2, &ok);
    put_le(dst, 0, 4, &ok);
    put_le(dst, image, 4, &ok);
    put_le(dst, 2835, 4, &ok);
    put_le(dst, 2835, 4, &ok);
    put_le(dst, 0, 4, &ok);
    put_le(dst, 0, 4, &ok);
    // Zeroed once, so the padding at the end of each row is written as zeros; the loop below
    // touches only the first w * 3 bytes.
    Uint8* line = static_cast<Uint8*>(std::calloc(row ? row : 1, 1));
    if (!line)
        ok = 0;
    for (int y = surface->h - 1; ok && y >= 0; --y) {
        for (int x = 0; x < surface->w; ++x) {
            const int c = rgb_of(surface, read_pixel(pixel_at(surface, x, y), surface->format->BytesPerPixel));
            // BMP stores blue first, and blue is the low byte of what rgb_of returns.
            line[x * 3] = Uint8(c);
            line[x * 3 + 1] = Uint8(c >> 8);
            line[x * 3 + 2] = Uint8(c >> 16);
        }
        if (dst->write(dst, line, static_cast<int>(row), 1) != 1)
            ok = 0;
    }
    std::free(line);
    // The stream is closed after a failed write too, so a caller that passes `freedst` must not
    // use it again.
    if (freedst)
        dst->close(dst);
    return ok ? 0 : -1;
}

// The browser build reads no BMP (its pictures are TGA): every stream is
// refused before a byte of it is taken as pixels.
SDL_Surface* SOFT_SDL(LoadBMP_RW)(SDL_RWops* src, int freesrc)
{
    // A caller that handed over the stream has it closed even though no surface comes back.
    if (src && freesrc)
        src->close(src);
    return nullptr;
}

// Returns at once whatever time is asked for, so a loop that calls it is not slowed down.
void SOFT_SDL(Delay)(Uint32) {}

}  // extern "C"
