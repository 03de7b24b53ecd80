// xm_writer.h: the module records of an XM (extended module) file and a
// writer for them: header, packed patterns, instruments with one 16-bit
// sample each. Every field is written little-endian, field by field.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Holds a module as plain records that a caller fills in, and turns them into one byte buffer that
// xm_save stores. xm_serialise checks the limits as it goes and writes in file order: header,
// order table, each pattern, then each instrument with its sample. Samples stay 16-bit and loop
// points stay in samples until they are written. Numbers with no check of their own are cut to the
// width of their field, so callers must keep to the ranges given beside the fields.
struct xm_envelope {
    std::vector<uint16_t> x, y;  // tick, value 0..64; up to 12 points
    int sustain = -1;            // point index, -1 for none
    // loop_start alone switches the loop on in envelope_flags, so loop_end has to be set with it.
    int loop_start = -1, loop_end = -1;
};

struct xm_instrument {
    std::string name;
    std::vector<int16_t> data;
    uint32_t loop_start = 0, loop_length = 0;  // in samples; length 0 = no loop
    bool ping_pong = false;
    uint8_t volume = 64;     // 0..64
    int8_t finetune = 0;     // 1/128 semitone
    uint8_t pan = 128;       // 0 left .. 255 right
    int8_t relative_note = 0;
    xm_envelope volume_env, pan_env;
    uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
    uint16_t fadeout = 0;
    bool eight_bit = false;  // stored as 8-bit: half the size, for noisy sounds
};

struct xm_cell {
    uint8_t note = 0;  // 1..96 = C-0..B-7, 97 = key off
    uint8_t instrument = 0;  // counted from 1
    uint8_t volume = 0;      // volume column byte, 0x10 + v sets volume v
    uint8_t effect = 0, param = 0;
};

struct xm_pattern {
    int rows = 64;
    // The cell of row r and channel c is at r * channels + c; a size other than rows * channels
    // makes xm_serialise refuse the module.
    std::vector<xm_cell> cells;  // rows x channels, row-major
};

struct xm_module {
    std::string name;
    int channels = 0;
    int speed = 6, tempo = 125;
    int restart = 0;
    bool linear = true;
    std::vector<uint8_t> orders;
    std::vector<xm_pattern> patterns;
    std::vector<xm_instrument> instruments;
};

constexpr uint8_t XM_KEY_OFF = 97;

namespace xm_detail {

// The mask keeps the low byte, which lets negative differences through in two's complement: -3
// becomes 0xFD.
inline void put8(std::vector<uint8_t>& out, unsigned v) { out.push_back(static_cast<uint8_t>(v & 0xFF)); }
inline void put16(std::vector<uint8_t>& out, unsigned v)
{
    put8(out, v);
    put8(out, v >> 8);
}
inline void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
// Writes exactly `width` bytes: longer text is cut, shorter text is filled with `pad`, so the
// fields after it keep their offsets.
inline void put_text(std::vector<uint8_t>& out, const std::string& s, size_t width, char pad)
{
    for (size_t i = 0; i < width; i++)
        out.push_back(static_cast<uint8_t>(i < s.size() ? s[i] : pad));
}

// All 12 slots are written, 48 bytes, with zeros after the last point; the point count stored
// separately tells how many are in use.
inline void put_envelope_points(std::vector<uint8_t>& out, const xm_envelope& e)
{
    for (size_t i = 0; i < 12; i++) {
        put16(out, i < e.x.size() ? e.x[i] : 0);
        put16(out, i < e.y.size() ? e.y[i] : 0);
    }
}

// Bit 0 switches the envelope on, bit 1 the sustain point, bit 2 the loop. Without points the
// result is 0, whatever the other fields hold.
inline uint8_t envelope_flags(const xm_envelope& e)
{
    if (e.x.empty())
        return 0;
    uint8_t f = 1;
    if (e.sustain >= 0)
        f |= 2;
    if (e.loop_start >= 0)
        f |= 4;
    return f;
}

}  // namespace xm_detail

