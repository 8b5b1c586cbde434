// WINMM's timeGetTime: milliseconds since the system started, in 32 bits that wrap every
// 2^32 ms (about 49.7 days). CLOCK_MONOTONIC counts from boot on Linux and never steps back
// with the wall clock; its milliseconds are truncated, not rounded, as a tick counter would.
// Left out: timeBeginPeriod and friends (the resolution is always 1 ms here).
#include <mmsystem.h>
#include <time.h>

#include "win32_clock.h"

namespace win32 {

DWORD MillisecondsFrom(const timespec& t) {
    const uint64_t ms = static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);  // keeps the low 32 bits
}

}  // namespace win32

DWORD WINAPI timeGetTime(void) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return win32::MillisecondsFrom(now);
}
