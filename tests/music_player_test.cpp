// The music player object: status rules, volume clamping, sync parameters,
// the output's driver fallback and its life beside the console's SDL restarts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "address_space_limit.h"
#include "module_player.h"
#include "music_test_modules.h"
#include <SDL.h>

#include "sdlptc_console.h"
#include "sdlptc_music.h"

namespace {

std::atomic<int> cues{0};

void count_cue(uint32_t, uint32_t)
{
    cues.fetch_add(1, std::memory_order_relaxed);
}

// A module whose instrument 1 plays on every row.
std::string write_beat_module()
{
    xm_module xm = test_module(1, 8, 1, 3, 150);
    for (int row = 0; row < 8; ++row)
        test_cell(xm, row, 0) = {49, 1, 0, 0, 0};
    const std::vector<uint8_t> bytes = xm_serialise(xm);
    char path[] = "/tmp/music_player_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    return path;
}

bool wait_for_cues(int count)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (cues.load() < count && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return cues.load() >= count;
}

TEST(MusicPlayer, SyncParameterPacksClampedNoteAndInstrumentFromOne)
{
    const struct {
        int instrument, note;
        uint32_t parameter;
    } cases[] = {
        {14, -1, 0xFFFF000Fu},  // the intro's cue: any note of the 15th instrument
        {0, 200, 0x00770001u},  // above B-9
        {3, -7, 0xFFFF0004u},   // below "any"
        {0, 0, 0x00000001u},
        {5, 119, 0x00770006u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_kynBassModPlayer::syncParameter(c.instrument, c.note), c.parameter)
            << "instrument " << c.instrument << " note " << c.note;
}

TEST(MusicPlayer, VolumeIsClampedOnlyWhileUsable)
{
    _kynBassModPlayer player;
    ASSERT_EQ(player.status, 1);
    // The output refuses anything outside 0..100, so a yes means clamped.
    EXPECT_EQ(player.setVolume(-5), 1);
    EXPECT_EQ(player.setVolume(250), 1);
    EXPECT_EQ(module_player_set_volume(250), 0);
    EXPECT_EQ(player.free(), 1);
    EXPECT_EQ(player.status, 0);
    EXPECT_EQ(player.setVolume(-5), 0);
    EXPECT_EQ(player.setVolume(250), 0);
    EXPECT_EQ(player.setVolume(50), 0);
}

TEST(MusicPlayer, MissingResourceOrFileLeavesItUnusable)
{
    _kynBassModPlayer player;
    ASSERT_EQ(player.status, 1);
    EXPECT_EQ(player.loadResource("NO SUCH TUNE"), 0);
    EXPECT_EQ(player.status, 0);
    EXPECT_EQ(player.play(), 0);
    EXPECT_EQ(player.pause(), 0);
    EXPECT_EQ(player.init(), 1);
    EXPECT_EQ(player.playFile("/nonexistent/tune.xm"), 0);
    EXPECT_EQ(player.status, 0);
    EXPECT_EQ(player.setSync(count_cue, 0, -1), 0u) << "no module to sync on";
}

TEST(MusicPlayer, MemoryLoadsNeedTheirLength)
{
    _kynBassModPlayer player;
    ASSERT_EQ(player.status, 1);
    const std::vector<uint8_t> bytes = xm_serialise(test_module(1, 4, 1, 3, 150));
    EXPECT_EQ(module_music_load(1, bytes.data(), 0, 0, MODULE_LOOP), 0u);
    EXPECT_EQ(module_music_load(1, bytes.data(), 0, 60, MODULE_LOOP), 0u) << "a header cut short";
    EXPECT_NE(module_music_load(1, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), MODULE_LOOP), 0u);
    EXPECT_EQ(module_music_load(1, nullptr, 0, 100, MODULE_LOOP), 0u);
}

// Without a sound device the music keeps its clock: the cues still come.
// Neither the environment nor SDL's audio state is left changed.
TEST(MusicPlayer, UnopenableDriverFallsBackToSilentOutput)
{
    const std::string module = write_beat_module();
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    for (int device : {MODULE_DEVICE_DEFAULT, MODULE_DEVICE_NONE}) {
        _kynBassModPlayer player(device, 0);
        EXPECT_EQ(player.status, 1);
        EXPECT_STREQ(std::getenv("SDL_AUDIODRIVER"), "no-such-driver") << "environment untouched";
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
        ASSERT_NE(player.loadFile(module.c_str()), 0);
        ASSERT_NE(player.setSync(count_cue, 0, -1), 0u);
        cues = 0;
        ASSERT_EQ(player.play(), 1);
        EXPECT_TRUE(wait_for_cues(3)) << "device " << device;
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::remove(module.c_str());
}

// What plays before a buffer just handed over: a sound card's buffer, but
// nothing for the drivers that write or drop a buffer when it plays.
struct driver_latency {
    const char* name;
    const char* driver;
    uint32_t expected;
};

class MusicDeviceLatency : public ::testing::TestWithParam<driver_latency> {};

TEST_P(MusicDeviceLatency, IsOneBufferUnlessTheDriverPlaysWhatItTakes)
{
    EXPECT_EQ(module_device_latency(GetParam().driver, 1024), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Drivers, MusicDeviceLatency,
                         ::testing::Values(driver_latency{"disk", "disk", 0}, driver_latency{"dummy", "dummy", 0},
                                           driver_latency{"alsa", "alsa", 1024},
                                           driver_latency{"pulseaudio", "pulseaudio", 1024},
                                           driver_latency{"pipewire", "pipewire", 1024},
                                           driver_latency{"diskette", "diskette", 1024},
                                           driver_latency{"unknown", nullptr, 1024}),
                         [](const ::testing::TestParamInfo<driver_latency>& info) {
                             return std::string(info.param.name);
                         });

// Under `ulimit -v` a thread may not be had: the output does not start, and
// nothing is thrown. With the room back the player starts as ever. The C
// library keeps the stacks of ended threads for reuse, so this runs in a
// fresh process of its own.
using MusicPlayerDeathTest = ::testing::Test;

TEST_F(MusicPlayerDeathTest, NoThreadToBeHadIsAFailureNotACrash)
{
#ifdef SILENT_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need address space of their own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int refused = 0;
            {
                address_space_limit limit(2u << 20);
                refused = limit.ok() && module_player_init(MODULE_DEVICE_NONE, 44100, 0) == 0;
            }
            const int started = module_player_init(MODULE_DEVICE_NONE, 44100, 0);
            std::exit(refused && started ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// The intro's order: the console's restarts (SDL_Quit, SDL_Init of video) come
// before the music starts; the music stops before the console closes; the
// player is destroyed after the close.
TEST(MusicPlayer, MusicRunsBetweenTheConsoleOpenAndClose)
{
    const std::string module = write_beat_module();
    {
        _kynPTC console;
        ASSERT_TRUE(console.open(320, 200, MODE_32BPP, WINDOW_FULLSCREEN));
        _kynBassModPlayer player;
        ASSERT_EQ(player.status, 1);
        ASSERT_NE(player.loadFile(module.c_str()), 0);
        const uint32_t sync = player.setSync(count_cue, 0, -1);
        ASSERT_NE(sync, 0u);
        cues = 0;
        ASSERT_EQ(player.play(), 1);
        EXPECT_TRUE(wait_for_cues(3)) << "cues while the console is open";
        EXPECT_EQ(player.removeSync(sync), 1);
        EXPECT_EQ(player.pause(), 1);
        EXPECT_EQ(player.free(), 1);
        console.close();
    }
    // A restart of SDL under a playing player stops its sound, but the player
    // survives it and starts again.
    {
        _kynBassModPlayer player;
        ASSERT_EQ(player.status, 1);
        ASSERT_NE(player.playFile(module.c_str()), 0);
        _kynPTC console;  // SDL_Quit, then video only
        EXPECT_EQ(player.free(), 1);
        EXPECT_EQ(player.init(), 1);
        ASSERT_NE(player.loadFile(module.c_str()), 0);
        ASSERT_NE(player.setSync(count_cue, 0, -1), 0u);
        cues = 0;
        ASSERT_EQ(player.play(), 1);
        EXPECT_TRUE(wait_for_cues(3)) << "cues after the restart";
    }
    std::remove(module.c_str());
}

}  // namespace
