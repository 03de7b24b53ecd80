// sdl_entry.cpp: what SDLmain does on platforms that have it.
#include "sdl_entry.h"

#include <SDL.h>

int sdl_entry_run(int argc, char** argv, int (*entry)(int, char**))
{
    SDL_Init(SDL_INIT_NOPARACHUTE);
    entry(argc, argv);  // its result is not the process's
    SDL_Quit();
    return 0;
}
