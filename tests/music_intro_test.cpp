// The intro's music steps: started once the display is open, faded out in
// steps of 2 percent, stopped before the console closes, destroyed after.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "../tools/xm_scan.h"
#include "address_space_limit.h"
#include "cue_mailbox.h"

#include "frame_loop.h"
#include "music.h"
#include "resources.h"
#include "sdlptc_console.h"
#include "sdlptc_music.h"
#include "typewriter.h"

namespace {

// The module the program embeds. These tests play it, so one that is missing
// or is no XM fails them.
::testing::AssertionResult shipped_module(const unsigned char** data, uint32_t* size)
{
    static const char signature[] = "Extended Module: ";
    if (!resource_find("RT_RCDATA", MUSIC_RESOURCE, data, size))
        return ::testing::AssertionFailure() << MUSIC_RESOURCE << " is not among the resources";
    if (*size < 336 || std::memcmp(*data, signature, sizeof signature - 1) != 0)
        return ::testing::AssertionFailure() << MUSIC_RESOURCE << " (" << *size << " bytes) is no XM module";
    return ::testing::AssertionSuccess();
}

TEST(MusicIntro, RunsFromTheOpenDisplayToTheConsoleClose)
{
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(shipped_module(&data, &size));
    _kynPTC console;
    ASSERT_TRUE(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN));
    flash_frames = 0;
    text_alpha = 0;
    music_start();
    ASSERT_NE(music_player(), nullptr);
    EXPECT_NE(music_player()->status, 0);

    // The cue instrument's first notes flash the screen, once the frame
    // loop's hook has taken them.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (flash_frames.load() == 0 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        music_take_cues();
    }
    EXPECT_EQ(flash_frames.load(), FLASH_LENGTH) << "a cue arrived";

    // 37 fade-out frames set 100, 98, ..., 28.
    for (int frame = 0; frame < 37; ++frame) {
        EXPECT_EQ(music_volume_now(), 100 - 2 * frame);
        music_fade_step();
    }
    EXPECT_EQ(music_volume_now(), 26);

    music_stop();
    EXPECT_EQ(music_player()->status, 0);
    flash_frames = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    music_take_cues();
    EXPECT_EQ(flash_frames.load(), 0) << "no cue after the stop";
    console.close();
    music_destroy();
    EXPECT_EQ(music_player(), nullptr);
}

// With too little address space for the player's threads the intro ends in
// the player's own message, status 1, whichever output it asked for. In a
// fresh process each: the C library reuses the stacks of ended threads.
using MusicIntroDeathTest = ::testing::Test;

TEST_F(MusicIntroDeathTest, NoThreadToBeHadEndsInThePlayersMessage)
{
#ifdef SILENT_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (music_output output : {MUSIC_SPEAKERS, MUSIC_MUTE}) {
        EXPECT_EXIT(
            {
                address_space_limit limit(2u << 20);
                if (limit.ok())
                    music_start(output);
                std::exit(limit.ok() ? 0 : 2);
            },
            ::testing::ExitedWithCode(1), "can't initialize player!\n$")
            << "output " << output;
    }
}

// The recording's path: the music decoded frame by frame, each frame's cues
// posted as the player's thread would, the loop's hook acting on them.
TEST(MusicIntro, DecodedCuesReachTheTypewriterAndTheEndOfThePass)
{
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(shipped_module(&data, &size));
    xm_scan_result scan;
    ASSERT_EQ(xm_scan(data, static_cast<long>(size), scan), 1);
    ASSERT_FALSE(scan.cue_samples.empty());

    flash_frames = 0;
    text_alpha = 0;
    next_text_line = 0;
    music_start(MUSIC_DECODE);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "no sound device";
    constexpr uint32_t FRAME = MUSIC_RATE / 20;
    std::vector<int16_t> samples(2 * FRAME);
    uint64_t rendered = 0;
    size_t cues = 0;
    while (!music_first_pass_over() && rendered < 2u * static_cast<uint64_t>(scan.pass_end_samples[0])) {
        ASSERT_EQ(music_render(samples.data(), FRAME), FRAME);
        rendered += FRAME;
        uint32_t handle = 0, word = 0;
        uint64_t position = 0;
        while (music_take_decoded_cue(&handle, &word, &position)) {
            EXPECT_LT(position, rendered);
            ASSERT_EQ(cue_mailbox_post(handle, word), 1);
            cues += handle == music_cue_sync();
        }
        const int32_t line_before = next_text_line;
        music_take_cues();
        if (rendered > static_cast<uint64_t>(scan.cue_samples[0]) &&
            rendered - FRAME <= static_cast<uint64_t>(scan.cue_samples[0])) {
            EXPECT_EQ(flash_frames.load(), FLASH_LENGTH) << "the first cue flashes";
            EXPECT_EQ(next_text_line, line_before + 1) << "and brings up the first line";
        }
    }
    EXPECT_EQ(music_first_pass_over(), 1);
    const uint64_t pass_end = static_cast<uint64_t>(scan.pass_end_samples[0]);
    EXPECT_GT(rendered, pass_end);
    EXPECT_LE(rendered - FRAME, pass_end) << "taken in the frame that renders the end";
    size_t in_pass = 0;
    for (long s : scan.cue_samples)
        in_pass += static_cast<uint64_t>(s) < rendered;
    EXPECT_EQ(cues, in_pass);
    music_stop();
    music_destroy();
}

// Frames presented a phase after their start take their cues that much
// early, within what the player can know ahead.
TEST(MusicCueLead, IsThePresentPhaseWithinThePlayersRange)
{
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, MUSIC_CUE_LEAD_US}, {1, MUSIC_CUE_LEAD_US}, {2, 2000}, {11, 11000}, {20, MODULE_MAX_SYNC_LEAD_US},
        {36, MODULE_MAX_SYNC_LEAD_US}, {0xFFFFFFFFu, MODULE_MAX_SYNC_LEAD_US},
    };
    for (auto [phase, lead] : cases) {
        EXPECT_EQ(music_cue_lead_us(phase), lead) << "phase " << phase << " ms";
        EXPECT_EQ(module_player_set_sync_lead(music_cue_lead_us(phase)), 1) << "phase " << phase << " ms";
    }
    module_player_set_sync_lead(MUSIC_CUE_LEAD_US);
}

}  // namespace
