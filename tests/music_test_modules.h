// music_test_modules.h: small XM modules for the music tests, made with the
// tools' module writer: one pattern, instruments with one looped square wave.
#pragma once

#include <cstdint>
#include <vector>

#include "../tools/xm_writer.h"

inline xm_module test_module(int channels, int rows, int instruments, int speed, int tempo)
{
    xm_module m;
    m.name = "test";
    m.channels = channels;
    m.speed = speed;
    m.tempo = tempo;
    m.orders = {0};
    xm_pattern p;
    p.rows = rows;
    p.cells.assign(static_cast<size_t>(rows * channels), xm_cell{});
    m.patterns.push_back(p);
    for (int i = 0; i < instruments; ++i) {
        xm_instrument ins;
        ins.name = "square";
        for (int s = 0; s < 64; ++s)
            ins.data.push_back(s < 32 ? 12000 : -12000);
        ins.loop_length = 64;
        m.instruments.push_back(ins);
    }
    return m;
}

inline xm_cell& test_cell(xm_module& m, int row, int channel)
{
    return m.patterns[0].cells[static_cast<size_t>(row * m.channels + channel)];
}
