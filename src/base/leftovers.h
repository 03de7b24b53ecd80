// leftovers.h: what a process that ends abruptly (a refused allocation) must
// not leave behind: files and folders it is still writing, removed without
// allocating, locking or running destructors, then _exit.
#pragma once

// Removes `path` with everything in it: a file, or a folder and its
// contents. 1 when it is gone. Allocates nothing.
int remove_tree(const char* path);

// Registers a path to remove on an abrupt end; 1, or 0 when it does not fit
// (too long, or every slot taken). Paths are registered and dropped by the
// thread that owns them; the end may come from any thread.
int leftover_add(const char* path);
void leftover_drop(const char* path);

// Removes every registered path, then ends the process with `status` at
// once: no exit handlers, no destructors (a worker's lock may be held, and
// a destructor would wait for it).
[[noreturn]] void leftovers_remove_and_exit(int status);

// A loaded module holds a copy of this file: handed the program's calls, it
// registers with the program's list and ends the process through it.
struct leftover_calls {
    int (*add)(const char* path);
    void (*drop)(const char* path);
    void (*remove_and_exit)(int status);
};
// This copy's own calls.
leftover_calls leftovers_own();
// From now on this copy goes through `calls`.
void leftovers_use(const leftover_calls& calls);
