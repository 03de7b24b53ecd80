// scene_threads_test.cpp: frames of the intro drawn at its native sizes by
// one thread and by several give the same pixels, byte for byte: the scene
// in bands of rows, each blended as it is drawn, the flash, the text line
// and the fade, the frame gathered and drawn in one pass of bands.
//
// Each run starts the scene afresh from one seed and moves it frame by
// frame, every frame prepared (so the ring's trails move as in the intro);
// only the two frames up to each sampled frame are drawn, so that the
// sampled one holds the blend of a drawn previous frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "band_pool.h"
#include "frame_geometry.h"
#include "frame_loop.h"
#include "frames.h"
#include "intro_steps.h"
#include "lifecycle.h"
#include "messages.h"
#include "scene.h"
#include "scene_render.h"
#include "sdlptc_surface.h"
#include "typewriter.h"

namespace {

constexpr unsigned SEED = 7;
constexpr int SAMPLED[] = {0, 128, 384, 640, 896};
constexpr int LAST_SAMPLED = 896;

bool sampled(int frame)
{
    for (int s : SAMPLED)
        if (s == frame)
            return true;
    return false;
}

std::vector<uint32_t> frame_pixels()
{
    frames_finish();  // a gathered frame is drawn when it is needed
    const int w = frame_current->width(), h = frame_current->height();
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    const auto* base = static_cast<const uint8_t*>(frame_current->lock());
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(base + static_cast<long>(y) * frame_current->pitch());
        std::copy(row, row + w, out.begin() + static_cast<long>(y) * w);
    }
    frame_current->unlock();
    return out;
}

// The sampled frames of a run at width x height drawn by `threads`.
std::vector<std::vector<uint32_t>> sampled_frames(int width, int height, int threads)
{
    std::vector<std::vector<uint32_t>> frames;
    EXPECT_TRUE(frame_geometry_set(width, height));
    message_out = stdout;
    message_err = stderr;
    std::srand(SEED);
    // The recording's start-up: no display, no sound device.
    intro_prepare();
    intro_start_up(nullptr, 0, MUSIC_DECODE, nullptr, threads);
    EXPECT_EQ(frame_pool().threads(), threads);
    // The first text line over the picture, whatever an earlier run left.
    text_alpha = 0;
    next_text_line = 0;
    music_sync_proc(0, 0);
    flash_frames.store(0);  // shown from the first frame on, not after the cue's flash
    text_alpha = TEXT_FULL_ALPHA;
    for (int frame = 0; frame <= LAST_SAMPLED; ++frame) {
        const bool drawn = sampled(frame) || sampled(frame + 1);
        if (!drawn) {
            scene_animate();
            scene_render_prepare(scene);
            continue;
        }
        // As the intro's steps: with threads, each band blended as it is drawn.
        scene_animate_draw_and_blend();
        // A flash before a sampled frame, to be blended into it; the fade
        // at a level of its own for each sampled frame.
        if (frame % 256 == 127)
            flash_fill();
        text_draw_current();
        if (sampled(frame)) {
            fade_layer(frame / 4 + 17);
            frames.push_back(frame_pixels());
        }
        present_and_swap();
    }
    intro_shut_down(nullptr);
    frame_geometry_set(FRAME_WIDTH, FRAME_HEIGHT);
    return frames;
}

struct threads_case {
    const char* name;
    int width, height;
    int threads;
};

class SceneThreads : public ::testing::TestWithParam<threads_case> {};

TEST_P(SceneThreads, TheSampledFramesAreThoseOfOneThread)
{
    const threads_case& c = GetParam();
    // One thread's frames of each size, drawn once.
    static std::map<std::pair<int, int>, std::vector<std::vector<uint32_t>>> one_thread;
    auto& one = one_thread[{c.width, c.height}];
    if (one.empty())
        one = sampled_frames(c.width, c.height, 1);
    const std::vector<std::vector<uint32_t>> many = sampled_frames(c.width, c.height, c.threads);
    ASSERT_EQ(one.size(), many.size());
    for (size_t k = 0; k < one.size(); ++k) {
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < one[k].size(); ++i)
            if (one[k][i] != many[k][i] && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << "frame " << SAMPLED[k] << ": first at " << first % c.width << ", "
                              << first / c.width;
    }
    // The picture is there: not a black or a uniform frame.
    size_t changes = 0;
    for (size_t i = 1; i < one.back().size(); ++i)
        changes += one.back()[i] != one.back()[i - 1];
    EXPECT_GT(changes, one.back().size() / 100);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SceneThreads,
                         ::testing::Values(threads_case{"UhdTwoThreads", 3840, 2160, 2},
                                           threads_case{"UhdThreeThreads", 3840, 2160, 3},
                                           threads_case{"UhdEightThreads", 3840, 2160, 8},
                                           threads_case{"OddSizeThreeThreads", 1366, 768, 3},
                                           threads_case{"OddSizeEightThreads", 1366, 768, 8},
                                           threads_case{"ClassicFiveThreads", 320, 200, 5}),
                         [](const ::testing::TestParamInfo<threads_case>& i) { return std::string(i.param.name); });

struct start_case {
    const char* name;
    int width, height;  // the screen
    int threads;        // asked for; 0 for none
    int expected;       // 0: frame_threads_for the frame's size
};

class StartUpThreads : public ::testing::TestWithParam<start_case> {};

// The intro draws with the threads asked for, or those its frame's size
// takes: at 320x200 (a run with no arguments) the caller alone, no worker
// started. Shutdown ends the workers.
TEST_P(StartUpThreads, TheIntroDrawsWithTheThreadsAskedForOrItsSizeTakes)
{
    const start_case& c = GetParam();
    ASSERT_TRUE(frame_geometry_set(c.width, c.height));
    message_out = stdout;
    message_err = stderr;
    intro_prepare();
    intro_start_up(nullptr, 0, MUSIC_DECODE, nullptr, c.threads);
    const frame_geometry& g = frame_geometry_current();
    EXPECT_EQ(frame_pool().threads(), c.expected ? c.expected : frame_threads_for(g.width, g.height));
    intro_shut_down(nullptr);
    EXPECT_EQ(frame_pool().threads(), 1);
    frame_geometry_set(FRAME_WIDTH, FRAME_HEIGHT);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StartUpThreads,
                         ::testing::Values(start_case{"ClassicByDefault", 320, 200, 0, 1},
                                           start_case{"ClassicAskedForFour", 320, 200, 4, 4},
                                           start_case{"UhdByDefault", 3840, 2160, 0, 0},
                                           start_case{"UhdAskedForOne", 3840, 2160, 1, 1},
                                           start_case{"HdAskedForThree", 1920, 1080, 3, 3}),
                         [](const ::testing::TestParamInfo<start_case>& i) { return std::string(i.param.name); });

}  // namespace
