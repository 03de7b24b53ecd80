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

// Start-up: construct the player, load the embedded module, sync on the cue
// instrument, play. Each failure is fatal. Runs after the display is open:
// the console's restarts shut all of SDL down, its audio included.
void music_start();
// One step of the volume fade during the quit fade.
void music_fade_step();
// Shutdown, before the console closes: remove the sync, pause, free.
void music_stop();
// Shutdown: destroy the player.
void music_destroy();

// The running player, null before music_start and after music_destroy.
_kynBassModPlayer* music_player();
// The volume the next fade step sets.
int32_t music_volume_now();
