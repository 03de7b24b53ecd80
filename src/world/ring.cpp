// ring.cpp: ring particles: random ring generation, motion and trail drawing.
#include "ring.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "clip_bounds.h"
#include "raster.h"
#include "trig.h"

worldSaturnRingDot* drawn_ring = nullptr;

uint32_t trail_ramp_far[RING_TRAIL_LENGTH];
uint32_t trail_ramp_mid[RING_TRAIL_LENGTH];
uint32_t trail_ramp_near[RING_TRAIL_LENGTH];

namespace {

// A shell too thin to hit by chance would keep the rejection loop going for
// ever; far beyond what a usable ring needs (about a hundred draws a dot).
constexpr long MAX_DRAWS_PER_DOT = 1L << 22;

uint32_t grey_blue(double grey, double blue)
{
    const uint32_t g = static_cast<uint32_t>(grey);  // truncated toward zero
    const uint32_t b = static_cast<uint32_t>(blue);
    return (g << 16) | (g << 8) | b;
}

float random_coordinate(float rmax)
{
    const int r = std::rand() % 32768;  // the 0..32767 range of the classic generator
    return rmax * (static_cast<float>(r) * (1.0f / 32767) * 2 - 1);
}

enum class ring_shape { wide, thin };

void generate(ring_shape shape, int count, float rmin, float rmax, worldSaturnRingDot* table,
              float cx, float cy, float cz)
{
    if (!(rmin <= rmax) || !(rmax >= 0))
        return;  // the shell is empty: nothing can be accepted
    for (int i = 0; i < count; i++) {
        float x, y, z;
        long draws = 0;
        for (;;) {
            if (++draws > MAX_DRAWS_PER_DOT)
                return;
            x = random_coordinate(rmax);
            y = random_coordinate(rmax);
            z = random_coordinate(rmax);
            const double d = std::sqrt(double(x) * x + double(y) * y + double(z) * z);
            if (d < rmin || d > rmax)
                continue;
            if (shape == ring_shape::wide ? (x <= 66 && x >= -66) : (z >= -3 && z <= 3))
                break;
        }
        const worldVec3 p = {x + cx, y + cy, z + cz};
        table[i].local = p;
        table[i].world = p;
    }
}

template <void (*rotate)(worldVertex*, int, int, int)>
void rotate_dots(worldSaturnRingDot* table, int which, int count, int angle)
{
    // The dots are larger than a vertex, so each one is its own array of one.
    for (int i = 0; i < count; i++)
        rotate(&table[i], which, 1, angle);
}

// Strictly inside the clip rectangle: unlike the polygons, a dot on its
// first row or column is not drawn either.
inline bool inside_frame(const dot_limits& f, int32_t x, int32_t y)
{
    return x > f.x_low && x < f.x_high && y > f.y_low && y < f.y_high;
}

// The pixels of a round dot around its centre pixel; empty for a single
// pixel.
struct disc_offset {
    int32_t dx, dy;
};
std::vector<disc_offset> dot_disc;
int32_t dot_reach = 0;  // the disc's largest |dy|
// The same pixels as runs along a row, for discs wholly in the frame.
struct disc_run {
    int32_t dy, dx, width;
};
std::vector<disc_run> dot_runs;

int32_t disc_count(int32_t r2, int32_t reach)
{
    int32_t n = 0;
    for (int32_t dy = -reach; dy <= reach; dy++)
        for (int32_t dx = -reach; dx <= reach; dx++)
            n += dx * dx + dy * dy <= r2;
    return n;
}

// A run of one colour as four-pixel stores, the last ending at the run's
// end (overlapping the one before), or two-pixel ones where it is shorter.
inline void fill_run(uint32_t* row, int32_t width, const uint32_t (&four)[4])
{
    if (width >= 4) {
        for (int32_t k = 0; k + 4 < width; k += 4)
            std::memcpy(row + k, four, sizeof four);
        std::memcpy(row + width - 4, four, sizeof four);
    } else if (width >= 2) {
        std::memcpy(row, four, 2 * sizeof four[0]);
        std::memcpy(row + width - 2, four, 2 * sizeof four[0]);
    } else {
        row[0] = four[0];
    }
}

void draw_disc(uint8_t* pixels, ptrdiff_t pitch, const dot_limits& frame, int32_t x, int32_t y, uint32_t colour)
{
    if (x - dot_reach > frame.x_low && x + dot_reach < frame.x_high && y - dot_reach > frame.y_low &&
        y + dot_reach < frame.y_high) {
        const uint32_t four[4] = {colour, colour, colour, colour};
        // The runs read once each: the pixel stores could alias them.
        const disc_run* const runs = dot_runs.data();
        const size_t count = dot_runs.size();
        for (size_t j = 0; j < count; ++j) {
            const disc_run r = runs[j];
            fill_run(reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(y + r.dy) * pitch) + x + r.dx, r.width,
                     four);
        }
        return;
    }
    for (const disc_offset& o : dot_disc) {
        const int32_t px = x + o.dx, py = y + o.dy;
        if (inside_frame(frame, px, py))
            *reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(py) * pitch + px * 4) = colour;
    }
}

