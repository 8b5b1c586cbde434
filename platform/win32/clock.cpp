// WINMM's timeGetTime: milliseconds since the system started, in 32 bits that wrap every
// 2^32 ms (about 49.7 days). The system's uptime keeps counting while the machine sleeps, so
// the clock is CLOCK_BOOTTIME where the kernel has it (Linux 2.6.39 on), else CLOCK_MONOTONIC,
// which stops during sleep; neither steps back with the wall clock. Milliseconds are
// truncated, not rounded, as a tick counter would.
// Left out: timeBeginPeriod and friends (the resolution is always 1 ms here).
#include <mmsystem.h>
#include <time.h>

#include "win32_clock.h"

namespace win32 {

DWORD MillisecondsFrom(const timespec& t) {
    const uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000u +
                        static_cast<uint64_t>(t.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);  // keeps the low 32 bits
}

clockid_t UptimeClock() {
    static const clockid_t chosen = [] {
#ifdef CLOCK_BOOTTIME
        timespec probe;
        if (clock_gettime(CLOCK_BOOTTIME, &probe) == 0) return clockid_t(CLOCK_BOOTTIME);
#endif
        return clockid_t(CLOCK_MONOTONIC);
    }();
    return chosen;
}

}  // namespace win32

DWORD WINAPI timeGetTime(void) {
    timespec now;
    clock_gettime(win32::UptimeClock(), &now);
    return win32::MillisecondsFrom(now);
}
