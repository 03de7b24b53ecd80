// module_player.cpp: XM playback through libxmp and SDL's audio output, with
// instrument syncs fired when the note reaches the listener.
#include "module_player.h"

#include <SDL.h>
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using steady = std::chrono::steady_clock;

constexpr int OUTPUT_CHANNELS = 2;
constexpr uint16_t OUTPUT_BUFFER_FRAMES = 1024;  // about 23 ms at 44100 Hz
constexpr long MAX_MODULE_FILE = 64L << 20;      // refuse absurd files before reading

// Effect codes as libxmp reports them for XM cells.
constexpr uint8_t XM_FX_TONE_PORTAMENTO = 0x03;
constexpr uint8_t XM_FX_TONE_PORTA_VOLSLIDE = 0x05;
constexpr uint8_t XM_FX_EXTENDED = 0x0e;
constexpr uint8_t XM_EXTENDED_NOTE_DELAY = 0xd;
constexpr uint8_t XMP_NOTE_KEYOFF = 129;  // event.note is the XM note + 12
constexpr int XMP_NOTE_BASE = 13;         // event.note of C-0

struct sync_entry {
    uint32_t handle;
    int instrument;  // counted from 1
    int note;        // 0..119, or MODULE_ANY_NOTE
    module_sync_proc proc;
};

struct cue {
    steady::time_point due;
    uint32_t sync;
    uint32_t data;
};

struct player {
    std::mutex lock;  // everything below, against the audio callback and the cue thread
    std::condition_variable cue_added;
    bool output_open = false;
    bool stopping = false;
    uint32_t rate = 44100;
    uint32_t buffer_frames = OUTPUT_BUFFER_FRAMES;

    xmp_context ctx = nullptr;
    bool loaded = false;
    bool playing = false;
    bool looping = false;
    int channels = 0;
    uint32_t module_handle = 0;
    uint32_t next_handle = 1;
    int volume = 100;

    std::vector<int16_t> tick;  // the current tick's samples, interleaved
    size_t tick_read = 0;       // frames of `tick` already delivered
    uint64_t stream_pos = 0;    // module frames delivered to the output

    // Output clock: when the last buffer was handed over and where it began.
    bool clock_valid = false;
    steady::time_point clock_time;
    uint64_t clock_start = 0;
    uint64_t clock_end = 0;

    std::vector<sync_entry> syncs;
    std::deque<cue> cues;  // in due order: each buffer's cues are later than the last

    std::thread cue_thread;
    std::mutex firing;  // held while a callback runs, so removal can wait for it
};

// Never destroyed: the threads may still run while the process exits.
player& state()
{
    static player* p = new player;
    return *p;
}

// Where the tick starting at stream frame `pos` gets started notes of the
// synced instruments, as cues due when they are heard.
void collect_cues(player& p, const xmp_frame_info& fi, uint64_t pos, uint64_t buffer_start,
                  steady::time_point buffer_time)
{
    if (p.syncs.empty())
        return;
    const int count = std::min(p.channels, XMP_MAX_CHANNELS);
    for (int ch = 0; ch < count; ++ch) {
        const xmp_channel_info& ci = fi.channel_info[ch];
        const xmp_event& e = ci.event;
        if (e.note == 0 || e.note >= XMP_NOTE_KEYOFF)
            continue;
        // Tone portamento slides the playing note instead of starting one.
        if (e.fxt == XM_FX_TONE_PORTAMENTO || e.fxt == XM_FX_TONE_PORTA_VOLSLIDE ||
            e.f2t == XM_FX_TONE_PORTAMENTO || e.f2t == XM_FX_TONE_PORTA_VOLSLIDE)
            continue;
        int start_tick = 0;
        if (e.fxt == XM_FX_EXTENDED && (e.fxp >> 4) == XM_EXTENDED_NOTE_DELAY)
            start_tick = e.fxp & 0x0f;
        // Only the note's first tick counts: retriggers on later ticks do not.
        if (fi.frame != start_tick || start_tick >= fi.speed)
            continue;
        if (ci.instrument == 0xff)
            continue;
        const int instrument = ci.instrument + 1;
        const int note = e.note - XMP_NOTE_BASE;
        const double delay = static_cast<double>(pos - buffer_start + p.buffer_frames) / p.rate;
        const steady::time_point due =
            buffer_time + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(delay));
        for (const sync_entry& s : p.syncs) {
            if (s.instrument != instrument || (s.note != MODULE_ANY_NOTE && s.note != note))
                continue;
            const uint32_t data = (static_cast<uint32_t>(note) << 16) | static_cast<uint32_t>(instrument);
            p.cues.push_back({due, s.handle, data});
        }
    }
}

