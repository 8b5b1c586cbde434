// FileView: the model file's bytes as the loader reads them. On Linux they are a mapping of
// the file, so the cases that matter are a file another program cuts short while it is mapped
// (no SIGBUS, zeros and Lost() instead, errno untouched), pages given back and read again,
// SIGBUS faults that are not the view's still ending the process as before, a fault whose
// view is given back meanwhile, a host that takes SIGBUS for itself, and loads on several
// threads racing truncations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "file_view.h"
#include "mesh_builder.h"

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace {

class FileViewTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/varnelle-file-view-XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override { unlink(path_.c_str()); }

    // A file of `bytes` bytes, byte i being i * 7 mod 251.
    std::vector<uint8_t> Write(size_t bytes) {
        std::vector<uint8_t> data(bytes);
        for (size_t i = 0; i < bytes; i++) data[i] = uint8_t(i * 7 % 251);
        FILE* f = std::fopen(path_.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(std::fwrite(data.data(), 1, bytes, f), bytes);
        std::fclose(f);
        return data;
    }

    std::string path_;
};

const size_t kPage = size_t(sysconf(_SC_PAGESIZE));

TEST_F(FileViewTest, GivesTheFilesBytesAndReadsGivenBackPagesAgain) {
    const std::vector<uint8_t> expected = Write(kPage * 5 + 123);
    d3dx8::FileView view;
    ASSERT_TRUE(view.Open(path_));
    ASSERT_EQ(view.size(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(view.data(), view.data() + view.size()), expected);
    view.Done(kPage * 3 + 17);  // three pages go; the one holding offset 3 * page + 17 stays
    view.Done(kPage);           // less than before: nothing changes
    EXPECT_EQ(std::vector<uint8_t>(view.data(), view.data() + view.size()), expected);
    EXPECT_FALSE(view.Lost());
    view.Release();
    EXPECT_EQ(view.data(), nullptr);
    EXPECT_FALSE(view.Lost());
}

TEST_F(FileViewTest, AFileCutShortWhileMappedReadsAsZerosAndSaysSo) {
    const std::vector<uint8_t> expected = Write(kPage * 8);
    d3dx8::FileView view;
    ASSERT_TRUE(view.Open(path_));
    EXPECT_EQ(view.data()[kPage * 6], expected[kPage * 6]);  // mapped in before the cut
    ASSERT_EQ(truncate(path_.c_str(), off_t(kPage * 2 + 10)), 0);
    // What is still in the file reads as before; past its end, zeros instead of SIGBUS, and
    // errno as the reader left it (the handler's own calls must not show through).
    EXPECT_EQ(view.data()[kPage * 2 + 5], expected[kPage * 2 + 5]);
    EXPECT_FALSE(view.Lost());
    errno = EDOM;
    EXPECT_EQ(static_cast<const volatile uint8_t*>(view.data())[kPage * 6], 0);
    EXPECT_EQ(errno, EDOM);
    EXPECT_TRUE(view.Lost());
    EXPECT_EQ(view.data()[kPage * 8 - 1], 0);
    EXPECT_EQ(view.data()[kPage * 4], 0);  // a lost page before the first one read, too
    view.Release();
    EXPECT_TRUE(view.Lost());  // still known once the bytes are gone
    // A new view of the shorter file is whole again.
    ASSERT_TRUE(view.Open(path_));
    EXPECT_EQ(view.size(), kPage * 2 + 10);
    EXPECT_FALSE(view.Lost());
}

TEST_F(FileViewTest, TwoViewsAreGuardedApart) {
    Write(kPage * 4);
    d3dx8::FileView first, second;
    ASSERT_TRUE(first.Open(path_));
    ASSERT_TRUE(second.Open(path_));
    ASSERT_EQ(truncate(path_.c_str(), off_t(kPage)), 0);
    EXPECT_EQ(second.data()[kPage * 3], 0);
    EXPECT_TRUE(second.Lost());
    EXPECT_FALSE(first.Lost());
}

// Faults the view does not own are not swallowed: the process still dies of them, or, in the
// sanitizer build, the sanitizer that was there first reports them.
#if defined(__SANITIZE_ADDRESS__)
#define BUS_ERROR_END testing::ExitedWithCode(1)
#define BUS_ERROR_TEXT "AddressSanitizer: BUS"
#elif defined(__SANITIZE_THREAD__)
#define BUS_ERROR_END testing::ExitedWithCode(66)
#define BUS_ERROR_TEXT "ThreadSanitizer: BUS"
#else
#define BUS_ERROR_END testing::KilledBySignal(SIGBUS)
#define BUS_ERROR_TEXT ""
#endif

TEST_F(FileViewTest, OtherBusErrorsStillEndTheProcess) {
    Write(kPage * 4);
    d3dx8::FileView view;
    ASSERT_TRUE(view.Open(path_));  // the guard is installed now
    EXPECT_EXIT(raise(SIGBUS), BUS_ERROR_END, BUS_ERROR_TEXT);
    EXPECT_EXIT(
        {
            const int fd = open(path_.c_str(), O_RDONLY);
            volatile const uint8_t* other = static_cast<const uint8_t*>(
                mmap(nullptr, kPage * 4, PROT_READ, MAP_PRIVATE, fd, 0));
            if (truncate(path_.c_str(), 0) != 0) std::_Exit(2);
            (void)other[kPage * 2];
            std::_Exit(0);
        },
        BUS_ERROR_END, BUS_ERROR_TEXT);
}

// The moment between the guard finding a fault's view and covering it, held open until the
// test says go (or 300 ms pass, so that a guard that waits for it cannot hang the test).
std::atomic<bool> g_paused{false}, g_go{false};
thread_local sigjmp_buf* t_recover = nullptr;
void HoldUntilGo() {
    g_paused.store(true);
    for (int i = 0; i < 300 && !g_go.load(); i++) {
        const timespec ms = {0, 1000000};
        nanosleep(&ms, nullptr);
    }
}

TEST_F(FileViewTest, AFaultWhoseViewIsGivenBackMeanwhileLeavesWhatIsMappedThereNextAlone) {
    Write(kPage * 8);
    d3dx8::FileView view;
    ASSERT_TRUE(view.Open(path_));
    uint8_t* const at = const_cast<uint8_t*>(view.data());
    ASSERT_EQ(truncate(path_.c_str(), off_t(kPage)), 0);
    g_paused = false;
    g_go = false;
    d3dx8::SetGuardPauseForTests(HoldUntilGo);
    // The faulting read is repeated once the guard returns, and by then the view may be
    // gone (a read of a view being given back is the caller's fault, and ends in SIGSEGV):
    // the reader gets out of that one.
    struct sigaction recover, before;
    std::memset(&recover, 0, sizeof(recover));
    recover.sa_handler = [](int) {
        if (t_recover != nullptr) siglongjmp(*t_recover, 1);
        signal(SIGSEGV, SIG_DFL);
    };
    sigemptyset(&recover.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &recover, &before), 0);
    std::thread reader([&] {
        sigjmp_buf here;
        t_recover = &here;
        if (sigsetjmp(here, 1) == 0) (void)static_cast<const volatile uint8_t*>(at)[kPage * 4];
        t_recover = nullptr;
    });
    while (!g_paused.load()) std::this_thread::yield();
    // The guard has found the view and not yet covered it. Give the view back on another
    // thread and put memory of someone else's where it was, as soon as the addresses are free.
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        view.Release();
        released = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const bool gaveBackAtOnce = released.load();
    void* other = MAP_FAILED;
    if (gaveBackAtOnce) {
        other = mmap(at, kPage * 8, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (other != MAP_FAILED) std::memset(other, 0x5a, kPage * 8);
    }
    g_go = true;
    reader.join();
    releaser.join();
    d3dx8::SetGuardPauseForTests(nullptr);
    sigaction(SIGSEGV, &before, nullptr);
    if (gaveBackAtOnce) {
        // Then the guard, let go, must not have covered what now lies there.
        ASSERT_NE(other, MAP_FAILED);
        size_t intact = 0;
        for (size_t i = 0; i < kPage * 8; i++) intact += static_cast<uint8_t*>(other)[i] == 0x5a;
        EXPECT_EQ(intact, kPage * 8)
            << "the guard put zero pages over memory that was no longer a view";
        munmap(other, kPage * 8);
    }
    // Either way the addresses are free once the view is given back, and the loss is known.
    other = mmap(at, kPage * 8, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1,
                 0);
    EXPECT_NE(other, MAP_FAILED);
    if (other != MAP_FAILED) munmap(other, kPage * 8);
    EXPECT_TRUE(view.Lost());
}

TEST_F(FileViewTest, AHostsOwnSigbusHandlerGetsItsFilesReadNotMapped) {
    const std::vector<uint8_t> expected = Write(kPage * 4);
    {
        d3dx8::FileView first;
        ASSERT_TRUE(first.Open(path_));  // the guard is installed now
    }
    struct sigaction host, ours;
    std::memset(&host, 0, sizeof(host));
    host.sa_handler = [](int) { std::_Exit(3); };
    sigemptyset(&host.sa_mask);
    ASSERT_EQ(sigaction(SIGBUS, &host, &ours), 0);
    d3dx8::FileView view;
    ASSERT_TRUE(view.Open(path_));
    ASSERT_EQ(truncate(path_.c_str(), off_t(kPage)), 0);
    // A copy: the host's handler never runs and the bytes are the file's as it was.
    EXPECT_EQ(std::vector<uint8_t>(view.data(), view.data() + view.size()), expected);
    EXPECT_FALSE(view.Lost());
    view.Release();
    ASSERT_EQ(sigaction(SIGBUS, &ours, nullptr), 0);
    // With the guard back in place, files are mapped again (a cut shows as zeros).
    Write(kPage * 4);
    ASSERT_TRUE(view.Open(path_));
    ASSERT_EQ(truncate(path_.c_str(), off_t(kPage)), 0);
    EXPECT_EQ(view.data()[kPage * 3], 0);
    EXPECT_TRUE(view.Lost());
}

// A text model of `triangles` triangles on a strip of vertices.
std::string StripModel(uint32_t triangles) {
    std::string text = "xof 0303txt 0032\nMesh {\n";
    const uint32_t vertices = triangles + 2;
    text += std::to_string(vertices) + ";\n";
    for (uint32_t v = 0; v < vertices; v++)
        text += std::to_string(v / 2) + ".25;" + std::to_string(v % 2) + ".5;0.125;" +
                (v + 1 < vertices ? ",\n" : ";\n");
    text += std::to_string(triangles) + ";\n";
    for (uint32_t t = 0; t < triangles; t++)
        text += "3;" + std::to_string(t) + "," + std::to_string(t + 1) + "," +
                std::to_string(t + 2) + (t + 1 < triangles ? ";,\n" : ";;\n");
    return text + "}\n";
}

// Loads on four threads, each of its own file, with the parser's workers, while another thread
// cuts the files short at random moments and a bystander maps and checks memory of its own.
// A load the view does not call lost must be the whole model; the bystander's memory must
// never change; nothing may die of SIGBUS. The rounds of each loader take turns: one the
// cutter leaves alone, one it may cut at any moment, one cut from inside the parser (at its
// first progress report), so that whole and lost loads both happen however slow the build.
// ThreadSanitizer reports the guard's zero pages as a write racing with the workers' reads: it
// sees the mmap as a store over the view, where the kernel swaps read-only pages under readers
// that see the file's bytes or zeros. This test is not for a ThreadSanitizer build.
TEST_F(FileViewTest, TruncationsRacingLoadsOnSeveralThreads) {
    constexpr uint32_t kTriangles = 60000;
    const std::string model = StripModel(kTriangles);
    constexpr int kLoaders = 4;
    std::vector<std::string> paths;
    for (int i = 0; i < kLoaders; i++) paths.push_back(path_ + "." + std::to_string(i));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<bool> stop{false};
    std::atomic<int> whole{0}, lost{0}, shortAtOpen{0}, wrong{0}, spoiled{0};
    std::atomic<bool> cuttable[kLoaders] = {};

    std::vector<std::thread> threads;
    for (int i = 0; i < kLoaders; i++)
        threads.emplace_back([&, i] {
            for (int round = 0; std::chrono::steady_clock::now() < until; round++) {
                cuttable[i] = false;
                // Written whole under another name and renamed into place: a cut must never
                // land in the middle of the writing, which would leave a hole of zeros.
                const std::string fresh = paths[i] + ".new";
                FILE* f = std::fopen(fresh.c_str(), "wb");
                if (f == nullptr || std::fwrite(model.data(), 1, model.size(), f) != model.size())
                    wrong++;
                if (f != nullptr) std::fclose(f);
                if (rename(fresh.c_str(), paths[i].c_str()) != 0) wrong++;
                cuttable[i] = round % 3 == 1;
                d3dx8::FileView view;
                if (!view.Open(paths[i])) {
                    wrong++;
                    continue;
                }
                if (view.size() !=
                    model.size()) {  // cut before it was opened: a short file, read as such
                    shortAtOpen++;
                    continue;
                }
                d3dx8::BuildOptions options;
                options.threads = 3;
                bool cut = false;
                options.parsed = [&view] { view.Release(); };
                options.inputDone = [&](size_t offset) {
                    if (round % 3 == 2 && !cut)
                        cut = truncate(paths[i].c_str(), off_t(model.size() / 3)) == 0;
                    view.Done(offset);
                };
                d3dx8::MeshData data;
                failure::Failure error;
                const bool built = d3dx8::BuildMeshFromMemory(view.data(), view.size(), &data,
                                                              &error, options);
                view.Release();
                if (view.Lost())
                    lost++;
                else if (built && data.vertexCount == kTriangles + 2 &&
                         data.indexCount == 3 * uint64_t(kTriangles))
                    whole++;
                else if (wrong++ == 0)
                    std::printf("not lost, yet %s: %s (%u vertices)\n", built ? "built" : "refused",
                                error.message.c_str(), unsigned(data.vertexCount));
            }
        });
    threads.emplace_back([&] {
        std::mt19937 random(16);
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
            const size_t victim = random() % kLoaders;
            if (cuttable[victim])
                (void)truncate(paths[victim].c_str(), off_t(random() % model.size()));
        }
    });
    threads.emplace_back([&] {
        std::mt19937 random(6);
        while (!stop.load()) {
            const size_t bytes = kPage * (1 + size_t(random() % 16));
            void* mine = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                              -1, 0);
            if (mine == MAP_FAILED) continue;
            std::memset(mine, 0xa5, bytes);
            std::this_thread::yield();
            for (size_t b = 0; b < bytes; b++)
                if (static_cast<volatile uint8_t*>(mine)[b] != 0xa5) {
                    spoiled++;
                    break;
                }
            munmap(mine, bytes);
        }
    });
    for (int i = 0; i < kLoaders; i++) threads[size_t(i)].join();
    stop = true;
    for (size_t i = kLoaders; i < threads.size(); i++) threads[i].join();
    for (const std::string& p : paths) unlink(p.c_str());
    EXPECT_EQ(wrong.load(), 0) << "loads neither whole nor known to be lost";
    EXPECT_EQ(spoiled.load(), 0) << "memory that was never a view changed";
    EXPECT_GT(lost.load(), 0);
    EXPECT_GT(whole.load(), 0);
    std::printf("loads: %d whole, %d lost, %d of a file cut before it was opened\n", whole.load(),
                lost.load(), shortAtOpen.load());
}

}  // namespace
