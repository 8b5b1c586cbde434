// The device's program binaries kept between runs: a device made after another finds the
// binary the first one kept and draws exactly what a freshly compiled program draws; a file
// that is damaged or not the GL's is passed over (and replaced), and a cache folder that cannot
// be written only means nothing is kept.
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "device_fixture.h"

namespace d3d8test {
namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(folder + "/" + entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Overwrite(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class ProgramCacheTest : public DeviceTest {
protected:
    void SetUp() override {
        if (!HaveDisplay()) GTEST_SKIP() << "no display";
        char pattern[] = "/tmp/varnelle-program-cache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        const char* previous = getenv("XDG_CACHE_HOME");
        hadPrevious_ = previous != nullptr;
        if (hadPrevious_) previous_ = previous;
        setenv("XDG_CACHE_HOME", home_.c_str(), 1);
        DeviceTest::SetUp();
    }
    void TearDown() override {
        if (home_.empty()) return;
        DeviceTest::TearDown();
        if (hadPrevious_)
            setenv("XDG_CACHE_HOME", previous_.c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
        for (const std::string& f : FilesIn(home_ + "/varnelle")) unlink(f.c_str());
        rmdir((home_ + "/varnelle").c_str());
        rmdir(home_.c_str());
    }

    // A triangle with a colour per corner and LIGHTING off: every pixel depends on the
    // program's interpolation and output, so a program that is not the compiled one shows.
    std::vector<uint32_t> Picture() {
        EXPECT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
        DrawAlone(Mesh(kColorFvf, std::vector<ColorVertex>{{-1.0f, -1.0f, 0.5f, 0xffff0000},
                                                           {0.0f, 1.0f, 0.5f, 0xff00ff00},
                                                           {1.0f, -1.0f, 0.5f, 0xff0000ff}}));
        return Pixels();
    }

    std::string folder() const { return home_ + "/varnelle"; }

    std::string home_;
    std::string previous_;
    bool hadPrevious_ = false;
};

TEST_F(ProgramCacheTest, ALaterDeviceDrawsWithTheKeptBinariesAsWithCompiledOnes) {
    const std::vector<uint32_t> compiled = Picture();
    const std::vector<std::string> kept = FilesIn(folder());
    // Device creation builds one program and the triangle needs a second.
    ASSERT_EQ(kept.size(), 2u);
    std::vector<std::string> before;
    for (const std::string& f : kept) before.push_back(Contents(f));

    Open(DeviceOptions());
    EXPECT_EQ(Picture(), compiled);
    // Found, not made again: the files are the ones the first device wrote.
    const std::vector<std::string> after = FilesIn(folder());
    ASSERT_EQ(after, kept);
    for (size_t i = 0; i < kept.size(); i++) EXPECT_EQ(Contents(kept[i]), before[i]) << kept[i];
}

TEST_F(ProgramCacheTest, DamagedFilesArePassedOverAndReplaced) {
    const std::vector<uint32_t> compiled = Picture();
    const std::vector<std::string> kept = FilesIn(folder());
    ASSERT_FALSE(kept.empty());
    const std::string good = Contents(kept[0]);
    ASSERT_GT(good.size(), 64u);

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flippedTail = good;
    for (size_t i = good.size() - 32; i < good.size(); i++) flippedTail[i] = char(~flippedTail[i]);
    std::string otherKey = good;
    otherKey[20] = char(otherKey[20] ^ 1);  // inside the recorded key (the GL renderer's name)
    const Case kCases[] = {
        {"empty", std::string()},
        {"header only", good.substr(0, 12)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"one byte too many", good + "x"},
        {"another key", otherKey},
        {"binary the GL cannot read", flippedTail},
        {"not a cache file", std::string(good.size(), 'z')},
    };
    for (const Case& c : kCases) {
        for (const std::string& f : kept) Overwrite(f, c.bytes);
        Open(DeviceOptions());
        EXPECT_EQ(Picture(), compiled) << c.what;
        // Each was compiled again and kept afresh.
        for (const std::string& f : kept) {
            const std::string now = Contents(f);
            EXPECT_NE(now, c.bytes) << c.what;
            EXPECT_EQ(now.substr(0, 8), good.substr(0, 8)) << c.what;
        }
    }
}

TEST_F(ProgramCacheTest, AFolderThatCannotBeMadeOnlyMeansNothingIsKept) {
    const std::vector<uint32_t> compiled = Picture();
    // A plain file where the folder's parent should be.
    const std::string blocker = home_ + "/not-a-folder";
    Overwrite(blocker, "x");
    setenv("XDG_CACHE_HOME", blocker.c_str(), 1);
    Open(DeviceOptions());
    EXPECT_EQ(Picture(), compiled);
    setenv("XDG_CACHE_HOME", home_.c_str(), 1);
    unlink(blocker.c_str());
}

}  // namespace
}  // namespace d3d8test
