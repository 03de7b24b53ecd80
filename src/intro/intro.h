// intro.h: the intro's title and its entry.
#pragma once

// Window caption and banner prefix.
constexpr const char* INTRO_TITLE = "SILENT ORBIT";

// The intro's entry, called by SDL's start-up glue.
int SDL_main(int argc, char** argv);
