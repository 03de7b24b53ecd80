// clock.cpp: millisecond clock over the monotonic POSIX clock.
#include "clock.h"

#include <time.h>

namespace {

uint64_t monotonic_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

uint32_t clock_ms()
{
    // Unsigned arithmetic wraps modulo 2^32, as the counter is meant to.
    return static_cast<uint32_t>(monotonic_ms());
}

void clock_sleep_us(uint64_t us)
{
    const timespec pause = {static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000L};
    nanosleep(&pause, nullptr);  // a signal cutting it short only means an early return
}

void clock_sleep_until_ms(uint32_t tick)
{
    const uint64_t now = monotonic_ms();
    // By signed difference, as the frame loop compares ticks across the wrap.
    const int32_t left = static_cast<int32_t>(tick - static_cast<uint32_t>(now));
    if (left <= 0)
        return;
    // An absolute wake-up: the time spent getting here is not slept again.
    const uint64_t at = now + static_cast<uint64_t>(left);
    const timespec wake = {static_cast<time_t>(at / 1000), static_cast<long>(at % 1000) * 1000000L};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr);
}
