// checked_alloc.cpp: checked heap routines and the replaced global
// allocation operators.
#include "checked_alloc.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "leftovers.h"
#include "messages.h"

namespace {

// Allocations still granted before every one is refused; negative: all.
std::atomic<int64_t> granted_left{-1};

// A refusal may come on any thread, with any lock held: the process ends
// without running destructors, after removing what it was writing.
std::atomic<int> refused{0};

[[noreturn]] void allocation_failed(const char* format, size_t size, const char* label,
                                    const char* file, int line)
{
    // One message: a second thread refused meanwhile waits for the end.
    if (refused.exchange(1))
        for (;;)
            pause();
    console_error(format, static_cast<int>(size), label, file, line);
    leftovers_remove_and_exit(1);
}

void* granted(void* block)
{
    if (granted_left.load(std::memory_order_relaxed) < 0 || !block)
        return block;
    if (granted_left.fetch_sub(1, std::memory_order_relaxed) > 0)
        return block;
    granted_left.store(0, std::memory_order_relaxed);
    std::free(block);
    return nullptr;
}

constexpr const char* NEW_FAILURE = "\n memory new-allocation (%d bytes) error: \"%s\", file: %s, line: %d";

void* new_block(size_t size, const char* file, int line, const char* label)
{
    // operator new must give a distinct block even for size 0.
    void* block = granted(std::malloc(size ? size : 1));
    if (!block)
        allocation_failed(NEW_FAILURE, size, label, file, line);
    return block;
}

}  // namespace

void* checked_malloc(size_t size, const char* file, int line, const char* label)
{
    void* block = granted(std::malloc(size));
    if (!block)
        allocation_failed("\n memory mallocation (%d bytes) error: \"%s\", file: %s, line: %d",
                          size, label, file, line);
    return block;
}

void* checked_calloc(size_t count, size_t size, const char* file, int line, const char* label)
{
    void* block = granted(std::calloc(count, size));
    if (!block)
        allocation_failed("\n memory callocation (%d bytes) error: \"%s\", file: %s, line: %d",
                          size, label, file, line);
    return block;
}

void* checked_realloc(void* block, size_t size, const char* file, int line, const char* label)
{
    void* resized = block ? std::realloc(block, size) : nullptr;
    if (!resized)
        allocation_failed("\n memory re-allocation (%d bytes) error: \"%s\", file: %s, line: %d",
                          size, label, file, line);
    return resized;
}

int64_t checked_alloc_refuse_after(int64_t count)
{
    return granted_left.exchange(count, std::memory_order_relaxed);
}

void checked_free(void* block, const char*, int)
{
    std::free(block);
}

void* operator new(size_t size, const char* file, int line, const char* label)
{
    return new_block(size, file, line, label);
}

void* operator new[](size_t size, const char* file, int line, const char* label)
{
    return new_block(size, file, line, label);
}

void operator delete(void* block, const char*, int, const char*) noexcept { std::free(block); }
void operator delete[](void* block, const char*, int, const char*) noexcept { std::free(block); }

// ThreadSanitizer's runtime defines the global operators itself, and two
// definitions do not link: under it the standard ones stay, so a failed
// plain `new` there throws instead of printing. The labelled forms above
// still print, and their blocks come from the same heap as the standard
// delete.
#if !SILENT_KEEP_STANDARD_NEW
void* operator new(size_t size) { return new_block(size, "unknown", -1, "unknown"); }
void* operator new[](size_t size) { return new_block(size, "unknown", -1, "unknown"); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t) noexcept { std::free(block); }
void operator delete[](void* block, size_t) noexcept { std::free(block); }

// The non-throwing forms must come from the same heap as the replaced
// delete, or a library that uses them frees across allocators.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif
