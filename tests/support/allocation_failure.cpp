// The counting, failing operator new of allocation_failure.h.
#include "allocation_failure.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocations{0};
std::atomic<long> refuseAt{-1};  // the value of `allocations` whose allocation fails
std::atomic<bool> refused{false};

// Counts the allocation and says whether it is the one to refuse.
bool Refuse() {
    const long index = allocations.fetch_add(1);
    const long at = refuseAt.load();
    if (at < 0 || index != at) return false;
    refused.store(true);
    return true;
}

void* Allocate(std::size_t size) noexcept {
    if (Refuse()) return nullptr;
    return std::malloc(size != 0 ? size : 1);
}

}  // namespace

namespace testsupport {

long AllocationCount() { return allocations.load(); }

void FailAllocationAfter(long n) {
    if (n < 0) {
        refuseAt.store(-1);  // whether the last one was refused stays known
        return;
    }
    refused.store(false);
    refuseAt.store(allocations.load() + n);
}

bool AllocationRefused() { return refused.load(); }

}  // namespace testsupport

void* operator new(std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
