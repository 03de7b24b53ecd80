// Instrument syncs heard on time: modules played through the player under
// SDL's disk audio driver, each callback compared with the music's own
// sample clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "module_player.h"
#include "resources.h"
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

// The notes of one instrument in an XM file, read from its pattern data with
// the tracker's own rules, independently of the player's decoder.
struct xm_song {
    int channels = 0, song_length = 0, restart = 0, instruments = 0, speed = 0, bpm = 0;
    std::vector<uint8_t> orders;
    std::vector<std::vector<xm_cell>> patterns;  // rows * channels cells
    std::vector<int> rows;
};

uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16; }

bool read_song(const std::vector<uint8_t>& b, xm_song& song)
{
    if (b.size() < 336 || std::memcmp(b.data(), "Extended Module: ", 17) != 0)
        return false;
    const uint32_t header = le32(b, 60);
    song.song_length = le16(b, 64);
    song.restart = le16(b, 66);
    song.channels = le16(b, 68);
    const int pattern_count = le16(b, 70);
    song.instruments = le16(b, 72);
    song.speed = le16(b, 76);
    song.bpm = le16(b, 78);
    song.orders.assign(b.begin() + 80, b.begin() + 80 + song.song_length);
    size_t at = 60 + header;
    for (int p = 0; p < pattern_count; ++p) {
        if (at + 9 > b.size())
            return false;
        const int rows = le16(b, at + 5);
        const size_t packed = le16(b, at + 7);
        at += le32(b, at);
        std::vector<xm_cell> cells(static_cast<size_t>(rows * song.channels));
        size_t i = 0, end = at + packed;
        if (end > b.size())
            return false;
        for (xm_cell& c : cells) {
            if (packed == 0 || i + at >= end)
                break;
            uint8_t* fields[] = {&c.note, &c.ins, &c.vol, &c.fx, &c.fxp};
            const uint8_t first = b[at + i];
            const uint8_t mask = first & 0x80 ? first & 0x1f : 0x1f;
            if (first & 0x80)
                ++i;
            for (int f = 0; f < 5; ++f)
                if (mask & (1 << f))
                    *fields[f] = b[at + i++];
        }
        at = end;
        song.patterns.push_back(cells);
        song.rows.push_back(rows);
    }
    return true;
}

