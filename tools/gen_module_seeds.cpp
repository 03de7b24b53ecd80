// gen_module_seeds.cpp: writes the module fuzzer's seeds: the shipped module
// with every sample cut short, and a few small modules that each lean on a
// group of effects, envelopes and sample layouts.
//   gen_module_seeds data/skytune.xm fuzz/corpus/module_fuzz
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "file_bytes.h"
#include "xm_writer.h"

namespace {

// A count of stored bytes, not of sample values: a 16-bit sample keeps 256 values, an 8-bit one
// 512.
constexpr uint32_t MAX_SAMPLE_BYTES = 512;

// Little-endian read with no bounds check, so callers compare the offset with the size first. The
// top byte is widened before the shift because 0x80 << 24 does not fit a signed int.
uint32_t get32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
unsigned get16(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8; }
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// An empty buffer counts as failure, which is how a module rejected by cut_samples reaches main as
// an error. The directory must already exist.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the chain so the stream is closed even after a short write, and an
    // error while flushing is still reported.
    return std::fclose(f) == 0 && ok && !bytes.empty();
}

// The module as it is, except that every sample keeps only its first
// MAX_SAMPLE_BYTES (loops clipped to them): the patterns and instruments
// stay whole, the file shrinks to what a fuzzer can mutate.
std::vector<uint8_t> cut_samples(const std::vector<uint8_t>& in)
{
    if (in.size() < 80)
        return {};
    const unsigned patterns = get16(in, 70), instruments = get16(in, 72);
    // The header size stored at offset 60 counts from that offset itself: a size of 276 puts the
    // first pattern at 336.
    size_t at = 60 + get32(in, 60);
    for (unsigned p = 0; p < patterns; ++p) {
        if (at + 9 > in.size())
            return {};
        // A pattern takes its header length plus its packed size, so a 9-byte header with 100
        // packed bytes advances 109.
        at += get32(in, at) + get16(in, at + 7);
    }
    std::vector<uint8_t> out(in.begin(), in.begin() + static_cast<long>(at));
    for (unsigned i = 0; i < instruments; ++i) {
        if (at + 29 > in.size())
            return {};
        const size_t header = get32(in, at);
        const unsigned samples = get16(in, at + 27);
        // An instrument without samples has no sample header size to read; zero makes the copy
        // below cover the instrument header alone.
        const size_t sample_header = samples ? get32(in, at + 29) : 0;
        if (at + header + samples * sample_header > in.size())
            return {};
        // Position in the output, which falls behind the input once an earlier sample has been
        // cut, so the copied headers must be patched relative to this and not to the input offset.
        const size_t first = out.size();
        out.insert(out.end(), in.begin() + static_cast<long>(at),
                   in.begin() + static_cast<long>(at + header + samples * sample_header));
        std::vector<uint8_t> data;
        // Sample data follows all of the instrument's sample headers, in the same order. The kept
        // parts are therefore gathered separately and appended once the headers are done.
        size_t from = at + header + samples * sample_header;
        for (unsigned s = 0; s < samples; ++s) {
            const size_t h = first + header + s * sample_header;
            // Keeping the front works because XM samples are stored as deltas: each value depends
            // on those before it, never on the tail.
            const uint32_t length = get32(out, h), keep = std::min(length, MAX_SAMPLE_BYTES);
            uint32_t loop_start = get32(out, h + 4), loop_length = get32(out, h + 8);
            // A loop that starts beyond the kept part is dropped and its mode bits cleared; an
            // empty sample takes this path too. Otherwise the loop is shortened: start 300, length
            // 1000 with 512 kept gives length 212.
            if (loop_start >= keep) {
                loop_start = loop_length = 0;
                out[h + 14] &= ~3u;
            } else {
                loop_length = std::min(loop_length, keep - loop_start);
            }
            set32(out, h, keep);
            set32(out, h + 4, loop_start);
            set32(out, h + 8, loop_length);
            if (from + length > in.size())
                return {};
            data.insert(data.end(), in.begin() + static_cast<long>(from),
                        in.begin() + static_cast<long>(from + keep));
            // Skips the full original length, not the kept one, to land on the next sample's data.
            from += length;
        }
        out.insert(out.end(), data.begin(), data.end());
        at = from;
    }
    return out;
}

// Period is in samples per cycle, so 64 samples at period 16 hold four whole cycles. The data is
// 16-bit here whatever eight_bit says; the flag is only passed on.
xm_instrument tone(const char* name, int length, int period, bool eight_bit)
{
    xm_instrument ins;
    ins.name = name;
    ins.eight_bit = eight_bit;
    for (int i = 0; i < length; ++i)
        ins.data.push_back(static_cast<int16_t>(12000 * std::sin(6.2831853 * i / period)));
    return ins;
}

// The order list plays each pattern once, in sequence; song_flow replaces it.
xm_module blank(int channels, int rows, int patterns)
{
    xm_module m;
    m.name = "seed";
    m.channels = channels;
    m.patterns.resize(static_cast<size_t>(patterns));
    for (xm_pattern& p : m.patterns) {
        p.rows = rows;
        p.cells.assign(static_cast<size_t>(rows) * channels, xm_cell{});
    }
    for (int i = 0; i < patterns; ++i)
        m.orders.push_back(static_cast<uint8_t>(i));
    return m;
}

// Cells are stored row by row: with 2 channels, row 3 channel 1 is index 7. Nothing is
// range-checked.
xm_cell& cell(xm_module& m, int pattern, int row, int channel)
{
    return m.patterns[static_cast<size_t>(pattern)].cells[static_cast<size_t>(row * m.channels + channel)];
}

