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

#if SILENT_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
// fade_row's and blend_row's SSE2 loops, eight pixels a step; both return
// the pixels done.
int fade_row_avx2(uint32_t* row, int n, uint32_t a, uint32_t keep)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(a));
    const __m256i round = _mm256_set1_epi16(255);
    const __m256i kept = _mm256_set1_epi32(static_cast<int>(keep));
    const __m256i colours_only = _mm256_set1_epi32(0x00FFFFFF);
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
        const __m256i lo = _mm256_unpacklo_epi8(p, zero), hi = _mm256_unpackhi_epi8(p, zero);
        const __m256i lo_cut = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lo, factor), round), 8);
        const __m256i hi_cut = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(hi, factor), round), 8);
        const __m256i colours = _mm256_packus_epi16(_mm256_sub_epi16(lo, lo_cut), _mm256_sub_epi16(hi, hi_cut));
        const __m256i out = _mm256_or_si256(_mm256_and_si256(colours, colours_only), _mm256_and_si256(p, kept));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + x), out);
    }
    return x;
}

int blend_row_avx2(uint32_t* c, const uint32_t* p, int n)
{
    const __m256i colours_only = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i halves = _mm256_set1_epi32(0x00FEFEFE);
    const __m256i fourth = _mm256_set1_epi32(static_cast<int>(0xFF000000));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
        const __m256i low = _mm256_add_epi32(_mm256_and_si256(_mm256_and_si256(a, b), colours_only),
                                             _mm256_srli_epi32(_mm256_and_si256(_mm256_xor_si256(a, b), halves), 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(c + x), _mm256_or_si256(_mm256_and_si256(a, fourth), low));
    }
    return x;
}
#pragma GCC pop_options
#endif

// average over a row of n pixels; eight at a time where `wide` asks for it
// and the processor has them.
void blend_row(uint32_t* c, const uint32_t* p, int n, bool wide)
{
    int x = 0;
#if SILENT_AVX2
    if (wide && raster_simd_avx2)
        x = blend_row_avx2(c, p, n);
#else
    (void)wide;
#endif
    for (; x < n; ++x)
        c[x] = average(c[x], p[x]);
}

// faded over a row of n pixels.
void fade_row(uint32_t* row, int n, uint32_t a, uint32_t keep)
{
    int x = 0;
#if SILENT_AVX2
    if (raster_simd_avx2)
        x = fade_row_avx2(row, n, a, keep);
#endif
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

// The two frames' pixels when they can be blended: 32-bit, of one size and
// pitch, the drift inside a row.
struct blend_frames_view {
    const uint8_t* prev;
    uint8_t* cur;
    int w, h, pitch, drift;
    bool wide;  // the AVX2 twin: with threads only, one thread's blend is as it was
};

int blendable(_kynSurface* current, _kynSurface* previous, int drift)
{
    if (!current || !previous || current->bitsPerPixel() != 32 || previous->bitsPerPixel() != 32)
        return 0;
    const int w = current->width();
    return w >= 1 && current->height() >= 1 && previous->width() == w && previous->height() == current->height() &&
           previous->pitch() == current->pitch() && drift >= 1 && drift < w;
}

// Each row of current reads previous only, so rows can go in bands.
void blend_rows(const blend_frames_view& v, int top, int end)
{
    const int w = v.w, h = v.h, drift = v.drift;
    for (int y = top; y < end; ++y) {
        uint32_t* c = reinterpret_cast<uint32_t*>(v.cur + static_cast<long>(y) * v.pitch);
        // x + drift: the older picture drifts left every frame. The last
        // pixels of a row take the pixels after the row in memory.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(v.prev + static_cast<long>(y) * v.pitch);
        const uint32_t* p = row + drift;
        const int last_row = y == h - 1;
        const int n = last_row ? w - drift : w;
        blend_row(c, p, n, v.wide);
        // Nothing follows the last row: its last pixels take its own last.
        if (last_row)
            for (int x = n; x < w; ++x)
                c[x] = average(c[x], row[w - 1]);
    }
}

}  // namespace

namespace {

// Locks both frames for blend_rows; false (and nothing locked) when they
// cannot be blended.
bool lock_blend(_kynSurface* current, _kynSurface* previous, int drift, blend_frames_view* v)
{
    if (!blendable(current, previous, drift))
        return false;
    const uint8_t* prev = static_cast<const uint8_t*>(previous->lock());
    uint8_t* cur = static_cast<uint8_t*>(current->lock());
    if (!prev || !cur) {
        if (cur)
            current->unlock();
        if (prev)
            previous->unlock();
        return false;
    }
    *v = {prev, cur, current->width(), current->height(), current->pitch(), drift, frame_pool().threads() > 1};
    return true;
}

// The black layer at `alpha` over rows top .. end - 1, as the surface
// blit lays it.
void fade_rows(uint8_t* pixels, long pitch, int w, int top, int end, uint32_t alpha)
{
    // The blit's own path for alpha 128 (an average) clears the fourth byte.
    const uint32_t keep = alpha == 128 ? 0 : 0xFF000000;
    if (alpha == 0)
        return;
    for (int y = top; y < end; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels + y * pitch);
        if (alpha == 255)  // opaque: the black pixel itself
            std::fill(row, row + w, 0u);
        else
            fade_row(row, w, alpha, keep);
    }
}

// A text line keyed on black at `alpha`, as the surface blit lays it: a
// pixel of the line that is 0 in all 32 bits is left out; at 255 the
// colours are copied, below it each colour byte moves (s - d) * a / 255 of
// the way, and the fourth byte becomes 0.
inline uint32_t text_over(uint32_t line, uint32_t pixel, uint32_t alpha)
{
    if (line == 0)
        return pixel;
    if (alpha == 255)
        return line & 0x00FFFFFF;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int s = static_cast<int>((line >> shift) & 255), d = static_cast<int>((pixel >> shift) & 255);
        out |= static_cast<uint32_t>(d + (s - d) * static_cast<int>(alpha) / 255) << shift;
    }
    return out;
}

// What the steps after the scene lay on a gathered frame, in their order.
struct frame_step {
    enum { FLASH, FADE, TEXT } kind;
    uint32_t value;  // the flash's pixel, the fade's or the line's alpha
    // The line's pixels, already cut to the frame: its first row, pitch,
    // size and place.
    const uint8_t* line;
    long line_pitch;
    int x, y, w, h;
    _kynSurface* line_surface;  // locked while the frame is gathered
};

constexpr int GATHERED_STEPS_MAX = 8;

// With several threads the frame is gathered, scene to fade, and drawn in
// one pass of bands when it is needed: each band is drawn, blended, flashed,
// lettered and faded while its rows are in the cache, and the threads meet
// once a frame.
struct gathered_frame {
    bool active = false;
    frame_rows_step draw = nullptr;
    void* context = nullptr;
    blend_frames_view view{};
    int steps = 0;
    frame_step step[GATHERED_STEPS_MAX];
} gathered;

void run_gathered()
{
    const blend_frames_view& v = gathered.view;
    // Nothing drawn before a flash shows: the flash fills every pixel.
    int first = 0;
    for (int k = 0; k < gathered.steps; ++k)
        if (gathered.step[k].kind == frame_step::FLASH)
            first = k;
    const bool flashed = gathered.steps > 0 && gathered.step[first].kind == frame_step::FLASH;
    in_bands(v.h, [&](int top, int end) {
        if (!flashed) {
            gathered.draw(gathered.context, top, end);
            blend_rows(v, top, end);
        }
        for (int k = flashed ? first : 0; k < gathered.steps; ++k) {
            const frame_step& st = gathered.step[k];
            if (st.kind == frame_step::FLASH) {
                for (int y = top; y < end; ++y) {
                    uint32_t* row = reinterpret_cast<uint32_t*>(v.cur + static_cast<long>(y) * v.pitch);
                    std::fill(row, row + v.w, st.value);
                }
            } else if (st.kind == frame_step::FADE) {
                fade_rows(v.cur, v.pitch, v.w, top, end, st.value);
            } else {
                const int from = std::max(top, st.y), to = std::min(end, st.y + st.h);
                for (int y = from; y < to; ++y) {
                    const uint32_t* line = reinterpret_cast<const uint32_t*>(st.line + (y - st.y) * st.line_pitch);
                    uint32_t* row = reinterpret_cast<uint32_t*>(v.cur + static_cast<long>(y) * v.pitch) + st.x;
                    for (int x = 0; x < st.w; ++x)
                        row[x] = text_over(line[x], row[x], st.value);
                }
            }
        }
    }, true);
}

// The next step of the gathered frame; null, and the frame drawn, when it
// has no room left.
frame_step* next_step()
{
    if (!gathered.active)
        return nullptr;
    if (gathered.steps == GATHERED_STEPS_MAX) {
        frames_finish();
        return nullptr;
    }
    return &gathered.step[gathered.steps++];
}

}  // namespace

void blend_with_previous(_kynSurface* current, _kynSurface* previous, int drift)
{
    blend_frames_view v;
    if (!lock_blend(current, previous, drift, &v))
        return;
    in_bands(v.h, [&](int top, int end) { blend_rows(v, top, end); });
    current->unlock();
    previous->unlock();
}

int frames_gather(frame_rows_step draw, void* context)
{
    frames_finish();
    if (frame_pool().threads() < 2 || !draw ||
        !lock_blend(frame_current, frame_previous, blend_drift, &gathered.view))
        return 0;
    gathered.active = true;
    gathered.draw = draw;
    gathered.context = context;
    gathered.steps = 0;
    return 1;
}

void frames_finish()
{
    if (!gathered.active)
        return;
    run_gathered();
    gathered.active = false;
    for (int k = 0; k < gathered.steps; ++k)
        if (gathered.step[k].kind == frame_step::TEXT)
            gathered.step[k].line_surface->unlock();
    gathered.steps = 0;
    frame_current->unlock();
    frame_previous->unlock();
}

void blend_frames()
{
    blend_with_previous(frame_current, frame_previous, blend_drift);
}

void flash_fill()
{
    if (!frame_current)
        return;
    const uint32_t white = frame_current->mapRGB(FLASH_COLOUR >> 16, (FLASH_COLOUR >> 8) & 255, FLASH_COLOUR & 255);
    if (frame_step* st = next_step()) {
        *st = {frame_step::FLASH, white, nullptr, 0, 0, 0, 0, 0, nullptr};
        return;
    }
    // One thread fills through the surface library, several in bands.
    uint8_t* pixels = frame_pool().threads() > 1 ? lock_frame(frame_current) : nullptr;
    if (!pixels) {
        frame_current->fill(FLASH_COLOUR);
        return;
    }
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

void frames_lay_text(_kynSurface* line, int32_t x, int32_t y, int alpha)
{
    if (!line || !frame_current)
        return;
    const uint32_t a = static_cast<uint32_t>(alpha) & 255;
    line->setAlpha(alpha);
    // Gathered: a 32-bit line, cut to the frame here.
    const int32_t fw = frame_current->width(), fh = frame_current->height();
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = std::min(x + line->width(), fw), bottom = std::min(y + line->height(), fh);
    if (gathered.active && line->bitsPerPixel() == 32) {
        if (a == 0 || left >= right || top >= bottom)
            return;
        const uint8_t* pixels = static_cast<const uint8_t*>(line->lock());
        if (pixels) {
            frame_step* st = next_step();
            if (st) {
                const long pitch = line->pitch();
                *st = {frame_step::TEXT, a, pixels + (top - y) * pitch + (left - x) * 4, pitch,
                       left, top, right - left, bottom - top, line};
                return;
            }
            line->unlock();
        }
    }
    frames_finish();
    line->blit(frame_current, x, y);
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
    const bool same_size = black_surface->width() == frame_current->width() &&
                           black_surface->height() == frame_current->height();
    if (same_size) {
        if (frame_step* st = next_step()) {
            *st = {frame_step::FADE, alpha, nullptr, 0, 0, 0, 0, 0, nullptr};
            return;
        }
    }
    uint8_t* pixels = frame_pool().threads() > 1 && same_size ? lock_frame(frame_current) : nullptr;
    if (!pixels) {
        black_surface->blit(frame_current, 0, 0);
        return;
    }
    const int w = frame_current->width();
    const long pitch = frame_current->pitch();
    in_bands(frame_current->height(), [&](int top, int end) { fade_rows(pixels, pitch, w, top, end, alpha); });
    frame_current->unlock();
}

void present_and_swap()
{
    if (!frame_current)
        return;
    frames_finish();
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
    frames_finish();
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
    frames_finish();
    if (frame_current)
        frame_current->fill(0);
    if (frame_previous)
        frame_previous->fill(0);
}

void frames_destroy()
{
    frames_finish();
    delete black_surface;
    delete frame_b;
    delete frame_a;
    black_surface = frame_b = frame_a = nullptr;
    frame_current = frame_previous = nullptr;
}
