// web_console.cpp: the browser opens no console: the page shows the frames
// (web_main.cpp). These are the console's only calls that the surfaces and
// the fatal path name; with no console open, neither is reached.
#include <cstdarg>
#include <cstdio>

#include "message_box.h"
#include "sdlptc_console.h"

void _kynPTC::updateScreen() {}

void _kynPTC::errorBox(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    message_box(text);
}
