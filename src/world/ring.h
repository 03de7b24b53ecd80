// ring.h: the ring of single-pixel dots around the planet: the dot record with
// its trail, the random ring generators, the per-frame motion and the drawing
// of one dot with its fading trail into the rasterizer's locked pixels.
#pragma once

#include <cmath>
#include <cstdint>

#include "simd.h"
#include "world.h"

constexpr int RING_DOT_COUNT = 500;  // dots in the drawn ring table
constexpr int RING_TRAIL_LENGTH = 8;

// Distance colours (0x00RRGGBB): up to 350, over 350 up to 500, over 500.
constexpr uint32_t dot_colour_near = 0xFAFAFA;
constexpr uint32_t dot_colour_mid = 0x969696;
constexpr uint32_t dot_colour_far = 0x323232;

// One recorded trail point: screen pixel and the dot's colour at the time.
struct postab {
    int32_t x;
    int32_t y;
    uint32_t colour;
    postab() : x(0), y(0), colour(0) {}
};

struct worldSaturnRingDot : worldVertex {
    uint32_t colour;                  // distance colour from scene_project
    postab trail[RING_TRAIL_LENGTH];  // ring buffer of recent screen positions
    int32_t trail_index;              // newest entry, 0..7
    worldSaturnRingDot() : worldVertex(), colour(0), trail_index(0) {}
};

// The ring table that is projected, sorted and drawn (RING_DOT_COUNT dots);
// owned by the intro, null when there is none.
extern worldSaturnRingDot* drawn_ring;

// Trail colours, darkest first; written by ring_generate_wide.
extern uint32_t trail_ramp_far[RING_TRAIL_LENGTH];
extern uint32_t trail_ramp_mid[RING_TRAIL_LENGTH];
extern uint32_t trail_ramp_near[RING_TRAIL_LENGTH];

// Builds the trail ramps, then places `count` dots at random (rand()) with
// rmin <= |p| <= rmax and |x| <= 66, offset by (cx, cy, cz); local = world.
void ring_generate_wide(int count, float rmin, float rmax, worldSaturnRingDot* table,
                        float cx, float cy, float cz);
// The same with |z| <= 3 instead of the x test, and no ramps.
void ring_generate_thin(int count, float rmin, float rmax, worldSaturnRingDot* table,
                        float cx, float cy, float cz);

// Table rotations of the first `count` dots, one dot at a time.
void ring_rotate_x(worldSaturnRingDot* table, int which, int count, int angle);
void ring_rotate_y(worldSaturnRingDot* table, int which, int count, int angle);
void ring_rotate_z(worldSaturnRingDot* table, int which, int count, int angle);

// world := local + centre for the first `count` dots.
void ring_place(worldSaturnRingDot* table, int count, const float centre[3]);

// The size of a drawn dot, for a frame of scale_x x scale_y pixels per
// 320x200 pixel: a single pixel up to about 1.5 pixels of area, beyond that
// a round dot of about the area of one such pixel. Single pixels until set.
void ring_set_dot_scale(float scale_x, float scale_y);

// Records the dot's rounded screen position in its trail and draws the trail
// into raster_pixels / raster_pitch, strictly inside the clip rectangle
// (x 11..309, y 11..189 with the scene's): every pixel of a round dot too.
// ring_dot_record, then ring_dot_paint.
void ring_dot_draw(worldSaturnRingDot* dot);
// The two halves: the trail's new entry (ring_dot_record below), once a
// frame; the trail drawn, within the calling thread's band of rows
// (raster_set_band), which only reads the dot.
void ring_dot_paint(const worldSaturnRingDot* dot);

// The rounded screen pixel of a dot's coordinate: positions far outside any
// surface stay outside after clamping; NaN goes off screen too.
inline int32_t ring_screen_pixel(float value)
{
    if (!(value > -1e6f))
        return -1;
    if (value > 1e6f)
        return 1000000;
    // lrint rounds as nearbyint does (halves to even) and compiles inline,
    // where nearbyint is a call.
    return static_cast<int32_t>(std::lrint(value));
}

// The trail's new entry at pixel x, y: ring_dot_record with the pixel
// rounded beforehand.
inline void ring_dot_record_pixel(worldSaturnRingDot* dot, int32_t x, int32_t y)
{
    dot->trail_index = (dot->trail_index + 1) & (RING_TRAIL_LENGTH - 1);
    postab& newest = dot->trail[dot->trail_index];
    newest.x = x;
    newest.y = y;
    newest.colour = dot->colour;
}

// Inline: the renderer records every sorted dot, 500 a frame.
inline void ring_dot_record(worldSaturnRingDot* dot)
{
    ring_dot_record_pixel(dot, ring_screen_pixel(dot->screen_x), ring_screen_pixel(dot->screen_y));
}

#if SILENT_SSE2
// ring_screen_pixel of four values: the conversion rounds as lrint does, in
// the current rounding mode.
inline __m128i ring_screen_pixels4(__m128 value)
{
    const __m128i rounded = _mm_cvtps_epi32(value);
    const __m128i far = _mm_castps_si128(_mm_cmpgt_ps(value, _mm_set1_ps(1e6f)));
    const __m128i within = _mm_castps_si128(_mm_cmpgt_ps(value, _mm_set1_ps(-1e6f)));  // NaN fails
    const __m128i capped = _mm_or_si128(_mm_andnot_si128(far, rounded), _mm_and_si128(far, _mm_set1_epi32(1000000)));
    return _mm_or_si128(_mm_and_si128(within, capped), _mm_andnot_si128(within, _mm_set1_epi32(-1)));
}
#endif
