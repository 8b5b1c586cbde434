// A fixed set of worker threads for one load. Big arrays are split into tasks many times over
// during a load; starting threads for each split would cost more than some of the splits, so
// the threads start once (on first use) and wait between runs. Whoever loads makes the pool
// (D3DXLoadMeshFromX, or the mesh builder when it is given none) and hands the same one to the
// parser and the builder, so a load never has two sets of threads waiting at once.
#ifndef VARNELLE_XFILE_WORKERS_H
#define VARNELLE_XFILE_WORKERS_H

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace xfile {

class Workers {
public:
    // threads counts the calling thread: 1 means Run does everything on the caller, as it
    // always does in a build without threads (the web build's).
    explicit Workers(unsigned threads);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    unsigned Size() const { return threads_; }

    // How many threads a load takes when it is not told: the machine's, at least 1.
    static unsigned Available() {
        return kHaveThreads ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    }

    // Calls fn(0) ... fn(tasks - 1), spread over the workers and the caller; returns when all
    // have returned. Not reentrant: fn must not call Run.
    // A task may throw on any thread: then no further task starts, and once every task that
    // had started has returned (the pool is idle again), the first exception is rethrown
    // here; the pool stays usable. Where the system gives no thread (std::system_error from
    // starting one), the threads that did start and the caller do the work.
    void Run(size_t tasks, const std::function<void(size_t)>& fn);

    // For tests only: called just before each worker thread is started, with its number
    // (1 to threads - 1). It may throw what starting a thread can (std::system_error when the
    // system has none to give, std::bad_alloc), or anything else, to see it reach the caller.
    // Null (the default) in the program.
    using StartHook = void (*)(unsigned worker);
    static void SetStartHookForTesting(StartHook hook);

    // For tests only: how many pools this process has made so far (a load should add one).
    static unsigned long CreatedForTesting();

private:
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    static constexpr bool kHaveThreads = false;
#else
    static constexpr bool kHaveThreads = true;
#endif
    void Start();
    void Loop();
    bool TakeAndRun();

    unsigned threads_;
    bool started_ = false;
    std::vector<std::thread> pool_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* fn_ = nullptr;
    size_t next_ = 0, tasks_ = 0, running_ = 0;
    std::exception_ptr failure_;  // the first exception a task of this run threw
    unsigned long generation_ = 0;
    bool stop_ = false;
};

}  // namespace xfile

#endif
