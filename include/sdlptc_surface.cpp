// sdlptc_surface.cpp: the pixel surface (creation, locking, blits, fills,
// colour key, alpha, colour mapping, clipping, palettes).
#include "sdlptc_surface.h"

#include <algorithm>
#include <cstring>

#include "sdlptc_console.h"

namespace {

// How often lock() asks a refusing SDL again, 10 ms apart, before it gives up.
constexpr int LOCK_ATTEMPTS = 100;

// The hardware flag is only a request: SDL may hand back a software surface, so inVideoMemory
// reads the flags of the finished surface.
Uint32 creation_flags(int memoryType, int flags)
{
    Uint32 sdl = memoryType == VIDEO_MEMORY ? SDL_HWSURFACE : SDL_SWSURFACE;
    if (flags & SURFACE_COLORKEY)
        sdl |= SDL_SRCCOLORKEY;
    if (flags & SURFACE_ALPHA)
        sdl |= SDL_SRCALPHA;
    return sdl;
}

// SDL's must-lock rule.
bool must_lock(const SDL_Surface* s)
{
    return s->offset != 0 || (s->flags & (SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_RLEACCEL)) != 0;
}

// An 8-bit format with any other id keeps the new palette's black entries.
_kynPalette initial_palette(int id)
{
    _kynPalette palette;
    if (id == FORMAT_GREY8)
        palette.setGreyscale();
    else if (id == FORMAT_RGB332)
        palette.setRGB332();
    return palette;
}

// Callers dereference the screen right after this test, so an open console without a screen must
// count as closed.
bool console_open(const _kynPTC* console)
{
    return console && console->isOpen && console->screen;
}

}  // namespace

_kynSurface::_kynSurface(const _kynSurface& source)
{
    // The member defaults are already in place, so the free inside assign meets a null surface. An
    // empty source leaves this one empty.
    assign(source);
}

_kynSurface::_kynSurface(int width, int height, const _kynFormat& format, int memoryType, int flags)
{
    create(width, height, format, memoryType, flags);
}

_kynSurface::_kynSurface(void* pixels, int width, int height, int pitch, const _kynFormat& format)
{
    createFrom(pixels, width, height, pitch, format);
}

_kynSurface::_kynSurface(const char* fileName, int memoryType)
{
    loadFile(fileName, memoryType);
}

_kynSurface::_kynSurface(binfile& stream, int memoryType)
{
    loadStream(stream, memoryType);
}

_kynSurface::_kynSurface(_kynPTC* console_, int memoryType, int flags)
{
    create(console_, memoryType, flags);
}

_kynSurface::_kynSurface(_kynPTC* console_, int width, int height, const _kynFormat& format,
                         int memoryType, int flags)
{
    create(console_, width, height, format, memoryType, flags);
}

_kynSurface::_kynSurface(_kynPTC* console_, const char* fileName, int memoryType)
{
    // With a closed console the file is not tried and the surface stays empty; isValid tells the
    // caller.
    if (!console_open(console_))
        return;
    console = console_;
    loadFile(fileName, memoryType);
}

_kynSurface::~_kynSurface()
{
    free();
}

_kynSurface& _kynSurface::operator=(const _kynSurface& source)
{
    assign(source);
    return *this;
}

int _kynSurface::create(int width, int height, const _kynFormat& format, int memoryType, int flags)
{
    // Freed before the size check, so a refused size leaves an empty surface, not the old pixels.
    free();
    if (width < 0 || height < 0)
        return 0;
    surface = SDL_CreateRGBSurface(creation_flags(memoryType, flags), width, height, sdlptc_sdl_depth(format),
                                   format.rMask, format.gMask, format.bMask, format.aMask);
    // Pixels of an 8-bit surface are indices, so they need a defined palette from the start: grey
    // ramp, colour cube or black, chosen by the format id.
    if (surface && format.bits == 8)
        setPalette(initial_palette(format.id));
    return surface ? 1 : 0;
}

