// sdlptc_rwops.h: lets SDL read a binfile as an SDL_RWops, for one
// SDL_LoadBMP_RW call made with free-source 0 (SDL never closes it).
#pragma once

#include <SDL.h>

class binfile;

// Fills a caller-owned (usually stack) SDL_RWops: seek and read go to
// `stream`, write and close are null.
void sdlptc_rwops_init(SDL_RWops* ops, binfile* stream);

// whence 0 seek, 1 seekRelative, 2 seekFromEnd, other values seek; answers
// the new position, or -1 without a stream.
int sdlptc_rwops_seek(SDL_RWops* context, int offset, int whence);
// Answers `count` when all size * count bytes arrived, -1 when only some
// did (never a partial count), and 0 when none did or there is no stream.
int sdlptc_rwops_read(SDL_RWops* context, void* destination, int size, int count);
