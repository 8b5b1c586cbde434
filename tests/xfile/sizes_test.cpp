// Sizes a file declares are checked before memory is taken for them: a compressed body's size
// against what its blocks hold and the parser's bound, vertex and triangle counts against the
// caller's limits (a device's caps), the copies references place against their bound.
#include <gtest/gtest.h>

#include <string>

#include "xfile_test_util.h"

namespace {

using xtest::Bin;
using xtest::Bytes;
using xtest::TextFile;

void Put16(Bytes* b, size_t v) {
    b->push_back(uint8_t(v));
    b->push_back(uint8_t(v >> 8));
}

// An MSZIP text file of `blocks` stored deflate blocks of 32 KiB each (spaces, which a text
// body may hold), its header declaring `declared` bytes (the 16-byte header included).
Bytes StoredBlocks(uint32_t declared, size_t blocks) {
    const char* h = "xof 0303tzip0032";
    Bytes b(h, h + 16);
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(declared >> (8 * i)));
    const size_t each = 32768;
    for (size_t i = 0; i < blocks; ++i) {
        Put16(&b, each);
        Put16(&b, 2 + 5 + each);
        b.push_back('C');
        b.push_back('K');
        b.push_back(0x01);  // the last deflate block of this stream, stored
        Put16(&b, each);
        Put16(&b, ~each & 0xffff);
        b.insert(b.end(), each, ' ');
    }
    return b;
}

// Block headers that each claim 32 KiB behind one byte of deflate data: what the blocks say
// they hold can be read without inflating any of them.
Bytes ClaimingBlocks(size_t blocks) {
    const char* h = "xof 0303bzip0032";
    Bytes b(h, h + 16);
    const uint64_t declared = uint64_t(blocks) * 32768 + 16;
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(declared >> (8 * i)));
    for (size_t i = 0; i < blocks; ++i) {
        Put16(&b, 32768);
        Put16(&b, 3);
        b.push_back('C');
        b.push_back('K');
        b.push_back(0);
    }
    return b;
}

const char* kTriangle = "3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;;";

struct Case {
    const char* what;
    Bytes file;
    uint64_t maxVertices, maxTriangles;
    xfile::Status status;
    std::string says;  // part of the message
};

void Expect(const Case& c) {
    SCOPED_TRACE(c.what);
    xfile::ParseOptions o;
    o.maxVertices = c.maxVertices;
    o.maxTriangles = c.maxTriangles;
    xfile::Scene s;
    xfile::Error e;
    const bool ok = xfile::Parse(c.file.data(), c.file.size(), &s, &e, o);
    if (c.status == xfile::Status::Ok) {
        EXPECT_TRUE(ok) << e.message;
        return;
    }
    ASSERT_FALSE(ok);
    EXPECT_EQ(e.status, c.status) << e.message;
    EXPECT_NE(e.message.find(c.says), std::string::npos) << e.message;
}

// The 32-bit program once died on the first case: it reserved what the header declared, up
// to 1032 times the input, past what a 32-bit vector can hold.
TEST(Sizes, ACompressedBodyIsCheckedAgainstItsBlocksBeforeItIsInflated) {
    const size_t kAllowedBlocks = size_t(xfile::kMaxCompressedBody / 32768);
    const Case cases[] = {
        {"a 4 GiB claim over 3.9 MB of blocks", StoredBlocks(0xfffffff0u, 120), 0, 0,
         xfile::Status::UnexpectedEnd,
         "input ends after compressed blocks holding 3932160 bytes of the 4294967264 the header declares (byte " +
             std::to_string(16 + 4 + 120 * (6 + 5 + 32768)) + ")"},
        {"a claim one byte past one block", StoredBlocks(16 + 32768 + 1, 1), 0, 0,
         xfile::Status::UnexpectedEnd, "holding 32768 bytes of the 32769"},
        {"blocks holding more than a compressed body may", ClaimingBlocks(kAllowedBlocks + 1), 0, 0,
         xfile::Status::TooLarge,
         "is more than the " + std::to_string(xfile::kMaxCompressedBody >> 20) +
             " MiB a compressed body may hold"},
        {"a claim its blocks hold", StoredBlocks(16 + 2 * 32768, 2), 0, 0,
         xfile::Status::EmptyScene, ""},
    };
    for (const Case& c : cases) {
        if (c.status == xfile::Status::EmptyScene) {  // spaces only: parses, holds no mesh
            xfile::Scene s;
            xfile::Error e;
            EXPECT_TRUE(xtest::Parse(c.file, &s, &e)) << e.message;
            EXPECT_TRUE(s.meshes.empty());
            continue;
        }
        Expect(c);
    }
}