// Renders the next tick into p.tick; false at the end of a module that does
// not loop (or on a decoder failure).
bool render_tick(player& p, uint64_t buffer_start, steady::time_point buffer_time)
{
    if (xmp_play_frame(p.ctx) != 0)
        return false;
    xmp_frame_info fi;
    xmp_get_frame_info(p.ctx, &fi);
    if (!p.looping && fi.loop_count > 0)
        return false;
    collect_cues(p, fi, p.stream_pos, buffer_start, buffer_time);
    const size_t values = static_cast<size_t>(fi.buffer_size) / sizeof(int16_t);
    const int16_t* samples = static_cast<const int16_t*>(fi.buffer);
    p.tick.assign(samples, samples + values);
    p.tick_read = 0;
    return true;
}

void audio_callback(void*, Uint8* stream, int len)
{
    const steady::time_point now = steady::now();
    player& p = state();
    const size_t frames = static_cast<size_t>(len) / (OUTPUT_CHANNELS * sizeof(int16_t));
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    std::memset(stream, 0, static_cast<size_t>(len));

    std::lock_guard<std::mutex> guard(p.lock);
    const uint64_t start = p.stream_pos;
    const bool had_cues = !p.cues.empty();
    size_t filled = 0;
    while (p.playing && filled < frames) {
        const size_t tick_frames = p.tick.size() / OUTPUT_CHANNELS;
        if (p.tick_read >= tick_frames) {
            if (!render_tick(p, start, now) || p.tick.size() < OUTPUT_CHANNELS) {
                p.playing = false;
                break;
            }
            continue;
        }
        const size_t n = std::min(frames - filled, tick_frames - p.tick_read);
        std::memcpy(out + filled * OUTPUT_CHANNELS, p.tick.data() + p.tick_read * OUTPUT_CHANNELS,
                    n * OUTPUT_CHANNELS * sizeof(int16_t));
        filled += n;
        p.tick_read += n;
        p.stream_pos += n;
    }
    p.clock_valid = true;
    p.clock_time = now;
    p.clock_start = start;
    p.clock_end = p.stream_pos;
    if (!had_cues && !p.cues.empty())
        p.cue_added.notify_one();
}

// Fires each cue at its due time, outside the audio callback, so cue
// intervals follow the music rather than the buffer boundaries.
void cue_loop()
{
    player& p = state();
    std::unique_lock<std::mutex> guard(p.lock);
    while (!p.stopping) {
        if (p.cues.empty()) {
            p.cue_added.wait(guard);
            continue;
        }
        const steady::time_point due = p.cues.front().due;
        if (steady::now() < due) {
            p.cue_added.wait_until(guard, due);
            continue;
        }
        const cue c = p.cues.front();
        p.cues.pop_front();
        module_sync_proc proc = nullptr;
        for (const sync_entry& s : p.syncs)
            if (s.handle == c.sync)
                proc = s.proc;
        if (!proc)
            continue;
        std::lock_guard<std::mutex> fire(p.firing);
        guard.unlock();
        proc(c.sync, c.data);
        guard.lock();
    }
}

