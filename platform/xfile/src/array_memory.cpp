// Memory for the parser's big number arrays (scene.h, NoInitAllocator). Large blocks come
// straight from mmap with transparent huge pages requested: a million-vertex mesh fills a few
// hundred megabytes once, and 4 KiB page faults would cost more than parsing into them.
#include <algorithm>
#include <cstddef>
#include <new>

#include "xfile/scene.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace xfile {
namespace detail {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {
constexpr size_t kBig = size_t(8) << 20;
constexpr size_t kHuge = size_t(2) << 20;
}  // namespace
#endif

void* AllocateArray(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kBig) {
        size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
        // Over-allocate by one huge page so the block can start on a huge-page boundary.
        void* raw = mmap(nullptr, size + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
        if (raw == MAP_FAILED) throw std::bad_alloc();
        char* base = static_cast<char*>(raw);
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + kHuge - 1) /
                                                kHuge * kHuge);
        if (aligned > base) munmap(base, size_t(aligned - base));
        char* tail = aligned + size;
        char* end = base + size + kHuge;
        if (end > tail) munmap(tail, size_t(end - tail));
        madvise(aligned, size, MADV_HUGEPAGE);
        return aligned;
    }
#endif
    return ::operator new(bytes);
}

void FreeArray(void* p, size_t bytes) noexcept {
    if (!p) return;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= kBig) {
        munmap(p, (bytes + kHuge - 1) / kHuge * kHuge);
        return;
    }
#else
    (void)bytes;
#endif
    ::operator delete(p);
}

void ReleaseArrayPrefix(void* p, size_t bytes, size_t prefix) noexcept {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!p || bytes < kBig) return;
    const size_t page = size_t(4096);
    const size_t whole = std::min(prefix, bytes) / page * page;
    if (whole > 0) madvise(p, whole, MADV_DONTNEED);  // p starts on a huge-page boundary
#else
    (void)p;
    (void)bytes;
    (void)prefix;
#endif
}

}  // namespace detail
}  // namespace xfile
