// frames.cpp: frame composition: two 32-bit frame surfaces that swap every
// frame, the motion-trail blend, the flash, the black fade layer and the
// presentation of the drawn rectangle.
#include "frames.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <utility>

#include "band_pool.h"
#include "checked_alloc.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "sdlptc_console.h"
#include "sdlptc_surface.h"
#include "simd.h"

_kynSurface* frame_current = nullptr;
_kynSurface* frame_previous = nullptr;

namespace {

constexpr uint32_t FLASH_COLOUR = 0xFAFAFA;

_kynSurface* frame_a = nullptr;
_kynSurface* frame_b = nullptr;
_kynSurface* black_surface = nullptr;
// Only this part of a frame is ever drawn on the screen.
_kynRect present_rect(PRESENT_X, PRESENT_Y, PRESENT_WIDTH, PRESENT_HEIGHT);
// Where the frame's top-left corner stands on the screen.
int32_t picture_x = 0;
int32_t picture_y = 0;
int32_t blend_drift = 1;

_kynSurface* new_frame_surface(_kynPTC* console, const char* label)
{
    _kynSurface* s = new (__FILE__, __LINE__, label) _kynSurface;
    const frame_geometry& g = frame_geometry_current();
    // Without a console (a recording) the frames are plain memory surfaces
    // that are never presented.
    if (console)
        s->create(console, g.width, g.height, _kynFormat(FORMAT_XRGB8888), SYSTEM_MEMORY, 0);
    else
        s->create(g.width, g.height, _kynFormat(FORMAT_XRGB8888), SYSTEM_MEMORY, 0);
    return s;
}

// Per-byte (a + b) >> 1 of the three colour bytes; the fourth byte is a's.
inline uint32_t average(uint32_t current, uint32_t previous)
{
    const uint32_t low = (current & previous & 0x00FFFFFF) + (((current ^ previous) & 0x00FEFEFE) >> 1);
    return (current & 0xFF000000) | low;
}

// The black layer at alpha a (1..254) over a pixel, as the surface blit
// lays it: d + floor((0 - d) * a / 256) for each colour byte, so
// d - ceil(d * a / 256); the fourth byte is kept where `keep` has it. Two
// bytes at a time: each product fits its 16 bits, and the rounding constant
// carries into none.
inline uint32_t faded(uint32_t pixel, uint32_t a, uint32_t keep)
{
    const uint32_t rb = pixel & 0x00FF00FF, g = pixel & 0x0000FF00;
    const uint32_t rb_cut = ((rb * a + 0x00FF00FF) >> 8) & 0x00FF00FF;
    const uint32_t g_cut = ((g * a + 0x0000FF00) >> 8) & 0x0000FF00;
    return (pixel & keep) | (rb - rb_cut) | (g - g_cut);
}

// faded over a row of n pixels.
void fade_row(uint32_t* row, int n, uint32_t a, uint32_t keep)
{
    int x = 0;
#if SILENT_SSE2
    // Four pixels at a time, a byte to each 16-bit lane: d * a + 255 fits.
    const __m128i zero = _mm_setzero_si128();
    const __m128i factor = _mm_set1_epi16(static_cast<short>(a));
    const __m128i round = _mm_set1_epi16(255);
    const __m128i kept = _mm_set1_epi32(static_cast<int>(keep));
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        const __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
        const __m128i lo_cut = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, factor), round), 8);
        const __m128i hi_cut = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, factor), round), 8);
        const __m128i colours = _mm_packus_epi16(_mm_sub_epi16(lo, lo_cut), _mm_sub_epi16(hi, hi_cut));
        // The fourth byte of the sum is garbage: take it from p, or 0.
        const __m128i out = _mm_or_si128(_mm_andnot_si128(_mm_set1_epi32(int(0xFF000000)), colours),
                                         _mm_and_si128(p, kept));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), out);
    }
#endif
    for (; x < n; ++x)
        row[x] = faded(row[x], a, keep);
}

// rows(top, end) for the rows 0 .. height - 1 in bands over frame_pool's
// threads, one a thread, or as the picture is cut when `picture`: for the
// steps that treat each row alone.
template <class Rows>
void in_bands(int height, Rows&& rows, bool picture = false)
{
    band_pool& pool = frame_pool();
    const int bands = picture ? picture_bands(pool.threads(), height)
                              : pool.threads() < height ? pool.threads() : height;
    auto band = [&](int b) {
        int32_t top, end;
        band_rows(0, height, bands, b, &top, &end);
        rows(top, end);
    };
    pool.run(bands, band);
}

// The 32-bit pixels of a frame surface, locked; null (and nothing locked)
// for any other surface.
uint8_t* lock_frame(_kynSurface* s)
{
    if (!s || s->bitsPerPixel() != 32 || s->width() < 1 || s->height() < 1)
        return nullptr;
    return static_cast<uint8_t*>(s->lock());
}

}  // namespace

void frames_create(_kynPTC* console)
{
    const frame_geometry& g = frame_geometry_current();
    present_rect = _kynRect(g.present_x, g.present_y, g.present_width, g.present_height);
    picture_x = g.picture_x;
    picture_y = g.picture_y;
    blend_drift = g.drift;
    frame_a = new_frame_surface(console, "frame surface");
    frame_b = new_frame_surface(console, "frame surface");
    black_surface = new_frame_surface(console, "black surface");
    if (!frame_a->isValid() || !frame_b->isValid())
        fatal_failure("could not create surface");
    if (!black_surface->isValid())
        fatal_failure("can't create black surface!");
    frame_current = frame_a;
    frame_previous = frame_b;
}

