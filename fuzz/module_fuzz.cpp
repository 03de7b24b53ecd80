// module_fuzz.cpp: arbitrary bytes as a module loaded from memory, with
// instrument syncs set and a few output buffers played, then a small module
// of one channel played after it: what one module leaves behind must not
// harm the next. A load answers a handle or 0; what plays must stay inside
// the module's own records, and a sync may only report a note 0..119 of the
// instrument it was set on.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <SDL.h>

#include "module_player.h"
#include "xm_writer.h"

namespace {

constexpr uint32_t RATE = 8000;    // many ticks per buffer: more of the decoder per input
constexpr int64_t PLAYED = 4096;   // module frames to hear before the next input
constexpr int WAIT_LIMIT_MS = 200;  // slow tempos are cut short
constexpr int SYNCED_INSTRUMENTS = 8;

void check_cue(uint32_t, uint32_t data)
{
    const uint32_t instrument = data & 0xffff;
    const uint32_t note = data >> 16;
    if (instrument < 1 || instrument > SYNCED_INSTRUMENTS || note > 119)
        std::abort();
}

// SDL's audio thread must be gone before the libraries unload at exit.
void stop_output()
{
    module_player_free();
    SDL_Quit();
}

bool start_output()
{
    // The disk driver into /dev/null, one millisecond per buffer: the same
    // callback path as a sound device, but not paced at the speed of sound.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    if (SDL_Init(0) != 0)
        return false;
    std::atexit(stop_output);
    return module_player_init(MODULE_DEVICE_DEFAULT, RATE, 0) == 1;
}

// Until PLAYED frames are heard, the module stops by itself (a pause answers
// 0 then) or the time limit passes.
// One channel, a note on every row, a row every tick.
std::vector<uint8_t> follower_module()
{
    xm_module m;
    m.name = "follower";
    m.channels = 1;
    m.speed = 1;
    m.orders = {0};
    m.patterns.resize(1);
    m.patterns[0].rows = 16;
    for (int r = 0; r < 16; ++r)
        m.patterns[0].cells.push_back({static_cast<uint8_t>(49 + r), 1, 0, 0, 0});
    xm_instrument beep;
    beep.name = "beep";
    for (int i = 0; i < 64; ++i)
        beep.data.push_back(static_cast<int16_t>((i & 8) ? 8000 : -8000));
    m.instruments.push_back(beep);
    return xm_serialise(m);
}

void play_a_little()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WAIT_LIMIT_MS);
    while (module_output_clock() < PLAYED && std::chrono::steady_clock::now() < deadline) {
        if (module_music_pause() != 1)
            return;
        module_music_play();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    static const bool started = start_output();
    if (!started)
        std::abort();

    if (module_music_load(1, data, 0, static_cast<uint32_t>(size), MODULE_LOOP | MODULE_RAMP) == 0)
        return 0;
    uint32_t syncs[SYNCED_INSTRUMENTS];
    for (int i = 0; i < SYNCED_INSTRUMENTS; ++i) {
        syncs[i] = module_music_set_sync(MODULE_SYNC_INSTRUMENT, static_cast<uint32_t>(i + 1), check_cue);
        if (syncs[i] == 0)
            std::abort();
    }
    module_player_set_volume(data[size - 1] % 101);
    if (module_music_play() != 1)
        std::abort();
    play_a_little();
    if (module_music_remove_sync(syncs[0]) != 1)
        std::abort();
    module_music_pause();

    static const std::vector<uint8_t> follower = follower_module();
    if (module_music_load(1, follower.data(), 0, static_cast<uint32_t>(follower.size()), MODULE_LOOP) == 0 ||
        module_music_play() != 1)
        std::abort();
    play_a_little();
    module_music_free();
    return 0;
}
