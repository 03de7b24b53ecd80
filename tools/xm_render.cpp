// xm_render.cpp: renders a module with libxmp at 44.1 kHz stereo to a WAV
// file (the first pass and one loop) and prints its level, its loop and the
// times of the music cues, with the text lines the intro would show on them.
//
// usage: xm_render INPUT.xm [OUTPUT.wav]
#include <cmath>
#include <cstdio>
#include <vector>

#include "file_bytes.h"
#include "xm_scan.h"

namespace {

// Turns one module into a report of levels, loop and cue times and, on request, a sound file. main
// loads the input into memory and passes it to xm_scan, which fills both the result record and the
// sample buffer that write_wav stores. The report is then printed from that record. The byte
// writers shift values apart, so the output is little-endian on any host.
void put32(FILE* f, uint32_t v)
{
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

void put16(FILE* f, uint16_t v)
{
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

int write_wav(const char* path, const std::vector<int16_t>& pcm)
{
    FILE* f = std::fopen(path, "wb");
    if (!f)
        return 0;
    const uint32_t data_bytes = static_cast<uint32_t>(pcm.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for
    // the head of the data chunk make 36.
    put32(f, 36 + data_bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, 2);
    put32(f, XM_SCAN_RATE);
    // Bytes per second: a stereo frame is two 16-bit samples, 4 bytes, so 44100 * 4 = 176400.
    put32(f, XM_SCAN_RATE * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, data_bytes);
    for (int16_t s : pcm)
        put16(f, static_cast<uint16_t>(s));
    return std::fclose(f) == 0 ? 1 : 0;
}

// Zero has no finite logarithm, so silence gets a fixed floor; 0.5 gives about -6.02.
double db(double v) { return v > 0.0 ? 20.0 * std::log10(v) : -999.0; }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s INPUT.xm [OUTPUT.wav]\n", argv[0]);
        return 2;
    }
    const std::vector<uint8_t> bytes = file_bytes(argv[1]);
    xm_scan_result r;
    std::vector<int16_t> pcm;
    if (!xm_scan(bytes.data(), static_cast<long>(bytes.size()), r, &pcm)) {
        std::fprintf(stderr, "%s: %s does not load or never loops\n", argv[0], argv[1]);
        return 1;
    }
    // Writing waits for a successful scan, so a refused module leaves an existing output file
    // alone.
    if (argc == 3 && !write_wav(argv[2], pcm)) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    std::printf("module: %d channels, %d patterns, %d instruments, %d orders, restart %d, speed %d, tempo %d, %zu bytes\n",
                r.channels, r.patterns, r.instruments, r.orders, r.restart, r.speed, r.tempo, bytes.size());
    std::printf("first pass %.3f s, loop length %.3f s\n", r.first_pass, r.loop_length);
    std::printf("peak %.2f dBFS, rms %.2f dBFS (loop %.2f dBFS)\n", db(r.peak), db(r.rms), db(r.loop_rms));
    std::printf("cues (%zu):", r.cues.size());
    for (double t : r.cues)
        std::printf(" %.3f", t);
    std::printf("\n");
    double min_gap = 1e9;
    for (size_t i = 1; i < r.cues.size(); i++)
        min_gap = std::fmin(min_gap, r.cues[i] - r.cues[i - 1]);
    int in_loop = 0;
    // A cue exactly at first_pass counts, since xm_scan has already switched to the second pass
    // when it records that tick.
    for (double t : r.cues)
        if (t >= r.first_pass)
            in_loop++;
    std::printf("closest cues %.3f s apart, %d cues per loop, one every %.3f s on average\n", min_gap, in_loop,
                in_loop ? r.loop_length / in_loop : 0.0);
    const std::vector<double> lines = xm_line_times(r.cues);
    for (size_t i = 0; i < lines.size(); i++)
        std::printf("  line %2zu at %7.3f s (pass %d)\n", i, lines[i], lines[i] < r.first_pass ? 1 : 2);
    std::printf("lines shown: %zu of 22\n", lines.size());
    return 0;
}
