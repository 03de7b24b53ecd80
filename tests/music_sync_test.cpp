// Instrument syncs heard on time: modules played through the player under
// SDL's disk audio driver, each callback compared with the music's own
// sample clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "module_player.h"
#include "music_xm_writer.h"
#include "sdlptc_music.h"

namespace {

constexpr int64_t RATE = 44100;
constexpr int64_t TOLERANCE = RATE / 100;  // 10 ms

struct heard {
    uint32_t handle;
    uint32_t data;
    int64_t clock;  // the sample being heard when the callback ran
};

std::mutex heard_lock;
std::vector<heard> heard_calls;

void record_cue(uint32_t handle, uint32_t data)
{
    const int64_t clock = module_output_clock();
    std::lock_guard<std::mutex> guard(heard_lock);
    heard_calls.push_back({handle, data, clock});
}

std::vector<heard> calls_of(uint32_t handle)
{
    std::lock_guard<std::mutex> guard(heard_lock);
    std::vector<heard> out;
    for (const heard& h : heard_calls)
        if (h.handle == handle)
            out.push_back(h);
    return out;
}

void wait_for_clock(int64_t position)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (module_output_clock() < position && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

class MusicSync : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/music_sync_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir + "/out.raw").c_str(), 1);
        std::lock_guard<std::mutex> guard(heard_lock);
        heard_calls.clear();
    }
    void TearDown() override
    {
        std::remove((dir + "/out.raw").c_str());
        std::remove((dir + "/module.xm").c_str());
        rmdir(dir.c_str());
    }

    std::string write_module(const std::vector<uint8_t>& bytes)
    {
        const std::string path = dir + "/module.xm";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }

    std::string dir;
};

void expect_heard_at(const std::vector<heard>& calls, const std::vector<int64_t>& expected)
{
    ASSERT_EQ(calls.size(), expected.size()) << "callbacks heard";
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_NEAR(calls[i].clock, expected[i], TOLERANCE)
            << "callback " << i << " expected at sample " << expected[i];
}

TEST_F(MusicSync, NoteStartsOfTheInstrumentFireOnceWhenHeard)
{
    constexpr int speed = 6;
    constexpr int tempo = 125;
    constexpr int64_t tick = RATE * 5 / (2 * tempo);  // 882 samples per tick
    constexpr int rows = 24;
    xm_writer xm(2, rows, 2, speed, tempo);
    constexpr uint8_t C4 = 49, D4 = 51, E4 = 53, F4 = 54, OFF = 97;
    xm.cell(0, 0) = {C4, 2, 0, 0, 0};
    xm.cell(2, 0) = {D4, 0, 0, 0, 0};        // no instrument column: the channel's own
    xm.cell(4, 0) = {E4, 2, 0, 0xE, 0xD3};   // note delay: starts on tick 3
    xm.cell(6, 0) = {E4, 2, 0, 0xE, 0xD7};   // delay past the row: never starts
    xm.cell(8, 0) = {F4, 0, 0, 0x3, 0x20};   // tone portamento slides, starts nothing
    xm.cell(10, 0) = {C4, 2, 0, 0xE, 0x92};  // retriggers count once
    xm.cell(12, 1) = {C4, 1, 0, 0, 0};       // another instrument
    xm.cell(14, 1) = {D4, 0, 0, 0, 0};       // ... and its channel's bare note
    xm.cell(14, 0) = {D4, 0, 0xF3, 0, 0};    // volume-column portamento
    xm.cell(16, 0) = {E4, 0, 0, 0x5, 0x01};  // portamento with volume slide
    xm.cell(18, 0) = {OFF, 0, 0, 0, 0};
    xm.cell(20, 1) = {C4, 2, 0, 0, 0};
    xm.cell(22, 0) = {C4, 2, 0, 0xE, 0xD0};
    const std::vector<int64_t> starts = {0, 12, 27, 60, 120, 132, rows * speed};

    _kynBassModPlayer player;
    ASSERT_EQ(player.status, 1);
    ASSERT_NE(player.loadFile(write_module(xm.bytes()).c_str()), 0);
    const uint32_t any = player.setSync(record_cue, 1, -1);
    const uint32_t d4_only = player.setSync(record_cue, 1, D4 - 1);
    ASSERT_NE(any, 0u);
    ASSERT_NE(d4_only, 0u);
    ASSERT_EQ(player.play(), 1);
    wait_for_clock(rows * speed * tick + 4 * TOLERANCE);
    EXPECT_EQ(player.removeSync(any), 1);
    EXPECT_EQ(player.removeSync(d4_only), 1);

    std::vector<int64_t> expected;
    for (int64_t t : starts)
        expected.push_back(t * tick);
    const std::vector<heard> calls = calls_of(any);
    expect_heard_at(calls, expected);
    for (const heard& h : calls)
        EXPECT_EQ(h.data & 0xffff, 2u) << "instrument in the data word";
    expect_heard_at(calls_of(d4_only), {12 * tick});

    const size_t total = calls_of(any).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(calls_of(any).size(), total) << "called after its removal";
    player.pause();
    player.free();
}

}  // namespace
