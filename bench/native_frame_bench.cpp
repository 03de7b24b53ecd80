// native_frame_bench.cpp: one composed frame of the intro drawn at a screen
// size of its own: the scene's animation and drawing, the blend, a text line
// and the fade, on frames that are never presented.
//
// The arguments are the screen's width and height and the threads that draw
// (frame_pool's count; 0: the count the intro takes for that size); each
// size is set up afresh and animated 230 frames in (the planet, the ring and
// a text line in view) before it is timed. BM_native_scene times the scene
// alone (animation, sort and drawing).
//
//   ./native_frame_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   ./native_frame_bench --benchmark_filter='3840/2160'   (the speed-up with threads)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "band_pool.h"
#include "fatal.h"
#include "frame_geometry.h"
#include "frame_loop.h"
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
    scene_animate_draw_and_blend();
    // The line at full strength where a cue puts it, every frame.
    text_alpha = TEXT_FULL_ALPHA;
    text_x = TEXT_START_X;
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
    flash_frames.store(0);  // and no flash that hides it
    for (int k = 0; k < WARM_UP_FRAMES; ++k)
        compose();
    ready_width = width;
    ready_height = height;
    return true;
}

template <void (*step)()>
void timed(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    if (!set_up(w, h)) {
        state.SkipWithError("size refused");
        return;
    }
    const frame_geometry& g = frame_geometry_current();
    const int threads = state.range(2) > 0 ? static_cast<int>(state.range(2)) : frame_threads_for(g.width, g.height);
    if (!frame_pool().set_threads(threads)) {
        state.SkipWithError("threads refused");
        return;
    }
    for (auto _ : state)
        step();
    frame_pool().set_threads(1);
    state.counters["threads"] = threads;
    state.counters["Mpixels/s"] =
        benchmark::Counter(static_cast<double>(w) * h * static_cast<double>(state.iterations()) / 1e6,
                           benchmark::Counter::kIsRate);
}

void scene_only()
{
    scene_animate_and_draw();
}

void BM_native_frame(benchmark::State& state)
{
    timed<compose>(state);
}

void BM_native_scene(benchmark::State& state)
{
    timed<scene_only>(state);
}

// Every size with one thread and with the intro's own count, and 3840x2160
// with 1, 2, 4 and 8.
void sizes(benchmark::internal::Benchmark* b)
{
    const int sizes[][2] = {{320, 200}, {1280, 800}, {1920, 1080}, {3840, 2160}, {7680, 4320}};
    for (const auto& s : sizes) {
        b->Args({s[0], s[1], 1});
        if (s[0] == 3840) {
            for (int t : {2, 4, 8})
                b->Args({s[0], s[1], t});
        } else {
            b->Args({s[0], s[1], 0});
        }
    }
}

}  // namespace

BENCHMARK(BM_native_frame)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_native_scene)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