// A device's caps: the whole scene's vertices and triangles, references' copies included, are
// counted as each mesh is read, and a file past them is refused there, in text and binary.
TEST(Sizes, VerticesAndTrianglesPastTheCallersLimitsAreRefusedWhileParsing) {
    const std::string tri = std::string("Mesh shared { ") + kTriangle + " }\n";
    const Bytes binaryFive = Bin()
                                 .Name("Mesh")
                                 .Open()
                                 .Ints({5})
                                 .Floats(std::vector<double>(15, 0))
                                 .Ints({1, 3, 0, 1, 2})
                                 .Close()
                                 .bytes();
    const Bytes binaryFan = Bin()
                                .Name("Mesh")
                                .Open()
                                .Ints({4})
                                .Floats(std::vector<double>(12, 0))
                                .Ints({1, 6, 0, 1, 2, 3, 0, 1})
                                .Close()
                                .bytes();
    const Case cases[] = {
        {"a triangle inside both limits", TextFile(tri), 3, 1, xfile::Status::Ok, ""},
        {"no limits", TextFile(tri + "Frame f { { shared } { shared } }"), 0, 0, xfile::Status::Ok,
         ""},
        {"five vertices, four allowed",
         TextFile("Mesh { 5; 0;0;0;, 0;0;0;, 0;0;0;, 0;0;0;, 0;0;0;; 1; 3; 0,1,2;; }"), 4, 0,
         xfile::Status::TooLarge,
         "the vertex count of a mesh would bring the file to 5 vertices, more than the 4 the device can index (line 2, column 9)"},
        {"five vertices in binary", binaryFive, 4, 0, xfile::Status::TooLarge,
         "would bring the file to 5 vertices, more than the 4"},
        {"a hexagon's four triangles, three allowed", binaryFan, 0, 3, xfile::Status::TooLarge,
         "the faces of a mesh would bring the file to 4 triangles, more than the 3 the device can draw"},
        {"two meshes together past the vertex limit", TextFile(tri + tri), 5, 0,
         xfile::Status::TooLarge,
         "the vertex count of mesh 'shared' would bring the file to 6 vertices"},
        {"a reference's copy past the vertex limit", TextFile(tri + "Frame f { { shared } }"), 5, 0,
         xfile::Status::TooLarge,
         "reference 'shared' would bring the file to 6 vertices, more than the 5"},
        {"a second copy past the triangle limit",
         TextFile(tri + "Frame f { { shared } { shared } }"), 0, 2, xfile::Status::TooLarge,
         "reference 'shared' would bring the file to 3 triangles, more than the 2"},
    };
    for (const Case& c : cases) Expect(c);
}

// References may place copies holding up to kMaxCopies times the file's own meshes and 1 MiB
// more; a file that asks for more is refused rather than loaded in part.
TEST(Sizes, CopiesReferencesPlaceAreBounded) {
    const std::string tri = std::string("Mesh shared { ") + kTriangle + " }\n";
    // A triangle is 13 numbers of 4 bytes, and a mesh's records count 512 bytes and its name:
    // the bound lets 1,855 copies through.
    std::string few = tri + "Frame f {", many = tri + "Frame f {";
    for (int i = 0; i < 1000; ++i) few += " { shared }";
    for (int i = 0; i < 30000; ++i) many += " { shared }";
    few += " }";
    many += " }";
    xfile::Scene s;
    xfile::Error e;
    ASSERT_TRUE(xtest::Parse(TextFile(few), &s, &e)) << e.message;
    EXPECT_EQ(s.meshes.size(), 1001u);
    Expect({"30,000 copies of a triangle", TextFile(many), 0, 0, xfile::Status::TooLarge,
            "more than 16 times the file's own meshes (570 bytes) and 1 MiB"});
}

// Frames and materials cost little input and more memory (compressed, a few bytes a frame): each
// is counted against the scene's bound, and so are the plain white materials a list that declares
// more than it holds will be padded with.
TEST(Sizes, FramesAndPaddedMaterialsCountAgainstTheSceneBound) {
    const uint64_t frames = xfile::kMaxSceneBytes / 256 + 1;
    std::string manyFrames;
    manyFrames.reserve(frames * 8);
    for (uint64_t i = 0; i < frames; ++i) manyFrames += "Frame{}\n";
    // Each mesh's list declares 300 materials and holds none: 256 defaults are added to it. (A
    // declared count must fit in the input that follows it: the files end in spaces.)
    const std::string padded = std::string("Mesh{") + kTriangle +
                               " MeshMaterialList{300;1;255;;}}\n";
    const std::string room(1000, ' ');
    std::string manyPadded;
    for (int i = 0; i < 6000; ++i) manyPadded += padded;
    manyPadded += room;
    Expect({"a frame past the bound", TextFile(manyFrames), 0, 0, xfile::Status::TooLarge,
            "a frame would bring the file to " + std::to_string(frames * 256) +
                " bytes of scene data, more than the " +
                std::to_string(xfile::kMaxSceneBytes >> 20) + " MiB a file may hold (line " +
                std::to_string(frames + 1) + ", column 6)"});
    Expect({"meshes whose padded materials pass the bound", TextFile(manyPadded), 0, 0,
            xfile::Status::TooLarge, "bytes of scene data, more than the"});
    Expect({"a few of them", TextFile(padded + padded + room), 0, 0, xfile::Status::Ok, ""});
}

