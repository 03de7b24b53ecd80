// web_music.h: what the browser's module player adds to the module player's
// interface: the cues, taken on the page's frame clock.
#pragma once

#include <cstdint>

// The oldest cue not yet taken whose sample position is at or before
// `until`: its sync handle, data word and position; 1 when one was taken.
int web_music_take_cue(uint64_t until, uint32_t* handle, uint32_t* data, uint64_t* position);