// Serialises the module; an empty result means the records do not fit the
// format (too many channels, rows or envelope points).
inline std::vector<uint8_t> xm_serialise(const xm_module& m)
{
    using namespace xm_detail;
    std::vector<uint8_t> out;
    if (m.channels < 1 || m.channels > 32 || m.orders.empty() || m.orders.size() > 256 ||
        m.patterns.size() > 256 || m.instruments.size() > 128)
        return {};
    put_text(out, "Extended Module: ", 17, ' ');
    put_text(out, m.name, 20, ' ');
    put8(out, 0x1A);
    put_text(out, "skytune writer", 20, ' ');
    put16(out, 0x0104);
    // The header size counts from this field itself: 4 bytes here, eight 16-bit fields and 256
    // orders, 4 + 16 + 256 = 276.
    put32(out, 276);
    put16(out, static_cast<unsigned>(m.orders.size()));
    put16(out, static_cast<unsigned>(m.restart));
    put16(out, static_cast<unsigned>(m.channels));
    put16(out, static_cast<unsigned>(m.patterns.size()));
    put16(out, static_cast<unsigned>(m.instruments.size()));
    put16(out, m.linear ? 1 : 0);
    put16(out, static_cast<unsigned>(m.speed));
    put16(out, static_cast<unsigned>(m.tempo));
    for (size_t i = 0; i < 256; i++)
        put8(out, i < m.orders.size() ? m.orders[i] : 0);

    for (const xm_pattern& p : m.patterns) {
        if (p.rows < 1 || p.rows > 256 || p.cells.size() != static_cast<size_t>(p.rows) * m.channels)
            return {};
        std::vector<uint8_t> packed;
        for (const xm_cell& c : p.cells) {
            // Bit 7 marks a packed cell, which a plain note of at most 97 cannot set; the low five
            // bits tell which bytes follow. An empty cell is the single byte 0x80, and note 49
            // with instrument 1 becomes 0x83, 49, 1.
            uint8_t flags = 0x80;
            if (c.note) flags |= 1;
            if (c.instrument) flags |= 2;
            if (c.volume) flags |= 4;
            if (c.effect) flags |= 8;
            if (c.param) flags |= 16;
            put8(packed, flags);
            if (c.note) put8(packed, c.note);
            if (c.instrument) put8(packed, c.instrument);
            if (c.volume) put8(packed, c.volume);
            if (c.effect) put8(packed, c.effect);
            if (c.param) put8(packed, c.param);
        }
        // The size field has 16 bits. A cell takes at most 6 bytes, so 256 rows of 32 channels
        // reach 49152; raising those limits would make this check matter.
        if (packed.size() > 0xFFFF)
            return {};
        // The pattern header's length includes itself: 4 + 1 + 2 + 2 = 9.
        put32(out, 9);
        put8(out, 0);
        put16(out, static_cast<unsigned>(p.rows));
        put16(out, static_cast<unsigned>(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }

    for (const xm_instrument& ins : m.instruments) {
        if (ins.volume_env.x.size() > 12 || ins.pan_env.x.size() > 12 ||
            ins.volume_env.x.size() != ins.volume_env.y.size() || ins.pan_env.x.size() != ins.pan_env.y.size() ||
            ins.loop_start + ins.loop_length > ins.data.size())
            return {};
        const size_t start = out.size();
        // This size covers everything up to the sample header; the fields written fill 241 bytes,
        // and the loop further down adds zeros up to 263.
        put32(out, 263);
        put_text(out, ins.name, 22, '\0');
        put8(out, 0);
        put16(out, 1);
        put32(out, 40);
        // Maps each of the 96 notes to sample 0, the only one an instrument has here.
        for (int i = 0; i < 96; i++)
            put8(out, 0);
        put_envelope_points(out, ins.volume_env);
        put_envelope_points(out, ins.pan_env);
        put8(out, static_cast<unsigned>(ins.volume_env.x.size()));
        put8(out, static_cast<unsigned>(ins.pan_env.x.size()));
        // A byte cannot hold -1, so "none" is stored as point 0 and the flags below tell the two
        // apart.
        put8(out, ins.volume_env.sustain < 0 ? 0 : ins.volume_env.sustain);
        put8(out, ins.volume_env.loop_start < 0 ? 0 : ins.volume_env.loop_start);
        put8(out, ins.volume_env.loop_end < 0 ? 0 : ins.volume_env.loop_end);
        put8(out, ins.pan_env.sustain < 0 ? 0 : ins.pan_env.sustain);
        put8(out, ins.pan_env.loop_start < 0 ? 0 : ins.pan_env.loop_start);
        put8(out, ins.pan_env.loop_end < 0 ? 0 : ins.pan_env.loop_end);
        put8(out, envelope_flags(ins.volume_env));
        put8(out, envelope_flags(ins.pan_env));
        put8(out, ins.vibrato_type);
        put8(out, ins.vibrato_sweep);
        put8(out, ins.vibrato_depth);
        put8(out, ins.vibrato_rate);
        put16(out, ins.fadeout);
        while (out.size() - start < 263)
            put8(out, 0);

        // Sample header: sizes and loop points in bytes.
        const uint32_t width = ins.eight_bit ? 1 : 2;
        // In 16-bit form, a loop from sample 100 with length 400 is stored as 200 and 800.
        put32(out, static_cast<uint32_t>(ins.data.size() * width));
        put32(out, ins.loop_start * width);
        put32(out, ins.loop_length * width);
        put8(out, ins.volume);
        put8(out, static_cast<uint8_t>(ins.finetune));
        // The low bits give no loop, forward or ping-pong, and 0x10 marks 16-bit data, so a 16-bit
        // ping-pong loop is 0x12. ping_pong has no effect while loop_length is 0.
        put8(out, (ins.loop_length ? (ins.ping_pong ? 2 : 1) : 0) | (ins.eight_bit ? 0 : 0x10));
        put8(out, ins.pan);
        put8(out, static_cast<uint8_t>(ins.relative_note));
        put8(out, 0);
        put_text(out, ins.name, 22, '\0');
        // Sample data as differences from the previous value.
        int previous = 0;
        // Differences wrap at the sample width and a reader's sum wraps back: from 32767 to -32768
        // the stored word is 1. Each instrument starts again from 0.
        for (int16_t s : ins.data) {
            if (ins.eight_bit) {
                // Rounds to the nearest step, halves away from zero, because the division
                // truncates: 200 gives 1 and -200 gives -1. 32767 would round to 128, hence the
                // clamp.
                int v = (s + 128 * (s >= 0 ? 1 : -1)) / 256;
                v = v > 127 ? 127 : (v < -127 ? -127 : v);
                put8(out, static_cast<unsigned>(v - previous));
                // Keeping the rounded value, not the source sample, stops rounding errors from
                // adding up along the sample.
                previous = v;
            } else {
                put16(out, static_cast<unsigned>(s - previous));
                previous = s;
            }
        }
    }
    return out;
}

inline int xm_save(const char* path, const xm_module& m)
{
    // Serialising before opening the file means a refused module does not overwrite an existing
    // one.
    const std::vector<uint8_t> bytes = xm_serialise(m);
    if (bytes.empty())
        return 0;
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; it can
    // also report a failure of buffered data.
    return (std::fclose(f) == 0 && ok) ? 1 : 0;
}
