// The frame loop's keys, fades, pacing and statistics, with an injected
// clock and key source.
#include <gtest/gtest.h>

#include <algorithm>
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
    std::vector<uint32_t> costs;            // if set, frame i takes costs[i % size]
    int slow_frame = -1;                    // this frame takes 70 ms
    uint32_t now = 1000;
    int polls = 0;
    std::vector<int32_t> fades_of_frame;    // levels laid in the current frame
    std::vector<std::vector<int32_t>> fades;  // per presented frame
    std::vector<int> flashed;               // presented frames that flashed
    int flashing = 0;
    int screenshots = 0;
    int music_steps = 0;
    std::vector<uint32_t> draws;            // the clock when each frame was drawn
    std::vector<uint32_t> composed;         // and when its drawing ended
    std::vector<uint32_t> presents;         // the clock when each frame was presented
    std::vector<uint32_t> rests;            // the time left of each rest call
    uint32_t poll_cost = 0;                 // ms the key poll takes
    uint32_t readings_since_draw = 0;
    bool ran_away = false;                  // a wait that would not end
};

script* active = nullptr;

uint32_t fake_clock()
{
    // A wait that reads the clock this often would spin for days: note it
    // and end the wait, whichever way the loop compares.
    if (++active->readings_since_draw > 100000) {
        active->ran_away = true;
        active->readings_since_draw = 0;
        return active->now = 0xFFFFFFFFu;
    }
    return ++active->now;  // every reading moves time on a little
}

int fake_key()
{
    active->now += active->poll_cost;
    const int frame = active->polls++;
    for (auto [at, key] : active->keys)
        if (at == frame)
            return key;
    return 0;
}

void fake_draw()
{
    active->draws.push_back(active->now);
    active->readings_since_draw = 0;
    const int frame = active->polls - 1;
    if (frame == active->slow_frame)
        active->now += 70;
    else if (!active->costs.empty())
        active->now += active->costs[static_cast<size_t>(frame) % active->costs.size()];
    else
        active->now += active->frame_cost;
    active->composed.push_back(active->now);
}

void fake_fade(int32_t level) { active->fades_of_frame.push_back(level); }
void fake_flash() { active->flashing = 1; }
void fake_screenshot() { ++active->screenshots; }
void fake_music() { ++active->music_steps; }
void nothing() {}