// The limits as a first pixel and a width: low < v < high is one unsigned
// comparison of v - (low + 1) with high - low - 1, which wraps to at least
// the width below the interval and is at least the width above it, for any
// int32_t values. An empty interval has width 0.
struct dot_window {
    uint32_t x_first, y_first, width, height;
};

inline uint32_t window_width(int32_t low, int32_t high)
{
    return high > low ? static_cast<uint32_t>(int64_t(high) - low - 1) : 0;
}

inline dot_window window_of(const dot_limits& f)
{
    return {static_cast<uint32_t>(f.x_low) + 1u, static_cast<uint32_t>(f.y_low) + 1u, window_width(f.x_low, f.x_high),
            window_width(f.y_low, f.y_high)};
}

inline bool inside_window(const dot_window& w, int32_t x, int32_t y)
{
    return (static_cast<uint32_t>(x) - w.x_first < w.width) & (static_cast<uint32_t>(y) - w.y_first < w.height);
}

// Trail entry k's colour (newest first) in the ramp of the dot's distance
// colour at the time.
inline uint32_t trail_colour(uint32_t colour, int k)
{
    return colour == dot_colour_far ? trail_ramp_far[k] : colour == dot_colour_mid ? trail_ramp_mid[k] : trail_ramp_near[k];
}

}  // namespace

void ring_set_dot_scale(float scale_x, float scale_y)
{
    dot_disc.clear();
    dot_runs.clear();
    const double area = double(scale_x) * double(scale_y);
    if (!(area > 1.5) || !(area < 1e6))
        return;
    // The disc of whole-pixel radius squared whose pixel count comes
    // nearest the area; of two as near, the smaller.
    int32_t best = 0, best_count = 1;
    const int32_t reach = static_cast<int32_t>(std::sqrt(area)) + 2;
    for (int32_t r2 = 1; r2 <= reach * reach; r2++) {
        const int32_t n = disc_count(r2, reach);
        if (n == best_count)
            continue;
        if (std::fabs(n - area) < std::fabs(best_count - area)) {
            best = r2;
            best_count = n;
        }
        if (n > area)
            break;
    }
    dot_reach = 0;
    for (int32_t dy = -reach; dy <= reach; dy++)
        for (int32_t dx = -reach; dx <= reach; dx++)
            if (dx * dx + dy * dy <= best) {
                dot_disc.push_back({dx, dy});
                if (!dot_runs.empty() && dot_runs.back().dy == dy && dot_runs.back().dx + dot_runs.back().width == dx)
                    dot_runs.back().width++;
                else
                    dot_runs.push_back({dy, dx, 1});
                dot_reach = dy > dot_reach ? dy : dot_reach;
            }
}

