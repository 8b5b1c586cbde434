// The program as it ships, started as the platform starts it, plus a reporter thread that prints
// the number of frames drawn so far and the resident memory once a second. Frames are counted
// through the millisecond clock, which the frame reads exactly once.
#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

std::atomic<unsigned long> framesDrawn{0};
std::atomic<bool> running{true};

long ResidentKiB() {
    FILE* status = fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    long kib = -1;
    while (fgets(line, sizeof(line), status) != nullptr) {
        if (strncmp(line, "VmRSS:", 6) == 0) {
            kib = strtol(line + 6, nullptr, 10);
            break;
        }
    }
    fclose(status);
    return kib;
}

void Report() {
    while (running.load()) {
        printf("frames %lu rss_kib %ld\n", framesDrawn.load(), ResidentKiB());
        fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

}  // namespace

// The linker sends the program's clock calls here (--wrap); the real clock answers.
extern "C" DWORD __real__Z11timeGetTimev();
extern "C" DWORD __wrap__Z11timeGetTimev() {
    framesDrawn.fetch_add(1, std::memory_order_relaxed);
    return __real__Z11timeGetTimev();
}

int main() {
    std::thread reporter(Report);
    const int status = WinMain(GetModuleHandleA(NULL), NULL, const_cast<char*>(""), SW_SHOWDEFAULT);
    running.store(false);
    reporter.join();
    printf("frames %lu rss_kib %ld\nexit %d\n", framesDrawn.load(), ResidentKiB(), status);
    return status;
}