int _kynSurface::create(_kynPTC* console_, int memoryType, int flags)
{
    if (!console_open(console_))
        return 0;
    console = console_;
    return create(console_->screen->w, console_->screen->h, console_->format(), memoryType, flags);
}

int _kynSurface::create(_kynPTC* console_, int width, int height, const _kynFormat& format,
                        int memoryType, int flags)
{
    free();
    if (!console_open(console_))
        return 0;
    console = console_;
    return create(width, height, format, memoryType, flags);
}

int _kynSurface::createFrom(void* pixels, int width, int height, int pitch, const _kynFormat& format)
{
    free();
    // A row must fit in the pitch, or SDL would read past the caller's rows.
    if (!pixels || width < 0 || height < 0 || pitch < 0 ||
        static_cast<long long>(pitch) < static_cast<long long>(width) * format.bytes())
        return 0;
    // SDL does not take ownership of these pixels: free() later releases SDL's surface structure
    // and leaves the caller's memory alone.
    surface = SDL_CreateRGBSurfaceFrom(pixels, width, height, sdlptc_sdl_depth(format), pitch, format.rMask,
                                       format.gMask, format.bMask, format.aMask);
    if (surface && format.bits == 8)
        setPalette(initial_palette(format.id));
    return surface ? 1 : 0;
}

// Drops only the SDL surface. console and lockCount keep their values, which is why assign resets
// them itself.
void _kynSurface::free()
{
    if (surface)
        SDL_FreeSurface(surface);
    surface = nullptr;
}

int _kynSurface::assign(const _kynSurface& source)
{
    if (!source.surface)
        return 0;
    // Must come before free(), which would destroy the very pixels to be copied.
    if (&source == this)
        return 1;
    free();
    // The old console and lock count belong to the surface just freed. The source's console is
    // taken over only at the end, so a failed copy leaves it null.
    console = nullptr;
    lockCount = 0;
    const int memoryType = source.inVideoMemory() ? VIDEO_MEMORY : SYSTEM_MEMORY;
    if (!create(source.width(), source.height(), source.format(), memoryType, 0))
        return 0;
    // The cast is needed because blit may lock its source for an 8-bit copy, which changes
    // lockCount until the matching unlock.
    if (!const_cast<_kynSurface&>(source).blit(this, 0, 0)) {
        free();
        lockCount = 0;
        return 0;
    }
    // The raw 8-bit copy moves indices only, so the palette must follow for the colours to match.
    // On a surface without a palette this does nothing.
    setPalette(source.palette());
    console = source.console;
    return 1;
}

void* _kynSurface::lock()
{
    if (!surface)
        return nullptr;
    if (must_lock(surface)) {
        // The first try counts as attempt 1, so a steady refusal means 100 tries with 99 waits
        // between them, about one second. Giving up leaves lockCount unchanged, so no unlock is
        // due for a null answer.
        int attempts = 1;
        while (SDL_LockSurface(surface) < 0) {
            if (attempts++ >= LOCK_ATTEMPTS)
                return nullptr;
            SDL_Delay(10);
        }
    }
    ++lockCount;
    return surface->pixels;
}

void _kynSurface::unlock()
{
    if (!surface)
        return;
    // The rule is evaluated afresh here, so the surface's flags should not change between a lock
    // and its unlock, or SDL's own locks lose their pairing.
    if (must_lock(surface))
        SDL_UnlockSurface(surface);
    --lockCount;
}

int _kynSurface::width() const
{
    return surface ? surface->w : 0;
}

int _kynSurface::height() const
{
    return surface ? surface->h : 0;
}

int _kynSurface::pitch() const
{
    return surface ? surface->pitch : 0;
}

int _kynSurface::bitsPerPixel() const
{
    return surface ? sdlptc_pixel_bits(surface->format) : 0;
}

int _kynSurface::bytesPerPixel() const
{
    return surface ? surface->format->BytesPerPixel : 0;
}

int _kynSurface::pixelCount() const
{
    // Counts visible pixels only, without the padding that pitch may add to each row.
    return surface ? surface->w * surface->h : 0;
}

int _kynSurface::inVideoMemory() const
{
    return surface && (surface->flags & SDL_HWSURFACE) ? 1 : 0;
}

