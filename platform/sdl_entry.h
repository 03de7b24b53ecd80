// sdl_entry.h: SDL's start-up glue; the program's entry calls SDL_main.
#pragma once

// The intro's entry, called with the process arguments once SDL is started.
int SDL_main(int argc, char** argv);

// Starts SDL, runs `entry`, shuts SDL down; the process ends with status 0.
int sdl_entry_run(int argc, char** argv, int (*entry)(int, char**));
