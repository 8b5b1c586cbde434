// FileView: the model file's bytes as the loader reads them. On Linux they are a mapping of
// the file, so the cases that matter are a file another program cuts short while it is mapped
// (no SIGBUS, zeros and Lost() instead), pages given back and read again, and SIGBUS faults
// that are not the view's still ending the process as before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "file_view.h"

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
    // What is still in the file reads as before; past its end, zeros instead of SIGBUS.
    EXPECT_EQ(view.data()[kPage * 2 + 5], expected[kPage * 2 + 5]);
    EXPECT_FALSE(view.Lost());
    EXPECT_EQ(view.data()[kPage * 6], 0);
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

}  // namespace
