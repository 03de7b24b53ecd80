// typewriter.h: the font, the 22 text lines and the music cue.
#pragma once

#include <cstdint>

void text_start();
void text_draw_current();
void text_stop();
void music_sync_proc(uint32_t handle, uint32_t data);