// The copies for vertices used with more than one normal are made by the builder, after the
// parser counted the file's own vertices: the builder checks the limit again.
TEST(Sizes, NormalCopiesCountAgainstTheVertexLimit) {
    const Bytes file = TextFile("Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3; 0,1,2;, 3; 0,2,1;;\n"
                                "  MeshNormals { 2; 0;0;1;, 0;0;-1;; 2; 3; 0,0,0;, 3; 1,1,1;; } }");
    for (uint64_t limit : {6u, 5u}) {
        SCOPED_TRACE(limit);
        d3dx8::BuildOptions o;
        o.threads = 1;
        o.maxVertices = limit;
        d3dx8::MeshData md;
        failure::Failure error;
        const bool built = d3dx8::BuildMeshFromMemory(file.data(), file.size(), &md, &error, o);
        if (limit == 6) {
            EXPECT_TRUE(built) << error.message;
            EXPECT_EQ(md.vertexCount, 6u);
        } else {
            EXPECT_FALSE(built);
            EXPECT_EQ(error.status, xfile::Status::TooLarge);
            EXPECT_EQ(
                error.message,
                "too_large: the mesh needs more than the 5 vertices the device can index (one for "
                "each distinct normal of a position)");
        }
    }
}

// Big arrays are cut into shares at n * i / shares (text: four a thread), which in a 32-bit
// build passed size_t for a 12 MB array on 128 threads. On any number of threads the arrays
// read as on one; this runs in both Windows builds' unit tests too.
TEST(Sizes, ArraysSplitOverManyThreadsReadAsOnOne) {
    const int vertices = 1800000, faces = 1000000;  // 12.6 and 9 MB of text
    std::string text = "Mesh { " + std::to_string(vertices) + ";\n";
    text.reserve(size_t(vertices) * 7 + size_t(faces) * 9 + 100);
    for (int v = 0; v < vertices; ++v) text += v % 7 == 3 ? "1;2;3;," : "0;0;0;,";
    text.back() = ';';
    text += ";\n" + std::to_string(faces) + ";\n";
    for (int f = 0; f < faces; ++f) text += "3;0,1,2;,";
    text.back() = ';';
    text += "; }";
    const Bytes file = TextFile(text);
    xfile::Scene one, many;
    xfile::Error e;
    ASSERT_TRUE(xtest::Parse(file, &one, &e)) << e.message;
    xfile::ParseOptions o;
    o.threads = 128;
    o.parallelThreshold = 64;
    ASSERT_TRUE(xfile::Parse(file.data(), file.size(), &many, &e, o)) << e.message;
    ASSERT_EQ(many.meshes.size(), 1u);
    EXPECT_TRUE(many.meshes[0].positions == one.meshes[0].positions);
    EXPECT_TRUE(many.meshes[0].faces.indices == one.meshes[0].faces.indices);
    EXPECT_EQ(one.meshes[0].positions[3 * 3 + 2], 3.0f);
}

// The binary reader finds the face at fault from what it copied out of the list, not from a
// second read of the input: the bytes may have changed under a mapped file, and a size read
// again could lead past the list.
TEST(Sizes, AFaceAtFaultIsPlacedFromTheCopiesOfItsList) {
    const Bytes file = Bin()
                           .Name("Mesh")
                           .Open()
                           .Ints({3})
                           .Floats(std::vector<double>(9, 0))
                           .Ints({3, 3, 0, 1, 2, 4, 0, 1, 2, 1, 3, 2, 9, 0})
                           .Close()
                           .bytes();
    xfile::Scene s;
    xfile::Error e;
    ASSERT_FALSE(xtest::Parse(file, &s, &e));
    EXPECT_EQ(e.status, xfile::Status::IndexOutOfRange);
    // Header 16, name 10, '{' 2, the vertex count 10, the positions 42, the list's token and
    // count 6, the face count 4, then faces of 4 and 5 words.
    EXPECT_EQ(e.message, "index_out_of_range: face 2 refers to vertex 9 of 3 (byte " +
                             std::to_string(16 + 10 + 2 + 10 + 42 + 6 + 4 + 16 + 20) + ")");
}

}  // namespace