// The first usable driver: SDL's own choice, then the silent one.
bool open_output(player& p, uint32_t rate)
{
    const char* drivers[] = {nullptr, "dummy"};
    for (const char* driver : drivers) {
        std::string saved;
        const char* env = std::getenv("SDL_AUDIODRIVER");
        const bool had_env = env != nullptr;
        if (had_env)
            saved = env;
        if (driver) {
            if (had_env && saved == driver)
                continue;  // already tried as SDL's choice
            setenv("SDL_AUDIODRIVER", driver, 1);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
        bool opened = false;
        if (SDL_WasInit(SDL_INIT_AUDIO) || SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
            SDL_AudioSpec want;
            std::memset(&want, 0, sizeof want);
            want.freq = static_cast<int>(rate);
            want.format = AUDIO_S16SYS;
            want.channels = OUTPUT_CHANNELS;
            want.samples = OUTPUT_BUFFER_FRAMES;
            want.callback = audio_callback;
            // Without an obtained spec SDL converts to the format asked for.
            opened = SDL_OpenAudio(&want, nullptr) == 0;
            if (opened)
                p.buffer_frames = want.samples ? want.samples : OUTPUT_BUFFER_FRAMES;
        }
        if (driver) {
            if (had_env)
                setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
            else
                unsetenv("SDL_AUDIODRIVER");
        }
        if (opened)
            return true;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return false;
}

void release_module(player& p)
{
    if (p.loaded) {
        xmp_end_player(p.ctx);
        xmp_release_module(p.ctx);
    }
    p.loaded = false;
    p.playing = false;
    p.module_handle = 0;
    p.tick.clear();
    p.tick_read = 0;
    p.stream_pos = 0;
    p.clock_valid = false;
    p.syncs.clear();
    p.cues.clear();
}

bool read_file(const char* path, std::vector<unsigned char>& bytes)
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && size <= MAX_MODULE_FILE && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        bytes.resize(static_cast<size_t>(size));
        ok = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    }
    std::fclose(f);
    return ok;
}

}  // namespace

uint32_t module_player_version()
{
    // The tick-by-tick channel events this player relies on came with 4.5.
    return xmp_vercode >= 0x040500 ? MODULE_PLAYER_VERSION : 0;
}

int module_player_init(int device, uint32_t rate, uint32_t)
{
    player& p = state();
    if (device != MODULE_DEVICE_DEFAULT && device != 1)
        return 0;
    if (rate < 8000 || rate > 192000)
        return 0;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.output_open)
            return 0;
    }
    xmp_context ctx = xmp_create_context();
    if (!ctx)
        return 0;
    if (!open_output(p, rate)) {
        xmp_free_context(ctx);
        return 0;
    }
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.ctx = ctx;
        p.rate = rate;
        p.output_open = true;
        p.stopping = false;
        p.volume = 100;
    }
    p.cue_thread = std::thread(cue_loop);
    SDL_PauseAudio(0);
    return 1;
}

void module_player_free()
{
    player& p = state();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (!p.output_open)
            return;
        p.stopping = true;
        p.playing = false;
    }
    p.cue_added.notify_all();
    if (p.cue_thread.joinable()) {
        if (p.cue_thread.get_id() == std::this_thread::get_id())
            p.cue_thread.detach();  // freed from inside a callback
        else
            p.cue_thread.join();
    }
    // Closing waits for a running audio callback, which takes the lock.
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        SDL_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    std::lock_guard<std::mutex> guard(p.lock);
    release_module(p);
    xmp_free_context(p.ctx);
    p.ctx = nullptr;
    p.output_open = false;
}

