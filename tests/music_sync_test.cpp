// Instrument and end syncs on sample positions: modules decoded through the
// player, each cue's position against the module walkers (the tools' scan,
// which plays the module through libxmp, and a pattern reader of our own
// that follows the tracker's rules without it); the decoded sound against
// the render tool's; and one short run in real time per live output.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tools/xm_scan.h"
#include "module_player.h"
#include "music_test_modules.h"
#include "resources.h"

namespace {

// At 44100 Hz and 125 bpm a tick is a whole 882 samples, so tests at that tempo can compare
// positions exactly.
constexpr int64_t RATE = 44100;
constexpr uint32_t LOAD_FLAGS = MODULE_RAMP | MODULE_LOOP | MODULE_STOP_ON_JUMP;
// Notes count from 1 as an XM cell stores them. A sync parameter counts them from 0, so D4 goes in
// as 50.
constexpr uint8_t C4 = 49, D4 = 51, E4 = 53, F4 = 54;

// The notes of one instrument in an XM file, read from its pattern data with
// the tracker's own rules, independently of the player's decoder.
struct xm_song {
    // speed is ticks per row and bpm sets the tick's length; both are starting values that effects
    // in the patterns may change.
    int channels = 0, song_length = 0, restart = 0, instruments = 0, speed = 0, bpm = 0;
    std::vector<uint8_t> orders;
    std::vector<std::vector<xm_cell>> patterns;  // rows * channels cells
    // Row count of each pattern, index for index with patterns, as patterns may differ in length.
    std::vector<int> rows;
};

// Little-endian reads without a bounds check: the caller makes sure that the bytes exist.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
// The upper half is widened to unsigned before the shift, so a set top bit never lands in a signed
// int's sign.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) { return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16; }

// Fills song from the header and the packed patterns. Returns false on a wrong signature or a
// pattern that runs past the file, and song may then be partly filled.
bool read_song(const std::vector<uint8_t>& b, xm_song& song)
{
    // 336 bytes take in the fixed fields and the 256-entry order table that starts at byte 80.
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
    // The header size counts from byte 60, so the usual 276 puts the first pattern at byte 336.
    size_t at = 60 + header;
    for (int p = 0; p < pattern_count; ++p) {
        // A pattern header holds a 4-byte length, a packing type byte, a 2-byte row count and a
        // 2-byte packed size: nine bytes that must be there before they are read.
        if (at + 9 > b.size())
            return false;
        const int rows = le16(b, at + 5);
        const size_t packed = le16(b, at + 7);
        // Steps over the header by its own stated length, not by nine, so a longer header still
        // leads to the cell data.
        at += le32(b, at);
        std::vector<xm_cell> cells(static_cast<size_t>(rows * song.channels));
        size_t i = 0, end = at + packed;
        if (end > b.size())
            return false;
        // Cells lie row by row, channel by channel. A packed size of 0 means an empty pattern, and
        // cells left over when the data ends stay as the vector made them.
        for (xm_cell& c : cells) {
            if (packed == 0 || i + at >= end)
                break;
            uint8_t* fields[] = {&c.note, &c.instrument, &c.volume, &c.effect, &c.param};
            const uint8_t first = b[at + i];
            // With the top bit set, the low five bits tell which fields follow: 0x83 is followed
            // by a note and an instrument only. Without it the byte is itself the note, as 0x31 is
            // note 49, and the other four fields follow, so the index is not advanced past it.
            const uint8_t mask = first & 0x80 ? first & 0x1f : 0x1f;
            if (first & 0x80)
                ++i;
            for (int f = 0; f < 5; ++f)
                if (mask & (1 << f))
                    *fields[f] = b[at + i++];
        }
        // The next pattern is found from the stated packed size, however many bytes the cells used
        // up.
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
    // The last instrument named on each channel; a note with an empty instrument column plays this
    // one.
    std::vector<int> current(static_cast<size_t>(song.channels), 0);
    // loop_left is -1 while no pattern loop runs, otherwise the number of jumps back still to
    // come. Speed, tempo and loop state belong to the song and are shared by its channels.
    int speed = song.speed, bpm = song.bpm, pos = 0, row = 0, loop_row = 0, loop_left = -1;
    double t = 0;
    while (t < limit && song.song_length > 0) {
        const int pattern = song.orders[static_cast<size_t>(pos)];
        // An order naming a pattern that the file does not hold plays as 64 empty rows, which
        // still take up time.
        const bool known = pattern < static_cast<int>(song.patterns.size());
        const int rows = known ? song.rows[static_cast<size_t>(pattern)] : 64;
        int jump = -1, break_row = -1, delay_rows = 0;
        bool loop_back = false;
        std::vector<xm_cell> line(static_cast<size_t>(song.channels));
        if (known)
            for (int ch = 0; ch < song.channels; ++ch)
                line[static_cast<size_t>(ch)] = song.patterns[static_cast<size_t>(pattern)][static_cast<size_t>(row * song.channels + ch)];
        // Effects of the whole row are gathered before a note is timed, because a tempo change on
        // the last channel also sets the tick length for a delayed note on the first.
        for (const xm_cell& c : line) {
            // A parameter below 32 is a speed and the rest are tempos: 0x06 gives 6 ticks a row,
            // 0x7D gives 125 bpm. Zero is ignored, which also keeps the clock from standing still.
            if (c.effect == 0xF && c.param != 0)
                (c.param < 32 ? speed : bpm) = c.param;
            if (c.effect == 0xB)
                jump = c.param;
            // The target row is written as two decimal digits, so parameter 0x12 means row 12, not
            // 18.
            if (c.effect == 0xD)
                break_row = (c.param >> 4) * 10 + (c.param & 0xf);
            if (c.effect == 0xE && (c.param >> 4) == 0xE)
                delay_rows = c.param & 0xf;
            // E60 marks the loop's start and E6x jumps back x times. With E62 the first visit sets
            // loop_left to 1 and jumps, the second brings it to 0 and jumps, and the third resets
            // it to -1 and goes on: the rows are heard three times.
            if (c.effect == 0xE && (c.param >> 4) == 0x6) {
                if ((c.param & 0xf) == 0)
                    loop_row = row;
                else if (loop_left < 0) {
                    loop_left = (c.param & 0xf) - 1;
                    loop_back = true;
                } else if (loop_left > 0) {
                    --loop_left;
                    loop_back = true;
                } else
                    loop_left = -1;
            }
        }
        // A tick lasts 2.5 / bpm seconds. The length is kept as a fraction: 130 bpm gives about
        // 848.08 samples, so positions can drift slightly from a player that counts whole samples.
        const double tick = rate * 2.5 / bpm;
        for (int ch = 0; ch < song.channels; ++ch) {
            const xm_cell& c = line[static_cast<size_t>(ch)];
            const bool porta = c.effect == 0x3 || c.effect == 0x5 || c.volume >= 0xF0;
            // An instrument beside a tone portamento is not taken over, so later bare notes keep
            // the channel's earlier one.
            if (c.instrument != 0 && !porta)
                current[static_cast<size_t>(ch)] = c.instrument;
            // 0 is an empty note column and values above 96 are not pitches; key-off is among
            // those.
            if (c.note == 0 || c.note > 96 || porta)
                continue;
            const int delay = c.effect == 0xE && (c.param >> 4) == 0xD ? c.param & 0xf : 0;
            // Ticks count from 0, so at speed 6 a delay of 5 still starts the note on the row's
            // last tick while 6 is already too late.
            if (delay < speed && current[static_cast<size_t>(ch)] == instrument)
                out.push_back(t + delay * tick);
        }
        // A pattern delay stretches the row without starting its notes again: EE1 at speed 6 makes
        // it 12 ticks long.
        t += speed * (1 + delay_rows) * tick;
        // A loop jump wins over a position jump or break in the same row, and those win over the
        // plain step to the next row.
        if (loop_back) {
            row = loop_row;
        } else if (jump >= 0 || break_row >= 0) {
            // A break alone leads into the next order and a jump alone to row 0; together they
            // give the jump's order at the break's row.
            pos = jump >= 0 ? jump : pos + 1;
            row = break_row >= 0 ? break_row : 0;
            loop_row = 0;
        } else if (++row >= rows) {
            row = 0;
            ++pos;
            loop_row = 0;
        }
        // Past the last order the song goes on at its restart position, or at 0 if that lies
        // outside the song.
        if (pos >= song.song_length)
            pos = song.restart < song.song_length ? song.restart : 0;
        // A break may name a row that the next pattern does not have; playing then starts at its
        // row 0.
        const int next = song.orders[static_cast<size_t>(pos)];
        if (row >= (next < static_cast<int>(song.rows.size()) ? song.rows[static_cast<size_t>(next)] : 64))
            row = 0;
    }
    // The loop checks only where a row begins, so a delayed note in the last row can fall at or
    // after the limit and is dropped here.
    std::vector<double> kept;
    for (double n : out)
        if (n < limit)
            kept.push_back(n);
    return kept;
}

// The rule's premise, checked on libxmp itself: whatever the XM volume column
// holds, libxmp reports no note delay for it and starts the note on the
// row's first tick, except with the column's tone portamento (Fx), which
// starts none. Only the effect column can delay a note.
TEST(MusicCueRule, TheVolumeColumnNeverDelaysANote)
{
    // Each value gets its own module and context, so nothing carries over from one to the next.
    for (int v = 0x10; v <= 0xFF; ++v) {
        xm_module m = test_module(1, 4, 1, 6, 125);
        test_cell(m, 1, 0) = {C4, 1, static_cast<uint8_t>(v), 0, 0};
        const std::vector<uint8_t> bytes = xm_serialise(m);
        xmp_context ctx = xmp_create_context();
        ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
        ASSERT_EQ(xmp_start_player(ctx, RATE, 0), 0);
        int first_sound = -1, first_start = -1;
        // 24 ticks are the four rows at speed 6. The note sits in row 1, so its first tick is 6,
        // the number expected below.
        for (int tick = 0; tick < 24 && xmp_play_frame(ctx) == 0; ++tick) {
            xmp_frame_info fi;
            xmp_get_frame_info(ctx, &fi);
            const xmp_event& e = fi.channel_info[0].event;
            if (fi.row == 1) {
                // f2t and f2p are the event's second effect; type 0x0E with a high nibble of 0xD
                // would be a note delay.
                ASSERT_FALSE(e.f2t == 0x0E && (e.f2p >> 4) == 0xD) << "volume column " << std::hex << v;
                EXPECT_EQ(xm_note_tick(e), 0);
            }
            if (first_start < 0 && xm_starts_note(e, fi.frame, fi.speed))
                first_start = tick;
            const int16_t* samples = static_cast<const int16_t*>(fi.buffer);
            // buffer_size is in bytes, hence the halving for 16-bit samples. The search ends for
            // good at the first sample that is not zero.
            for (int i = 0; first_sound < 0 && i < fi.buffer_size / 2; ++i)
                if (samples[i] != 0)
                    first_sound = tick;
        }
        xmp_end_player(ctx);
        xmp_release_module(ctx);
        xmp_free_context(ctx);
        const bool porta = v >= 0xF0;
        EXPECT_EQ(first_start, porta ? -1 : 6) << "volume column " << std::hex << v;
        if (v > 0x10) {  // 0x10 sets volume 0
            EXPECT_EQ(first_sound, porta ? -1 : 6) << "volume column " << std::hex << v;
        }
    }
}

struct decoded_cue {
    uint32_t handle, data;
    uint64_t position;
};

// Setting a sync takes a callback, but these tests collect cues with module_music_take_cue, so a
// call here fails the test.
void never_called(uint32_t, uint32_t)
{
    ADD_FAILURE() << "a decoding player called a sync";
}

// The player in decode mode: no device, no thread.
class MusicDecode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(module_player_init(MODULE_DEVICE_NONE, RATE, MODULE_DECODE), 1); }
    void TearDown() override { module_player_free(); }