void fake_present()
{
    active->presents.push_back(active->now);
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

uint32_t run(script& s, void (*rest)(uint32_t) = nullptr)
{
    active = &s;
    frame_loop_reset();
    frame_loop_io io = fake_io;
    io.rest = rest;
    return frame_loop_run(io);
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

int stop_at_frame = -1;

int stop_when_due()
{
    return static_cast<int>(active->fades.size()) >= stop_at_frame;
}

TEST(FrameLoop, AStopEndsTheLoopAtOnceWithoutTheFadeEvenDuringAQuit)
{
    for (int quit_at : {-1, 100}) {
        script s;
        s.keys = {{quit_at, KEY_ESCAPE}};
        stop_at_frame = 110;
        active = &s;
        frame_loop_reset();
        frame_loop_io io = fake_io;
        io.stop = stop_when_due;
        frame_loop_run(io);
        EXPECT_EQ(frames_rendered, 110) << "quit at " << quit_at;
        EXPECT_EQ(static_cast<int>(s.fades.size()), 110);
        EXPECT_EQ(s.polls, 110) << "nothing of the frame after the stop runs";
        EXPECT_EQ(s.music_steps, quit_at < 0 ? 0 : 10);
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

// Rests about as the live one does: sleeps all but the last 2 ms.
void sleeping_rest(uint32_t ms_left)
{
    active->rests.push_back(ms_left);
    if (ms_left > 2)
        active->now += ms_left - 2;
}

// A sleep the scheduler ends late, past the deadline.
void oversleeping_rest(uint32_t ms_left)
{
    active->rests.push_back(ms_left);
    active->now += ms_left + 5;
}

// A virtual clock moved straight to the deadline.
void jumping_rest(uint32_t ms_left)
{
    active->rests.push_back(ms_left);
    active->now += ms_left;
}

struct pacing_case {
    const char* name;
    uint32_t start;              // the clock's first reading is one more
    void (*rest)(uint32_t);
    uint32_t shortest, longest;  // of a frame interval, but the slow one's
};

class FramePacing : public testing::TestWithParam<pacing_case> {};

// Frames 0..39, of which frame 12 takes 70 ms. Started 30 ms below 2^32,
// the clock wraps inside frame 0's wait (its deadline lies past the wrap);
// started 697 below, the slow frame's drawing ends past the wrap while its
// deadline lies before it.
TEST_P(FramePacing, EveryFrameWaitsForItsDeadlineAcrossTheClockWrap)
{
    const pacing_case& c = GetParam();
    script s;
    s.now = c.start;
    s.keys = {{3, KEY_ESCAPE}, {39, KEY_ESCAPE}};  // frames run past the wrap
    s.slow_frame = 12;
    run(s, c.rest);
    ASSERT_FALSE(s.ran_away) << c.name;
    ASSERT_EQ(frames_rendered, 39 + 37) << c.name;
    for (size_t i = 1; i < s.draws.size(); ++i) {
        const uint32_t interval = s.draws[i] - s.draws[i - 1];
        if (i == 13) {
            EXPECT_GE(interval, 70u) << c.name;  // late: not waited for
            EXPECT_LE(interval, 75u) << c.name;
        } else {
            EXPECT_GE(interval, c.shortest) << c.name << ", frame " << i;
            EXPECT_LE(interval, c.longest) << c.name << ", frame " << i;
        }
    }
    EXPECT_GE(worst_ticks, 70) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FramePacing,
    testing::Values(pacing_case{"Spin", 1000, nullptr, 50, 54},
                    pacing_case{"SpinWrapping", 0xFFFFFFFFu - 30, nullptr, 50, 54},
                    pacing_case{"SpinWrapAfterAStall", 0xFFFFFFFFu - 697, nullptr, 50, 54},
                    pacing_case{"SleepWrapping", 0xFFFFFFFFu - 30, sleeping_rest, 50, 54},
                    pacing_case{"VirtualClockWrapping", 0xFFFFFFFFu - 30, jumping_rest, 50, 54},
                    pacing_case{"OversleepWrapping", 0xFFFFFFFFu - 30, oversleeping_rest, 55, 60}),
    [](const testing::TestParamInfo<pacing_case>& info) { return std::string(info.param.name); });

// The event pump can take milliseconds (a large full-screen desktop); that
// time belongs to the frame, not on top of it.
TEST(FramePacing, TheDeadlineCountsFromBeforeTheKeyPoll)
{
    script s;
    s.keys = {{40, KEY_ESCAPE}};
    s.poll_cost = 3;
    run(s, sleeping_rest);
    for (size_t i = 1; i < s.draws.size(); ++i) {
        const uint32_t interval = s.draws[i] - s.draws[i - 1];
        ASSERT_GE(interval, 50u) << "frame " << i;
        ASSERT_LE(interval, 54u) << "frame " << i;  // 53 with the fake clock's own readings
    }
}

TEST(FramePacing, RestIsToldTheTimeLeftAndNotCalledWhenLate)
{
    script s;
    s.now = 0xFFFFFFFFu - 30;  // frame 0's deadline lies past the wrap
    s.keys = {{5, KEY_ESCAPE}};
    s.slow_frame = 2;
    run(s, sleeping_rest);
    // A frame starts with two readings (its start and its deadline, 51 on),
    // draws for 10 ms, and the wait's first reading comes 1 later: 39 left.
    // The rest sleeps to 2 before the deadline; the spin does the rest.
    std::vector<uint32_t> expected;
    for (int frame = 0; frame < 5 + 37; ++frame)
        if (frame != 2) {  // 70 ms: no time left
            expected.push_back(39);
            expected.push_back(1);  // a reading after the sleep: within the margin
        }
    EXPECT_EQ(s.rests, expected);
}

struct phase_case {
    const char* name;
    std::vector<std::pair<int, uint32_t>> composed;  // (frames, ms each)
    std::vector<std::pair<int, uint32_t>> phases;    // (frames, phase each)
};

std::vector<uint32_t> expand(const std::vector<std::pair<int, uint32_t>>& runs)
{
    std::vector<uint32_t> out;
    for (auto [n, v] : runs)
        out.insert(out.end(), static_cast<size_t>(n), v);
    return out;
}

class PresentPhase : public testing::TestWithParam<phase_case> {};

TEST_P(PresentPhase, FollowsTheFramesCompositionTimes)
{
    const phase_case& c = GetParam();
    present_phase phase;
    std::vector<uint32_t> got;
    for (uint32_t ms : expand(c.composed))
        got.push_back(present_phase_next(&phase, ms));
    EXPECT_EQ(got, expand(c.phases));
}

// The margin is 2 ms and the settling 20 frames.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresentPhase,
    testing::Values(
        phase_case{"SteadyFramesSetItFromTheSecond", {{4, 8}}, {{1, 0}, {3, 10}}},
        // The first frame touches every buffer first and takes twice as long.
        phase_case{"ASlowFirstFrameLeavesIt", {{1, 19}, {4, 8}}, {{1, 0}, {4, 10}}},
        phase_case{"ALoneSlowFrameLeavesIt", {{3, 8}, {1, 20}, {3, 8}}, {{1, 0}, {6, 10}}},
        phase_case{"TwoSlowFramesRaiseItToTheLesser", {{2, 8}, {1, 20}, {5, 8}, {1, 15}, {1, 8}},
                   {{1, 0}, {7, 10}, {2, 17}}},
        phase_case{"SlowFramesFarApartLeaveIt", {{2, 8}, {1, 20}, {20, 8}, {1, 20}, {1, 8}}, {{1, 0}, {24, 10}}},
        // One millisecond to spare over the margin keeps it.
        // From the frame after the twentieth with time to spare.
        phase_case{"ComesDownOneMillisecondAtATime", {{2, 12}, {80, 8}},
                   {{1, 0}, {21, 14}, {20, 13}, {20, 12}, {20, 11}}},
        phase_case{"ASlowFrameRestartsTheSettling", {{2, 12}, {10, 8}, {1, 30}, {30, 8}},
                   {{1, 0}, {32, 14}, {10, 13}}},
        phase_case{"NeverPastTheFrame", {{1, 60}, {1, 70}, {1, 49}, {1, 10}}, {{1, 0}, {3, FRAME_MS}}}),
    [](const testing::TestParamInfo<phase_case>& info) { return std::string(info.param.name); });

// Rests to the tick as a sleep to an absolute time does, which the
// scheduler may end late; or, at -1, comes back about halfway the first
// time for each tick (a signal).
int rest_until_late_ms = 0;

void resting_until(uint32_t tick)
{
    const bool again = !active->rests.empty() && active->rests.back() == tick;
    active->rests.push_back(tick);
    const int32_t left = static_cast<int32_t>(tick - active->now);
    if (left <= 0)
        return;
    if (rest_until_late_ms < 0 && !again && left >= 2)
        active->now += static_cast<uint32_t>(left - 2) / 2;  // the loop's reading must fall short too
    else
        active->now = tick + static_cast<uint32_t>(std::max(rest_until_late_ms, 0));
}

// (frames presented before the report, phase) for each phase_moved.
std::vector<std::pair<size_t, uint32_t>> phase_reports;

void note_phase(uint32_t phase_ms)
{
    phase_reports.emplace_back(active->presents.size(), phase_ms);
}

struct present_case {
    const char* name;
    int late_ms;  // -1: wakes early
};

class PresentAtPhase : public testing::TestWithParam<present_case> {};

// Frames whose composing takes 6 to 11 ms, from frame 30 to 59 4 ms more,
// reach the presenter at one phase of their period in each stretch, while
// the frames themselves keep their deadlines; once the times fall again,
// the phase comes down and the presentations keep their intervals.
TEST_P(PresentAtPhase, FramesComposedInUnevenTimesArePresentedEvenly)
{
    const present_case& c = GetParam();
    script s;
    s.now = 0xFFFFFFFFu - 300;  // the wrap falls within the run
    s.keys = {{100, KEY_ESCAPE}};
    for (int i = 0; i < 100 + 37; ++i)
        s.costs.push_back(uint32_t{6} + static_cast<uint32_t>(i % 6) + (i >= 30 && i < 60 ? 4 : 0));
    rest_until_late_ms = c.late_ms;
    active = &s;
    frame_loop_reset();
    frame_loop_io io = fake_io;
    io.rest = sleeping_rest;
    io.rest_until = resting_until;
    io.phase_moved = note_phase;
    phase_reports.clear();
    frame_loop_run(io);
    ASSERT_FALSE(s.ran_away) << c.name;
    ASSERT_EQ(s.presents.size(), s.draws.size() - 1) << c.name;  // the last one ends the fade
    ASSERT_FALSE(s.rests.empty()) << c.name;
    auto phase_of = [&](size_t i) { return s.presents[i] - s.draws[i]; };
    for (size_t i = 0; i < s.presents.size(); ++i)
        ASSERT_GE(static_cast<int32_t>(s.presents[i] - s.composed[i]), 0) << c.name << ", frame " << i;
    // A frame's need above the phase raises it only with a second one, to
    // the lesser of the two: the phase climbs the rising times of a stretch
    // in pairs and holds from the third of its slowest frames on.
    for (size_t i = 17; i < 30; ++i)
        ASSERT_EQ(phase_of(i), phase_of(17)) << c.name << ", frame " << i;
    for (size_t i = 47; i < 60; ++i)
        ASSERT_EQ(phase_of(i), phase_of(47)) << c.name << ", frame " << i;
    // Past the slowest composing by no more than the margin, the clock
    // readings and the late wake-up.
    const uint32_t late = static_cast<uint32_t>(std::max(c.late_ms, 0));
    EXPECT_LE(phase_of(17), 11 + PRESENT_MARGIN_MS + 4 + late) << c.name;
    EXPECT_LE(phase_of(47), 15 + PRESENT_MARGIN_MS + 4 + late) << c.name;
    EXPECT_LT(phase_of(s.presents.size() - 1), phase_of(59)) << c.name << ": the phase did not come down";
    for (size_t i = 48; i < s.presents.size(); ++i)
        ASSERT_EQ(s.presents[i] - s.presents[i - 1], s.presents[48] - s.presents[47]) << c.name << ", frame " << i;
    // Each move of the phase is told once, after the frame that moved it (a
    // raise holds from that frame on, a lowering from the next) and before
    // the next frame; a late wake-up puts the present past it.
    ASSERT_FALSE(phase_reports.empty()) << c.name;
    for (size_t r = 0; r < phase_reports.size(); ++r) {
        const auto [first, phase] = phase_reports[r];
        const size_t end = r + 1 < phase_reports.size() ? phase_reports[r + 1].first - 1 : s.presents.size();
        if (r > 0) {
            EXPECT_NE(phase, phase_reports[r - 1].second) << c.name << ", report " << r;
        }
        for (size_t i = first; i < end; ++i)
            if ((i >= 17 && i < 30) || i >= 47) {  // settled: no frame composed past it
                ASSERT_EQ(phase_of(i), phase + late) << c.name << ", frame " << i;
            }
    }
    // 50 and the fake clock's readings, and a millisecond more where the
    // phase came down.
    for (size_t i = 1; i < s.draws.size(); ++i) {
        const uint32_t interval = s.draws[i] - s.draws[i - 1];
        ASSERT_GE(interval, 50u) << c.name << ", frame " << i;
        ASSERT_LE(interval, 55u) << c.name << ", frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PresentAtPhase,
                         testing::Values(present_case{"WakingOnTime", 0}, present_case{"WakingLate", 3},
                                         present_case{"WakingEarly", -1}),
                         [](const testing::TestParamInfo<present_case>& info) { return std::string(info.param.name); });

// Without a rest to a phase (the classic frame), a frame goes to the
// presenter as soon as it is composed.
TEST(FrameLoop, WithoutAPhaseEachFrameIsPresentedOnceComposed)
{
    script s;
    s.keys = {{30, KEY_ESCAPE}};
    s.costs = {6, 11, 8};
    run(s, sleeping_rest);
    ASSERT_EQ(s.presents.size(), s.composed.size() - 1);
    for (size_t i = 0; i < s.presents.size(); ++i)
        ASSERT_EQ(s.presents[i], s.composed[i]) << "frame " << i;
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
