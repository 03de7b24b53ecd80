// module_player_web.cpp: the module player in the browser. The page plays the
// music's samples, rendered at build time by the native player, with Web
// Audio; the module resource here is the table of their cues (web_cue_table.h),
// which the frame loop takes on the audio clock through web_music_take_cue.
#include <emscripten.h>

#include <vector>

#include "module_player.h"
#include "sample_pack.h"
#include "web_cue_table.h"
#include "web_music.h"

namespace {

constexpr uint32_t MODULE_HANDLE = 1;
constexpr uint32_t FIRST_SYNC = 2;
constexpr int MAX_SYNCS = 8;
constexpr uint32_t PAGE_RATE = 44100;  // what the page plays (intro.js)

struct sync_slot {
    uint32_t handle;
    uint32_t type;
    uint32_t param;
};

int started = 0;
int heard = 0;  // 1: the page plays the samples; 0: muted, the page's clock
web_cue_table table;
web_cue_walk* walk = nullptr;
web_cue pending{};
int has_pending = 0;
int loaded = 0;
sync_slot syncs[MAX_SYNCS];
uint32_t next_sync = FIRST_SYNC;
std::vector<int16_t> music_samples;

// The instrument sync's parameter is note << 16 | instrument; note 0xFFFF
// takes any note.
bool sync_matches(const sync_slot& s, const web_cue& c)
{
    if (s.handle == 0)
        return false;
    if (c.kind == WEB_CUE_END)
        return s.type == MODULE_SYNC_END;
    if (s.type != MODULE_SYNC_INSTRUMENT || (s.param & 0xFFFF) != (c.data & 0xFFFF))
        return false;
    const uint32_t note = s.param >> 16;
    return note == 0xFFFF || note == (c.data >> 16);
}

}  // namespace

EM_JS(void, web_audio_play, (int heard, double loop_start, double loop_end),
      { Module.introAudio.play(heard, loop_start, loop_end); });
EM_JS(void, web_audio_pause, (), { Module.introAudio.pause(); });
EM_JS(void, web_audio_volume, (int percent), { Module.introAudio.volume(percent); });

uint32_t module_player_version()
{
    return MODULE_PLAYER_VERSION;
}

int module_player_init(int device, uint32_t, uint32_t flags)
{
    if (started || (flags & MODULE_DECODE))
        return 0;
    started = 1;
    heard = device != MODULE_DEVICE_NONE;
    return 1;
}

void module_player_free()
{
    module_music_free();
    started = 0;
}

uint32_t module_music_load(int from_memory, const void* source, uint32_t offset, uint32_t length, uint32_t)
{
    module_music_free();
    if (!started || !from_memory || !source)
        return 0;
    if (!web_cue_table_decode(static_cast<const uint8_t*>(source) + offset, length, &table))
        return 0;
    walk = new web_cue_walk(&table);
    loaded = 1;
    return MODULE_HANDLE;
}

void module_music_free()
{
    if (loaded)
        web_audio_pause();
    delete walk;
    walk = nullptr;
    has_pending = 0;
    loaded = 0;
    for (sync_slot& s : syncs)
        s = sync_slot{};
}

int module_music_play()
{
    if (!loaded)
        return 0;
    web_audio_play(heard, static_cast<double>(table.loop_start), static_cast<double>(table.loop_end));
    return 1;
}

int module_music_pause()
{
    if (!loaded)
        return 0;
    web_audio_pause();
    return 1;
}

int module_player_set_volume(uint32_t percent)
{
    if (!started || percent > 100)
        return 0;
    web_audio_volume(static_cast<int>(percent));
    return 1;
}

uint32_t module_music_set_sync(uint32_t type, uint32_t param, module_sync_proc proc)
{
    if (!loaded || !proc || (type != MODULE_SYNC_INSTRUMENT && type != MODULE_SYNC_END))
        return 0;
    for (sync_slot& s : syncs) {
        if (s.handle == 0) {
            s = sync_slot{next_sync++, type, param};
            return s.handle;
        }
    }
    return 0;
}

int module_music_remove_sync(uint32_t sync)
{
    for (sync_slot& s : syncs) {
        if (sync != 0 && s.handle == sync) {
            s = sync_slot{};
            return 1;
        }
    }
    return 0;
}

uint32_t module_music_render(int16_t*, uint32_t)
{
    return 0;
}

int module_music_take_cue(uint32_t*, uint32_t*, uint64_t*)
{
    return 0;
}

// The page composes frame n once the music heard reaches its start, and
// takes the cues up to that start itself (web_music_take_cue), as a
// recording does: a lead has nothing to act on, and is only checked.
int module_player_set_sync_lead(uint32_t microseconds)
{
    return microseconds <= MODULE_MAX_SYNC_LEAD_US ? 1 : 0;
}

uint64_t module_music_pass_length()
{
    return 0;
}

int module_music_take_heard_cue(uint32_t*, uint32_t*)
{
    return 0;
}

int64_t module_output_clock()
{
    return -1;
}

int web_music_take_cue(uint64_t until, uint32_t* handle, uint32_t* data, uint64_t* position)
{
    if (!walk || !handle || !data || !position)
        return 0;
    for (;;) {
        if (!has_pending && !walk->next(&pending))
            return 0;
        has_pending = 1;
        if (pending.position > until)
            return 0;
        has_pending = 0;
        for (const sync_slot& s : syncs) {
            if (sync_matches(s, pending)) {
                *handle = s.handle;
                *data = pending.data;
                *position = pending.position;
                return 1;
            }
        }
    }
}

// The page's music.pack, unpacked: its interleaved stereo samples, or null
// (and no frames) for bytes that are not a pack. They stay until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* web_unpack_music(const uint8_t* bytes, uint32_t size, uint32_t* frames)
{
    uint32_t rate = 0;
    if (!frames || !sample_unpack(bytes, size, &music_samples, &rate) || rate != PAGE_RATE) {
        music_samples.clear();
        if (frames)
            *frames = 0;
        return nullptr;
    }
    *frames = static_cast<uint32_t>(music_samples.size() / 2);
    return music_samples.data();
}