    static uint32_t load(const std::vector<uint8_t>& bytes, uint32_t flags = LOAD_FLAGS)
    {
        return module_music_load(1, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), flags);
    }

    // Renders `frames` in chunks of the given sizes, round robin, taking the
    // cues after each chunk; returns the frames of music.
    uint64_t decode(uint64_t frames, const std::vector<uint32_t>& chunks = {2205})
    {
        uint64_t done = 0, music = 0;
        for (size_t i = 0; done < frames; ++i) {
            // The last chunk is cut to fit: 5000 frames in chunks of 2205 are rendered as 2205,
            // 2205 and 590.
            const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(chunks[i % chunks.size()], frames - done));
            const size_t at = pcm.size();
            // Two values per frame, left and right. The odd fill value shows up any part of the
            // buffer that a render leaves unwritten, silence included.
            pcm.resize(at + 2 * n, 12345);
            music += module_music_render(pcm.data() + at, n);
            done += n;
            decoded_cue c{};
            // Cues and sound pile up over calls, so a test that measures a second stretch clears
            // them first.
            while (module_music_take_cue(&c.handle, &c.data, &c.position))
                cues.push_back(c);
        }
        return music;
    }

    std::vector<uint64_t> positions_of(uint32_t handle) const
    {
        std::vector<uint64_t> out;
        for (const decoded_cue& c : cues)
            if (c.handle == handle)
                out.push_back(c.position);
        return out;
    }

    std::vector<int16_t> pcm;
    std::vector<decoded_cue> cues;
};

