// FileView (file_view.h) on Linux: the file mapped, under the SIGBUS guard below; read whole
// (file_names.h) where it cannot be mapped or guarded.
#include "file_view.h"

#include "file_names.h"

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
#include <sched.h>

namespace d3dx8 {

namespace {

// The SIGBUS guard: the address ranges of the views mapped now, each with a flag the handler
// sets when it had to put zero pages over part of it.
//
// Signal safety, exactly: the handler reads and writes lock-free atomics, reads globals set
// before it was installed, and makes one call, mmap, which POSIX does not list as
// async-signal-safe. On Linux (glibc and musl alike) mmap is the bare system call, which
// touches no user-space state but errno, and the handler gives errno back as it found it. So
// it is safe to run on any thread at any point there, and this guard exists on Linux alone.
//
// A slot is never read stale: the handler marks the slot busy before it reads its bounds, and
// a view being given back clears the bounds and then waits (holding the slots' lock, so that
// nobody takes the slot meanwhile) until no handler is busy on it, before it is unmapped. With
// every access sequentially consistent, a handler either sees the bounds cleared or is waited
// for; it can never pair one view's start with another's end, nor map zeros over addresses
// that have been unmapped and handed to someone else.
struct GuardSlot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> lost{false};
    std::atomic<int> busy{0};  // handlers looking at this slot now
};
static_assert(std::atomic<uintptr_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<void (*)()>::is_always_lock_free,
              "the SIGBUS handler needs lock-free atomics");
constexpr int kGuardSlots = 16;
GuardSlot g_slots[kGuardSlots];
std::mutex g_slotsMutex;  // taking and giving back slots; the handler does not need it
std::once_flag g_installOnce;
bool g_installed = false;
struct sigaction g_previous;
uintptr_t g_pageSize = 4096;
std::atomic<void (*)()> g_pauseForTests{nullptr};

void PassOn(int signal, siginfo_t* info, void* context) {
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(signal, info, context);
        return;
    }
    if (g_previous.sa_handler == SIG_IGN && info->si_code <= 0)
        return;  // a sent one, ignored before us
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
        return;
    }
    // The default action: on return the fault happens again and ends the process as it would
    // have without us (a fault cannot be ignored); a sent signal is raised again.
    ::signal(SIGBUS, SIG_DFL);
    if (info->si_code <= 0) raise(SIGBUS);
}

// Puts zero pages from the faulting page to the end of the view holding `at`, if a view holds
// it: the faulting read is then repeated on them, and later reads of the lost part find zeros
// too.
bool CoverLostPages(uintptr_t at) {
    for (GuardSlot& slot : g_slots) {
        slot.busy.fetch_add(1);
        const uintptr_t begin = slot.begin.load();
        const uintptr_t end = slot.end.load();
        bool covered = false;
        if (begin != 0 && at >= begin && at < end) {
            if (void (*pause)() = g_pauseForTests.load()) pause();
            const uintptr_t page = at & ~(g_pageSize - 1);
            void* zeros = mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
            if (zeros != MAP_FAILED) {
                slot.lost.store(true);
                covered = true;
            }
        }
        slot.busy.fetch_sub(1);
        if (covered) return true;
    }
    return false;
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    // Only a read past the end of a file (BUS_ADRERR) can be a view's lost page; a hardware
    // memory error or a signal someone sent is passed on untouched.
    if (info->si_code == BUS_ADRERR) {
        const int savedErrno = errno;
        const bool covered = CoverLostPages(reinterpret_cast<uintptr_t>(info->si_addr));
        errno = savedErrno;
        if (covered) return;
    }
    PassOn(signal, info, context);
}

void InstallGuard() {
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) g_pageSize = uintptr_t(page);
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    // What was there is read first, so that the handler never runs before it is known.
    g_installed = sigaction(SIGBUS, nullptr, &g_previous) == 0 &&
                  sigaction(SIGBUS, &action, nullptr) == 0;
}

// True while SIGBUS still comes to us. A host that has put its own handler in since then
// owns the signal: its files are read rather than mapped, so no fault of ours ever reaches it.
bool GuardInPlace() {
    if (!g_installed) return false;
    struct sigaction now;
    if (sigaction(SIGBUS, nullptr, &now) != 0) return false;
    return (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnBusError;
}

int TakeGuardSlot(const void* begin, size_t bytes) {
    std::lock_guard<std::mutex> hold(g_slotsMutex);
    for (int i = 0; i < kGuardSlots; i++) {
        GuardSlot& slot = g_slots[i];
        if (slot.begin.load() != 0) continue;
        slot.lost.store(false);
        slot.end.store(reinterpret_cast<uintptr_t>(begin) + bytes);
        slot.begin.store(reinterpret_cast<uintptr_t>(begin));
        return i;
    }
    return -1;
}

// Unmaps the view once no handler can still be looking at its bounds; true if it lost pages.
bool GiveBackAndUnmap(int i, void* at, size_t bytes) {
    std::lock_guard<std::mutex> hold(g_slotsMutex);
    GuardSlot& slot = g_slots[i];
    slot.begin.store(0);
    slot.end.store(0);
    while (slot.busy.load() != 0) sched_yield();
    munmap(at, bytes);
    return slot.lost.load();
}

}  // namespace

void SetGuardPauseForTests(void (*pause)()) { g_pauseForTests.store(pause); }

void FileView::Release() {
    if (mapped_ != 0) {
        lost_ = GiveBackAndUnmap(guard_, const_cast<uint8_t*>(data_), mapped_) || lost_;
        mapped_ = 0;
        guard_ = -1;
    }
    std::vector<uint8_t>().swap(read_);
    data_ = nullptr;
    size_ = 0;
    dropped_ = 0;
}

bool FileView::Lost() const {
    if (mapped_ != 0 && g_slots[guard_].lost.load(std::memory_order_acquire)) return true;
    return lost_;
}

void FileView::Done(size_t offset) {
    if (mapped_ == 0) return;
    const size_t upTo = std::min(offset, size_) / g_pageSize * g_pageSize;
    if (upTo <= dropped_) return;
    // A private mapping of a file that was never written: these pages are the page cache's,
    // and touching them again maps them again.
    madvise(const_cast<uint8_t*>(data_) + dropped_, upTo - dropped_, MADV_DONTNEED);
    dropped_ = upTo;
}

bool FileView::Open(const std::string& path) {
    Release();
    lost_ = false;
    // O_NONBLOCK so that opening a FIFO does not wait for a writer before it can be refused.
    std::call_once(g_installOnce, InstallGuard);
    const int fd = GuardInPlace() ? open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)
                                  : -1;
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
    if (!ReadWholeFile(path, &read_)) return false;  // it records why
    data_ = read_.data();
    size_ = read_.size();
    return true;
}

}  // namespace d3dx8