// One channel, one plain note per row.
xm_module plain_notes()
{
    xm_module m = blank(1, 8, 1);
    m.speed = 3;
    m.instruments.push_back(tone("beep", 64, 16, false));
    for (int r = 0; r < 8; ++r)
        cell(m, 0, r, 0) = {static_cast<uint8_t>(49 + r), 1, 0, 0, 0};
    return m;
}

// Notes that start late, slide or retrigger, key offs and the volume column.
xm_module note_effects()
{
    xm_module m = blank(4, 16, 1);
    m.instruments.push_back(tone("loop", 256, 32, false));
    // Start and length are whole multiples of the 32-sample period, so the loop joins without a
    // step.
    m.instruments.back().loop_start = 64;
    m.instruments.back().loop_length = 128;
    m.instruments.push_back(tone("pingpong", 200, 25, true));
    m.instruments.back().loop_length = 200;
    m.instruments.back().ping_pong = true;
    // The last cell of the third row asks for a sample offset of 0x20 * 256 = 8192, far past the
    // end of the 200-sample instrument.
    const xm_cell rows[][4] = {
        {{49, 1, 0x40, 0x0e, 0xd2}, {61, 2, 0, 0x03, 0x10}, {37, 1, 0x10 + 32, 0x0e, 0x93}, {XM_KEY_OFF, 0, 0, 0, 0}},
        {{52, 2, 0xc8, 0x05, 0x21}, {0, 0, 0x65, 0x01, 0x08}, {40, 1, 0, 0x04, 0x44}, {50, 2, 0xf4, 0x0e, 0xd9}},
        {{XM_KEY_OFF, 0, 0, 0x14, 0x02}, {45, 1, 0xb3, 0x0a, 0x0f}, {0, 0, 0, 0x00, 0x37}, {55, 2, 0, 0x09, 0x20}},
        {{58, 2, 0x90, 0x1b, 0x42}, {47, 1, 0, 0x0e, 0xc1}, {63, 1, 0x80, 0x07, 0x88}, {33, 2, 0, 0x19, 0x4f}},
    };
    // The four rows repeat four times, so later passes meet the channel state left by earlier
    // ones.
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 4; ++c)
            cell(m, 0, r, c) = rows[r % 4][c];
    return m;
}

// Envelopes with sustain and loops, vibrato and fade-out.
xm_module envelopes()
{
    xm_module m = blank(2, 8, 1);
    m.linear = false;
    xm_instrument a = tone("env", 128, 8, false);
    a.volume_env = {{0, 4, 10, 20}, {64, 40, 50, 0}, 1, 1, 2};
    a.pan_env = {{0, 8, 16}, {0, 64, 32}, -1, 0, 2};
    a.vibrato_type = 1;
    a.vibrato_sweep = 4;
    a.vibrato_depth = 8;
    a.vibrato_rate = 16;
    a.fadeout = 2048;
    a.loop_length = 128;
    m.instruments.push_back(a);
    // Channel 0 gets notes on even rows and no key off; channel 1 gets key offs on odd rows
    // without ever having had a note.
    for (int r = 0; r < 8; r += 2) {
        cell(m, 0, r, 0) = {static_cast<uint8_t>(40 + r), 1, 0, 0, 0};
        cell(m, 0, r + 1, 1) = {XM_KEY_OFF, 0, 0, 0x15, 0x04};
    }
    return m;
}

// Order jumps, breaks, speed and tempo changes, global volume, a restart.
xm_module song_flow()
{
    xm_module m = blank(2, 4, 3);
    // Pattern 2 appears twice on purpose of the flow below: the break in pattern 0 enters order 1
    // at row 2, past the jump in row 1. Entered from the top, that jump leads to order 3, which is
    // pattern 2 again.
    m.orders = {0, 2, 1, 2, 0};
    m.restart = 2;
    m.instruments.push_back(tone("a", 32, 8, true));
    m.instruments.push_back(tone("b", 48, 12, false));
    // The same effect sets speed for values below 0x20 and tempo from there up, so this is speed 2
    // and the next line tempo 64.
    cell(m, 0, 0, 0) = {49, 1, 0, 0x0f, 0x02};
    cell(m, 0, 1, 1) = {50, 2, 0, 0x0f, 0x40};
    cell(m, 0, 3, 0) = {0, 0, 0, 0x0d, 0x02};
    cell(m, 1, 0, 0) = {51, 2, 0, 0x10, 0x20};
    cell(m, 1, 2, 1) = {52, 1, 0, 0x0e, 0x62};
    cell(m, 1, 3, 1) = {0, 0, 0, 0x0e, 0x61};
    cell(m, 2, 0, 0) = {53, 1, 0, 0x11, 0x0f};
    cell(m, 2, 1, 1) = {54, 2, 0, 0x0b, 0x03};
    cell(m, 2, 2, 0) = {0, 0, 0, 0x0e, 0xe2};
    return m;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SKYTUNE.xm OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> shipped = file_bytes(argv[1]);
    if (shipped.empty()) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const std::string dir = argv[2];
    // All seeds are built in memory before the first write. The cut module comes first, so if it
    // was rejected the run stops before the others are written.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {
        {"skytune_short_samples", cut_samples(shipped)},
        {"plain_notes", xm_serialise(plain_notes())},
        {"note_effects", xm_serialise(note_effects())},
        {"envelopes", xm_serialise(envelopes())},
        {"song_flow", xm_serialise(song_flow())},
    };
    for (const auto& s : seeds) {
        if (!write_file(dir + "/" + s.name, s.bytes)) {
            std::fprintf(stderr, "%s: cannot write %s/%s\n", argv[0], dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