// Instrument 2 on two channels, speed 6 at 125 bpm: a tick is 882 samples.
constexpr int64_t TICK = RATE * 5 / (2 * 125);
constexpr int ROWS = 24;
// 25 rows of 6 ticks make 150 ticks, or 132300 samples a pass.
constexpr int64_t PASS_TICKS = (ROWS + 1) * 6;  // the last row is played twice

std::vector<uint8_t> note_rule_module()
{
    xm_module m = test_module(2, ROWS, 2, 6, 125);
    test_cell(m, 0, 0) = {C4, 2, 0, 0, 0};
    test_cell(m, 2, 0) = {D4, 0, 0, 0, 0};        // no instrument column: the channel's own
    test_cell(m, 4, 0) = {E4, 2, 0, 0xE, 0xD3};   // note delay: starts on tick 3
    test_cell(m, 6, 0) = {E4, 2, 0, 0xE, 0xD7};   // delay past the row: never starts
    test_cell(m, 8, 0) = {F4, 0, 0, 0x3, 0x20};   // tone portamento slides, starts nothing
    test_cell(m, 10, 0) = {C4, 2, 0, 0xE, 0x92};  // retriggers count once
    test_cell(m, 12, 1) = {C4, 1, 0, 0, 0};       // another instrument
    test_cell(m, 14, 1) = {D4, 0, 0, 0, 0};       // ... and its channel's bare note
    test_cell(m, 14, 0) = {D4, 0, 0xF3, 0, 0};    // volume-column portamento
    test_cell(m, 16, 0) = {E4, 0, 0, 0x5, 0x01};  // portamento with volume slide
    test_cell(m, 18, 0) = {XM_KEY_OFF, 0, 0, 0, 0};
    test_cell(m, 20, 1) = {C4, 2, 0x83, 0, 0};    // a fine slide in the volume column delays nothing
    // A delay of zero is no delay: the note starts on the row's first tick, 22 * 6 = 132.
    test_cell(m, 22, 0) = {C4, 2, 0, 0xE, 0xD0};
    test_cell(m, 23, 1) = {C4, 2, 0, 0xE, 0xE1};  // row played twice, its note once
    return xm_serialise(m);
}

