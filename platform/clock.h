// clock.h: the 32-bit millisecond wall clock.
#pragma once

#include <cstdint>

// Milliseconds from a fixed point, monotonic; wraps like a 32-bit counter.
uint32_t clock_ms();
