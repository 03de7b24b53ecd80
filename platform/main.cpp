// main.cpp: the process entry.
#include <unistd.h>

#include "sdl_entry.h"
#include "standard_streams.h"

namespace {

// Runs before every library's initialiser and before main: nothing may open
// a file while one of descriptors 0 to 2 is free.
void open_standard_streams(int, char**, char**)
{
    if (!standard_streams_open()) {
        static const char why[] = "silent-orbit: cannot open /dev/null\n";
        // Standard error may be the hole itself; then nothing can be said.
        [[maybe_unused]] const ssize_t written = write(2, why, sizeof why - 1);
        _exit(1);
    }
}

__attribute__((section(".preinit_array"), used)) void (*const early_entry)(int, char**, char**) =
    open_standard_streams;

}  // namespace

int main(int argc, char** argv)
{
    return sdl_entry_run(argc, argv, SDL_main);
}