// The ticks on which instrument 2 starts a note, over the first pass and the
// first note of the next.
const std::vector<int64_t> NOTE_TICKS = {0, 12, 27, 60, 120, 132, 138, PASS_TICKS};

TEST_F(MusicDecode, NoteStartsFallOnTheFirstSampleOfTheirTick)
{
    const std::vector<uint8_t> bytes = note_rule_module();
    std::vector<uint64_t> expected;
    for (int64_t t : NOTE_TICKS)
        expected.push_back(static_cast<uint64_t>(t * TICK));

    xm_song song;
    ASSERT_TRUE(read_song(bytes, song));
    // One tick more than a pass takes in the next pass's first note, at tick 150, and nothing
    // after it.
    const std::vector<double> walked = note_starts(song, 2, RATE, (PASS_TICKS + 1) * TICK);
    ASSERT_EQ(walked.size(), expected.size()) << "the pattern reader agrees";
    for (size_t i = 0; i < walked.size(); ++i)
        EXPECT_EQ(walked[i], static_cast<double>(expected[i]));
    xm_scan_result scan;
    ASSERT_EQ(xm_scan(bytes.data(), static_cast<long>(bytes.size()), scan, nullptr, 1), 1);
    // The scan runs on for longer than this list, so only its beginning is compared.
    ASSERT_GE(scan.cue_samples.size(), expected.size());
    EXPECT_EQ(std::vector<long>(scan.cue_samples.begin(), scan.cue_samples.begin() + static_cast<long>(expected.size())),
              std::vector<long>(expected.begin(), expected.end()))
        << "the tools' scan agrees";

    ASSERT_NE(load(bytes), 0u);
    const uint32_t any = module_music_set_sync(MODULE_SYNC_INSTRUMENT, 0xFFFF0002u, never_called);
    // The high word is the note from 0 and the low word the instrument from 1: 0x00320002. In the
    // parameter above, 0xFFFF stands for any note.
    const uint32_t d4_only = module_music_set_sync(MODULE_SYNC_INSTRUMENT, (D4 - 1u) << 16 | 2u, never_called);
    ASSERT_NE(any, 0u);
    ASSERT_NE(d4_only, 0u);
    ASSERT_EQ(module_music_play(), 1);
    // Chunks that do not line up with the ticks show that a cue's position does not depend on
    // where a buffer ends.
    decode((PASS_TICKS + 1) * TICK, {1, 882, 2205, 4096});
    EXPECT_EQ(positions_of(any), expected);
    // The module's other D4 notes belong to instrument 1 or are slid to, so row 2's, at tick 12,
    // is the only match.
    EXPECT_EQ(positions_of(d4_only), std::vector<uint64_t>{12 * TICK});
    for (const decoded_cue& c : cues)
        EXPECT_EQ(c.data & 0xffff, 2u) << "instrument in the data word";

    // Removed, a sync's waiting cues go with it.
    ASSERT_EQ(module_music_remove_sync(d4_only), 1);
    cues.clear();
    decode(PASS_TICKS * TICK);
    EXPECT_TRUE(positions_of(d4_only).empty());
    // This stretch covers ticks 151 to 300: six notes left in the second pass and the first of the
    // third, at tick 300, make seven.
    EXPECT_EQ(positions_of(any).size(), NOTE_TICKS.size() - 1) << "the second pass";
}

