// frames.cpp: frame composition: two 32-bit frame surfaces that swap every
// frame, the motion-trail blend, the flash, the black fade layer and the
// presentation of the drawn rectangle.
#include "frames.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "checked_alloc.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "sdlptc_console.h"
#include "sdlptc_surface.h"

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

void blend_with_previous(_kynSurface* current, _kynSurface* previous, int drift)
{
    if (!current || !previous || current->bitsPerPixel() != 32 || previous->bitsPerPixel() != 32)
        return;
    const int w = current->width();
    const int h = current->height();
    const int pitch = current->pitch();
    if (w < 1 || h < 1 || previous->width() != w || previous->height() != h || previous->pitch() != pitch ||
        drift < 1 || drift >= w)
        return;

    const uint8_t* prev = static_cast<const uint8_t*>(previous->lock());
    uint8_t* cur = static_cast<uint8_t*>(current->lock());
    if (prev && cur) {
        for (int y = 0; y < h; ++y) {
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
    }
    if (cur)
        current->unlock();
    if (prev)
        previous->unlock();
}

void blend_frames()
{
    blend_with_previous(frame_current, frame_previous, blend_drift);
}

void flash_fill()
{
    if (frame_current)
        frame_current->fill(FLASH_COLOUR);
}

void fade_layer(int level)
{
    if (!black_surface || !frame_current)
        return;
    black_surface->setAlpha(level);
    black_surface->blit(frame_current, 0, 0);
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