uint32_t module_music_load(int from_memory, const void* source, uint32_t offset,
                           uint32_t length, uint32_t flags)
{
    player& p = state();
    if (!source)
        return 0;
    std::vector<unsigned char> file;
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    if (from_memory) {
        if (length == 0)
            return 0;
        bytes = static_cast<const unsigned char*>(source) + offset;
        size = length;
    } else {
        if (!read_file(static_cast<const char*>(source), file) || offset > file.size())
            return 0;
        size = file.size() - offset;
        if (length != 0 && length < size)
            size = length;
        bytes = file.data() + offset;
    }

    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.output_open)
        return 0;
    release_module(p);
    // The decoder's context keeps the channel of an unfinished pattern loop
    // past the module's release, and a next module with fewer channels reads
    // past its own loop table with it: every module gets a fresh context.
    xmp_context fresh = xmp_create_context();
    if (!fresh)
        return 0;
    xmp_free_context(p.ctx);
    p.ctx = fresh;
    if (size == 0 || xmp_load_module_from_memory(p.ctx, bytes, static_cast<long>(size)) != 0)
        return 0;
    if (xmp_start_player(p.ctx, static_cast<int>(p.rate), 0) != 0) {
        xmp_release_module(p.ctx);
        return 0;
    }
    xmp_module_info mi;
    xmp_get_module_info(p.ctx, &mi);
    p.channels = mi.mod ? mi.mod->chn : 0;
    // The player's volume resets with every start.
    xmp_set_player(p.ctx, XMP_PLAYER_VOLUME, p.volume);
    p.loaded = true;
    p.looping = (flags & MODULE_LOOP) != 0;
    p.module_handle = p.next_handle++;
    if (p.next_handle == 0)
        p.next_handle = 1;
    return p.module_handle;
}

void module_music_free()
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.output_open)
        release_module(p);
}

int module_music_play()
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.loaded)
        return 0;
    p.playing = true;
    return 1;
}

int module_music_pause()
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.loaded || !p.playing)
        return 0;
    p.playing = false;
    return 1;
}

int module_player_set_volume(uint32_t percent)
{
    player& p = state();
    if (percent > 100)
        return 0;
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.output_open)
        return 0;
    p.volume = static_cast<int>(percent);
    // The decoder's volume is linear with 100 as the module's own level.
    if (p.loaded)
        xmp_set_player(p.ctx, XMP_PLAYER_VOLUME, p.volume);
    return 1;
}

uint32_t module_music_set_sync(uint32_t type, uint32_t param, module_sync_proc proc)
{
    player& p = state();
    if (type != MODULE_SYNC_INSTRUMENT || !proc)
        return 0;
    const int instrument = static_cast<int>(param & 0xffff);
    const int note = static_cast<int16_t>(param >> 16);
    if (instrument < 1 || note < MODULE_ANY_NOTE || note > 119)
        return 0;
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.loaded)
        return 0;
    const uint32_t handle = p.next_handle++;
    if (p.next_handle == 0)
        p.next_handle = 1;
    p.syncs.push_back({handle, instrument, note, proc});
    return handle;
}

int module_music_remove_sync(uint32_t sync)
{
    player& p = state();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        const auto it = std::find_if(p.syncs.begin(), p.syncs.end(),
                                     [sync](const sync_entry& s) { return s.handle == sync; });
        if (it == p.syncs.end())
            return 0;
        p.syncs.erase(it);
        p.cues.erase(std::remove_if(p.cues.begin(), p.cues.end(),
                                    [sync](const cue& c) { return c.sync == sync; }),
                     p.cues.end());
    }
    // Wait for a callback that is running right now, unless this is it.
    if (std::this_thread::get_id() != p.cue_thread.get_id()) {
        std::lock_guard<std::mutex> wait(p.firing);
    }
    return 1;
}

int64_t module_output_clock()
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.clock_valid)
        return -static_cast<int64_t>(p.buffer_frames);
    const double elapsed = std::chrono::duration<double>(steady::now() - p.clock_time).count();
    const int64_t ahead = static_cast<int64_t>(elapsed * p.rate);
    const int64_t played = std::min<int64_t>(ahead, static_cast<int64_t>(p.clock_end - p.clock_start) +
                                                        static_cast<int64_t>(p.buffer_frames));
    return static_cast<int64_t>(p.clock_start) + played - static_cast<int64_t>(p.buffer_frames);
}

uint32_t module_output_latency()
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.buffer_frames;
}