int _kynSurface::inSystemMemory() const
{
    return surface && !(surface->flags & SDL_HWSURFACE) ? 1 : 0;
}

int _kynSurface::attributes() const
{
    if (!surface)
        return 0;
    // SDL's flag values differ from the ATTRIBUTE bits, so each one is translated separately.
    const Uint32 f = surface->flags;
    int bits = 0;
    if (f & SDL_HWACCEL) bits |= ATTRIBUTE_HWACCEL;
    if (f & SDL_SRCCOLORKEY) bits |= ATTRIBUTE_COLORKEY;
    if (f & SDL_RLEACCEL) bits |= ATTRIBUTE_RLEACCEL;
    if (f & SDL_SRCALPHA) bits |= ATTRIBUTE_ALPHA;
    if (f & SDL_PREALLOC) bits |= ATTRIBUTE_PREALLOC;
    return bits;
}

_kynRect _kynSurface::rect() const
{
    return _kynRect(0, 0, width(), height());
}

_kynFormat _kynSurface::format() const
{
    return _kynFormat(surface ? surface->format : nullptr);
}

int _kynSurface::getFormat(_kynFormat& out) const
{
    if (!surface)
        return 0;
    // Reached only with a surface present; for an empty one, out keeps its old contents.
    out = format();
    return 1;
}

int _kynSurface::isValid() const
{
    return surface ? 1 : 0;
}

int _kynSurface::blit(_kynSurface* destination, int x, int y)
{
    if (!surface || !destination || !destination->surface)
        return 0;
    SDL_Surface* dst = destination->surface;
    // One surface with another depth is enough to need SDL's conversion; only an 8-bit pair takes
    // the raw path below.
    if (surface->format->BitsPerPixel != 8 || dst->format->BitsPerPixel != 8) {
        SDL_Rect from = rect().sdl();
        // SDL writes the clipped rectangle back into its target argument, so it gets a local one.
        SDL_Rect to = _kynRect(x, y, width(), height()).sdl();
        return SDL_BlitSurface(surface, &from, dst, &to) == 0 ? 1 : 0;
    }

    // Both 8-bit: raw rows of pitch bytes, no key, alpha, clip or palette.
    uint8_t* source_pixels = static_cast<uint8_t*>(lock());
    // Both locks are taken before any copying. When a surface is blitted onto itself it is locked
    // twice here and unlocked twice below.
    uint8_t* target_pixels = static_cast<uint8_t*>(destination->lock());
    // The arithmetic is done in 64 bits, so negating an extreme x or y and multiplying rows by
    // pitch cannot overflow an int.
    const long long source_pitch = surface->pitch;
    const long long target_pitch = dst->pitch;
    if (source_pixels && target_pixels && x <= target_pitch && y <= dst->h) {
        // A negative position cuts off the start of the source instead: x = -10 skips ten bytes of
        // each row and begins at target column 0.
        const long long skip_x = x < 0 ? -static_cast<long long>(x) : 0;
        const long long skip_y = y < 0 ? -static_cast<long long>(y) : 0;
        const long long to_x = x < 0 ? 0 : x;
        const long long to_y = y < 0 ? 0 : y;
        // Rows are limited by pitch, not width. With source pitch 100 and target pitch 64, x = 50
        // copies min(100, 14) = 14 bytes, and x = -10 copies min(90, 64) = 64.
        const long long length = std::min(source_pitch - skip_x, target_pitch - to_x);
        const long long rows = std::min(surface->h - skip_y, dst->h - to_y);
        // Either value is zero or negative when the shifted source misses the target, and a
        // negative length would turn into a huge size_t.
        if (length > 0 && rows > 0) {
            const uint8_t* from = source_pixels + skip_y * source_pitch + skip_x;
            uint8_t* to = target_pixels + to_y * target_pitch + to_x;
            for (long long row = 0; row < rows; ++row) {
                // memmove: a surface may be blitted onto itself.
                std::memmove(to, from, static_cast<size_t>(length));
                from += source_pitch;
                to += target_pitch;
            }
        }
    }
    // Only a lock that succeeded is undone, since a failed one was never counted.
    if (target_pixels)
        destination->unlock();
    if (source_pixels)
        unlock();
    // A position that leaves nothing to copy still counts as success.
    return 1;
}

