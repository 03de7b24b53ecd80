// native_frame_bench.cpp: one composed frame of the intro drawn at a screen
// size of its own: the scene's animation and drawing, the blend, a text line
// and the fade, on frames that are never presented.
//
// The arguments are the screen's width and height; each size is set up
// afresh and animated 230 frames in (the planet, the ring and a text line
// in view) before it is timed.
//
//   ./native_frame_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "fatal.h"
#include "frame_geometry.h"
#include "frames.h"
#include "messages.h"
#include "scene.h"
#include "textures.h"
#include "trig.h"
#include "typewriter.h"

namespace {

constexpr unsigned BENCH_SEED = 1;
constexpr int WARM_UP_FRAMES = 230;

int ready_width = 0, ready_height = 0;

void tear_down()
{
    if (!ready_width)
        return;
    text_stop();
    scene_release();
    frames_destroy();
    texture_arena_release();
    ready_width = ready_height = 0;
}

void compose()
{
    scene_animate_and_draw();
    blend_frames();
    text_alpha = TEXT_FULL_ALPHA;
    text_draw_current();
    fade_layer(128);
    present_and_swap();
}

bool set_up(int width, int height)
{
    if (ready_width == width && ready_height == height)
        return true;
    tear_down();
    if (!frame_geometry_set(width, height))
        return false;
    message_out = stdout;
    message_err = stderr;
    std::srand(BENCH_SEED);
    trig_init();
    texture_arena_allocate();
    fatal_set_console(nullptr);
    textures_load_intro();
    frames_create(nullptr);
    scene_set_up();
    text_start();
    music_sync_proc(0, 0);  // a text line to draw
    for (int k = 0; k < WARM_UP_FRAMES; ++k)
        compose();
    ready_width = width;
    ready_height = height;
    return true;
}

void BM_native_frame(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    if (!set_up(w, h)) {
        state.SkipWithError("size refused");
        return;
    }
    for (auto _ : state)
        compose();
    state.counters["Mpixels/s"] =
        benchmark::Counter(static_cast<double>(w) * h * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_native_frame)
    ->Args({320, 200})
    ->Args({1280, 800})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Args({7680, 4320})
    ->Unit(benchmark::kMillisecond);
