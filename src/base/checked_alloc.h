// checked_alloc.h: allocation that never returns null. A failure prints one
// line naming the size, a label and the call site, removes what the process
// was writing (leftovers.h) and exits with status 1.
#pragma once

#include <cstddef>
#include <cstdint>

void* checked_malloc(size_t size, const char* file, int line, const char* label);
// The failure message names `size`, the size of one element.
void* checked_calloc(size_t count, size_t size, const char* file, int line, const char* label);
// A null block is a failure, not a fresh allocation.
void* checked_realloc(void* block, size_t size, const char* file, int line, const char* label);
// For tests of the failure path: `count` more allocations (of the routines
// here and the replaced operators) are granted, every later one refused as
// if the heap were exhausted. Negative: none refused. Answers how many were
// still to be granted before the call.
int64_t checked_alloc_refuse_after(int64_t count);
// Releases a block of the three routines above; null is ignored.
void checked_free(void* block, const char* file, int line);

// The global allocation operators are replaced; these forms name their site:
//   new (__FILE__, __LINE__, "label") T
void* operator new(size_t size, const char* file, int line, const char* label);
void* operator new[](size_t size, const char* file, int line, const char* label);
// Called only if a constructor run by the forms above throws.
void operator delete(void* block, const char* file, int line, const char* label) noexcept;
void operator delete[](void* block, const char* file, int line, const char* label) noexcept;

