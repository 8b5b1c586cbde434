// Counts heap allocations made anywhere in the process (every thread, every library) while
// counting is switched on: malloc and its relatives are replaced for the whole benchmark
// binary and forward to glibc's own allocator.
#ifndef VARNELLE_BENCH_FRAME_ALLOC_COUNTER_H
#define VARNELLE_BENCH_FRAME_ALLOC_COUNTER_H

#include <cstdint>

namespace benchframe {

struct AllocationCounts {
    uint64_t heap = 0;          // malloc, calloc, realloc, memalign and friends, from anything
    uint64_t operatorNew = 0;   // C++ operator new (a subset of heap)
};

void StartCounting();
AllocationCounts StopCounting();

}  // namespace benchframe

#endif
