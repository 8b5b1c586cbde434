// The per-load worker threads (workers.h): a task counter under one mutex. Tasks are few and
// large (a share of an array each), so handing them out under a lock costs nothing measurable.
#include "xfile/workers.h"

namespace xfile {

Workers::~Workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : pool_) t.join();
}

bool Workers::TakeAndRun() {
    size_t task;
    const std::function<void(size_t)>* fn;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!fn_ || next_ >= tasks_) return false;
        task = next_++;
        fn = fn_;
        ++running_;
    }
    (*fn)(task);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        if (next_ >= tasks_ && running_ == 0) done_.notify_all();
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
    if (threads_ <= 1 || tasks == 1) {
        for (size_t i = 0; i < tasks; ++i) fn(i);
        return;
    }
    if (pool_.empty()) {
        pool_.reserve(threads_ - 1);
        for (unsigned i = 1; i < threads_; ++i) pool_.emplace_back([this] { Loop(); });
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fn_ = &fn;
        next_ = 0;
        tasks_ = tasks;
        running_ = 0;
        ++generation_;
    }
    wake_.notify_all();
    while (TakeAndRun()) {
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return next_ >= tasks_ && running_ == 0; });
    fn_ = nullptr;
}

}  // namespace xfile