TEST_F(MusicDecode, EndSyncFallsWhereEachPassEnds)
{
    const std::vector<uint8_t> bytes = note_rule_module();
    xm_scan_result scan;
    ASSERT_EQ(xm_scan(bytes.data(), static_cast<long>(bytes.size()), scan, nullptr, 1), 1);
    EXPECT_EQ(scan.pass_end_samples[0], PASS_TICKS * TICK);
    EXPECT_EQ(scan.pass_end_samples[1], 2 * PASS_TICKS * TICK);

    ASSERT_NE(load(bytes), 0u);
    const uint32_t end = module_music_set_sync(MODULE_SYNC_END, 0, never_called);
    ASSERT_NE(end, 0u);
    ASSERT_EQ(module_music_play(), 1);
    // The extra frame is needed because the second end falls on the frame just after two full
    // passes; without it that cue would not be due yet.
    EXPECT_EQ(decode(2 * PASS_TICKS * TICK + 1), 2 * PASS_TICKS * TICK + 1) << "a looping module plays on";
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_EQ(cues[0].position, static_cast<uint64_t>(scan.pass_end_samples[0]));
    EXPECT_EQ(cues[0].data, 1u) << "passes completed";
    EXPECT_EQ(cues[1].position, static_cast<uint64_t>(scan.pass_end_samples[1]));
    EXPECT_EQ(cues[1].data, 2u);

    // Without looping the module stops at the end of its pass.
    ASSERT_NE(load(bytes, MODULE_RAMP), 0u);
    const uint32_t once = module_music_set_sync(MODULE_SYNC_END, 0, never_called);
    ASSERT_EQ(module_music_play(), 1);
    cues.clear();
    pcm.clear();
    // The 5000 frames past the end are written but not counted as music. Positions start from 0
    // again with the newly loaded module.
    EXPECT_EQ(decode(PASS_TICKS * TICK + 5000), static_cast<uint64_t>(PASS_TICKS * TICK));
    EXPECT_EQ(positions_of(once), std::vector<uint64_t>{static_cast<uint64_t>(PASS_TICKS * TICK)});
    for (size_t i = 2 * PASS_TICKS * TICK; i < pcm.size(); ++i)
        ASSERT_EQ(pcm[i], 0) << "silence after the end, at " << i;
    int16_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(module_music_render(out, 4), 0u);
    EXPECT_EQ(out[7], 0);
    EXPECT_EQ(module_music_play(), 1);
    EXPECT_EQ(module_music_render(out, 4), 0u) << "an ended module stays ended";
}

struct shipped_module {
    std::vector<uint8_t> bytes;
    xm_scan_result scan;
    std::vector<int16_t> pcm;
};

