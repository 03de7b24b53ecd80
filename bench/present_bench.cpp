// present_bench.cpp: the cost of presenting one 320x200 frame on the display
// the intro opens, at whatever size the desktop has (run it on an X server
// of each size: bench/present_sweep.sh). Counters: the median, p10 and p90
// of one present and the key poll after it, in microseconds, the medians of
// each part alone, and the median until the X server has drawn it all.
//
//   present_bench [--stretch] [--window=N] [--presents=N] [--period-ms=N]
//
// --stretch opens 320x200 and leaves the enlargement to SDL, as the intro
// did before it scaled for itself. Frames come every --period-ms (50, as
// the intro's).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "display.h"
#include "presenter.h"
#include "sdlptc_console.h"
#include "sdlptc_surface.h"

namespace {

_kynPTC* console = nullptr;
_kynSurface* frame = nullptr;
int presents_wanted = 100;
int period_ms = 50;

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

// SDL's X connection, to wait for the server; null without X.
Display* x_display()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    return info.info.x11.display;
}

// Something like a frame: every pixel different from its neighbours.
void paint(_kynSurface& s, uint32_t seed)
{
    auto* p = static_cast<uint32_t*>(s.lock());
    if (!p)
        return;
    const int stride = s.pitch() / 4;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            p[y * stride + x] = (static_cast<uint32_t>(x * 7 + y * 13) * 2654435761u + seed) & 0x00FFFFFF;
    s.unlock();
}

void BM_present(benchmark::State& state)
{
    const _kynRect rect(10, 10, 296, 180);
    // One sample is what a frame costs to reach the display: the present
    // call and the next key poll, where SDL may do deferred work.
    std::vector<double> frames;
    std::vector<double> presents;
    std::vector<double> polls;
    std::vector<double> shown;
    Display* x = x_display();
    for (auto _ : state) {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 20 + presents_wanted; ++i) {
            paint(*frame, static_cast<uint32_t>(i));
            // Paced like the frame loop: SDL defers some work until enough
            // time has passed since the last update.
            std::this_thread::sleep_until(next);
            next += std::chrono::milliseconds(period_ms);
            const auto t0 = std::chrono::steady_clock::now();
            frame->present(console, rect, rect);
            const auto t1 = std::chrono::steady_clock::now();
            console->pollKey();
            const auto t2 = std::chrono::steady_clock::now();
            // The puts may still be under way; a round trip waits for them.
            if (x)
                XSync(x, False);
            const auto t3 = std::chrono::steady_clock::now();
            if (i >= 20) {
                shown.push_back(std::chrono::duration<double>(t3 - t0).count());
                frames.push_back(std::chrono::duration<double>(t2 - t0).count());
                presents.push_back(std::chrono::duration<double>(t1 - t0).count());
                polls.push_back(std::chrono::duration<double>(t2 - t1).count());
            }
        }
        state.SetIterationTime(percentile(frames, 0.5));
    }
    state.counters["median_us"] = percentile(frames, 0.5) * 1e6;
    state.counters["p10_us"] = percentile(frames, 0.1) * 1e6;
    state.counters["p90_us"] = percentile(frames, 0.9) * 1e6;
    state.counters["present_median_us"] = percentile(presents, 0.5) * 1e6;
    state.counters["poll_median_us"] = percentile(polls, 0.5) * 1e6;
    state.counters["shown_median_us"] = percentile(shown, 0.5) * 1e6;
    const present_layout layout = console->presentation()->layout();
    state.counters["video_w"] = layout.display_width;
    state.counters["video_h"] = layout.display_height;
    state.counters["scale"] = layout.scale;
}

const char* option(int argc, char** argv, const char* name)
{
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], name, n)) return argv[i] + n;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    const int stretch = option(argc, argv, "--stretch") != nullptr;
    const char* window = option(argc, argv, "--window=");
    if (const char* n = option(argc, argv, "--presents=")) presents_wanted = std::max(10, std::atoi(n));
    if (const char* n = option(argc, argv, "--period-ms=")) period_ms = std::max(0, std::atoi(n));
    benchmark::Initialize(&argc, argv);

    static _kynPTC display;
    console = &display;
    const int opened = stretch ? display.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN)
                               : display.openScaled(320, 200, MODE_32BPP, window ? std::atoi(window) : SCALED_FULLSCREEN);
    if (!opened) {
        std::fprintf(stderr, "present_bench: cannot open the display: %s\n", SDL_GetError());
        return 1;
    }
    static _kynSurface surface;
    surface.create(&display, 320, 200, _kynFormat(FORMAT_XRGB8888), SYSTEM_MEMORY, 0);
    frame = &surface;
    benchmark::RegisterBenchmark(stretch ? "present/sdl_stretch" : "present/own_scale", BM_present)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    display.close();
    return 0;
}
