// Decoding the embedded images and reading through the memory stream.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <vector>

#include "mbinfile.h"
#include "resources.h"
#include "sdlptc_imageloader.h"
#include "sdlptc_surface.h"

namespace {

void load_resource(benchmark::State& state, const char* name)
{
    SDL_Init(0);
    for (auto _ : state) {
        // Built inside the loop, so creating and releasing the surface is timed along with the
        // decoding.
        _kynSurface s;
        if (!s.loadResource(name, SYSTEM_MEMORY, 0))
            state.SkipWithError("resource did not load");
        // Makes the result count as used, so the compiler cannot discard the load.
        benchmark::DoNotOptimize(s.surface);
    }
    SDL_Quit();
}
BENCHMARK_CAPTURE(load_resource, planet_rgb_png, "DATA\\PLANET.PNG")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_resource, splink_palette_png, "DATA\\SPLINK.PNG")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(load_resource, font_4bit_png, "FONTS8X8")->Unit(benchmark::kMicrosecond);

// A 256 x 256 32-bit TGA, row by row straight into the surface.
void decode_tga(benchmark::State& state)
{
    SDL_Init(0);
    std::vector<uint8_t> data = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 32, 0x20};
    // Growing the vector keeps the 18 header bytes and appends 262144 pixel bytes of 0x7F, 262162
    // in all.
    data.resize(18 + 256 * 256 * 4, 0x7F);
    for (auto _ : state) {
        // The stream is opened afresh for each pass, since the previous pass has already read
        // through it.
        mbinfile stream;
        stream.open(data.data(), static_cast<int32_t>(data.size()), 0);
        _kynSurface s;
        if (!loadTGA(stream, s))
            state.SkipWithError("TGA did not load");
        stream.close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    SDL_Quit();
}
BENCHMARK(decode_tga)->Unit(benchmark::kMicrosecond);

void stream_get_dword(benchmark::State& state)
{
    // 65536 bytes, a whole number of four-byte reads, so the last one ends exactly at the end of
    // the data.
    std::vector<uint8_t> data(1 << 16, 1);
    for (auto _ : state) {
        mbinfile stream;
        stream.open(data.data(), static_cast<int32_t>(data.size()), 0);
        uint32_t sum = 0;
        while (!stream.eof())
            sum += stream.getDword();
        // The sum exists only to be consumed here; without a use of it the reads could be
        // optimised away.
        benchmark::DoNotOptimize(sum);
        stream.close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(stream_get_dword)->Unit(benchmark::kMicrosecond);

}  // namespace
