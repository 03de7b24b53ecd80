// music.h: the intro's use of the module player.
#pragma once

#include <cstdint>

class _kynBassModPlayer;

// The module resource the intro plays and the instrument (counted from 0)
// whose notes are its cue.
constexpr const char* MUSIC_RESOURCE = "SKYTUNE.XM";
constexpr int MUSIC_CUE_INSTRUMENT = 14;
constexpr int MUSIC_START_VOLUME = 100;
constexpr int MUSIC_FADE_STEP = 2;  // volume percent less per fade-out frame
constexpr uint32_t MUSIC_RATE = 44100;  // stereo frames per second, every output
// Live cues are handed to the frame loop this long before they are heard: a
// frame is on its way to the screen about that long after the loop took
// them, so the first frame to show after the sound is the one that flashes.
constexpr uint32_t MUSIC_CUE_LEAD_US = 1500;

// The lead for frames presented `phase_ms` after their start rather than
// at once (the frame loop's present phase): that much, as far as the
// player allows, and never less than MUSIC_CUE_LEAD_US.
uint32_t music_cue_lead_us(uint32_t phase_ms);
// Live: sets that lead; the frame loop's phase_moved hook.
void music_lead_to_phase(uint32_t phase_ms);

// Where the music goes.
enum music_output {
    MUSIC_SPEAKERS,  // SDL's audio output (silent on the music's clock when none opens)
    MUSIC_MUTE,      // no sound device; the cues still come on the music's own clock
    MUSIC_DECODE,    // nothing runs by itself: music_render pulls the samples
};

// Start-up: construct the player, load the embedded module, sync on the cue
// instrument and on the end of each pass, play. Each failure is fatal. Runs
// after the display is open: the console's restarts shut all of SDL down,
// its audio included. Live, the syncs only post to the cue mailbox; the
// frame loop's take_cues hook (music_take_cues) acts on them.
void music_start(music_output output = MUSIC_SPEAKERS);
// One step of the volume fade during the quit fade.
void music_fade_step();
// Shutdown, before the console closes: remove the syncs, pause, free.
void music_stop();
// Shutdown: destroy the player.
void music_destroy();

// On the frame loop's thread, at the start of each iteration: every cue
// posted since runs there, the cue instrument's through music_sync_proc.
void music_take_cues();
// 1 once an end sync has been taken by music_take_cues: the first pass of
// the module is over.
int music_first_pass_over();

// MUSIC_DECODE: the next `frames` stereo frames (interleaved 16-bit at
// MUSIC_RATE) of the music, volume applied; the frames of music written,
// the rest of `out` silent. 0 in the other outputs.
uint32_t music_render(int16_t* out, uint32_t frames);
// MUSIC_DECODE: the oldest cue rendered so far with its sample position (the
// first sample of the tick that starts it); 1 when one was taken. To let the
// frame loop act on it, post it: cue_mailbox_post(handle, data).
int music_take_decoded_cue(uint32_t* handle, uint32_t* data, uint64_t* position);
// MUSIC_DECODE: the samples of the music's first pass, where its end sync
// falls; 0 when not known.
uint64_t music_pass_length();

// The running player, null before music_start and after music_destroy.
_kynBassModPlayer* music_player();
// The volume the next fade step sets.
int32_t music_volume_now();
// The cue instrument's sync handle (0 when not set).
uint32_t music_cue_sync();
