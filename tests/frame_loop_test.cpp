// The frame loop's keys, fades, pacing and statistics, with an injected
// clock and key source.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame_loop.h"
#include "messages.h"

namespace {

// A scripted run: keys by frame, the cost of each frame, and what the loop
// did.
struct script {
    std::vector<std::pair<int, int>> keys;  // (frame index, key)
    uint32_t frame_cost = 10;               // ms the drawing of a frame takes
    int slow_frame = -1;                    // this frame takes 70 ms
    uint32_t now = 1000;
    int polls = 0;
    std::vector<int32_t> fades_of_frame;    // levels laid in the current frame
    std::vector<std::vector<int32_t>> fades;  // per presented frame
    std::vector<int> flashed;               // presented frames that flashed
    int flashing = 0;
    int screenshots = 0;
    int music_steps = 0;
};

script* active = nullptr;

uint32_t fake_clock()
{
    return ++active->now;  // every reading moves time on a little
}

int fake_key()
{
    const int frame = active->polls++;
    for (auto [at, key] : active->keys)
        if (at == frame)
            return key;
    return 0;
}

void fake_draw()
{
    active->now += active->polls - 1 == active->slow_frame ? 70 : active->frame_cost;
}

void fake_fade(int32_t level) { active->fades_of_frame.push_back(level); }
void fake_flash() { active->flashing = 1; }
void fake_screenshot() { ++active->screenshots; }
void fake_music() { ++active->music_steps; }
void nothing() {}

void fake_present()
{
    if (active->flashing)
        active->flashed.push_back(static_cast<int>(active->fades.size()));
    active->flashing = 0;
    active->fades.push_back(active->fades_of_frame);
    active->fades_of_frame.clear();
}

const frame_loop_io fake_io = {
    fake_clock, fake_key, fake_screenshot, fake_draw, nothing,
    fake_flash, nothing, fake_fade, fake_music, fake_present, nullptr,
};

uint32_t run(script& s)
{
    active = &s;
    frame_loop_reset();
    return frame_loop_run(fake_io);
}

TEST(FrameLoop, FadesInOverEightyFiveFramesThenLaysNoLayer)
{
    script s;
    s.keys = {{120, KEY_ESCAPE}};
    run(s);
    for (int frame = 0; frame < 85; ++frame)
        ASSERT_EQ(s.fades[frame], std::vector<int32_t>{255 - 3 * frame}) << "frame " << frame;
    for (int frame = 85; frame < 120; ++frame)
        ASSERT_TRUE(s.fades[frame].empty()) << "frame " << frame;
}

TEST(FrameLoop, QuitKeysFadeOutOverThirtySevenFrames)
{
    for (int key : {KEY_ENTER, KEY_ESCAPE, KEY_Q}) {
        for (int at : {5, 100}) {  // during and after the fade-in
            script s;
            s.keys = {{at, key}};
            run(s);
            ASSERT_EQ(frames_rendered, at + 37) << "key " << key << " at " << at;
            ASSERT_EQ(static_cast<int>(s.fades.size()), at + 37);
            for (int i = 0; i < 37; ++i) {
                const std::vector<int32_t>& laid = s.fades[at + i];
                ASSERT_FALSE(laid.empty());
                EXPECT_EQ(laid.back(), 7 * i) << "fade-out frame " << i;
                if (i > 0) {  // the fade-in step lays the layer too
                    EXPECT_EQ(laid.size(), 2u);
                }
            }
            EXPECT_EQ(s.music_steps, 37);
        }
    }
}

TEST(FrameLoop, QuitAgainRestartsTheFadeAndFlashStillWorks)
{
    script s;
    s.keys = {{100, KEY_Q}, {110, KEY_F}, {120, KEY_ESCAPE}};
    run(s);
    EXPECT_EQ(frames_rendered, 120 + 37);
    EXPECT_EQ(s.fades[120].back(), 0);
    ASSERT_EQ(s.flashed.size(), 10u);
    EXPECT_EQ(s.flashed.front(), 110);
    EXPECT_EQ(s.flashed.back(), 119);
}

TEST(FrameLoop, OtherKeysDoNothingAndSSavesAScreenshot)
{
    script s;
    s.keys = {{90, 'a'}, {91, KEY_S}, {92, 1000}, {93, KEY_ESCAPE}};
    run(s);
    EXPECT_EQ(s.screenshots, 1);
    EXPECT_EQ(frames_rendered, 93 + 37);
    EXPECT_TRUE(s.flashed.empty());
}

TEST(FrameLoop, PacesToFiftyMillisecondsAndRecordsBestAndWorst)
{
    script s;
    s.keys = {{30, KEY_ESCAPE}};
    s.slow_frame = 12;
    const uint32_t start = s.now;
    const uint32_t end = run(s);
    EXPECT_GE(worst_ticks, 70);
    EXPECT_GE(best_ticks, 50);
    EXPECT_LE(best_ticks, 52);
    // 66 frames of 50 ms, one of about 70 that is not waited for, and the
    // last, unpresented iteration.
    EXPECT_EQ(frames_rendered, 67);
    const uint32_t ticks = end - start;
    EXPECT_GE(ticks, 66u * 50 + 70);
    EXPECT_LE(ticks, 66u * 53 + 75 + 15);
}

// The music's cues are taken at the very start of each iteration, before the
// key: a cue heard before a frame begins flashes that frame.
std::vector<int> polls_at_take;

void fake_take_cues()
{
    polls_at_take.push_back(active->polls);
    if (active->polls == 20)
        flash_frames = FLASH_LENGTH;  // what the cue does
}

TEST(FrameLoop, CuesAreTakenFirstSoACueBeforeAFrameShowsInIt)
{
    script s;
    s.keys = {{30, KEY_ESCAPE}};
    frame_loop_io io = fake_io;
    io.take_cues = fake_take_cues;
    polls_at_take.clear();
    active = &s;
    frame_loop_reset();
    frame_loop_run(io);
    ASSERT_EQ(static_cast<int>(polls_at_take.size()), s.polls);
    for (int i = 0; i < s.polls; ++i)
        ASSERT_EQ(polls_at_take[i], i) << "iteration " << i << " took its cues after the key";
    ASSERT_EQ(s.flashed.size(), 10u);
    EXPECT_EQ(s.flashed.front(), 20);
    EXPECT_EQ(s.flashed.back(), 29);
}

TEST(FrameLoop, PrintsSevenStatisticsLines)
{
    char* buffer = nullptr;
    size_t size = 0;
    FILE* saved = message_out;
    message_out = open_memstream(&buffer, &size);
    frame_loop_reset();
    frames_rendered = 137;
    best_ticks = 50;
    worst_ticks = 61;
    frame_loop_print_statistics(1000, 1000 + 6850);
    std::fclose(message_out);
    message_out = saved;
    const std::string text(buffer, size);
    std::free(buffer);
    EXPECT_EQ(text,
              "\n total time: 6.850s"
              "\n total ticks: 6850"
              "\n frames rendered: 137"
              "\n average fps: 20.000"
              "\n average ticks-per-frame: 50.000 best: 50 worst: 61"
              "\n OK!"
              "\n ...\n");
}

}  // namespace
