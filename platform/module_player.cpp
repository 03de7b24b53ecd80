// module_player.cpp: XM playback through libxmp, heard through SDL's audio
// output or paced silently on the steady clock, or pulled by the caller;
// instrument and end syncs fired when the tick reaches the listener.
#include "module_player.h"

#include <SDL.h>
#include <pthread.h>
#include <xmp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "xm_cue_rule.h"

namespace {

using steady = std::chrono::steady_clock;

constexpr int OUTPUT_CHANNELS = 2;
constexpr uint16_t OUTPUT_BUFFER_FRAMES = 1024;  // about 23 ms at 44100 Hz
constexpr long MAX_MODULE_FILE = 64L << 20;      // refuse absurd files before reading
constexpr int FULL_VOLUME = 100;

enum class output_kind { none, speakers, silent, decode };

struct sync_entry {
    uint32_t handle;
    uint32_t type;
    int instrument;  // counted from 1
    int note;        // 0..119, or MODULE_ANY_NOTE
    module_sync_proc proc;
};

struct cue {
    steady::time_point due;  // live outputs: when it is heard
    uint64_t position;       // the first sample of its tick
    uint32_t sync;
    uint32_t data;
};

// A fixed ring, so the audio path never allocates.
struct cue_queue {
    cue slots[MODULE_CUE_CAPACITY];
    uint32_t first = 0, count = 0;

    bool empty() const { return count == 0; }
    const cue& front() const { return slots[first]; }
    void pop()
    {
        first = (first + 1) % MODULE_CUE_CAPACITY;
        --count;
    }
    void push(const cue& c)
    {
        if (count == MODULE_CUE_CAPACITY)
            return;
        slots[(first + count) % MODULE_CUE_CAPACITY] = c;
        ++count;
    }
    void clear() { first = count = 0; }
    void remove_sync(uint32_t sync)
    {
        uint32_t kept = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const cue& c = slots[(first + i) % MODULE_CUE_CAPACITY];
            if (c.sync != sync)
                slots[(first + kept++) % MODULE_CUE_CAPACITY] = c;
        }
        count = kept;
    }
};

// Where the samples of one fill go: to a live output whose buffer starts at
// stream frame `start` and begins to reach the listener the output's latency
// after `time`, or to a decoding caller.
struct fill_timing {
    bool live;
    uint64_t start;
    steady::time_point time;
};

struct player {
    std::mutex lock;  // everything below, against the audio callback and the threads
    std::condition_variable cue_added;
    std::condition_variable fired;   // a callback has returned
    std::condition_variable wake;    // the silent output's pacing, cut short on free
    output_kind output = output_kind::none;
    bool sdl_audio_ours = false;     // we initialised SDL's audio subsystem
    uint32_t session = 0;            // threads end when it changes
    uint32_t rate = 44100;
    uint32_t buffer_frames = OUTPUT_BUFFER_FRAMES;
    uint32_t latency_frames = 0;     // queued ahead of a buffer just handed over
    steady::duration sync_lead{};    // live syncs fire this much before they are heard

    xmp_context ctx = nullptr;
    bool loaded = false;
    bool playing = false;
    bool looping = false;
    int channels = 0;
    uint64_t pass_length = 0;  // decoding: the first pass's samples, 0 when not known
    int passes = 0;  // times the module's order list has run out
    uint32_t module_handle = 0;
    uint32_t next_handle = 1;
    int volume = FULL_VOLUME;

    const int16_t* tick = nullptr;  // the current tick's samples, libxmp's buffer
    size_t tick_frames = 0;
    size_t tick_read = 0;    // frames of `tick` already delivered
    uint64_t stream_pos = 0; // module frames delivered to the output

    // Output clock: when the last buffer was handed over and where it began.
    bool clock_valid = false;
    steady::time_point clock_time;
    uint64_t clock_start = 0;
    uint64_t clock_end = 0;

    std::vector<sync_entry> syncs;
    cue_queue cues;  // in due order: each buffer's cues are later than the last

    pthread_t cue_thread{};
    bool cue_thread_running = false;
    pthread_t silent_thread{};
    bool silent_thread_running = false;
    uint32_t firing = 0;  // the sync whose callback runs now, 0 for none
    int16_t silent_buffer[OUTPUT_BUFFER_FRAMES * OUTPUT_CHANNELS];
};

