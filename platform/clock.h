// clock.h: the 32-bit millisecond wall clock.
#pragma once

#include <cstdint>

// Milliseconds from a fixed point, monotonic; wraps like a 32-bit counter.
uint32_t clock_ms();

// Sleeps about `us` microseconds (the scheduler may add to it).
void clock_sleep_us(uint64_t us);

// Sleeps until clock_ms() reads `tick`, waking on that millisecond's first
// moment (the scheduler may add to it); returns at once for a tick not
// ahead, and may return early (a signal).
void clock_sleep_until_ms(uint32_t tick);