namespace {

// blend_with_previous, each band drawn first by `draw` when given.
int blend_bands(_kynSurface* current, _kynSurface* previous, int drift, frame_rows_step draw, void* context)
{
    if (!current || !previous || current->bitsPerPixel() != 32 || previous->bitsPerPixel() != 32)
        return 0;
    const int w = current->width();
    const int h = current->height();
    const int pitch = current->pitch();
    if (w < 1 || h < 1 || previous->width() != w || previous->height() != h || previous->pitch() != pitch ||
        drift < 1 || drift >= w)
        return 0;

    const uint8_t* prev = static_cast<const uint8_t*>(previous->lock());
    uint8_t* cur = static_cast<uint8_t*>(current->lock());
    // Each row of current reads previous only, so rows can go in bands.
    if (prev && cur) {
        in_bands(h, [&](int top, int end) {
            if (draw)
                draw(context, top, end);
            for (int y = top; y < end; ++y) {
                uint32_t* c = reinterpret_cast<uint32_t*>(cur + static_cast<long>(y) * pitch);
                // x + drift: the older picture drifts left every frame. The
                // last pixels of a row take the pixels after the row in memory.
                const uint32_t* row = reinterpret_cast<const uint32_t*>(prev + static_cast<long>(y) * pitch);
                const uint32_t* p = row + drift;
                const int last_row = y == h - 1;
                const int n = last_row ? w - drift : w;
                for (int x = 0; x < n; ++x)
                    c[x] = average(c[x], p[x]);
                // Nothing follows the last row: its last pixels take its own last.
                if (last_row)
                    for (int x = n; x < w; ++x)
                        c[x] = average(c[x], row[w - 1]);
            }
        }, draw != nullptr);
    }
    if (cur)
        current->unlock();
    if (prev)
        previous->unlock();
    return prev && cur;
}

}  // namespace

void blend_with_previous(_kynSurface* current, _kynSurface* previous, int drift)
{
    blend_bands(current, previous, drift, nullptr, nullptr);
}

int blend_frames_after(frame_rows_step draw, void* context)
{
    return blend_bands(frame_current, frame_previous, blend_drift, draw, context);
}

void blend_frames()
{
    blend_with_previous(frame_current, frame_previous, blend_drift);
}

void flash_fill()
{
    // One thread fills through the surface library, several in bands.
    uint8_t* pixels = frame_pool().threads() > 1 ? lock_frame(frame_current) : nullptr;
    if (!pixels) {
        if (frame_current)
            frame_current->fill(FLASH_COLOUR);
        return;
    }
    const uint32_t white = frame_current->mapRGB(FLASH_COLOUR >> 16, (FLASH_COLOUR >> 8) & 255, FLASH_COLOUR & 255);
    const int w = frame_current->width();
    const long pitch = frame_current->pitch();
    in_bands(frame_current->height(), [&](int top, int end) {
        for (int y = top; y < end; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(pixels + y * pitch);
            std::fill(row, row + w, white);
        }
    });
    frame_current->unlock();
}

void fade_layer(int level)
{
    if (!black_surface || !frame_current)
        return;
    black_surface->setAlpha(level);
    const uint32_t alpha = static_cast<uint32_t>(level) & 255;
    // One thread blits. For several: the frame surfaces are all 32-bit and
    // of one size, so the blit is the black layer laid pixel by pixel, which
    // goes in bands.
    uint8_t* pixels = frame_pool().threads() > 1 && black_surface->width() == frame_current->width() &&
                              black_surface->height() == frame_current->height()
                          ? lock_frame(frame_current)
                          : nullptr;
    if (!pixels) {
        black_surface->blit(frame_current, 0, 0);
        return;
    }
    const int w = frame_current->width();
    const long pitch = frame_current->pitch();
    // The blit's own path for alpha 128 (an average) clears the fourth byte.
    const uint32_t keep = alpha == 128 ? 0 : 0xFF000000;
    if (alpha != 0) {
        in_bands(frame_current->height(), [&](int top, int end) {
            for (int y = top; y < end; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(pixels + y * pitch);
                if (alpha == 255) {  // opaque: the black pixel itself
                    std::fill(row, row + w, 0u);
                    continue;
                }
                fade_row(row, w, alpha, keep);
            }
        });
    }
    frame_current->unlock();
}

void present_and_swap()
{
    if (!frame_current)
        return;
    if (frame_current->console)
        frame_current->present(frame_current->console, present_rect,
                               _kynRect(present_rect.x + picture_x, present_rect.y + picture_y, present_rect.w,
                                        present_rect.h));
    std::swap(frame_current, frame_previous);
}

void frames_copy_presented(uint32_t* screen, int pitch)
{
    if (!frame_current || !screen)
        return;
    const uint8_t* src = static_cast<const uint8_t*>(frame_current->lock());
    if (!src)
        return;
    const int from_pitch = frame_current->pitch();
    uint8_t* dst = reinterpret_cast<uint8_t*>(screen);
    const size_t bytes = static_cast<size_t>(present_rect.w) * 4;
    for (int y = present_rect.y; y < present_rect.y + present_rect.h; ++y)
        std::memcpy(dst + static_cast<long>(y + picture_y) * pitch + (present_rect.x + picture_x) * 4,
                    src + static_cast<long>(y) * from_pitch + present_rect.x * 4, bytes);
    frame_current->unlock();
}

void frames_clear()
{
    if (frame_current)
        frame_current->fill(0);
    if (frame_previous)
        frame_previous->fill(0);
}

void frames_destroy()
{
    delete black_surface;
    delete frame_b;
    delete frame_a;
    black_surface = frame_b = frame_a = nullptr;
    frame_current = frame_previous = nullptr;
}
