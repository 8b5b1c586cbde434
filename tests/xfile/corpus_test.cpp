// Real X files from other exporters (the shared corpus, read in place), and every truncated
// prefix of valid input, which must load or fail cleanly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "xfile_test_util.h"

namespace {

using xtest::Bytes;

std::string CorpusPath(const std::string& name) {
    return std::string(XFILE_CORPUS_DIR) + "/" + name;
}

bool LoadCorpus(const std::string& name, Bytes* b) { return xtest::ReadFile(CorpusPath(name), b); }

bool CorpusPresent() {
    struct stat info;
    return stat(XFILE_CORPUS_DIR, &info) == 0 && S_ISDIR(info.st_mode);
}

// The corpus folder may be absent (the test is then skipped); a file missing from a corpus that
// is there is a failure, so that a partial corpus cannot pass for a whole one.
#define SKIP_WITHOUT_CORPUS() \
    if (!CorpusPresent()) GTEST_SKIP() << "no corpus at " << XFILE_CORPUS_DIR

#define REQUIRE_CORPUS(name, bytes) \
    SKIP_WITHOUT_CORPUS();          \
    Bytes bytes;                    \
    ASSERT_TRUE(LoadCorpus(name, &bytes)) << "missing from the corpus: " << name

// Wine's D3DX refuses test.x (VertexDuplicationIndices) and anim_test.x (AnimTicksPerSecond),
// templates it does not know; the platform knows them, and they load here.
TEST(Corpus, FilesLoadWithTheCountsTheyHold) {
    struct {
        const char* file;
        uint32_t vertices;  // after normal duplication
        size_t triangles;
        std::vector<uint32_t> subsetTriangles;
        uint32_t fvf;
    } cases[] = {
        {"test_cube_text.x", 24, 12, {12}, 0x112},
        {"test_cube_binary.x", 24, 12, {12}, 0x112},
        {"test_cube_compressed.x", 24, 12, {12}, 0x112},
        {"test.x", 24, 12, {12}, 0x112},
        {"kwxport_test_cubewithvcolors.x", 24, 12, {2, 2, 8}, 0x152},
        // No material list anywhere: one default material for the whole file.
        {"BCN_Epileptic.X", 1170 + 1196 + 648, 1966 + 2036 + 1124, {1966 + 2036 + 1124}, 0x112},
        {"anim_test.x", 1720, 840, {840}, 0x112},
        // SkinWeights is skipped, so its out-of-range index cannot hurt.
        {"malformed/malformed_skinweights_oob.x", 24, 12, {12}, 0x112},
    };
    SKIP_WITHOUT_CORPUS();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes b;
        ASSERT_TRUE(LoadCorpus(c.file, &b)) << "missing from the corpus";
        d3dx8::MeshData md;
        std::string err;
        ASSERT_TRUE(xtest::Build(b, &md, &err)) << err;
        EXPECT_EQ(md.vertexCount, c.vertices);
        EXPECT_EQ(md.indices.size(), c.triangles * 3);
        EXPECT_EQ(md.fvf, c.fvf);
        ASSERT_EQ(md.subsets.size(), c.subsetTriangles.size());
        for (size_t i = 0; i < md.subsets.size(); ++i)
            EXPECT_EQ(md.subsets[i].indexCount, c.subsetTriangles[i] * 3);
        for (uint32_t i : md.indices) ASSERT_LT(i, md.vertexCount);
    }
}

TEST(Corpus, CubeIsTheSameInTextBinaryAndCompressedForm) {
    REQUIRE_CORPUS("test_cube_text.x", text);
    REQUIRE_CORPUS("test_cube_binary.x", binary);
    REQUIRE_CORPUS("test_cube_compressed.x", compressed);
    d3dx8::MeshData a, b, c;
    std::string err;
    ASSERT_TRUE(xtest::Build(text, &a, &err)) << err;
    ASSERT_TRUE(xtest::Build(binary, &b, &err)) << err;
    ASSERT_TRUE(xtest::Build(compressed, &c, &err)) << err;
    EXPECT_EQ(a.indices, b.indices);
    EXPECT_EQ(b.indices, c.indices);
    EXPECT_TRUE(b.vertices == c.vertices);
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    // Text and binary agree up to the decimal rounding of the text.
    for (size_t i = 0; i + 4 <= a.vertices.size(); i += 4) {
        float x, y;
        std::memcpy(&x, &a.vertices[i], 4);
        std::memcpy(&y, &b.vertices[i], 4);
        ASSERT_NEAR(x, y, 1e-5) << "float " << i / 4;
    }
    ASSERT_EQ(a.materials.size(), 1u);
    EXPECT_NEAR(a.materials[0].diffuse[0], b.materials[0].diffuse[0], 1e-6);
    EXPECT_FALSE(a.materials[0].hasTexture);
}

