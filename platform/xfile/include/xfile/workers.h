// A fixed set of worker threads for one load. Big arrays are split into tasks many times over
// during a load; starting threads for each split would cost more than some of the splits, so
// the threads start once (on first use) and wait between runs.
#ifndef VARNELLE_XFILE_WORKERS_H
#define VARNELLE_XFILE_WORKERS_H

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace xfile {

class Workers {
public:
    // threads counts the calling thread: 1 means Run does everything on the caller.
    explicit Workers(unsigned threads) : threads_(threads ? threads : 1) {}
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    unsigned Size() const { return threads_; }

    // Calls fn(0) ... fn(tasks - 1), spread over the workers and the caller; returns when all
    // have returned. Not reentrant: fn must not call Run.
    void Run(size_t tasks, const std::function<void(size_t)>& fn);

private:
    void Loop();
    bool TakeAndRun();

    unsigned threads_;
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* fn_ = nullptr;
    size_t next_ = 0, tasks_ = 0, running_ = 0;
    unsigned long generation_ = 0;
    bool stop_ = false;
};

}  // namespace xfile

#endif
