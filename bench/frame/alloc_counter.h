// Counts heap allocations made anywhere in the process (every thread, every library) while
// counting is switched on: malloc and its relatives are replaced for the whole benchmark
// binary and forward to glibc's own allocator. Each allocation is also put down to whoever
// called the allocator: code linked into this executable (our platform layer, the program's
// scene code, the benchmark itself) or a shared library (the GL driver, SDL, libc).
#ifndef VARNELLE_BENCH_FRAME_ALLOC_COUNTER_H
#define VARNELLE_BENCH_FRAME_ALLOC_COUNTER_H

#include <cstdint>

namespace benchframe {

struct AllocationCounts {
    uint64_t heap = 0;      // malloc, calloc, realloc, memalign, operator new, from anything
    uint64_t fromOurs = 0;  // of those, called from code in this executable
};

void StartCounting();
AllocationCounts StopCounting();

}  // namespace benchframe

#endif
