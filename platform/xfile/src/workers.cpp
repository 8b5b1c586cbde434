// The per-load worker threads (workers.h): a task counter under one mutex. Tasks are few and
// large (a share of an array each), so handing them out under a lock costs nothing measurable.
#include "xfile/workers.h"

#include <atomic>
#include <utility>
#include <system_error>

namespace xfile {

namespace {
std::atomic<Workers::StartHook> startHook{nullptr};
std::atomic<unsigned long> created{0};
}  // namespace

Workers::Workers(unsigned threads) : threads_(threads && kHaveThreads ? threads : 1) {
    created.fetch_add(1, std::memory_order_relaxed);
}

void Workers::SetStartHookForTesting(StartHook hook) { startHook.store(hook); }

unsigned long Workers::CreatedForTesting() { return created.load(std::memory_order_relaxed); }

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : pool_) t.join();
}

void Workers::Start() {
    started_ = true;
    pool_.reserve(threads_ - 1);
    for (unsigned i = 1; i < threads_; ++i) {
        try {
            if (StartHook hook = startHook.load(std::memory_order_relaxed)) hook(i);
            pool_.emplace_back([this] { Loop(); });
        } catch (const std::system_error&) {
            // A process or system thread limit: fewer hands, same result. Not tried again on
            // the next run; the limit is not likely to have gone by then.
            break;
        }
    }
}

bool Workers::TakeAndRun() {
    size_t task;
    const std::function<void(size_t)>* fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fn_ || next_ >= tasks_ || failure_) return false;
        task = next_++;
        fn = fn_;
        ++running_;
    }
    // Caught on every thread alike: on a worker it would end the process, and on the caller it
    // would leave Run while workers still call fn.
    std::exception_ptr thrown;
    try {
        (*fn)(task);
    } catch (...) {
        thrown = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        // The reference is handed over, or dropped, under the lock: the caller may be reading
        // the exception as soon as it can take the lock, and no thread may let go of it after.
        if (thrown && !failure_) failure_ = std::move(thrown);
        thrown = nullptr;
        if ((next_ >= tasks_ || failure_) && running_ == 0) done_.notify_all();
    }
    return true;
}

void Workers::Loop() {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
            if (stop_) return;
            seen = generation_;
        }
        while (TakeAndRun()) {
        }
    }
}

void Workers::Run(size_t tasks, const std::function<void(size_t)>& fn) {
    if (tasks == 0) return;
    if (threads_ > 1 && tasks > 1 && !started_) Start();
    if (pool_.empty() || tasks == 1) {
        for (size_t i = 0; i < tasks; ++i) fn(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = &fn;
        next_ = 0;
        tasks_ = tasks;
        running_ = 0;
        failure_ = nullptr;
        ++generation_;
    }
    wake_.notify_all();
    while (TakeAndRun()) {
    }
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return (next_ >= tasks_ || failure_) && running_ == 0; });
        fn_ = nullptr;
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace xfile
