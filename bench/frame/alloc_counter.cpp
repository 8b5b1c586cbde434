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

namespace {
std::atomic<bool> counting{false};
std::atomic<uint64_t> heapCount{0};
std::atomic<uint64_t> newCount{0};

inline void CountHeap() {
    if (counting.load(std::memory_order_relaxed)) heapCount.fetch_add(1, std::memory_order_relaxed);
}
inline void CountNew() {
    if (counting.load(std::memory_order_relaxed)) newCount.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) {
    CountHeap();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    CountHeap();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, size_t size) {
    CountHeap();
    return __libc_realloc(pointer, size);
}
void free(void* pointer) { __libc_free(pointer); }
void* memalign(size_t alignment, size_t size) {
    CountHeap();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    CountHeap();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, size_t alignment, size_t size) {
    CountHeap();
    void* p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
}

void* operator new(size_t size) {
    CountNew();
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    CountNew();
    return malloc(size == 0 ? 1 : size);
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }

namespace benchframe {

void StartCounting() {
    heapCount.store(0);
    newCount.store(0);
    counting.store(true);
}

AllocationCounts StopCounting() {
    counting.store(false);
    AllocationCounts counts;
    counts.heap = heapCount.load();
    counts.operatorNew = newCount.load();
    return counts;
}

}  // namespace benchframe
