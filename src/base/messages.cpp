// messages.cpp: printf-style console writers over two streams.
#include "messages.h"

#include <cstdarg>

FILE* message_out = stdout;
FILE* message_err = stderr;

namespace {

int line_open = 0;

void write_message(FILE* stream, const char* prefix, const char* format, va_list args)
{
    if (!stream)
        return;
    va_list copy;
    va_copy(copy, args);
    if (prefix)
        std::fputs(prefix, stream);
    std::vfprintf(stream, format, args);
    std::fflush(stream);
    if (stream == message_out) {
        // Only the last character counts; a text too long for the buffer
        // is taken to leave its line open, as messages do.
        char text[256];
        const int n = std::vsnprintf(text, sizeof text, format, copy);
        if (n > 0)
            line_open = n >= static_cast<int>(sizeof text) || text[n - 1] != '\n';
        else if (prefix && *prefix)
            line_open = 1;
    }
    va_end(copy);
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

void console_diagnostic(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    write_message(message_err, nullptr, format, args);
    va_end(args);
}

int console_line_open()
{
    return line_open;
}