int _kynSurface::blit(_kynSurface* destination, const _kynRect& source, const _kynRect& target)
{
    if (!surface || !destination || !destination->surface)
        return 0;
    // This form goes through SDL even for two 8-bit surfaces, so clip and colour key apply here.
    // SDL uses only the target's position and does not scale to its size.
    SDL_Rect from = source.sdl();
    SDL_Rect to = target.sdl();
    return SDL_BlitSurface(surface, &from, destination->surface, &to) == 0 ? 1 : 0;
}

int _kynSurface::blit(_kynPTC* console_, int x, int y)
{
    if (!surface || !console_open(console_))
        return 0;
    SDL_Rect from = rect().sdl();
    SDL_Rect to = _kynRect(x, y, width(), height()).sdl();
    return SDL_BlitSurface(surface, &from, console_->screen, &to) == 0 ? 1 : 0;
}

int _kynSurface::blit(_kynPTC* console_, const _kynRect& source, const _kynRect& target)
{
    if (!surface || !console_open(console_))
        return 0;
    SDL_Rect from = source.sdl();
    SDL_Rect to = target.sdl();
    return SDL_BlitSurface(surface, &from, console_->screen, &to) == 0 ? 1 : 0;
}

int _kynSurface::present(_kynPTC* console_, const _kynRect& source, const _kynRect& target)
{
    if (!console_open(console_))
        return 0;
    // The result is ignored, so the screen is updated even if this surface is empty.
    blit(console_, source, target);
    console_->updateScreen();
    return 1;
}

int _kynSurface::fill(uint32_t colour)
{
    if (!surface)
        return 0;
    // SDL_FillRect wants a raw pixel, not a colour: 0xFF8000 is split into 255, 128 and 0 first.
    // On a palette surface the nearest entry is chosen, so the result depends on the palette set
    // at that moment.
    const Uint32 pixel = mapRGB((colour >> 16) & 255, (colour >> 8) & 255, colour & 255);
    return SDL_FillRect(surface, nullptr, pixel) == 0 ? 1 : 0;
}

int _kynSurface::fill(const _kynRect& area, uint32_t colour)
{
    if (!surface)
        return 0;
    // SDL clips the rectangle in place, so it works on a copy and the caller's area stays as it
    // was.
    SDL_Rect r = area.sdl();
    const Uint32 pixel = mapRGB((colour >> 16) & 255, (colour >> 8) & 255, colour & 255);
    return SDL_FillRect(surface, &r, pixel) == 0 ? 1 : 0;
}

int _kynSurface::setAlpha(int alpha)
{
    if (!surface)
        return 0;
    // alpha wraps instead of being clamped: 256 becomes 0 and 300 becomes 44.
    return SDL_SetAlpha(surface, SDL_SRCALPHA, static_cast<Uint8>(alpha & 255)) == 0 ? 1 : 0;
}

int _kynSurface::clearAlpha()
{
    if (!surface)
        return 0;
    return SDL_SetAlpha(surface, 0, 0) == 0 ? 1 : 0;
}

int _kynSurface::setColorKey(uint32_t key, int rle)
{
    if (!surface)
        return 0;
    // A caller with an RGB colour must pass it through mapRGB first. Once SDL has run-length
    // encoded the surface, lock() has to go through SDL to reach plain pixels.
    const Uint32 flags = SDL_SRCCOLORKEY | (rle ? SDL_RLEACCEL : 0);
    return SDL_SetColorKey(surface, flags, key) == 0 ? 1 : 0;
}

int _kynSurface::clearColorKey()
{
    if (!surface)
        return 0;
    return SDL_SetColorKey(surface, 0, 0) == 0 ? 1 : 0;
}

