// clock.cpp: millisecond clock over the monotonic POSIX clock.
#include "clock.h"

#include <time.h>

uint32_t clock_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Unsigned arithmetic wraps modulo 2^32, as the counter is meant to.
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                                 static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void clock_sleep_us(uint64_t us)
{
    const timespec pause = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
    nanosleep(&pause, nullptr);  // a signal cutting it short only means an early return
}
