// textures.cpp: texture arena (not built yet: the steps do nothing).
#include "textures.h"

void texture_arena_allocate() {}
void textures_load_intro() {}
void texture_arena_release() {}
