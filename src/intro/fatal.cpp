// fatal.cpp: the fatal failure path.
#include "fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "message_box.h"
#include "sdlptc_console.h"

namespace {
_kynPTC* fatal_console = nullptr;
}

void fatal_set_console(_kynPTC* console)
{
    fatal_console = console;
}

void fatal_failure(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (fatal_console)
        fatal_console->errorBox("%s", text);
    else
        message_box(text);
    std::exit(1);
}
