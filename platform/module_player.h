// module_player.h: the module music player: one output, one XM module at a
// time, looping playback and syncs on instruments and on the end of a pass.
// libxmp decodes the module tick by tick. Live, SDL's audio output plays it
// (or, without a device, a thread paces it on the steady clock) and a thread
// of our own calls the sync callbacks when the note is heard; decoding, the
// caller pulls the samples and the cues with their sample positions.
#pragma once

#include <cstdint>

// What module_player_version answers when the player is ready to use.
constexpr uint32_t MODULE_PLAYER_VERSION = 0x70000;

// Output devices for module_player_init.
constexpr int MODULE_DEVICE_DEFAULT = -1;  // SDL's audio output
constexpr int MODULE_DEVICE_NONE = 0;      // no device; SDL audio is never touched

// Init flag, with MODULE_DEVICE_NONE: no thread either. The caller renders
// with module_music_render and takes the cues with module_music_take_cue.
constexpr uint32_t MODULE_DECODE = 0x10000;

// Load flags (module_music_load).
constexpr uint32_t MODULE_RAMP = 1;            // volume ramping (always on)
constexpr uint32_t MODULE_LOOP = 4;            // repeat the module when it ends
constexpr uint32_t MODULE_STOP_ON_JUMP = 256;  // notes stop at a position jump (decoder's rule)

// Sync types (module_music_set_sync).
constexpr uint32_t MODULE_SYNC_INSTRUMENT = 1;  // param: note << 16 | instrument (from 1)
constexpr uint32_t MODULE_SYNC_END = 2;         // param unused: the order list ran out
constexpr int MODULE_ANY_NOTE = -1;

// Called on the player's own thread with the sync handle and a data word:
// for an instrument sync note << 16 | instrument (the note 0..119 that was
// started); for an end sync the number of passes completed (1 when the
// first pass is over and the module starts again, or stops if not looping).
typedef void (*module_sync_proc)(uint32_t handle, uint32_t data);

// Cues that may wait at once (decoded and not yet taken, or live and not yet
// heard); later ones are dropped.
constexpr uint32_t MODULE_CUE_CAPACITY = 1024;

// MODULE_PLAYER_VERSION when the decoder is usable, 0 otherwise.
uint32_t module_player_version();

// Starts the output at `rate` Hz, stereo 16-bit. MODULE_DEVICE_DEFAULT (or
// 1): SDL's audio output; when SDL's chosen driver cannot open, the player
// runs silent as with MODULE_DEVICE_NONE, so that the music's timing (and its
// syncs) still runs without a sound device. MODULE_DEVICE_NONE: a thread of
// the player renders the module paced by the steady clock, and syncs fire as
// if it were heard; with MODULE_DECODE in `flags`, nothing runs by itself.
// 1 on success, 0 when the output cannot start (no thread to be had) or is
// already started.
int module_player_init(int device, uint32_t rate, uint32_t flags);

// Stops the output and releases the module, the syncs and the thread.
// Safe to call at any time, also when nothing was started.
void module_player_free();

// Loads an XM module from memory (`from_memory` 1: `source` points to the
// bytes) or from a file (0: `source` is the path). `offset` skips bytes at the
// start; `length` 0 takes the rest of a file, but a memory block needs its
// length. The previous module is released first. Needs a started output.
// Returns the module's handle, 0 on failure.
uint32_t module_music_load(int from_memory, const void* source, uint32_t offset,
                           uint32_t length, uint32_t flags);

// Releases the loaded module, if any.
void module_music_free();

// Starts (or resumes) playback of the loaded module: 1, or 0 without one.
int module_music_play();

// Pauses playback: 1 when the module was playing, 0 otherwise.
int module_music_pause();

// Output volume in percent, 0..100: 1 on success, 0 when out of range or
// the output is not started. It scales every sample rendered after the call.
int module_player_set_volume(uint32_t percent);

// Installs a sync on the loaded module; returns its handle, 0 on failure
// (no module, unknown type, bad parameter, null callback). Decoding, the
// callback is never called: the cues wait for module_music_take_cue.
uint32_t module_music_set_sync(uint32_t type, uint32_t param, module_sync_proc proc);

// Live outputs: syncs fire this long before their note is heard, for a
// listener whose answer takes that long to show (at most
// MODULE_MAX_SYNC_LEAD_US; a cue is never known before its buffer is
// rendered). 1, or 0 when out of range. Starts at 0; kept across outputs.
constexpr uint32_t MODULE_MAX_SYNC_LEAD_US = 20000;
int module_player_set_sync_lead(uint32_t microseconds);

// Output latency in frames for SDL's audio driver `driver` (null: unknown)
// with buffers of `buffer_frames`: what plays before a buffer just handed
// over. A sound card plays the buffer before it; SDL's disk and dummy
// drivers take each buffer as they play it.
uint32_t module_device_latency(const char* driver, uint32_t buffer_frames);

// Removes a sync: once this returns 1 its callback is not called again.
// 0 for an unknown handle.
int module_music_remove_sync(uint32_t sync);

// Decode mode: renders the next `frames` stereo frames (interleaved 16-bit)
// into `out` while the module plays, exactly the samples libxmp mixes tick by
// tick at the output rate, scaled by the volume. Returns the frames of music
// written; the rest of `out` is silence (paused, or the module has ended).
// 0 without touching `out` in the other modes.
uint32_t module_music_render(int16_t* out, uint32_t frames);

// Decode mode: the oldest cue rendered so far, in the order rendered: its
// sync handle, data word and sample position (the first sample of the tick
// that starts the note, or of the tick after the pass). 1 when one was taken.
int module_music_take_cue(uint32_t* handle, uint32_t* data, uint64_t* position);

// Decode mode: the loaded module's first pass in samples, where its end
// sync falls; 0 in the other modes, without a module, or when not known.
uint64_t module_music_pass_length();

// Live outputs: the oldest cue whose time has come (heard, less the sync
// lead), taken here instead of being passed to its sync's callback: a caller
// that polls at its own moments need not wait for the player's thread to
// wake. Its sync handle and data word; 1 when one was taken, 0 otherwise
// (and always when decoding).
int module_music_take_heard_cue(uint32_t* handle, uint32_t* data);

// The music's own sample clock: the position (in samples of the module,
// from its start) that is being heard now, estimated from the last output
// buffer's time and the output latency. Negative before the first is heard.
// Decoding: the samples rendered so far.
int64_t module_output_clock();

