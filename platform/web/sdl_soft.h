// sdl_soft.h: SDL 1.2's software surfaces, as far as the intro uses them
// (create, lock, fill, map, convert, blit with colour key and surface alpha,
// BMP out), computed as the native build's SDL computes them. The browser
// build takes these as SDL's own functions; natively they carry the soft_
// prefix, so that tests can hold them against the real ones.
#pragma once

#include <SDL.h>

#ifdef __EMSCRIPTEN__
#define SOFT_SDL(name) SDL_##name
#else
#define SOFT_SDL(name) soft_SDL_##name
#endif

extern "C" {
SDL_Surface* SOFT_SDL(CreateRGBSurface)(Uint32 flags, int width, int height, int depth, Uint32 Rmask,
                                        Uint32 Gmask, Uint32 Bmask, Uint32 Amask);
SDL_Surface* SOFT_SDL(CreateRGBSurfaceFrom)(void* pixels, int width, int height, int depth, int pitch,
                                            Uint32 Rmask, Uint32 Gmask, Uint32 Bmask, Uint32 Amask);
void SOFT_SDL(FreeSurface)(SDL_Surface* surface);
int SOFT_SDL(LockSurface)(SDL_Surface* surface);
void SOFT_SDL(UnlockSurface)(SDL_Surface* surface);
int SOFT_SDL(FillRect)(SDL_Surface* dst, SDL_Rect* dstrect, Uint32 color);
Uint32 SOFT_SDL(MapRGB)(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b);
Uint32 SOFT_SDL(MapRGBA)(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b, Uint8 a);
void SOFT_SDL(GetRGB)(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b);
void SOFT_SDL(GetRGBA)(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b, Uint8* a);
int SOFT_SDL(SetColors)(SDL_Surface* surface, SDL_Color* colors, int firstcolor, int ncolors);
int SOFT_SDL(SetPalette)(SDL_Surface* surface, int flags, SDL_Color* colors, int firstcolor, int ncolors);
int SOFT_SDL(SetAlpha)(SDL_Surface* surface, Uint32 flag, Uint8 alpha);
int SOFT_SDL(SetColorKey)(SDL_Surface* surface, Uint32 flag, Uint32 key);
SDL_bool SOFT_SDL(SetClipRect)(SDL_Surface* surface, const SDL_Rect* rect);
SDL_Surface* SOFT_SDL(ConvertSurface)(SDL_Surface* src, SDL_PixelFormat* fmt, Uint32 flags);
int SOFT_SDL(UpperBlit)(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect);
int SOFT_SDL(SaveBMP_RW)(SDL_Surface* surface, SDL_RWops* dst, int freedst);
SDL_RWops* SOFT_SDL(RWFromMem)(void* mem, int size);
}