// The module the intro ships, scanned once for all the tests here.
const shipped_module& shipped()
{
    // Built on first use and kept until the process ends. If the resource is not found, bytes
    // stays empty; the tests check scan.ok before they use the rest.
    static shipped_module* m = [] {
        shipped_module* s = new shipped_module;
        const unsigned char* data = nullptr;
        uint32_t size = 0;
        if (resource_find("RT_RCDATA", "SKYTUNE.XM", &data, &size)) {
            s->bytes.assign(data, data + size);
            xm_scan(s->bytes.data(), static_cast<long>(s->bytes.size()), s->scan, &s->pcm);
        }
        return s;
    }();
    return *m;
}

TEST_F(MusicDecode, ShippedModuleCuesAndPassesMatchTheWalkers)
{
    const shipped_module& m = shipped();
    ASSERT_EQ(m.scan.ok, 1);
    ASSERT_NE(load(m.bytes), 0u);
    const uint32_t cue = module_music_set_sync(MODULE_SYNC_INSTRUMENT, 0xFFFF000Fu, never_called);
    const uint32_t end = module_music_set_sync(MODULE_SYNC_END, 0, never_called);
    ASSERT_EQ(module_music_play(), 1);
    // Rendering stops right at the second pass's end, so that end's own cue is not reached and
    // just one is expected.
    const uint64_t stretch = static_cast<uint64_t>(m.scan.pass_end_samples[1]);
    decode(stretch);

    const std::vector<uint64_t> heard = positions_of(cue);
    EXPECT_EQ(std::vector<long>(heard.begin(), heard.end()), m.scan.cue_samples) << "the tools' scan";
    EXPECT_EQ(positions_of(end), (std::vector<uint64_t>{static_cast<uint64_t>(m.scan.pass_end_samples[0])}));
    for (const decoded_cue& c : cues) {
        if (c.handle == cue) {
            EXPECT_EQ(c.data & 0xffff, 15u);
        }
    }

    // The pattern reader counts in exact tick lengths, libxmp in whole samples.
    xm_song song;
    ASSERT_TRUE(read_song(m.bytes, song));
    const std::vector<double> walked = note_starts(song, 15, RATE, static_cast<double>(stretch));
    ASSERT_EQ(walked.size(), heard.size()) << "the pattern reader";
    // Two samples of slack cover the difference in rounding between the two ways of counting.
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_NEAR(static_cast<double>(heard[i]), walked[i], 2.0) << "cue " << i;
}

TEST_F(MusicDecode, SamplesAreTheRenderToolsAndTheVolumeScalesOnlyLaterOnes)
{
    const shipped_module& m = shipped();
    ASSERT_EQ(m.scan.ok, 1);
    ASSERT_NE(load(m.bytes), 0u);
    ASSERT_EQ(module_music_play(), 1);
    const uint64_t frames = m.pcm.size() / 2;
    const uint64_t half = frames / 2;
    EXPECT_EQ(decode(half, {2205, 1, 4096, 333}), half);
    // Set between two renders, so the change must take effect exactly at the first frame of the
    // second half.
    ASSERT_EQ(module_player_set_volume(40), 1);
    EXPECT_EQ(decode(frames - half), frames - half);
    ASSERT_EQ(pcm.size(), m.pcm.size());
    size_t loud = 0;
    for (size_t i = 0; i < 2 * half; ++i)
        ASSERT_EQ(pcm[i], m.pcm[i]) << "sample " << i / 2 << " of the first half";
    for (size_t i = 2 * half; i < pcm.size(); ++i) {
        // Multiplied first, then divided with truncation towards zero: -101 at 40 % gives -40.
        ASSERT_EQ(pcm[i], m.pcm[i] * 40 / 100) << "sample " << i / 2 << " at 40 %";
        loud += m.pcm[i] > 100 || m.pcm[i] < -100;
    }
    // Silence would pass the comparisons too. Only the second half is counted, so a quarter of all
    // values means that over half of those are loud.
    EXPECT_GT(loud, pcm.size() / 4) << "the music is not silent";
}

