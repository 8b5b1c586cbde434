// Out of memory on demand, for tests of what the platform layer does when an allocation fails.
// Linking allocation_failure.cpp into a test program replaces the global operator new (and
// delete) with one that counts every C++ allocation and can make a chosen one fail: the
// throwing forms throw std::bad_alloc, the nothrow forms return null, as on a machine that has
// run out. C allocations (malloc, calloc) are not touched.
#ifndef VARNELLE_TESTS_ALLOCATION_FAILURE_H
#define VARNELLE_TESTS_ALLOCATION_FAILURE_H

namespace testsupport {

// C++ allocations made so far by the whole process, on every thread.
long AllocationCount();

// The allocation `n` allocations from now (0: the next one), on whichever thread makes it,
// fails; negative: none does from now on. Only one fails.
void FailAllocationAfter(long n);

// Whether the allocation armed by FailAllocationAfter has been refused since.
bool AllocationRefused();

// Runs attempt() once with the first allocation it makes refused, once with the second, and so
// on, until a run finishes without reaching the refused one; attempt checks what each run
// returned (AllocationRefused() says whether this one met the refusal). Returns the number of
// runs that met a refusal. Failing is off again whenever attempt returns.
template <class Attempt>
long ForEachRefusedAllocation(Attempt attempt, long limit = 200000) {
    long n = 0;
    for (; n < limit; ++n) {
        FailAllocationAfter(n);
        attempt();
        const bool refused = AllocationRefused();
        FailAllocationAfter(-1);
        if (!refused) break;
    }
    return n;
}

}  // namespace testsupport

#endif
