// Cost of the per-frame composition steps on 320x200 frames.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "frames.h"
#include "sdlptc_console.h"
#include "sdlptc_surface.h"

namespace {

// One console for the whole run, on SDL's dummy driver.
_kynPTC& bench_console()
{
    // The initialiser runs on the first call only, so whichever benchmark asks first opens the
    // console and creates the frames. The object is never deleted.
    static _kynPTC* console = [] {
        // Set before the console exists, because SDL reads the variable when its video starts. The
        // final 1 overrides a value from the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        _kynPTC* c = new _kynPTC;
        c->open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN);
        frames_create(c);
        return c;
    }();
    return *console;
}

void fill_pattern(_kynSurface& s, uint32_t seed)
{
    uint32_t* p = static_cast<uint32_t*>(s.lock());
    // The multiplier is odd, so no two pixels get the same value; pixel 0 gets the seed itself.
    for (int i = 0; i < s.pixelCount(); ++i)
        p[i] = (static_cast<uint32_t>(i) * 2654435761u) ^ seed;
    s.unlock();
}

void BM_blend_with_previous(benchmark::State& state)
{
    _kynSurface current(320, 200, _kynFormat(FORMAT_XRGB8888));
    _kynSurface previous(320, 200, _kynFormat(FORMAT_XRGB8888));
    fill_pattern(current, 0x12345678);
    fill_pattern(previous, 0x9ABCDEF0);
    for (auto _ : state) {
        blend_with_previous(&current, &previous);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_blend_with_previous);

void BM_fade_layer(benchmark::State& state)
{
    // Called for its effect: the frames must be created before frame_current is filled.
    bench_console();
    fill_pattern(*frame_current, 0x5A5A5A5A);
    int level = 0;
    for (auto _ : state) {
        fade_layer(level);
        // 7 shares no factor with 256, so all 256 levels come up before one repeats: 0, 7, ...
        // 252, then 3.
        level = (level + 7) & 255;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 320 * 200);
}
BENCHMARK(BM_fade_layer);

void BM_present_and_swap(benchmark::State& state)
{
    if (!bench_console().isOpen) {
        state.SkipWithError("no display");
        return;
    }
    fill_pattern(*frame_current, 1);
    fill_pattern(*frame_previous, 2);
    for (auto _ : state)
        present_and_swap();
}
BENCHMARK(BM_present_and_swap);

}  // namespace
