// frame_pipeline_bench.cpp: the intro's whole frame pipeline (keys, animate
// and project, render, blend, flash, text, fade, present to the screen) run
// through the real frame loop on a dummy-driver display, timed per stage.
// The loop's pacing clock is replaced by one that never waits, so frames run
// back to back; the music is not started, its cue is called every 40 frames.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "display.h"
#include "fatal.h"
#include "frame_loop.h"
#include "frames.h"
#include "messages.h"
#include "scene.h"
#include "sdlptc_console.h"
#include "textures.h"
#include "trig.h"
#include "typewriter.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A fixed seed, so whatever draws on rand() gets the same sequence in every run.
constexpr unsigned SEED = 20261222;
constexpr int CUE_FRAMES = 40;

// STAGES comes last and so equals the number of stages; it sizes the arrays. stage_names must keep
// the same order.
enum stage { KEYS, ANIMATE, RENDER, BLEND, FLASH, TEXT, FADE, PRESENT, STAGES };
const char* const stage_names[STAGES] = {"keys", "animate", "render", "blend", "flash", "text", "fade", "present"};

// Seconds spent in each stage of one frame. The zero start matters because timed() adds to the
// entries.
struct frame_times {
    double t[STAGES] = {};
    double total() const
    {
        double s = 0;
        for (double v : t) s += v;
        return s;
    }
};

// Finished frames of the latest benchmark iteration, which clears the vector first; the counters
// and the CSV are both made from it.
std::vector<frame_times> frames;
// The frame being timed; present() files it and starts a new one.
frame_times current;
int frames_wanted = 1024;
int frames_polled = 0;
uint32_t fake_ticks = 0;

// Adds to the stage instead of assigning, so a stage entered twice in one frame gets the sum of
// both.
template <class F>
void timed(stage s, F f)
{
    const auto t0 = clock_type::now();
    f();
    current.t[s] += std::chrono::duration<double>(clock_type::now() - t0).count();
}

_kynPTC* console = nullptr;

// Every call is a frame's worth later: the busy-wait never spins.
uint32_t fake_clock() { return fake_ticks += 1000; }

int poll_key()
{
    int key = 0;
    timed(KEYS, [&] { key = console->pollKey(); });
    // Tested before the counter moves, so the cue falls on polls 0, 40, 80 and so on. It stands
    // outside timed(), so its cost is in no stage.
    if (frames_polled % CUE_FRAMES == 0) music_sync_proc(0, 0);
    // The run ends by a faked Escape on poll number frames_wanted, whatever key was really read.
    return ++frames_polled == frames_wanted ? KEY_ESCAPE : key;
}

void screenshot() {}
// The loop has a single drawing callback; it is split here so that animation and rendering are
// timed apart.
void draw_scene()
{
    timed(ANIMATE, scene_animate);
    timed(RENDER, scene_draw);
}
void blend() { timed(BLEND, [] { blend_with_previous(frame_current, frame_previous); }); }
void flash() { timed(FLASH, flash_fill); }
void draw_text() { timed(TEXT, text_draw_current); }
void fade(int32_t level) { timed(FADE, [=] { fade_layer(level); }); }
void music_fade() {}
// Closes the frame's record. Anything timed after this call counts towards the next frame.
void present()
{
    timed(PRESENT, present_and_swap);
    frames.push_back(current);
    current = frame_times();
}

// Takes a copy, so sorting leaves the caller's frame order alone. An even count averages the
// middle two: 1, 2, 3, 10 gives 2.5.
double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Nearest rank, without interpolation: for 1024 values and p = 0.9, 0.9 * 1023 + 0.5 = 921.2 picks
// index 921. With p = 1.0 it picks the last index, the maximum.
double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * (v.size() - 1) + 0.5))];
}

std::string csv_path;

