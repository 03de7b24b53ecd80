// fatal.h: the intro's fatal failure path: a message box, then exit 1.
#pragma once

class _kynPTC;

// The console whose message box reports fatal failures.
void fatal_set_console(_kynPTC* console);

// Shows the message through the console's errorBox and ends the process with
// status 1, without clean-up.
[[noreturn]] void fatal_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
