// timeGetTime: the system's uptime (CLOCK_BOOTTIME, or CLOCK_MONOTONIC on kernels without it)
// in milliseconds, truncated, in 32 bits.
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <time.h>

#include "win32_clock.h"

namespace {

TEST(Clock, MillisecondsAreTruncatedToThirtyTwoBits) {
    struct Case {
        time_t seconds;
        long nanoseconds;
        DWORD expected;
    };
    const Case cases[] = {
        {0, 0, 0},
        {0, 999999, 0},  // under a millisecond rounds down, not to nearest
        {0, 1999999, 1},
        {1, 999999999, 1999},
        {4294967, 295999999, 0xFFFFFFFFu},  // the last millisecond before the wrap
        {4294967, 296000000, 0},            // 2^32 ms: wraps to zero
        {4294967, 297500000, 1},
        {10000000, 0, static_cast<DWORD>(10000000000ull % 4294967296ull)},
    };
    for (const Case& c : cases) {
        timespec t;
        t.tv_sec = c.seconds;
        t.tv_nsec = c.nanoseconds;
        EXPECT_EQ(win32::MillisecondsFrom(t), c.expected)
            << c.seconds << " s " << c.nanoseconds << " ns";
    }
}

TEST(Clock, CountsThroughSleepWhereTheKernelCan) {
    // CLOCK_MONOTONIC stops while the machine sleeps; uptime does not.
    timespec probe;
    if (clock_gettime(CLOCK_BOOTTIME, &probe) == 0)
        EXPECT_EQ(win32::UptimeClock(), CLOCK_BOOTTIME);
    else
        EXPECT_EQ(win32::UptimeClock(), CLOCK_MONOTONIC);
}

TEST(Clock, FollowsTheUptimeClock) {
    timespec before, after;
    clock_gettime(CLOCK_BOOTTIME, &before);
    const DWORD now = timeGetTime();
    clock_gettime(CLOCK_BOOTTIME, &after);
    // Unsigned differences stay right across the wrap.
    EXPECT_LE(now - win32::MillisecondsFrom(before),
              win32::MillisecondsFrom(after) - win32::MillisecondsFrom(before));
}

}  // namespace
