// xm_scan.h: plays a module through libxmp tick by tick, as the intro's
// player does, and records the mixed sound, where the loop falls and every
// tick on which instrument 15 starts a note (the intro's music cue).
#pragma once

#include <xmp.h>

#include "../platform/xm_cue_rule.h"

#include <cmath>
#include <cstdint>
#include <vector>

struct xm_scan_result {
    int ok = 0;
    int channels = 0, patterns = 0, instruments = 0, orders = 0, speed = 0, tempo = 0, restart = 0;
    double first_pass = 0.0;   // seconds from the start to the first jump back
    double loop_length = 0.0;  // seconds of one pass from the restart position
    std::vector<double> cues;  // seconds, over the first pass and one loop
    std::vector<long> cue_samples;  // the same as sample positions (first sample of the tick)
    long pass_end_samples[2] = {0, 0};  // where the first and the second pass end
    double peak = 0.0;         // largest |sample|, 1.0 = full scale
    double rms = 0.0;          // over the whole render
    double loop_rms = 0.0;     // over the looped part
};

constexpr int XM_SCAN_RATE = 44100;
constexpr int XM_CUE_INSTRUMENT = 14;  // counted from 0

// True if channel `ch` starts a note of the cue instrument on this tick.
inline bool xm_tick_cues(const xmp_frame_info& fi, int ch, int instrument = XM_CUE_INSTRUMENT)
{
    const xmp_channel_info& ci = fi.channel_info[ch];
    return xm_starts_note(ci.event, fi.frame, fi.speed) && ci.instrument == instrument;
}

// Reads the header fields of an XM module; 0 if it is too short or not XM.
inline int xm_read_header(const uint8_t* d, long size, xm_scan_result& r)
{
    static const char magic[] = "Extended Module: ";
    if (!d || size < 80)
        return 0;
    for (int i = 0; i < 17; i++)
        if (d[i] != static_cast<uint8_t>(magic[i]))
            return 0;
    auto u16 = [&](int at) { return d[at] | (d[at + 1] << 8); };
    r.orders = u16(64);
    r.restart = u16(66);
    r.channels = u16(68);
    r.patterns = u16(70);
    r.instruments = u16(72);
    r.speed = u16(76);
    r.tempo = u16(78);
    return 1;
}

// Plays the first pass and one more loop. `pcm`, if given, receives the
// interleaved 16-bit stereo sound; the cues are the notes of `instrument`
// (counted from 0). Returns 1 if libxmp loaded and looped it.
inline int xm_scan(const void* data, long size, xm_scan_result& r, std::vector<int16_t>* pcm = nullptr,
                   int instrument = XM_CUE_INSTRUMENT)
{
    r = xm_scan_result{};
    if (!xm_read_header(static_cast<const uint8_t*>(data), size, r))
        return 0;
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, data, size) != 0) {
        xmp_free_context(ctx);
        return 0;
    }
    if (xmp_start_player(ctx, XM_SCAN_RATE, 0) != 0) {
        xmp_release_module(ctx);
        xmp_free_context(ctx);
        return 0;
    }
    long samples = 0;  // stereo frames mixed so far
    double sum = 0.0, loop_sum = 0.0;
    long loop_samples = 0;
    double pass_end[2] = {0.0, 0.0};
    int loops_seen = 0;
    const long limit = 600L * XM_SCAN_RATE;  // a module that never loops
    xmp_frame_info fi;
    while (samples < limit && xmp_play_frame(ctx) == 0) {
        xmp_get_frame_info(ctx, &fi);
        const double now = static_cast<double>(samples) / XM_SCAN_RATE;
        if (fi.loop_count > loops_seen) {
            pass_end[loops_seen] = now;
            r.pass_end_samples[loops_seen] = samples;
            loops_seen = fi.loop_count;
            if (loops_seen >= 2)
                break;
        }
        for (int ch = 0; ch < r.channels && ch < XMP_MAX_CHANNELS; ch++)
            if (xm_tick_cues(fi, ch, instrument)) {
                r.cues.push_back(now);
                r.cue_samples.push_back(samples);
                break;
            }
        const int16_t* buf = static_cast<const int16_t*>(fi.buffer);
        const int count = fi.buffer_size / 2;
        for (int i = 0; i < count; i++) {
            const double v = buf[i] / 32768.0;
            r.peak = std::fmax(r.peak, std::fabs(v));
            sum += v * v;
            if (loops_seen == 1) {
                loop_sum += v * v;
                loop_samples++;
            }
        }
        if (pcm)
            pcm->insert(pcm->end(), buf, buf + count);
        samples += count / 2;
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    if (loops_seen < 2 || samples == 0)
        return 0;
    r.first_pass = pass_end[0];
    r.loop_length = pass_end[1] - pass_end[0];
    r.rms = std::sqrt(sum / (2.0 * samples));
    r.loop_rms = loop_samples ? std::sqrt(loop_sum / loop_samples) : 0.0;
    r.ok = 1;
    return 1;
}

// When the intro's text lines appear on these cues: frames of 50 ms; a cue
// flashes for ten frames and starts the next line only once the shown one has
// faded to 50 or below; a line fades by 6 on each frame drawn, and none is
// drawn while the screen flashes. Returns the cue time of each line shown,
// up to `lines` of them.
inline std::vector<double> xm_line_times(const std::vector<double>& cues, int lines = 22)
{
    std::vector<double> shown;
    int flash = 0, alpha = 0;
    size_t c = 0;
    const double frame = 0.05;
    for (long k = 1; c < cues.size() && static_cast<int>(shown.size()) < lines; k++) {
        const double now = k * frame;
        for (; c < cues.size() && cues[c] < now; c++) {
            flash = 10;
            if (alpha <= 50) {
                shown.push_back(cues[c]);
                alpha = 255;
            }
        }
        if (flash > 0)
            flash--;
        else if (alpha > 0)
            alpha -= 6;
    }
    return shown;
}