TEST_F(MusicDecode, NothingRunsByItselfAndNoDeviceIsTouched)
{
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_EQ(module_player_init(MODULE_DEVICE_NONE, RATE, MODULE_DECODE), 0) << "already started";
    const std::vector<uint8_t> bytes = note_rule_module();
    ASSERT_NE(load(bytes), 0u);
    ASSERT_NE(module_music_set_sync(MODULE_SYNC_INSTRUMENT, 0xFFFF0002u, never_called), 0u);
    EXPECT_EQ(decode(TICK), 0u) << "not playing yet";
    ASSERT_EQ(module_music_play(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(cues.empty()) << "nothing rendered without a call";
    // The tick rendered before play was called has not moved the clock either: it counts music,
    // not calls.
    EXPECT_EQ(module_output_clock(), 0);
    EXPECT_EQ(decode(TICK), static_cast<uint64_t>(TICK));
    EXPECT_EQ(module_output_clock(), TICK);
    ASSERT_EQ(cues.size(), 1u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    module_player_free();
    // This refused start leaves nothing running, so the live start below succeeds. TearDown frees
    // that one.
    EXPECT_EQ(module_player_init(MODULE_DEVICE_DEFAULT, RATE, MODULE_DECODE), 0) << "decoding needs no device";
    ASSERT_EQ(module_player_init(MODULE_DEVICE_NONE, RATE, 0), 1);
    ASSERT_NE(load(bytes), 0u);
    int16_t out[4];
    EXPECT_EQ(module_music_render(out, 2), 0u) << "a live output renders by itself";
    EXPECT_EQ(module_music_take_cue(nullptr, nullptr, nullptr), 0);
}

// Real time: a short module heard live, each callback against the music's
// own sample clock at the moment it runs. The tolerance is generous so that a
// busy machine's late wake-ups pass; the positions themselves are pinned by
// the decoding tests above.
struct heard {
    uint32_t handle;
    uint32_t data;
    int64_t clock;
};

std::mutex heard_lock;
std::vector<heard> heard_calls;

void record_cue(uint32_t handle, uint32_t data)
{
    // The clock is read before the lock is taken, so waiting for the lock cannot make a cue look
    // late.
    const int64_t clock = module_output_clock();
    std::lock_guard<std::mutex> guard(heard_lock);
    heard_calls.push_back({handle, data, clock});
}

std::vector<int64_t> clocks_of(uint32_t handle)
{
    // Callbacks may add entries while the test reads, so the matching ones are copied out under
    // the lock.
    std::lock_guard<std::mutex> guard(heard_lock);
    std::vector<int64_t> out;
    for (const heard& h : heard_calls)
        if (h.handle == handle)
            out.push_back(h.clock);
    return out;
}

struct live_output {
    // Becomes the end of the test's name, where only letters, digits and underscores are allowed.
    const char* name;
    int device;
};

class MusicLive : public ::testing::TestWithParam<live_output> {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/music_live_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The disk driver paces its writes like a sound card.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", (dir + "/out.raw").c_str(), 1);
        std::lock_guard<std::mutex> guard(heard_lock);
        heard_calls.clear();
    }
    void TearDown() override
    {
        module_player_free();
        module_player_set_sync_lead(0);
        std::remove((dir + "/out.raw").c_str());
        rmdir(dir.c_str());
    }
    std::string dir;
};

constexpr int64_t LIVE_TOLERANCE = RATE / 5;
constexpr int64_t NOTE_GAP = 4 * 6 * TICK;  // a note every four rows
constexpr int64_t PASS = 2 * NOTE_GAP;

// Plays two passes of a module with a note every NOTE_GAP; the output clock
// at each note's and each pass end's callback.
void play_two_passes(int device, std::vector<int64_t>& note_clocks, std::vector<int64_t>& end_clocks)
{
    xm_module m = test_module(1, 8, 1, 6, 125);
    test_cell(m, 0, 0) = {C4, 1, 0, 0, 0};
    test_cell(m, 4, 0) = {D4, 1, 0, 0, 0};
    const std::vector<uint8_t> bytes = xm_serialise(m);

    ASSERT_EQ(module_player_init(device, RATE, 0), 1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO) != 0, device != MODULE_DEVICE_NONE);
    ASSERT_NE(module_music_load(1, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), LOAD_FLAGS), 0u);
    const uint32_t notes = module_music_set_sync(MODULE_SYNC_INSTRUMENT, 0xFFFF0001u, record_cue);
    const uint32_t ends = module_music_set_sync(MODULE_SYNC_END, 0, record_cue);
    ASSERT_EQ(module_music_play(), 1);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (module_output_clock() < 2 * PASS + LIVE_TOLERANCE && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(module_music_remove_sync(notes), 1);
    EXPECT_EQ(module_music_remove_sync(ends), 1);
    note_clocks = clocks_of(notes);
    end_clocks = clocks_of(ends);

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(clocks_of(notes).size(), note_clocks.size()) << "called after its removal";
}

TEST_P(MusicLive, CuesAndPassEndsAreHeardOnTheMusicsClock)
{
    std::vector<int64_t> note_clocks, end_clocks;
    play_two_passes(GetParam().device, note_clocks, end_clocks);
    ASSERT_EQ(note_clocks.size(), 5u);
    for (size_t i = 0; i < note_clocks.size(); ++i)
        EXPECT_NEAR(note_clocks[i], static_cast<int64_t>(i) * NOTE_GAP, LIVE_TOLERANCE) << "note " << i;
    ASSERT_EQ(end_clocks.size(), 2u);
    EXPECT_NEAR(end_clocks[0], PASS, LIVE_TOLERANCE);
    EXPECT_NEAR(end_clocks[1], 2 * PASS, LIVE_TOLERANCE);
}

// A lead brings the callbacks forward, never by more than itself: a late
// wake-up only moves a callback later, so the bound holds on a busy machine.
TEST_P(MusicLive, ALeadFiresSyncsNoEarlierThanItAllows)
{
    EXPECT_EQ(module_player_set_sync_lead(MODULE_MAX_SYNC_LEAD_US + 1), 0);
    ASSERT_EQ(module_player_set_sync_lead(MODULE_MAX_SYNC_LEAD_US), 1);
    std::vector<int64_t> note_clocks, end_clocks;
    play_two_passes(GetParam().device, note_clocks, end_clocks);
    EXPECT_EQ(module_player_set_sync_lead(0), 1);
    const int64_t lead = static_cast<int64_t>(MODULE_MAX_SYNC_LEAD_US) * RATE / 1000000;
    ASSERT_EQ(note_clocks.size(), 5u);
    for (size_t i = 0; i < note_clocks.size(); ++i) {
        const int64_t heard = static_cast<int64_t>(i) * NOTE_GAP;
        EXPECT_GE(note_clocks[i], heard - lead - 1) << "note " << i;
        EXPECT_LE(note_clocks[i], heard + LIVE_TOLERANCE) << "note " << i;
    }
    ASSERT_EQ(end_clocks.size(), 2u);
    EXPECT_GE(end_clocks[1], 2 * PASS - lead - 1);
}

// A caller that polls takes the due cues itself; each note reaches exactly
// one of the poll and the callback (whichever comes first, the player's
// thread may win some), in the music's order, and none before its time.
TEST_P(MusicLive, PolledCuesComeOnceEachAndNotBeforeTheyAreHeard)
{
    xm_module m = test_module(1, 8, 1, 6, 125);
    test_cell(m, 0, 0) = {C4, 1, 0, 0, 0};
    test_cell(m, 4, 0) = {D4, 1, 0, 0, 0};
    const std::vector<uint8_t> bytes = xm_serialise(m);
    ASSERT_EQ(module_player_init(GetParam().device, RATE, 0), 1);
    ASSERT_NE(module_music_load(1, bytes.data(), 0, static_cast<uint32_t>(bytes.size()), LOAD_FLAGS), 0u);
    const uint32_t notes = module_music_set_sync(MODULE_SYNC_INSTRUMENT, 0xFFFF0001u, record_cue);
    ASSERT_EQ(module_music_play(), 1);
    std::vector<heard> polled;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (module_output_clock() < 2 * PASS + LIVE_TOLERANCE && std::chrono::steady_clock::now() < give_up) {
        uint32_t handle = 0, data = 0;
        while (module_music_take_heard_cue(&handle, &data))
            polled.push_back({handle, data, module_output_clock()});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(module_music_remove_sync(notes), 1);

    std::vector<heard> all = polled;
    for (int64_t clock : clocks_of(notes))
        all.push_back({notes, 0, clock});
    std::sort(all.begin(), all.end(), [](const heard& a, const heard& b) { return a.clock < b.clock; });
    ASSERT_EQ(all.size(), 5u) << polled.size() << " polled";
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].handle, notes);
        const int64_t at = static_cast<int64_t>(i) * NOTE_GAP;
        EXPECT_GE(all[i].clock, at - 1) << "note " << i;
        EXPECT_LE(all[i].clock, at + LIVE_TOLERANCE) << "note " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, MusicLive,
                         ::testing::Values(live_output{"speakers", MODULE_DEVICE_DEFAULT},
                                           live_output{"no_device", MODULE_DEVICE_NONE}),
                         [](const ::testing::TestParamInfo<live_output>& info) { return std::string(info.param.name); });

}  // namespace
