// scene_bench.cpp: the scene's per-frame costs at points of the camera
// circle: animation with projection, the renderer alone, and the whole
// frame pipeline down to presenting on a dummy-driver screen.
//
// The argument is the camera's position as a count of animation steps from
// the start (1024 make a full turn). Each iteration animates one step and
// then puts the camera and the light back, so every iteration sees the same
// view; the ring keeps turning.
//
//   ./scene_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "fatal.h"
#include "frames.h"
#include "messages.h"
#include "scene.h"
#include "scene_render.h"
#include "sdlptc_console.h"
#include "sdlptc_surface.h"
#include "textures.h"
#include "trig.h"
#include "typewriter.h"
#include "world.h"

namespace {

constexpr unsigned BENCH_SEED = 4242;
constexpr int CAMERA_STEP = 1023;  // as the animation turns the camera
constexpr int LIGHT_STEP = 1021;

struct pose {
    worldVertex frame[4];  // the observer's origin, z_end, x_end, y_end
    worldVertex light;
};

pose start_pose;
pose bench_pose;

void save(pose& p)
{
    const worldVertex* frame = &observer->axes->origin;
    for (int k = 0; k < 4; k++)
        p.frame[k] = frame[k];
    p.light = light_position;
}

void restore(const pose& p)
{
    worldVertex* frame = &observer->axes->origin;
    for (int k = 0; k < 4; k++)
        frame[k] = p.frame[k];
    light_position = p.light;
}

// The intro's start-up without the music, once per process.
bool set_up()
{
    static bool ready = false;
    static bool failed = false;
    if (ready || failed)
        return ready;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    message_out = stdout;
    message_err = stderr;
    std::srand(BENCH_SEED);
    trig_init();
    texture_arena_allocate();
    static _kynPTC display;
    fatal_set_console(&display);
    textures_load_intro();
    if (!display.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN)) {
        failed = true;
        return false;
    }
    frames_create(&display);
    scene_set_up();
    text_start();
    music_sync_proc(0, 0);  // a text line to draw
    save(start_pose);
    ready = true;
    return true;
}

// Places the camera and the light `steps` animation steps into the circle.
bool go_to(int steps)
{
    if (!set_up())
        return false;
    restore(start_pose);
    for (int i = 0; i < steps; i++) {
        vertices_rotate_z(&observer->axes->origin, 0, 4, CAMERA_STEP);
        vertices_rotate_z(&light_position, 0, 1, LIGHT_STEP);
    }
    save(bench_pose);
    scene_animate();
    restore(bench_pose);
    return true;
}

void BM_scene_animate_project(benchmark::State& state)
{
    if (!go_to(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the display");
        return;
    }
    for (auto _ : state) {
        scene_animate();
        restore(bench_pose);
    }
}

void BM_scene_render(benchmark::State& state)
{
    if (!go_to(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the display");
        return;
    }
    for (auto _ : state)
        scene_draw();
}

// Every overlay on every frame: flash, text and fade, which the intro only
// combines in its busiest frames.
void compose_frame()
{
    scene_animate();
    restore(bench_pose);
    scene_draw();
    blend_with_previous(frame_current, frame_previous);
    flash_fill();
    text_alpha = TEXT_FULL_ALPHA;
    text_draw_current();
    fade_layer(128);
}

void BM_frame_pipeline(benchmark::State& state)
{
    if (!go_to(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the display");
        return;
    }
    for (auto _ : state) {
        compose_frame();
        present_and_swap();
    }
}

// The same without the presentation, whose cost is the display's.
void BM_frame_compose(benchmark::State& state)
{
    if (!go_to(static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot open the display");
        return;
    }
    for (auto _ : state)
        compose_frame();
}

void camera_points(benchmark::internal::Benchmark* b)
{
    for (int steps = 0; steps < 1024; steps += 128)
        b->Arg(steps);
}

}  // namespace

BENCHMARK(BM_scene_animate_project)->Apply(camera_points)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_scene_render)->Apply(camera_points)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_pipeline)->Apply(camera_points)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_compose)->Apply(camera_points)->Unit(benchmark::kMicrosecond);
