// music.cpp: the intro's music (not built yet: the steps do nothing).
#include "music.h"

void music_start() {}
void music_fade_step() {}
void music_stop() {}
void music_destroy() {}
