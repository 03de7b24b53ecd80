// main.cpp: the process entry.
#include "sdl_entry.h"

int main(int argc, char** argv)
{
    return sdl_entry_run(argc, argv, SDL_main);
}
