// FileView (file_view.h).
#include "file_view.h"

#include "file_names.h"

#if defined(__linux__)
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#endif

namespace d3dx8 {

#if defined(__linux__)
namespace {

// The SIGBUS guard: the address ranges of the views mapped now, each with a flag the handler
// sets when it had to put zero pages over part of it. The handler only reads atomics and calls
// mmap, so it may run on any thread at any time.
struct GuardSlot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> lost{false};
};
constexpr int kGuardSlots = 16;
GuardSlot g_slots[kGuardSlots];
std::mutex g_slotsMutex;  // taking and giving back slots; the handler does not need it
std::once_flag g_installOnce;
bool g_installed = false;
struct sigaction g_previous;
uintptr_t g_pageSize = 4096;

void OnBusError(int signal, siginfo_t* info, void* context) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code > 0) {  // a fault, not a signal sent by someone
        for (GuardSlot& slot : g_slots) {
            const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
            const uintptr_t end = slot.end.load(std::memory_order_acquire);
            if (begin == 0 || at < begin || at >= end) continue;
            // Zero pages from the lost one to the end of the view: the faulting read is
            // repeated on them, and later reads of the lost part find zeros too.
            const uintptr_t page = at & ~(g_pageSize - 1);
            void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                slot.lost.store(true, std::memory_order_release);
                return;
            }
        }
    }
    // Not ours: whatever was there before us handles it.
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: on return the fault happens again and ends the process as it would
    // have without us; a sent signal is raised again.
    ::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) raise(SIGBUS);
}

void InstallGuard() {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) g_pageSize = uintptr_t(page);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    g_installed = sigaction(SIGBUS, &action, &g_previous) == 0;
}

int TakeGuardSlot(const void* begin, size_t bytes) {
    if (!g_installed) return -1;
    std::lock_guard<std::mutex> hold(g_slotsMutex);
    for (int i = 0; i < kGuardSlots; i++) {
        GuardSlot& slot = g_slots[i];
        if (slot.begin.load(std::memory_order_relaxed) != 0) continue;
        slot.lost.store(false, std::memory_order_relaxed);
        slot.end.store(reinterpret_cast<uintptr_t>(begin) + bytes, std::memory_order_release);
        slot.begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_release);
        return i;
    }
    return -1;
}

bool GiveBackGuardSlot(int i) {
    std::lock_guard<std::mutex> hold(g_slotsMutex);
    GuardSlot& slot = g_slots[i];
    slot.begin.store(0, std::memory_order_release);
    slot.end.store(0, std::memory_order_release);
    return slot.lost.load(std::memory_order_acquire);
}

}  // namespace
#endif

void FileView::Release() {
#if defined(__linux__)
    if (mapped_ != 0) {
        // The guard goes first: once unmapped, the addresses may be mapped again by others.
        lost_ = GiveBackGuardSlot(guard_) || lost_;
        munmap(const_cast<uint8_t*>(data_), mapped_);
        mapped_ = 0;
        guard_ = -1;
    }
#endif
    std::vector<uint8_t>().swap(read_);
    data_ = nullptr;
    size_ = 0;
    dropped_ = 0;
}

bool FileView::Lost() const {
#if defined(__linux__)
    if (mapped_ != 0 && g_slots[guard_].lost.load(std::memory_order_acquire)) return true;
#endif
    return lost_;
}

void FileView::Done(size_t offset) {
#if defined(__linux__)
    if (mapped_ == 0) return;
    const size_t upTo = std::min(offset, size_) / g_pageSize * g_pageSize;
    if (upTo <= dropped_) return;
    // A private mapping of a file that was never written: these pages are the page cache's,
    // and touching them again maps them again.
    madvise(const_cast<uint8_t*>(data_) + dropped_, upTo - dropped_, MADV_DONTNEED);
    dropped_ = upTo;
#else
    (void)offset;
#endif
}

bool FileView::Open(const std::string& path) {
    Release();
    lost_ = false;
#if defined(__linux__)
    // O_NONBLOCK so that opening a FIFO does not wait for a writer before it can be refused.
    std::call_once(g_installOnce, InstallGuard);
    const int fd = g_installed ? open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY) : -1;
    if (fd >= 0) {
        struct stat info;
        if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
            uint64_t(info.st_size) <= kMaxReadFileBytes) {
            const size_t bytes = size_t(info.st_size);
            const size_t pages = (bytes + g_pageSize - 1) / g_pageSize * g_pageSize;
            void* at = mmap(nullptr, pages, PROT_READ, MAP_PRIVATE, fd, 0);
            if (at != MAP_FAILED) {
                const int slot = TakeGuardSlot(at, pages);
                if (slot >= 0) {
                    close(fd);
                    data_ = static_cast<const uint8_t*>(at);
                    size_ = bytes;
                    mapped_ = pages;
                    guard_ = slot;
                    return true;
                }
                munmap(at, pages);  // no guard to be had: read it instead
            }
        }
        close(fd);
    }
    // Anything else (an empty file, a FIFO, no mapping) is read, with its reason on failure.
#endif
    if (!ReadWholeFile(path, &read_)) return false;  // it records why
    data_ = read_.data();
    size_ = read_.size();
    return true;
}

}  // namespace d3dx8