// Sample positions (at `rate`) of the notes `instrument` starts before
// `limit`, following speed and tempo changes, jumps, breaks, pattern delays
// and loops; tone portamento starts no note, nor a delay past the row.
std::vector<double> note_starts(const xm_song& song, int instrument, double rate, double limit)
{
    std::vector<double> out;
    std::vector<int> current(static_cast<size_t>(song.channels), 0);
    int speed = song.speed, bpm = song.bpm, pos = 0, row = 0, loop_row = 0, loop_left = -1;
    double t = 0;
    while (t < limit && song.song_length > 0) {
        const int pattern = song.orders[static_cast<size_t>(pos)];
        const bool known = pattern < static_cast<int>(song.patterns.size());
        const int rows = known ? song.rows[static_cast<size_t>(pattern)] : 64;
        int jump = -1, break_row = -1, delay_rows = 0;
        bool loop_back = false;
        std::vector<xm_cell> line(static_cast<size_t>(song.channels));
        if (known)
            for (int ch = 0; ch < song.channels; ++ch)
                line[static_cast<size_t>(ch)] = song.patterns[static_cast<size_t>(pattern)][static_cast<size_t>(row * song.channels + ch)];
        for (const xm_cell& c : line) {
            if (c.fx == 0xF && c.fxp != 0)
                (c.fxp < 32 ? speed : bpm) = c.fxp;
            if (c.fx == 0xB)
                jump = c.fxp;
            if (c.fx == 0xD)
                break_row = (c.fxp >> 4) * 10 + (c.fxp & 0xf);
            if (c.fx == 0xE && (c.fxp >> 4) == 0xE)
                delay_rows = c.fxp & 0xf;
            if (c.fx == 0xE && (c.fxp >> 4) == 0x6) {
                if ((c.fxp & 0xf) == 0)
                    loop_row = row;
                else if (loop_left < 0) {
                    loop_left = (c.fxp & 0xf) - 1;
                    loop_back = true;
                } else if (loop_left > 0) {
                    --loop_left;
                    loop_back = true;
                } else
                    loop_left = -1;
            }
        }
        const double tick = rate * 2.5 / bpm;
        for (int ch = 0; ch < song.channels; ++ch) {
            const xm_cell& c = line[static_cast<size_t>(ch)];
            const bool porta = c.fx == 0x3 || c.fx == 0x5 || c.vol >= 0xF0;
            if (c.ins != 0 && !porta)
                current[static_cast<size_t>(ch)] = c.ins;
            if (c.note == 0 || c.note > 96 || porta)
                continue;
            const int delay = c.fx == 0xE && (c.fxp >> 4) == 0xD ? c.fxp & 0xf : 0;
            if (delay < speed && current[static_cast<size_t>(ch)] == instrument)
                out.push_back(t + delay * tick);
        }
        t += speed * (1 + delay_rows) * tick;
        if (loop_back) {
            row = loop_row;
        } else if (jump >= 0 || break_row >= 0) {
            pos = jump >= 0 ? jump : pos + 1;
            row = break_row >= 0 ? break_row : 0;
            loop_row = 0;
        } else if (++row >= rows) {
            row = 0;
            ++pos;
            loop_row = 0;
        }
        if (pos >= song.song_length)
            pos = song.restart < song.song_length ? song.restart : 0;
        const int next = song.orders[static_cast<size_t>(pos)];
        if (row >= (next < static_cast<int>(song.rows.size()) ? song.rows[static_cast<size_t>(next)] : 64))
            row = 0;
    }
    std::vector<double> kept;
    for (double n : out)
        if (n < limit)
            kept.push_back(n);
    return kept;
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
    xm.cell(23, 1) = {C4, 2, 0, 0xE, 0xE1};  // row played twice, its note once
    constexpr int64_t pass = (rows + 1) * speed;
    const std::vector<int64_t> starts = {0, 12, 27, 60, 120, 132, 138, pass};
    xm_song song;
    ASSERT_TRUE(read_song(xm.bytes(), song));
    const std::vector<double> walked = note_starts(song, 2, RATE, (pass + 1) * tick);
    ASSERT_EQ(walked.size(), starts.size()) << "the pattern reader agrees";
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(walked[i], starts[i] * tick);

    _kynBassModPlayer player;
    ASSERT_EQ(player.status, 1);
    ASSERT_NE(player.loadFile(write_module(xm.bytes()).c_str()), 0);
    const uint32_t any = player.setSync(record_cue, 1, -1);
    const uint32_t d4_only = player.setSync(record_cue, 1, D4 - 1);
    ASSERT_NE(any, 0u);
    ASSERT_NE(d4_only, 0u);
    ASSERT_EQ(player.play(), 1);
    wait_for_clock(pass * tick + 4 * TOLERANCE);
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

TEST_F(MusicSync, EveryCueNoteOfTheShippedModuleIsHeardOnce)
{
    const unsigned char* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(resource_find("RT_RCDATA", "SKYTUNE.XM", &data, &size));
    xm_song song;
    ASSERT_TRUE(read_song(std::vector<uint8_t>(data, data + size), song));
    EXPECT_EQ(song.channels, 18);
    EXPECT_EQ(song.patterns.size(), 14u);
    EXPECT_EQ(song.instruments, 32);
    EXPECT_EQ(song.song_length, 18);
    EXPECT_EQ(song.speed, 3);
    EXPECT_EQ(song.bpm, 147);

    // The whole first pass and the loop's first cue; the stretch ends halfway
    // between two cue notes.
    constexpr double stretch = 61.0 * RATE;
    const std::vector<double> notes = note_starts(song, 15, RATE, stretch + 10.0 * RATE);
    size_t count = 0;
    while (count < notes.size() && notes[count] < stretch)
        ++count;
    ASSERT_GT(count, 0u);
    ASSERT_LT(count, notes.size());
    const int64_t end = static_cast<int64_t>((notes[count - 1] + notes[count]) / 2);
    ASSERT_GT(notes[count] - notes[count - 1], 4.0 * TOLERANCE) << "cue notes this close cannot be told apart";

    _kynBassModPlayer player;
    ASSERT_EQ(player.status, 1);
    ASSERT_NE(player.loadResource("SKYTUNE.XM"), 0);
    player.setVolume(100);
    const uint32_t sync = player.setSync(record_cue, 14, -1);
    ASSERT_NE(sync, 0u);
    ASSERT_NE(player.play(), 0);
    wait_for_clock(end);
    player.removeSync(sync);

    std::vector<heard> calls;
    for (const heard& h : calls_of(sync))
        if (h.clock < end)
            calls.push_back(h);
    std::vector<int64_t> expected;
    for (size_t i = 0; i < count; ++i)
        expected.push_back(static_cast<int64_t>(notes[i] + 0.5));
    expect_heard_at(calls, expected);
    for (const heard& h : calls)
        EXPECT_EQ(h.data & 0xffff, 15u);
    player.pause();
    player.free();
}

}  // namespace
