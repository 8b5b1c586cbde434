// The conversion behind timeGetTime, apart so tests can feed it any clock reading.
#ifndef VARNELLE_WIN32_CLOCK_H
#define VARNELLE_WIN32_CLOCK_H

#include <windows.h>
#include <time.h>

namespace win32 {

// Milliseconds of a clock reading, truncated, in 32 bits.
DWORD MillisecondsFrom(const timespec& t);

// The clock timeGetTime reads: CLOCK_BOOTTIME when the kernel has it, else CLOCK_MONOTONIC.
clockid_t UptimeClock();

}  // namespace win32

#endif
