// Process-wide allocation counting (alloc_counter.h). glibc exports its allocator under
// __libc_* names, so replacing malloc here needs no dlsym dance at start-up.
#include "alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <new>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

// Bounds of this executable's code, from the linker.
extern "C" char __executable_start;
// Only the addresses of these two symbols are used; the char type merely gives them something to
// point at.
extern "C" char etext;

namespace {
// Off until StartCounting, so allocations made during start-up are forwarded without being
// counted.
std::atomic<bool> counting{false};
std::atomic<uint64_t> heapCount{0};
std::atomic<uint64_t> oursCount{0};

// Runs inside every replaced allocator entry point, so it must not allocate itself: that would
// come straight back here. The code range is half-open, because etext is the first address past
// the code.
inline void Count(const void* caller) {
    if (!counting.load(std::memory_order_relaxed)) return;
    heapCount.fetch_add(1, std::memory_order_relaxed);
    const char* c = static_cast<const char*>(caller);
    if (c >= &__executable_start && c < &etext) oursCount.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

// A macro, so that the return address is read in the allocator function itself and names whoever
// called it. In a separate helper function it could name the allocator instead.
#define COUNT_CALLER() Count(__builtin_return_address(0))

extern "C" {
void* malloc(size_t size) {
    COUNT_CALLER();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    COUNT_CALLER();
    return __libc_calloc(count, size);
}
// Each call counts as one allocation, even when the block is resized in place.
void* realloc(void* pointer, size_t size) {
    COUNT_CALLER();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) { __libc_free(pointer); }
void* memalign(size_t alignment, size_t size) {
    COUNT_CALLER();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    COUNT_CALLER();
    return __libc_memalign(alignment, size);
}
// Reports failure through its return value, as POSIX asks, and leaves *out untouched then.
int posix_memalign(void** out, size_t alignment, size_t size) {
    COUNT_CALLER();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

// operator new goes to glibc directly so that its caller, not operator new itself, is counted.
void* operator new(size_t size) {
    COUNT_CALLER();
    // A request for zero bytes becomes one byte, since operator new must return a non-null pointer
    // and malloc(0) need not.
    void* p = __libc_malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) {
    COUNT_CALLER();
    void* p = __libc_malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    COUNT_CALLER();
    return __libc_malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    COUNT_CALLER();
    return __libc_malloc(size == 0 ? 1 : size);
}
// The operators above take their memory from __libc_malloc, so handing it to free, which forwards
// to __libc_free, is the matching release.
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace benchframe {

// Both counters are cleared before the flag goes up; the other order could wipe out allocations
// already counted.
void StartCounting() {
    heapCount.store(0);
    oursCount.store(0);
    counting.store(true);
}

AllocationCounts StopCounting() {
    counting.store(false);
    AllocationCounts counts;
    counts.heap = heapCount.load();
    counts.fromOurs = oursCount.load();
    return counts;
}

}  // namespace benchframe
