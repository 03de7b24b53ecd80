// music_xm_writer.h: writes tiny XM modules for the music tests: one
// pattern of unpacked cells, instruments with one looped square-wave sample.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct xm_cell {
    uint8_t note = 0;  // 1..96 C-0..B-7, 97 key-off
    uint8_t ins = 0;   // 1-based, 0 none
    uint8_t vol = 0;   // volume column
    uint8_t fx = 0;
    uint8_t fxp = 0;
};

class xm_writer {
public:
    xm_writer(int channels, int rows, int instruments, int speed, int tempo)
        : channels_(channels), rows_(rows), instruments_(instruments), speed_(speed),
          tempo_(tempo), cells_(static_cast<size_t>(channels * rows))
    {
    }

    xm_cell& cell(int row, int channel) { return cells_[static_cast<size_t>(row * channels_ + channel)]; }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out;
        put_text(out, "Extended Module: ", 17);
        put_text(out, "test", 20);
        out.push_back(0x1a);
        put_text(out, "writer", 20);
        put16(out, 0x0104);
        put32(out, 276);
        put16(out, 1);  // song length
        put16(out, 0);  // restart position
        put16(out, static_cast<uint16_t>(channels_));
        put16(out, 1);  // patterns
        put16(out, static_cast<uint16_t>(instruments_));
        put16(out, 1);  // linear frequencies
        put16(out, static_cast<uint16_t>(speed_));
        put16(out, static_cast<uint16_t>(tempo_));
        for (int i = 0; i < 256; ++i)
            out.push_back(0);

        put32(out, 9);
        out.push_back(0);
        put16(out, static_cast<uint16_t>(rows_));
        put16(out, static_cast<uint16_t>(cells_.size() * 5));
        for (const xm_cell& c : cells_) {
            out.push_back(c.note);
            out.push_back(c.ins);
            out.push_back(c.vol);
            out.push_back(c.fx);
            out.push_back(c.fxp);
        }

        constexpr int sample_length = 64;
        for (int i = 0; i < instruments_; ++i) {
            const size_t start = out.size();
            put32(out, 263);
            put_text(out, "ins", 22);
            out.push_back(0);
            put16(out, 1);
            put32(out, 40);
            out.resize(start + 263, 0);  // keymap, envelopes, vibrato: all zero

            put32(out, sample_length);
            put32(out, 0);              // loop start
            put32(out, sample_length);  // loop length
            out.push_back(64);          // volume
            out.push_back(0);           // finetune
            out.push_back(1);           // forward loop, 8-bit
            out.push_back(128);         // panning
            out.push_back(0);           // relative note
            out.push_back(0);
            put_text(out, "square", 22);
            int8_t previous = 0;
            for (int s = 0; s < sample_length; ++s) {
                const int8_t value = s < sample_length / 2 ? 100 : -100;
                out.push_back(static_cast<uint8_t>(value - previous));  // delta coded
                previous = value;
            }
        }
        return out;
    }

private:
    static void put16(std::vector<uint8_t>& out, uint16_t v)
    {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    static void put32(std::vector<uint8_t>& out, uint32_t v)
    {
        put16(out, static_cast<uint16_t>(v));
        put16(out, static_cast<uint16_t>(v >> 16));
    }
    static void put_text(std::vector<uint8_t>& out, const char* text, size_t width)
    {
        const size_t n = std::strlen(text);
        for (size_t i = 0; i < width; ++i)
            out.push_back(i < n ? static_cast<uint8_t>(text[i]) : 0);
    }

    int channels_, rows_, instruments_, speed_, tempo_;
    std::vector<xm_cell> cells_;
};
