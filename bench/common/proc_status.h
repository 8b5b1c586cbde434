// What the benchmarks read of the machine from /proc: a process's peak memory, and the load
// that other work puts on the machine while they run.
#ifndef VARNELLE_BENCH_PROC_STATUS_H
#define VARNELLE_BENCH_PROC_STATUS_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// VmHWM of the process whose status file this is (/proc/self/status, /proc/PID/status), in
// kB, or -1 when it cannot be read.
inline long PeakKb(const std::string& statusPath) {
    std::ifstream status(statusPath);
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The one-minute load average, or -1. Other work on the machine skews wall times, so the runs
// report it.
inline double LoadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

}  // namespace bench

#endif
