// leftovers.cpp: a few fixed slots of paths and a folder walk over getdents64.
#include "leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

constexpr int SLOTS = 8;
constexpr size_t PATH_SIZE = 4096;

enum : int { FREE, CLAIMED, HELD };

struct slot {
    std::atomic<int> state{FREE};
    char path[PATH_SIZE];
};
slot slots[SLOTS];

struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Removes one entry of the folder open as `dir`; a nested folder is walked
// in turn, a few kilobytes of stack each. 1 when it went.
int remove_entry(int dir, const char* name);

// Empties the folder open as `dir`, and closes it. Entries removed may shift
// the rest: passes over the folder until one removes nothing.
void empty_folder(int dir)
{
    alignas(linux_dirent64) char buffer[4096];
    for (int removed = 1; removed;) {
        removed = 0;
        lseek(dir, 0, SEEK_SET);
        long n;
        while ((n = syscall(SYS_getdents64, dir, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < n;) {
                const linux_dirent64* e = reinterpret_cast<const linux_dirent64*>(buffer + at);
                at += e->d_reclen;
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    removed |= remove_entry(dir, e->d_name);
            }
        }
    }
    close(dir);
}

int remove_entry(int dir, const char* name)
{
    if (unlinkat(dir, name, 0) == 0)
        return 1;
    if (errno != EISDIR && errno != EPERM)
        return 0;
    const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return 0;
    empty_folder(sub);
    return unlinkat(dir, name, AT_REMOVEDIR) == 0;
}

}  // namespace

int remove_tree(const char* path)
{
    if (!path || !*path)
        return 0;
    if (unlink(path) == 0)
        return 1;
    if (errno == ENOENT)
        return 1;
    const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return 0;
    empty_folder(dir);
    return rmdir(path) == 0 || errno == ENOENT;
}

namespace {

int own_add(const char* path)
{
    const size_t n = std::strlen(path);
    if (n >= PATH_SIZE)
        return 0;
    for (slot& s : slots) {
        int free = FREE;
        if (!s.state.compare_exchange_strong(free, CLAIMED, std::memory_order_acquire))
            continue;
        std::memcpy(s.path, path, n + 1);
        s.state.store(HELD, std::memory_order_release);
        return 1;
    }
    return 0;
}

void own_drop(const char* path)
{
    for (slot& s : slots)
        if (s.state.load(std::memory_order_acquire) == HELD && std::strcmp(s.path, path) == 0) {
            s.state.store(FREE, std::memory_order_release);
            return;
        }
}

// The first thread to end the process removes the paths; any other waits
// for it, so that no _exit cuts the removal short.
[[noreturn]] void wait_for_the_end()
{
    for (;;)
        pause();
}

std::atomic<int> ending{0};

void own_remove_and_exit(int status)
{
    if (ending.exchange(1))
        wait_for_the_end();
    for (slot& s : slots) {
        int held = HELD;
        if (s.state.compare_exchange_strong(held, FREE, std::memory_order_acq_rel))
            remove_tree(s.path);
    }
    _exit(status);
}

// Where the three entries go: this copy's own list, or the program's.
leftover_calls calls = {own_add, own_drop, own_remove_and_exit};

}  // namespace

int leftover_add(const char* path)
{
    return calls.add(path);
}

void leftover_drop(const char* path)
{
    calls.drop(path);
}

void leftovers_remove_and_exit(int status)
{
    calls.remove_and_exit(status);
    _exit(status);
}

leftover_calls leftovers_own()
{
    return {own_add, own_drop, own_remove_and_exit};
}

void leftovers_use(const leftover_calls& use)
{
    calls = use;
}
