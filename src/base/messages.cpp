// messages.cpp: printf-style console writers over two streams.
#include "messages.h"

#include <cstdarg>

FILE* message_out = stdout;
FILE* message_err = stderr;

namespace {

void write_message(FILE* stream, const char* prefix, const char* format, va_list args)
{
    if (!stream)
        return;
    if (prefix)
        std::fputs(prefix, stream);
    std::vfprintf(stream, format, args);
    std::fflush(stream);
}

}  // namespace

void console_message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_message(message_out, nullptr, format, args);
    va_end(args);
}

void console_warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_message(message_out, "\n Warning:", format, args);
    va_end(args);
}

void console_error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_message(message_err, "\n Error:", format, args);
    va_end(args);
}
