// The intro's music steps: started once the display is open, faded out in
// steps of 2 percent, stopped before the console closes, destroyed after.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "frame_loop.h"
#include "music.h"
#include "resources.h"
#include "sdlptc_console.h"
#include "sdlptc_music.h"
#include "typewriter.h"

namespace {

bool shipped_module_present()
{
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    return resource_find("RT_RCDATA", MUSIC_RESOURCE, &data, &size) && size >= 336;
}

TEST(MusicIntro, RunsFromTheOpenDisplayToTheConsoleClose)
{
    if (!shipped_module_present())
        GTEST_SKIP() << "the module is still a placeholder";
    _kynPTC console;
    ASSERT_TRUE(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN));
    flash_frames = 0;
    text_alpha = 0;
    music_start();
    ASSERT_NE(music_player(), nullptr);
    EXPECT_NE(music_player()->status, 0);

    // The cue instrument's first notes flash the screen.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (flash_frames.load() == 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
    EXPECT_EQ(flash_frames.load(), 0) << "no cue after the stop";
    console.close();
    music_destroy();
    EXPECT_EQ(music_player(), nullptr);
}

}  // namespace
