// The worker pool when tasks throw and when threads cannot be had: the first exception reaches
// the caller only once the pool is idle, whichever thread threw it; the pool keeps working
// afterwards; and a system that gives no thread (or fewer than asked) still gets every task
// done, on the threads there are.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "xfile/workers.h"
#include "xfile_test_util.h"

namespace {

constexpr unsigned kThreads = 4;

// Refuses every worker thread from `first` on, as a process at its thread limit does.
unsigned refuseFrom = 0;
void RefuseThreads(unsigned worker) {
    if (worker >= refuseFrom)
        throw std::system_error(EAGAIN, std::generic_category(), "no thread for this test");
}
void RunOutOfMemory(unsigned) { throw std::bad_alloc(); }
std::atomic<unsigned> threadsStarted{0};
void CountThreads(unsigned) { threadsStarted++; }

class WorkersTest : public testing::Test {
protected:
    void TearDown() override { xfile::Workers::SetStartHookForTesting(nullptr); }
};

// Tasks that only go on once every thread of the pool holds one, so that each thread, the
// caller included, is known to run a task; one of them then throws on the thread chosen.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable all;
    unsigned arrived = 0;
    // False when the threads did not all arrive within the time (the pool lacks one).
    bool Wait(unsigned count) {
        std::unique_lock<std::mutex> lock(mutex);
        if (++arrived >= count) all.notify_all();
        return all.wait_for(lock, std::chrono::seconds(20), [&] { return arrived >= count; });
    }
};

TEST_F(WorkersTest, AThrowingTaskReachesTheCallerOnceThePoolIsIdleWhicheverThreadRanIt) {
    for (const bool onCaller : {false, true}) {
        SCOPED_TRACE(onCaller ? "thrown on the calling thread" : "thrown on a worker");
        xfile::Workers workers(kThreads);
        const std::thread::id caller = std::this_thread::get_id();
        Rendezvous rendezvous;
        std::atomic<int> started{0}, finished{0}, throwers{0};
        std::atomic<bool> everyoneArrived{true};
        try {
            workers.Run(kThreads * 4, [&](size_t task) {
                started++;
                if (task < kThreads && !rendezvous.Wait(kThreads)) everyoneArrived = false;
                const bool here = (std::this_thread::get_id() == caller) == onCaller;
                if (task < kThreads && here && throwers.fetch_add(1) == 0)
                    throw std::runtime_error("task " + std::to_string(task) + " failed");
                // The others keep working for a while: Run must wait for them.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                finished++;
            });
            ADD_FAILURE() << "Run returned although a task threw";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("failed"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(everyoneArrived) << "not every thread of the pool took a task";
        // Every task that started has returned; none started after the one that threw.
        EXPECT_EQ(finished.load() + 1, started.load());
        EXPECT_LT(started.load(), int(kThreads * 4)) << "tasks went on starting after the failure";

        // Still a working pool.
        std::vector<std::atomic<int>> runs(64);
        workers.Run(runs.size(), [&](size_t task) { runs[task]++; });
        for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
    }
}

TEST_F(WorkersTest, OfManyThrowingTasksOneExceptionReachesTheCaller) {
    xfile::Workers workers(kThreads);
    for (int round = 0; round < 20; round++) {
        std::atomic<int> started{0};
        try {
            workers.Run(kThreads * 8, [&](size_t task) {
                started++;
                throw std::length_error("task " + std::to_string(task));
            });
            ADD_FAILURE() << "Run returned although every task threw";
        } catch (const std::length_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("task ", 0), 0u) << e.what();
        }
        // Each thread stops after its first failing task at most.
        EXPECT_LE(started.load(), int(kThreads));
    }
}

TEST_F(WorkersTest, WithoutAnyThreadTheCallerRunsEveryTask) {
    struct Case {
        const char* what;
        unsigned refuseFrom;  // the first worker that cannot start
    } cases[] = {
        {"no worker can start", 1},
        {"only the first worker starts", 2},
        {"all but the last start", kThreads - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refuseFrom = c.refuseFrom;
        xfile::Workers::SetStartHookForTesting(RefuseThreads);
        xfile::Workers workers(kThreads);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::vector<std::atomic<int>> runs(100);
        for (int round = 0; round < 3; round++)
            workers.Run(runs.size(), [&](size_t task) {
                runs[task]++;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                std::lock_guard<std::mutex> lock(mutex);
                threads.insert(std::this_thread::get_id());
            });
        for (size_t i = 0; i < runs.size(); i++) EXPECT_EQ(runs[i].load(), 3) << "task " << i;
        // The caller plus the workers that started, never more. Where no worker started the
        // caller ran everything; where some did, they may have taken every task before the
        // caller was scheduled (seen on two loaded cores under Wine), so that is not asked.
        EXPECT_LE(threads.size(), size_t(c.refuseFrom));
        if (c.refuseFrom == 1) {
            EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);
        }
    }
}

TEST_F(WorkersTest, RunningOutOfMemoryForAThreadReachesTheCaller) {
    // Not a shortage of threads: the pool does not swallow it, the caller's boundary reports it.
    xfile::Workers::SetStartHookForTesting(RunOutOfMemory);
    xfile::Workers workers(kThreads);
    int ran = 0;
    EXPECT_THROW(workers.Run(8, [&](size_t) { ran++; }), std::bad_alloc);
    EXPECT_EQ(ran, 0);
}

// One load, one pool: the parse and the build share it, whether the builder makes it or its
// caller hands it over (as D3DXLoadMeshFromX does), so a load never starts more threads than
// one pool holds. The strip is large enough for the parser's and the builder's parallel paths.
TEST_F(WorkersTest, ALoadMakesOnePoolThatTheParseAndTheBuildShare) {
    const xtest::Bytes file = xtest::TextFile(xtest::StripMesh(120000));
    for (const bool given : {false, true}) {
        SCOPED_TRACE(given ? "the caller's pool" : "the builder's own pool");
        threadsStarted = 0;
        xfile::Workers::SetStartHookForTesting(CountThreads);
        const unsigned long before = xfile::Workers::CreatedForTesting();
        d3dx8::BuildOptions options;
        options.threads = kThreads;
        std::unique_ptr<xfile::Workers> callers;
        if (given) {
            callers.reset(new xfile::Workers(kThreads));
            options.workers = callers.get();
        }
        d3dx8::MeshData md;
        failure::Failure why;
        ASSERT_TRUE(d3dx8::BuildMeshFromMemory(file.data(), file.size(), &md, &why, options))
            << why.message;
        EXPECT_EQ(md.vertexCount, 120000u);
        EXPECT_EQ(xfile::Workers::CreatedForTesting() - before, 1u);
        EXPECT_GT(threadsStarted.load(), 0u) << "the load ran on one thread: nothing was shared";
        EXPECT_LE(threadsStarted.load(), kThreads - 1);
    }
}

}  // namespace