void ring_generate_wide(int count, float rmin, float rmax, worldSaturnRingDot* table,
                        float cx, float cy, float cz)
{
    for (int k = 0; k < RING_TRAIL_LENGTH; k++) {
        trail_ramp_far[k] = grey_blue(2.5 * k, 8.75 * k);
        trail_ramp_mid[k] = grey_blue(30 + 12.5 * k, 50 + 12.5 * k);
        trail_ramp_near[k] = grey_blue(80 + 12.5 * k, 100 + 12.5 * k);
    }
    generate(ring_shape::wide, count, rmin, rmax, table, cx, cy, cz);
}

void ring_generate_thin(int count, float rmin, float rmax, worldSaturnRingDot* table,
                        float cx, float cy, float cz)
{
    generate(ring_shape::thin, count, rmin, rmax, table, cx, cy, cz);
}

void ring_rotate_x(worldSaturnRingDot* table, int which, int count, int angle)
{
    rotate_dots<vertices_rotate_x>(table, which, count, angle);
}

void ring_rotate_y(worldSaturnRingDot* table, int which, int count, int angle)
{
    rotate_dots<vertices_rotate_y>(table, which, count, angle);
}

void ring_rotate_z(worldSaturnRingDot* table, int which, int count, int angle)
{
    rotate_dots<vertices_rotate_z>(table, which, count, angle);
}

void ring_place(worldSaturnRingDot* table, int count, const float centre[3])
{
    const float cx = centre[0], cy = centre[1], cz = centre[2];
    for (int i = 0; i < count; i++) {
        worldSaturnRingDot& dot = table[i];
        dot.world = {dot.local.x + cx, dot.local.y + cy, dot.local.z + cz};
    }
}

namespace {

// The trail as round dots; out of line, so that the single pixels' loop
// keeps its registers.
[[gnu::noinline]] void paint_disc_trail(const worldSaturnRingDot* dot, const clip_bounds_cache& clip,
                                        uint8_t* pixels, ptrdiff_t pitch)
{
    const dot_limits whole = clip.whole_dots;
    const dot_limits frame = clip.dots;
    for (int k = 0; k < RING_TRAIL_LENGTH; k++) {
        const postab& e = dot->trail[(dot->trail_index + k) & (RING_TRAIL_LENGTH - 1)];
        // A disc's centre inside the frame, and a pixel of it in the band.
        if (inside_frame(whole, e.x, e.y) && e.y + dot_reach > frame.y_low && e.y - dot_reach < frame.y_high)
            draw_disc(pixels, pitch, frame, e.x, e.y, trail_colour(e.colour, k));
    }
}

}  // namespace

void ring_dot_paint(const worldSaturnRingDot* dot)
{
    const int32_t newest_index = dot->trail_index;
    const postab& newest = dot->trail[newest_index];
    const clip_bounds_cache& clip = clip_bounds();
    if (!inside_frame(clip.whole_dots, newest.x, newest.y) || !raster_pixels)
        return;

    uint8_t* pixels = reinterpret_cast<uint8_t*>(raster_pixels);
    const ptrdiff_t pitch = raster_pitch;
    // Newest first in its ramp's darkest colour, then oldest to previous,
    // brightening: the previous position ends brightest.
    if (!dot_disc.empty()) {
        paint_disc_trail(dot, clip, pixels, pitch);
        return;
    }
    // The rows this thread draws (all of them without a band), as a copy:
    // the pixel stores might alias the cache.
    const dot_window window = window_of(clip.dots);
    for (int k = 0; k < RING_TRAIL_LENGTH; k++) {
        const postab& e = dot->trail[(newest_index + k) & (RING_TRAIL_LENGTH - 1)];
        if (inside_window(window, e.x, e.y))
            *reinterpret_cast<uint32_t*>(pixels + static_cast<ptrdiff_t>(e.y) * pitch + e.x * 4) =
                trail_colour(e.colour, k);
    }
}

void ring_dot_draw(worldSaturnRingDot* dot)
{
    ring_dot_record(dot);
    ring_dot_paint(dot);
}