// Never destroyed: the threads may still run while the process exits.
player& state()
{
    static player* p = new player;
    return *p;
}

uint32_t take_handle(player& p)
{
    const uint32_t handle = p.next_handle++;
    if (p.next_handle == 0)
        p.next_handle = 1;
    return handle;
}

void queue_cue(player& p, const fill_timing& when, uint32_t sync, uint32_t data)
{
    cue c{};
    c.position = p.stream_pos;
    c.sync = sync;
    c.data = data;
    if (when.live) {
        const double delay = static_cast<double>(p.stream_pos - when.start + p.latency_frames) / p.rate;
        c.due = when.time + std::chrono::duration_cast<steady::duration>(std::chrono::duration<double>(delay));
    }
    p.cues.push(c);
}

// The tick just rendered starts notes of the synced instruments on these
// channels: a cue each, at the tick's first sample.
void collect_note_cues(player& p, const xmp_frame_info& fi, const fill_timing& when)
{
    const int count = std::min(p.channels, XMP_MAX_CHANNELS);
    for (int ch = 0; ch < count; ++ch) {
        const xmp_channel_info& ci = fi.channel_info[ch];
        if (!xm_starts_note(ci.event, fi.frame, fi.speed) || ci.instrument == 0xff)
            continue;
        const int instrument = ci.instrument + 1;
        const int note = ci.event.note - XM_EVENT_NOTE_BASE;
        for (const sync_entry& s : p.syncs) {
            if (s.type != MODULE_SYNC_INSTRUMENT || s.instrument != instrument ||
                (s.note != MODULE_ANY_NOTE && s.note != note))
                continue;
            queue_cue(p, when, s.handle, (static_cast<uint32_t>(note) << 16) | static_cast<uint32_t>(instrument));
        }
    }
}

void collect_end_cues(player& p, const fill_timing& when)
{
    for (const sync_entry& s : p.syncs)
        if (s.type == MODULE_SYNC_END)
            queue_cue(p, when, s.handle, static_cast<uint32_t>(p.passes));
}

// Renders the next tick; false at the end of a module that does not loop
// (or on a decoder failure).
bool render_tick(player& p, const fill_timing& when)
{
    if (xmp_play_frame(p.ctx) != 0)
        return false;
    xmp_frame_info fi;
    xmp_get_frame_info(p.ctx, &fi);
    // libxmp counts a loop on the first tick of the next pass.
    if (fi.loop_count > p.passes) {
        p.passes = fi.loop_count;
        collect_end_cues(p, when);
    }
    if (!p.looping && fi.loop_count > 0)
        return false;
    collect_note_cues(p, fi, when);
    p.tick = static_cast<const int16_t*>(fi.buffer);
    p.tick_frames = static_cast<size_t>(fi.buffer_size) / (OUTPUT_CHANNELS * sizeof(int16_t));
    p.tick_read = 0;
    return p.tick_frames > 0;
}

void copy_scaled(int16_t* out, const int16_t* in, size_t values, int volume)
{
    if (volume == FULL_VOLUME) {
        std::memcpy(out, in, values * sizeof(int16_t));
        return;
    }
    for (size_t i = 0; i < values; ++i)
        out[i] = static_cast<int16_t>(in[i] * volume / FULL_VOLUME);
}

// Fills `frames` stereo frames (silence where the music does not play);
// returns the frames of music. Called with the lock held.
size_t fill(player& p, int16_t* out, size_t frames, const fill_timing& when)
{
    size_t filled = 0;
    while (p.playing && filled < frames) {
        if (p.tick_read >= p.tick_frames) {
            if (!render_tick(p, when)) {
                p.playing = false;
                p.tick_frames = p.tick_read = 0;
                break;
            }
            continue;
        }
        const size_t n = std::min(frames - filled, p.tick_frames - p.tick_read);
        copy_scaled(out + filled * OUTPUT_CHANNELS, p.tick + p.tick_read * OUTPUT_CHANNELS, n * OUTPUT_CHANNELS,
                    p.volume);
        filled += n;
        p.tick_read += n;
        p.stream_pos += n;
    }
    std::memset(out + filled * OUTPUT_CHANNELS, 0, (frames - filled) * OUTPUT_CHANNELS * sizeof(int16_t));
    return filled;
}