// One row per frame in the order presented. Times are kept in seconds, hence the factor 1e6 for
// microseconds. Without a path nothing is written.
void write_csv()
{
    if (csv_path.empty()) return;
    FILE* f = std::fopen(csv_path.c_str(), "w");
    if (!f) return;
    std::fprintf(f, "frame");
    for (const char* n : stage_names) std::fprintf(f, ",%s_us", n);
    std::fprintf(f, ",total_us\n");
    for (size_t k = 0; k < frames.size(); ++k) {
        std::fprintf(f, "%zu", k);
        for (double v : frames[k].t) std::fprintf(f, ",%.3f", v * 1e6);
        std::fprintf(f, ",%.3f\n", frames[k].total() * 1e6);
    }
    std::fclose(f);
}

void BM_frame_pipeline(benchmark::State& st)
{
    for (auto _ : st) {
        frames.clear();
        frames_polled = 0;
        frame_loop_reset();
        // Filled by position, so the order here must follow the fields of frame_loop_io.
        const frame_loop_io io = {fake_clock, poll_key, screenshot, draw_scene, blend,
                                  flash, draw_text, fade, music_fade, present, nullptr};
        frame_loop_run(io);
        double total = 0;
        for (const frame_times& f : frames) total += f.total();
        // Reports only the sum of the timed stages, so the loop's own overhead and the cue calls
        // are left out.
        st.SetIterationTime(total);
    }
    std::vector<double> whole, own;
    for (const frame_times& f : frames) {
        whole.push_back(f.total());
        // Subtracted frame by frame before the median is taken; the difference of two medians
        // could be another number.
        own.push_back(f.total() - f.t[PRESENT]);
    }
    st.counters["frames"] = static_cast<double>(frames.size());
    st.counters["median_us"] = median(whole) * 1e6;
    st.counters["p90_us"] = percentile(whole, 0.9) * 1e6;
    // Everything but the display library's presentation.
    st.counters["before_present_us"] = median(own) * 1e6;
    st.counters["max_us"] = percentile(whole, 1.0) * 1e6;
    for (int s = 0; s < STAGES; ++s) {
        std::vector<double> v;
        for (const frame_times& f : frames) v.push_back(f.t[s]);
        st.counters[std::string(stage_names[s]) + "_us"] = median(v) * 1e6;
    }
    write_csv();
}

// Finds the first argument that starts with name and returns the text after it, inside argv:
// "--pipeline_frames=64" gives "64". Returns null if there is none.
const char* option(int argc, char** argv, const char* name)
{
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (!std::strncmp(argv[i], name, n)) return argv[i] + n;
    return nullptr;
}

// The intro's texture loading: both images strip-tiled into slots 0 and 1,
// the shaded one into slot 3.
void load_intro_textures()
{
    static const char* const rgb_names[] = {"data\\splink.png", "data\\planet.png"};
    textures_load_rgb(2, rgb_names, texture_slot(0), TEXTURE_SLOT_BYTES, 0);
    texture_load_shaded("data\\splink.png", texture_slot(3), TEXTURE_SLOT_BYTES, 0);
}

}  // namespace

int main(int argc, char** argv)
{
    // The final 0 keeps a driver already set in the environment, so the dummy is only the default.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (const char* c = option(argc, argv, "--stages_csv=")) csv_path = c;
    // atoi gives 0 for text that is no number; the lower bound turns that into 2 frames.
    if (const char* n = option(argc, argv, "--pipeline_frames=")) frames_wanted = std::max(2, std::atoi(n));
    // Comes after our own options are read, since Initialize edits argc and argv to take out the
    // flags it recognises.
    benchmark::Initialize(&argc, argv);

    // The intro's start-up, without the music.
    message_out = stdout;
    message_err = stderr;
    std::srand(SEED);
    trig_init();
    texture_arena_allocate();
    static _kynPTC display;
    console = &display;
    fatal_set_console(&display);
    load_intro_textures();
    display_open(display, 0);  // the intro's full screen
    frames_create(&display);
    scene_set_up();
    text_start();

    // One iteration is already a whole run of frames_wanted frames. Fixing the count at 1 stops
    // the library from repeating it to fill its minimum time.
    benchmark::RegisterBenchmark("frame_pipeline", BM_frame_pipeline)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The intro's shutdown order.
    frames_clear();
    text_stop();
    texture_arena_release();
    scene_release();
    display.close();
    frames_destroy();
    fatal_set_console(nullptr);
    return 0;
}