uint32_t _kynSurface::mapRGB(int r, int g, int b) const
{
    // The 0 for an empty surface is also a valid pixel value, so it cannot serve as an error test.
    if (!surface)
        return 0;
    return SDL_MapRGB(surface->format, static_cast<Uint8>(r & 255), static_cast<Uint8>(g & 255),
                      static_cast<Uint8>(b & 255));
}

uint32_t _kynSurface::mapRGBA(int r, int g, int b, int a) const
{
    if (!surface)
        return 0;
    // In a format without an alpha mask, a has no effect on the result.
    return SDL_MapRGBA(surface->format, static_cast<Uint8>(r & 255), static_cast<Uint8>(g & 255),
                       static_cast<Uint8>(b & 255), static_cast<Uint8>(a & 255));
}

void _kynSurface::getRGB(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b) const
{
    if (!surface)
        return;
    // SDL fills all three values, so it gets locals; the caller may then pass null for a channel
    // it does not want. An empty surface leaves the outputs untouched.
    Uint8 red, green, blue;
    SDL_GetRGB(pixel, surface->format, &red, &green, &blue);
    if (r) *r = red;
    if (g) *g = green;
    if (b) *b = blue;
}

void _kynSurface::getRGBA(uint32_t pixel, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) const
{
    if (!surface)
        return;
    // For a format without alpha SDL reports 255, fully opaque.
    Uint8 red, green, blue, alpha;
    SDL_GetRGBA(pixel, surface->format, &red, &green, &blue, &alpha);
    if (r) *r = red;
    if (g) *g = green;
    if (b) *b = blue;
    if (a) *a = alpha;
}

int _kynSurface::setClip(const _kynRect& area)
{
    if (!surface)
        return 0;
    SDL_Rect r = area.sdl();
    // SDL trims the area to the surface's bounds. The clip limits SDL blits and fills that draw
    // onto this surface, but not the raw 8-bit copy in blit.
    SDL_SetClipRect(surface, &r);
    return 1;
}

int _kynSurface::resetClip()
{
    if (!surface)
        return 0;
    // A null rectangle makes the whole surface the clip area again.
    SDL_SetClipRect(surface, nullptr);
    return 1;
}

int _kynSurface::setPalette(const _kynPalette& source)
{
    if (!surface || !surface->format->palette || !source.data)
        return 0;
    // SDL wants separate channel bytes, so each packed entry is unpacked: 0x00FF8040 becomes red
    // 255, green 128, blue 64.
    SDL_Color colours[PALETTE_ENTRIES];
    for (int i = 0; i < PALETTE_ENTRIES; ++i) {
        const uint32_t c = source.data[i];
        colours[i].r = static_cast<Uint8>((c >> 16) & 255);
        colours[i].g = static_cast<Uint8>((c >> 8) & 255);
        colours[i].b = static_cast<Uint8>(c & 255);
        colours[i].unused = 0;
    }
    SDL_SetColors(surface, colours, 0, PALETTE_ENTRIES);
    return 1;
}

int _kynSurface::getPalette(_kynPalette& destination) const
{
    if (!surface || !surface->format->palette || !surface->format->palette->colors)
        return 0;
    const SDL_Palette* sdl = surface->format->palette;
    // Locked only after the surface checks, so no early return leaves a lock open. A palette
    // without a block gives null and is not counted.
    uint32_t* entries = destination.lock();
    if (!entries)
        return 0;
    // Keeps the loop inside both arrays. If SDL's palette has 16 colours, entries 16 to 255 of the
    // destination keep what they held.
    const int count = std::min(std::max(sdl->ncolors, 0), PALETTE_ENTRIES);
    for (int i = 0; i < count; ++i) {
        const SDL_Color& c = sdl->colors[i];
        entries[i] = static_cast<uint32_t>(c.r) * 65536 + static_cast<uint32_t>(c.g) * 256 + c.b;
    }
    destination.unlock();
    return 1;
}

_kynPalette _kynSurface::palette() const
{
    _kynPalette result;
    // The result is not needed: if the surface has no palette, the new object stays all black and
    // is returned that way.
    getPalette(result);
    return result;
}