// One buffer of a live output, handed over at `now`.
void fill_live(player& p, int16_t* out, size_t frames, steady::time_point now)
{
    const bool had_cues = !p.cues.empty();
    const fill_timing when{true, p.stream_pos, now};
    fill(p, out, frames, when);
    p.clock_valid = true;
    p.clock_time = now;
    p.clock_start = when.start;
    p.clock_end = p.stream_pos;
    if (!had_cues && !p.cues.empty())
        p.cue_added.notify_one();
}

void audio_callback(void*, Uint8* stream, int len)
{
    const steady::time_point now = steady::now();
    player& p = state();
    const size_t frames = static_cast<size_t>(len) / (OUTPUT_CHANNELS * sizeof(int16_t));
    std::lock_guard<std::mutex> guard(p.lock);
    fill_live(p, reinterpret_cast<int16_t*>(stream), frames, now);
}

// Without a device, buffers are taken at the pace a sound card would take
// them; the schedule, not the wake-up, is the music's clock.
// Each thread is given its session when it is created: one that starts late
// must not take a later session for its own.
void* session_arg(uint32_t session)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(session));
}

uint32_t session_of(void* arg)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
}

void* silent_output_loop(void* arg)
{
    player& p = state();
    std::unique_lock<std::mutex> guard(p.lock);
    const uint32_t session = session_of(arg);
    const steady::duration period = std::chrono::duration_cast<steady::duration>(
        std::chrono::duration<double>(static_cast<double>(p.buffer_frames) / p.rate));
    steady::time_point next = steady::now();
    while (p.session == session) {
        fill_live(p, p.silent_buffer, p.buffer_frames, next);
        next += period;
        p.wake.wait_until(guard, next, [&] { return p.session != session; });
    }
    return nullptr;
}

bool on_cue_thread(const player& p)
{
    return p.cue_thread_running && pthread_equal(pthread_self(), p.cue_thread);
}

// Fires each cue at its due time, outside the audio callback, so cue
// intervals follow the music rather than the buffer boundaries. Only one
// lock: removal waits on `fired` for a callback that is running.
void* cue_loop(void* arg)
{
    player& p = state();
    std::unique_lock<std::mutex> guard(p.lock);
    const uint32_t session = session_of(arg);
    while (p.session == session) {
        if (p.cues.empty()) {
            p.cue_added.wait(guard);
            continue;
        }
        const steady::time_point due = p.cues.front().due - p.sync_lead;
        if (steady::now() < due) {
            p.cue_added.wait_until(guard, due);
            continue;
        }
        const cue c = p.cues.front();
        p.cues.pop();
        module_sync_proc proc = nullptr;
        for (const sync_entry& s : p.syncs)
            if (s.handle == c.sync)
                proc = s.proc;
        if (!proc)
            continue;
        p.firing = c.sync;
        guard.unlock();
        proc(c.sync, c.data);
        guard.lock();
        p.firing = 0;
        p.fired.notify_all();
    }
    return nullptr;
}

// SDL's chosen driver. Its audio subsystem is shut down only if we started
// it, and only once: an unbalanced shutdown takes SDL's event handling with it.
bool open_speakers(player& p, uint32_t rate)
{
    p.sdl_audio_ours = false;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        p.sdl_audio_ours = true;
    }
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = static_cast<int>(rate);
    want.format = AUDIO_S16SYS;
    want.channels = OUTPUT_CHANNELS;
    want.samples = OUTPUT_BUFFER_FRAMES;
    want.callback = audio_callback;
    // Without an obtained SDL_AudioSpec SDL converts to the format asked for.
    if (SDL_OpenAudio(&want, nullptr) == 0) {
        p.buffer_frames = want.samples ? want.samples : OUTPUT_BUFFER_FRAMES;
        char driver[32] = "";
        p.latency_frames = module_device_latency(SDL_AudioDriverName(driver, sizeof driver), p.buffer_frames);
        return true;
    }
    if (p.sdl_audio_ours)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    p.sdl_audio_ours = false;
    return false;
}

void close_speakers(player& p)
{
    // The console's restarts may have shut SDL down under us.
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        SDL_CloseAudio();
        if (p.sdl_audio_ours)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    p.sdl_audio_ours = false;
}

// Joins a thread of the session that has just ended; one that frees the
// player from inside a callback cannot wait for itself.
void end_thread(pthread_t thread, bool& running)
{
    if (!running)
        return;
    if (pthread_equal(pthread_self(), thread))
        pthread_detach(thread);
    else
        pthread_join(thread, nullptr);
    running = false;
}

