// messages.h: the console writers. Messages begin with "\n"; no writer adds
// a line end, and every write is flushed at once.
#pragma once

#include <cstdio>

extern FILE* message_out;  // plain messages and warnings
extern FILE* message_err;  // errors

void console_message(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A diagnostic that is no error of the program's: on message_err, as it is.
void console_diagnostic(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 1 while the last text written to message_out left its line open (every
// message does, as it ends without a line end).
int console_line_open();