// Texture names come back as the file stores them, doubled backslashes and all, as the
// platform returns them (Windows reads "\\" inside a path as one separator).
TEST(Corpus, TextureNamesComeBackAsStored) {
    REQUIRE_CORPUS("test.x", test);
    d3dx8::MeshData md;
    std::string err;
    ASSERT_TRUE(xtest::Build(test, &md, &err)) << err;
    ASSERT_EQ(md.materials.size(), 1u);
    EXPECT_TRUE(md.materials[0].hasTexture);
    EXPECT_EQ(md.materials[0].textureFilename, ".\\\\test.png");

    REQUIRE_CORPUS("kwxport_test_cubewithvcolors.x", kw);
    ASSERT_TRUE(xtest::Build(kw, &md, &err)) << err;
    const char* names[] = {"bottom.tga", "top.tga", "updown.tga"};
    ASSERT_EQ(md.materials.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const std::string& t = md.materials[i].textureFilename;
        EXPECT_EQ(t,
                  std::string(
                      "C:\\\\code\\\\sourceforge\\\\kwxport\\\\trunkMerged\\\\test\\\\data\\\\") +
                      names[i]);
    }
}

TEST(Corpus, MalformedFilesAreRefusedCleanly) {
    SKIP_WITHOUT_CORPUS();
    for (const char* name : {"malformed/empty.x", "malformed/OV_GetNextToken"}) {
        SCOPED_TRACE(name);
        Bytes b;
        ASSERT_TRUE(LoadCorpus(name, &b)) << "missing from the corpus";
        d3dx8::MeshData md;
        std::string err;
        EXPECT_FALSE(xtest::Build(b, &md, &err));
        EXPECT_FALSE(err.empty());
    }
}

// Every prefix of valid input either loads or fails with a status; none crashes or reads past
// the end (run the sanitizer build to make the last part bite).
void CheckPrefixes(const Bytes& file, size_t stride) {
    for (size_t n = 0; n < file.size(); n += (n < 4096 ? 1 : stride)) {
        Bytes prefix(file.begin(), file.begin() + long(n));
        xfile::Scene s;
        xfile::Error e;
        bool ok = xtest::Parse(prefix, &s, &e);
        if (!ok) {
            ASSERT_NE(e.status, xfile::Status::Ok) << "prefix " << n;
            ASSERT_FALSE(e.message.empty()) << "prefix " << n;
        }
        d3dx8::MeshData md;
        std::string err;
        if (xtest::Build(prefix, &md, &err)) {
            for (uint32_t i : md.indices) ASSERT_LT(i, md.vertexCount) << "prefix " << n;
            ASSERT_EQ(md.vertices.size(), size_t(md.vertexCount) * md.stride);
        }
    }
}

TEST(Truncation, EveryPrefixOfTheFixturesLoadsOrFailsCleanly) {
    std::vector<Bytes> files;
    Bytes b;
    for (const char* name : {"quad_frames.x", "materials.x"})
        if (xtest::ReadFile(std::string(XFILE_FIXTURE_DIR) + "/" + name, &b)) files.push_back(b);
    ASSERT_EQ(files.size(), 2u) << "fixtures missing";
    files.push_back(xtest::Compress(files[0], 64));
    xtest::Bin bin;
    bin.Name("Frame")
        .Open()
        .Name("FrameTransformMatrix")
        .Open()
        .Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    bin.Close()
        .Name("Mesh")
        .Name("m")
        .Open()
        .Ints({3})
        .Floats({0, 0, 0, 1, 0, 0, 0, 1, 0})
        .Ints({1, 3, 0, 1, 2});
    bin.Name("MeshMaterialList")
        .Open()
        .Ints({1, 1, 0})
        .Name("Material")
        .Open()
        .Floats({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0});
    bin.Name("TextureFilename").Open().Str("a.bmp").Close().Close().Close().Close().Close();
    files.push_back(bin.bytes());
    files.push_back(xtest::Compress(bin.bytes(), 40));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        xfile::Scene s;
        xfile::Error e;
        ASSERT_TRUE(xtest::Parse(files[i], &s, &e)) << e.message;  // the whole file is sound
        CheckPrefixes(files[i], 1);
    }
}

TEST(Truncation, EveryPrefixOfTheCorpusCubesLoadsOrFailsCleanly) {
    SKIP_WITHOUT_CORPUS();
    for (const char* name :
         {"test_cube_text.x", "test_cube_binary.x", "test_cube_compressed.x", "test.x",
          "kwxport_test_cubewithvcolors.x", "malformed/OV_GetNextToken", "BCN_Epileptic.X"}) {
        SCOPED_TRACE(name);
        Bytes b;
        ASSERT_TRUE(LoadCorpus(name, &b)) << "missing from the corpus";
        CheckPrefixes(b, b.size() > 100000 ? 4099 : 1);
    }
}

}  // namespace