// The samples of a module's first pass at `rate`: the ticks libxmp renders
// before it counts the first loop, in a context of their own, so the
// player's is untouched. Muted, with nearest-neighbour mixing, the walk
// costs about 15 ms for a minute of music. 0 when the module does not load.
uint64_t first_pass_samples(const unsigned char* bytes, size_t size, uint32_t rate)
{
    xmp_context ctx = xmp_create_context();
    if (!ctx)
        return 0;
    uint64_t samples = 0;
    if (xmp_load_module_from_memory(ctx, bytes, static_cast<long>(size)) == 0) {
        if (xmp_start_player(ctx, static_cast<int>(rate), 0) == 0) {
            xmp_set_player(ctx, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
            for (int c = 0; c < XMP_MAX_CHANNELS; ++c)
                xmp_channel_mute(ctx, c, 1);
            xmp_frame_info fi;
            while (xmp_play_frame(ctx) == 0) {
                xmp_get_frame_info(ctx, &fi);
                if (fi.loop_count > 0)
                    break;
                samples += static_cast<uint64_t>(fi.buffer_size) / (OUTPUT_CHANNELS * sizeof(int16_t));
            }
            xmp_end_player(ctx);
        }
        xmp_release_module(ctx);
    }
    xmp_free_context(ctx);
    return samples;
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
    p.passes = 0;
    p.tick = nullptr;
    p.tick_frames = 0;
    p.tick_read = 0;
    p.stream_pos = 0;
    p.pass_length = 0;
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

// Stops the threads and the device; the lock must not be held.
void stop_output(player& p)
{
    output_kind was;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        was = p.output;
        ++p.session;
        p.playing = false;
    }
    p.cue_added.notify_all();
    p.wake.notify_all();
    p.fired.notify_all();
    end_thread(p.cue_thread, p.cue_thread_running);
    end_thread(p.silent_thread, p.silent_thread_running);
    // Closing waits for a running audio callback, which takes the lock.
    if (was == output_kind::speakers)
        close_speakers(p);
}

}  // namespace

uint32_t module_device_latency(const char* driver, uint32_t buffer_frames)
{
    // These two take a buffer when they play it: a file written at the
    // pace of the music, or nothing at all.
    if (driver && (std::strcmp(driver, "disk") == 0 || std::strcmp(driver, "dummy") == 0))
        return 0;
    return buffer_frames;
}

int module_player_set_sync_lead(uint32_t microseconds)
{
    if (microseconds > MODULE_MAX_SYNC_LEAD_US)
        return 0;
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    p.sync_lead = std::chrono::microseconds(microseconds);
    p.cue_added.notify_all();
    return 1;
}

uint32_t module_player_version()
{
    // The tick-by-tick channel events this player relies on came with 4.5.
    return xmp_vercode >= 0x040500 ? MODULE_PLAYER_VERSION : 0;
}

int module_player_init(int device, uint32_t rate, uint32_t flags)
{
    player& p = state();
    if (device != MODULE_DEVICE_DEFAULT && device != 1 && device != MODULE_DEVICE_NONE)
        return 0;
    if ((flags & MODULE_DECODE) && device != MODULE_DEVICE_NONE)
        return 0;
    if (rate < 8000 || rate > 192000)
        return 0;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.output != output_kind::none)
            return 0;
    }
    xmp_context ctx = xmp_create_context();
    if (!ctx)
        return 0;
    output_kind output = output_kind::decode;
    if (!(flags & MODULE_DECODE))
        output = device != MODULE_DEVICE_NONE && open_speakers(p, rate) ? output_kind::speakers : output_kind::silent;
    uint32_t session;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.ctx = ctx;
        p.rate = rate;
        p.output = output;
        session = ++p.session;
        p.volume = FULL_VOLUME;
        if (output != output_kind::speakers) {
            // The steady clock takes each buffer as it plays it.
            p.buffer_frames = OUTPUT_BUFFER_FRAMES;
            p.latency_frames = 0;
        }
    }
    bool started = true;
    if (output != output_kind::decode) {
        p.cue_thread_running = pthread_create(&p.cue_thread, nullptr, cue_loop, session_arg(session)) == 0;
        started = p.cue_thread_running;
    }
    if (started && output == output_kind::silent) {
        p.silent_thread_running = pthread_create(&p.silent_thread, nullptr, silent_output_loop, session_arg(session)) == 0;
        started = p.silent_thread_running;
    }
    if (!started) {
        module_player_free();
        return 0;
    }
    if (output == output_kind::speakers)
        SDL_PauseAudio(0);
    return 1;
}

