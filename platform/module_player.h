// module_player.h: the module music player: one output, one XM module at a
// time, looping playback and syncs on instruments. libxmp decodes the module
// tick by tick, SDL's audio output plays it, and a thread of our own calls
// the sync callbacks when the note is heard.
#pragma once

#include <cstdint>

// What module_player_version answers when the player is ready to use.
constexpr uint32_t MODULE_PLAYER_VERSION = 0x70000;

// Default output device for module_player_init.
constexpr int MODULE_DEVICE_DEFAULT = -1;

// Load flags (module_music_load).
constexpr uint32_t MODULE_RAMP = 1;            // volume ramping (always on)
constexpr uint32_t MODULE_LOOP = 4;            // repeat the module when it ends
constexpr uint32_t MODULE_STOP_ON_JUMP = 256;  // notes stop at a position jump (decoder's rule)

// Sync types (module_music_set_sync).
constexpr uint32_t MODULE_SYNC_INSTRUMENT = 1;  // param: note << 16 | instrument (from 1)
constexpr int MODULE_ANY_NOTE = -1;

// Called on the player's own thread with the sync handle and a data word
// (note << 16 | instrument, the note 0..119 that was started).
typedef void (*module_sync_proc)(uint32_t handle, uint32_t data);

// MODULE_PLAYER_VERSION when the decoder is usable, 0 otherwise.
uint32_t module_player_version();

// Starts the output on `device` (MODULE_DEVICE_DEFAULT or 1) at `rate` Hz,
// stereo 16-bit. When SDL's chosen audio driver cannot open, the silent
// "dummy" driver is tried, so that the music's timing (and its syncs) still
// runs without a sound device. 1 on success, 0 when no driver opens or the
// output is already started.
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
// the output is not started.
int module_player_set_volume(uint32_t percent);

// Installs a sync on the loaded module; returns its handle, 0 on failure
// (no module, unknown type, null callback).
uint32_t module_music_set_sync(uint32_t type, uint32_t param, module_sync_proc proc);

// Removes a sync: once this returns 1 its callback is not called again.
// 0 for an unknown handle.
int module_music_remove_sync(uint32_t sync);

// The music's own sample clock: the position (in samples of the module,
// from its start) that is being heard now, estimated from the last output
// buffer's time and the output latency. Negative before the first is heard.
int64_t module_output_clock();

// Output latency in samples: what is queued ahead of the sample being heard.
uint32_t module_output_latency();
