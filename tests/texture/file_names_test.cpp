// Windows file names resolved on this file system, in a scratch directory made current for each
// test: separators, letter case, the exact name winning, absolute Windows paths falling back
// to their base name; and reading whole files, refusing what is not a regular file.
#include <file_names.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class FileNames : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/varnelle-names-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(dir_);
        Write("tex/checker.bmp", "checker");
        Write("Tiger.x", "tiger");
        Write("top.tga", "top in the current directory");
        Write("Both.bmp", "capital");
        Write("both.bmp", "small");
        Write("Deep/Er/Leaf.PNG", "leaf");
        fs::create_directories("folder.tga");
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    static void Write(const std::string& path, const std::string& text) {
        const fs::path p(path);
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string Contents(const std::string& path) {
        std::vector<uint8_t> bytes;
        if (!d3dx8::ReadWholeFile(path, &bytes)) return "<unreadable>";
        return std::string(bytes.begin(), bytes.end());
    }
    std::string dir_;
    fs::path previous_;
};

TEST_F(FileNames, ResolvesAsWindowsWould) {
    struct Case {
        const char* name;
        const char* contents;  // of the file found; null: nothing may be found
    } cases[] = {
        {"tex/checker.bmp", "checker"},
        {"Tex\\Checker.BMP", "checker"},
        {"TEX/CHECKER.bmp", "checker"},
        {".\\tex\\checker.bmp", "checker"},
        {"tex\\..\\tex\\\\checker.bmp", "checker"},
        {"tiger.x", "tiger"},
        {"TIGER.X", "tiger"},
        {"deep\\er\\leaf.png", "leaf"},
        {"C:\\Some\\Path\\top.tga", "top in the current directory"},
        {"d:/art/TOP.TGA", "top in the current directory"},
        {"\\Some\\Path\\top.tga", "top in the current directory"},
        {"\\\\server\\share\\Top.tga", "top in the current directory"},
        {"C:top.tga", "top in the current directory"},
        // Names as X files store them, backslashes doubled (the loader hands them out so).
        {"Tex\\\\Checker.BMP", "checker"},
        {"C:\\\\Some\\\\Path\\\\top.tga", "top in the current directory"},
        // The exact spelling wins; otherwise the smallest spelling in byte order.
        {"both.bmp", "small"},
        {"Both.bmp", "capital"},
        {"BOTH.BMP", "capital"},
        // Nothing to find.
        {"nothing.bmp", nullptr},
        {"tex", nullptr},
        {"folder.tga", nullptr},
        {"tex\\", nullptr},
        {"tex\\missing.bmp", nullptr},
        {"checker.bmp", nullptr},  // relative names do not fall back to the base name
        {"elsewhere\\checker.bmp", nullptr},
        {"tiger.x\\inside", nullptr},
        {"C:\\", nullptr},
        {"C:\\Some\\Path\\missing.tga", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        std::string path;
        const bool found = d3dx8::ResolveFileName(c.name, &path);
        if (!c.contents) {
            EXPECT_FALSE(found) << c.name << " resolved to " << path;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(Contents(path), c.contents) << c.name << " resolved to " << path;
    }
    std::string path;
    EXPECT_FALSE(d3dx8::ResolveFileName(nullptr, &path));
}

TEST_F(FileNames, AbsolutePathsWork) {
    std::string path;
    ASSERT_TRUE(d3dx8::ResolveFileName((dir_ + "/tex/checker.bmp").c_str(), &path));
    EXPECT_EQ(Contents(path), "checker");
    // The scratch directory's own components are matched ignoring case as well.
    std::string shouted = dir_ + "/TEX/Checker.Bmp";
    ASSERT_TRUE(d3dx8::ResolveFileName(shouted.c_str(), &path));
    EXPECT_EQ(Contents(path), "checker");
}

TEST_F(FileNames, ABackslashInAnExistingNameIsTakenLiterally) {
    Write("odd\\name.bmp", "literal");
    Write("odd/name.bmp", "folder");
    std::string path;
    ASSERT_TRUE(d3dx8::ResolveFileName("odd\\name.bmp", &path));
    EXPECT_EQ(Contents(path), "literal");
}

TEST_F(FileNames, ReadsWholeRegularFilesOnly) {
    Write("empty.bin", "");
    std::string big(200000, 'x');
    big[199999] = 'y';
    Write("big.bin", big);
    std::vector<uint8_t> bytes = {1, 2, 3};
    ASSERT_TRUE(d3dx8::ReadWholeFile("empty.bin", &bytes));
    EXPECT_TRUE(bytes.empty());
    ASSERT_TRUE(d3dx8::ReadWholeFile("big.bin", &bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), big);
    // A file longer than its size said when opened (a /proc file says 0) is read to its end.
    ASSERT_TRUE(d3dx8::ReadWholeFile("/proc/self/maps", &bytes));
    EXPECT_GT(bytes.size(), 4096u);
    EXPECT_EQ(bytes.back(), '\n');

    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    bytes = {1};
    EXPECT_FALSE(d3dx8::ReadWholeFile("pipe", &bytes));  // must not wait for a writer either
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(d3dx8::ReadWholeFile("tex", &bytes));
    EXPECT_FALSE(d3dx8::ReadWholeFile("missing.bin", &bytes));
    EXPECT_FALSE(d3dx8::ReadWholeFile("", &bytes));
    // A name that resolves only to a FIFO resolves to nothing.
    std::string path;
    EXPECT_FALSE(d3dx8::ResolveFileName("PIPE", &path));
}

TEST_F(FileNames, RefusesFilesBeyondTheReadLimit) {
    // Sparse: no disk space is used.
    const int fd = open("huge.bin", O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(d3dx8::kMaxReadFileBytes) + 1), 0);
    close(fd);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(d3dx8::ReadWholeFile("huge.bin", &bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