void module_player_free()
{
    player& p = state();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (p.output == output_kind::none)
            return;
    }
    stop_output(p);
    std::lock_guard<std::mutex> guard(p.lock);
    release_module(p);
    xmp_free_context(p.ctx);
    p.ctx = nullptr;
    p.output = output_kind::none;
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
    if (p.output == output_kind::none)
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
    if (p.output == output_kind::decode)
        p.pass_length = first_pass_samples(bytes, size, p.rate);
    p.loaded = true;
    p.looping = (flags & MODULE_LOOP) != 0;
    p.module_handle = take_handle(p);
    return p.module_handle;
}

void module_music_free()
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.output != output_kind::none)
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
    if (percent > FULL_VOLUME)
        return 0;
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.output == output_kind::none)
        return 0;
    p.volume = static_cast<int>(percent);
    return 1;
}

uint32_t module_music_set_sync(uint32_t type, uint32_t param, module_sync_proc proc)
{
    player& p = state();
    if (!proc)
        return 0;
    int instrument = 0, note = MODULE_ANY_NOTE;
    if (type == MODULE_SYNC_INSTRUMENT) {
        instrument = static_cast<int>(param & 0xffff);
        note = static_cast<int16_t>(param >> 16);
        if (instrument < 1 || note < MODULE_ANY_NOTE || note > 119)
            return 0;
    } else if (type != MODULE_SYNC_END) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(p.lock);
    if (!p.loaded)
        return 0;
    const uint32_t handle = take_handle(p);
    p.syncs.push_back({handle, type, instrument, note, proc});
    return handle;
}

int module_music_remove_sync(uint32_t sync)
{
    player& p = state();
    std::unique_lock<std::mutex> guard(p.lock);
    const auto it = std::find_if(p.syncs.begin(), p.syncs.end(),
                                 [sync](const sync_entry& s) { return s.handle == sync; });
    if (it == p.syncs.end())
        return 0;
    p.syncs.erase(it);
    p.cues.remove_sync(sync);
    // Wait for a callback that is running right now, unless this is it.
    if (!on_cue_thread(p))
        p.fired.wait(guard, [&] { return p.firing != sync; });
    return 1;
}

uint32_t module_music_render(int16_t* out, uint32_t frames)
{
    player& p = state();
    if (!out)
        return 0;
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.output != output_kind::decode)
        return 0;
    return static_cast<uint32_t>(fill(p, out, frames, fill_timing{false, 0, {}}));
}

int module_music_take_cue(uint32_t* handle, uint32_t* data, uint64_t* position)
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.output != output_kind::decode || p.cues.empty())
        return 0;
    const cue& c = p.cues.front();
    if (handle)
        *handle = c.sync;
    if (data)
        *data = c.data;
    if (position)
        *position = c.position;
    p.cues.pop();
    return 1;
}

uint64_t module_music_pass_length()
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.loaded && p.output == output_kind::decode ? p.pass_length : 0;
}

int module_music_take_heard_cue(uint32_t* handle, uint32_t* data)
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.output == output_kind::none || p.output == output_kind::decode || p.cues.empty() ||
        steady::now() < p.cues.front().due - p.sync_lead)
        return 0;
    const cue& c = p.cues.front();
    if (handle)
        *handle = c.sync;
    if (data)
        *data = c.data;
    p.cues.pop();
    return 1;
}

int64_t module_output_clock()
{
    player& p = state();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.output == output_kind::decode)
        return static_cast<int64_t>(p.stream_pos);
    if (!p.clock_valid)
        return -static_cast<int64_t>(p.buffer_frames);
    const double elapsed = std::chrono::duration<double>(steady::now() - p.clock_time).count();
    const int64_t ahead = static_cast<int64_t>(elapsed * p.rate);
    const int64_t played = std::min<int64_t>(ahead, static_cast<int64_t>(p.clock_end - p.clock_start) +
                                                        static_cast<int64_t>(p.latency_frames));
    return static_cast<int64_t>(p.clock_start) + played - static_cast<int64_t>(p.latency_frames);
}
