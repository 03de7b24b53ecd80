// typewriter.cpp: text lines (not built yet: the steps do nothing).
#include "typewriter.h"

void text_start() {}
void text_draw_current() {}
void text_stop() {}
void music_sync_proc(uint32_t, uint32_t) {}
