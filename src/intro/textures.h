// textures.h: the texture arena and the loaders that fill its slots.
#pragma once

// Allocates the 1.25 MB arena ("bigbuffer").
void texture_arena_allocate();
// Loads the intro's textures into their slots; a failure ends the program.
void textures_load_intro();
void texture_arena_release();
