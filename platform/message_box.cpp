// message_box.cpp: message box stand-in writing to standard error.
#include "message_box.h"

#include <cstdio>

void message_box(const char* text)
{
    std::fprintf(stderr, "%s\n", text ? text : "");
    std::fflush(stderr);
}
