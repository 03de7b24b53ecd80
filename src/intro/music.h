// music.h: the intro's use of the module player.
#pragma once

// Start-up: load the embedded module, sync on the cue instrument, play.
void music_start();
// One step of the volume fade during the quit fade.
void music_fade_step();
// Shutdown: remove the sync, pause, free.
void music_stop();
// Shutdown: destroy the player.
void music_destroy();
