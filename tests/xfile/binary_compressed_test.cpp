// The binary token stream (lists compounded or split anywhere, strings, GUIDs, templates,
// references) and MSZIP compression of both encodings.
#include <gtest/gtest.h>

#include "xfile_test_util.h"

namespace {

using xtest::Bin;
using xtest::Bytes;

// A triangle mesh, the 4 ways writers lay out the same numbers.
Bytes TriangleBinary(int layout, bool doubles = false) {
    Bin b(doubles);
    b.Name("Mesh").Name("tri").Open();
    switch (layout) {
        case 0:  // one list per member
            b.Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({1}).Ints({3, 0, 1, 2});
            break;
        case 1:  // compounded: nFaces with every face in one list
            b.Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({1, 3, 0, 1, 2});
            break;
        case 2:  // split anywhere, single INTEGER tokens, stray separators, empty lists
            b.Int(3)
                .Semi()
                .Floats({0, 0})
                .Floats({})
                .Floats({0, 1, 0, 0})
                .Comma()
                .Floats({0, 1, 0})
                .Ints({1, 3})
                .Int(0)
                .Ints({1, 2})
                .Semi();
            break;
        default:  // the float list for vertices followed by one compounded integer list of the rest
            b.Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({1, 3, 0}).Ints({}).Ints({1, 2});
            break;
    }
    return b.Close().bytes();
}

TEST(BinaryParser, ListsAreReadAsStreamsWhateverTheirSplit) {
    for (int layout = 0; layout < 4; ++layout) {
        for (bool doubles : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "layout " << layout << (doubles ? " 64-bit" : " 32-bit"));
            xfile::Scene s;
            xfile::Error e;
            ASSERT_TRUE(xtest::Parse(TriangleBinary(layout, doubles), &s, &e)) << e.message;
            ASSERT_EQ(s.meshes.size(), 1u);
            EXPECT_TRUE(s.binary);
            EXPECT_EQ(s.meshes[0].name, "tri");
            EXPECT_EQ(xtest::Vec(s.meshes[0].positions),
                      (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0}));
            EXPECT_EQ(xtest::Vec(s.meshes[0].faces.indices), (std::vector<uint32_t>{0, 1, 2}));
        }
    }
}

// Templates in binary form, a top-level material with a GUID, a frame, a material list that
// refers to the material by name and by GUID, a texture string, and an unknown object.
Bytes FullBinary() {
    Bin b;
    // template Vector { <guid> FLOAT x; FLOAT y; FLOAT z; }
    b.Tok(31).Name("Vector").Open().Guid(0x3d82ab5e, 0x62da, 0x11cf,
                                         {0xab, 0x39, 0, 0x20, 0xaf, 0x71, 0xe4, 0x33});
    b.Tok(42).Name("x").Semi().Tok(42).Name("y").Semi().Tok(42).Name("z").Semi();
    b.Tok(14).Tok(18).Tok(18).Tok(18).Tok(15).Close();
    b.Name("Material").Name("Shiny").Open().Guid(0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    b.Floats({0.5, 0.25, 1, 1, 8, 1, 1, 1, 0, 0, 0});
    b.Name("TextureFilename").Open().Str("tex\\wood.bmp").Close().Close();
    b.Name("Unknown").Open().Ints({1, 2, 3}).Str("}", 19).Name("Inner").Open().Close().Close();
    b.Name("Frame").Name("root").Open();
    b.Name("FrameTransformMatrix")
        .Open()
        .Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1})
        .Close();
    b.Name("Mesh")
        .Open()
        .Ints({3})
        .Floats({0, 0, 0, 1, 0, 0, 0, 1, 0})
        .Ints({2, 3, 0, 1, 2, 3, 2, 1, 0});
    b.Name("MeshMaterialList").Open().Ints({2, 2, 0, 1});
    b.Open().Name("Shiny").Close();
    b.Open().Guid(0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}).Close();
    b.Close().Close().Close();
    return b.bytes();
}

TEST(BinaryParser, TemplatesReferencesStringsAndGuids) {
    xfile::Scene s;
    xfile::Error e;
    ASSERT_TRUE(xtest::Parse(FullBinary(), &s, &e)) << e.message;
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.frames[0].matrix[12], 5.0f);
    ASSERT_EQ(s.meshes.size(), 1u);
    const xfile::Mesh& m = s.meshes[0];
    EXPECT_EQ(m.frame, 0);
    ASSERT_EQ(m.materials.size(), 2u);
    for (const xfile::Material& mat : m.materials) {
        EXPECT_EQ(mat.name, "Shiny");
        EXPECT_EQ(mat.faceColor[1], 0.25f);
        EXPECT_EQ(mat.power, 8.0f);
        EXPECT_TRUE(mat.hasTexture);
        EXPECT_EQ(mat.textureFilename, "tex\\wood.bmp");  // binary strings are stored raw
    }
    EXPECT_EQ(xtest::Vec(m.faceMaterials), (std::vector<uint32_t>{0, 1}));
    EXPECT_TRUE(s.warnings.empty());
}

// Binary failures report the byte offset in the file.
TEST(BinaryParser, ErrorsCarryByteOffsets) {
    struct {
        const char* what;
        Bytes file;
        xfile::Status status;
        uint64_t offset;
    } cases[] = {
        {"unknown token", Bin().Tok(99).bytes(), xfile::Status::Corrupt, 16},
        {"name longer than the input", Bin().Name("Mesh").Tok(1).bytes(),
         xfile::Status::UnexpectedEnd, 26},
        {"float list where an integer belongs", Bin().Name("Mesh").Open().Floats({1}).bytes(),
         xfile::Status::Corrupt, 28},
        {"vertex count larger than the input", Bin().Name("Mesh").Open().Ints({100000, 1}).bytes(),
         xfile::Status::TooLarge, 34},
        {"face index out of range",
         Bin()
             .Name("Mesh")
             .Open()
             .Ints({1})
             .Floats({0, 0, 0})
             .Ints({1, 3, 0, 0, 9})
             .Close()
             .bytes(),
         xfile::Status::IndexOutOfRange, 66},  // the face's corner count
        {"list count beyond the input", Bin().Name("Mesh").Open().Tok(6).bytes(),
         xfile::Status::UnexpectedEnd, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xfile::Scene s;
        xfile::Error e;
        ASSERT_FALSE(xtest::Parse(c.file, &s, &e));
        EXPECT_EQ(e.status, c.status) << e.message;
        EXPECT_TRUE(e.binary);
        EXPECT_EQ(e.offset, c.offset) << e.message;
        EXPECT_NE(e.message.find("byte " + std::to_string(c.offset)), std::string::npos)
            << e.message;
    }
}

// Big face lists are copied on several threads when all faces have one size; mixed sizes and
// bad indices go back to the one-thread path, so results and errors must not depend on threads.
TEST(BinaryParser, BigFaceListsReadTheSameOnAnyThreadCount) {
    const uint32_t nF = 70000, nV = nF + 2;
    auto file = [&](uint32_t lastSize, uint32_t badAt) {
        Bin b;
        b.Name("Mesh").Open().Ints({nV});
        std::vector<double> v(size_t(nV) * 3);
        for (size_t i = 0; i < v.size(); ++i) v[i] = double(i % 1000) * 0.5;
        b.Floats(v);
        std::vector<uint32_t> f{nF};
        for (uint32_t i = 0; i < nF; ++i) {
            uint32_t k = i + 1 == nF ? lastSize : 3;
            f.push_back(k);
            for (uint32_t c = 0; c < k; ++c) f.push_back(i == badAt ? nV + 5 : i + c % 3);
        }
        b.Ints(f).Close();
        return b.bytes();
    };
    struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"triangles", file(3, ~0u)},
        {"a quad at the end", file(4, ~0u)},
        {"bad index in the middle", file(3, 40000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xfile::Scene one, four;
        xfile::Error e1, e4;
        bool ok1 = xtest::Parse(c.bytes, &one, &e1, 1), ok4 = xtest::Parse(c.bytes, &four, &e4, 4);
        ASSERT_EQ(ok1, ok4);
        if (!ok1) {
            EXPECT_EQ(e1.status, xfile::Status::IndexOutOfRange);
            EXPECT_EQ(e1.offset, e4.offset);
            continue;
        }
        EXPECT_TRUE(one.meshes[0].faces.faceSizes == four.meshes[0].faces.faceSizes);
        EXPECT_TRUE(one.meshes[0].faces.indices == four.meshes[0].faces.indices);
        EXPECT_EQ(one.meshes[0].faces.indices.size(), size_t(nF) * 3 + (c.what[0] == 'a' ? 1 : 0));
        EXPECT_EQ(four.meshes[0].faces.indices[3 * 50000 + 2], 50002u);
    }
}

// A compressed binary body is given back to the system behind the reader as it goes (only
// bodies of 8 MiB or more have pages of their own). Everything read after such a point, the
// rest of a mesh, the next mesh and a list that goes on past an array, must read as it does
// from the same file uncompressed.
TEST(BinaryParser, ABigCompressedBodyReadsLikeTheSameBodyUncompressed) {
    const uint32_t nV = 300000, nF = nV - 2;
    Bin b;
    b.Name("Mesh").Name("big").Open().Ints({nV});
    std::vector<double> v(size_t(nV) * 3);
    for (size_t i = 0; i < v.size(); ++i) v[i] = double(i % 4093) * 0.25;
    b.Floats(v);
    std::vector<uint32_t> f{nF};
    for (uint32_t i = 0; i < nF; ++i) f.insert(f.end(), {3, i, i + 1, i + 2});
    b.Ints(f);
    b.Name("MeshNormals").Open().Ints({2}).Floats({0, 0, 1, 0, 1, 0});
    std::vector<uint32_t> nf{nF};
    for (uint32_t i = 0; i < nF; ++i) nf.insert(nf.end(), {3, i % 2, 1, 0});
    b.Ints(nf).Close();
    std::vector<double> uv(size_t(nV) * 2);
    for (size_t i = 0; i < uv.size(); ++i) uv[i] = double(i % 251) / 251;
    b.Name("MeshTextureCoords").Open().Ints({nV}).Floats(uv).Close();
    // The material ids' list goes on with numbers the parser skips past.
    std::vector<uint32_t> ids{1, nF};
    for (uint32_t i = 0; i < nF; ++i) ids.push_back(0);
    b.Name("MeshMaterialList").Open().Ints(ids);
    b.Name("Material").Open().Floats({1, 0.5, 0.25, 1, 8, 0, 0, 0, 0, 0, 0}).Close().Close();
    b.Close();
    b.Name("Mesh")
        .Name("after")
        .Open()
        .Ints({3})
        .Floats({7, 8, 9, 1, 2, 3, 4, 5, 6})
        .Ints({1, 3, 2, 1, 0})
        .Close();
    const Bytes plain = b.bytes();
    const Bytes packed = xtest::Compress(plain);
    ASSERT_GT(plain.size(), size_t(12) << 20);
    for (unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        xfile::Scene p, c;
        xfile::Error pe, ce;
        ASSERT_TRUE(xtest::Parse(plain, &p, &pe, threads)) << pe.message;
        ASSERT_TRUE(xtest::Parse(packed, &c, &ce, threads)) << ce.message;
        ASSERT_EQ(c.meshes.size(), 2u);
        for (size_t m = 0; m < 2; ++m) {
            const xfile::Mesh& a = p.meshes[m];
            const xfile::Mesh& z = c.meshes[m];
            EXPECT_EQ(z.name, a.name);
            EXPECT_TRUE(z.positions == a.positions) << m;
            EXPECT_TRUE(z.faces.faceSizes == a.faces.faceSizes &&
                        z.faces.indices == a.faces.indices)
                << m;
            EXPECT_TRUE(z.normals == a.normals && z.normalFaces.indices == a.normalFaces.indices)
                << m;
            EXPECT_TRUE(z.texCoords == a.texCoords) << m;
            EXPECT_TRUE(z.faceMaterials == a.faceMaterials) << m;
            ASSERT_EQ(z.materials.size(), a.materials.size());
            if (!a.materials.empty()) {
                EXPECT_EQ(z.materials[0].power, 8);
            }
        }
        EXPECT_EQ(c.meshes[1].positions[0], 7);
        EXPECT_EQ(c.meshes[1].faces.indices[0], 2u);
        EXPECT_EQ(c.meshes[0].positions[size_t(nV) * 3 - 1],
                  p.meshes[0].positions[size_t(nV) * 3 - 1]);
    }
}

// A text file big enough for several blocks, so later blocks must use the window.
Bytes ManyVertexText(int n) {
    std::string body = "Mesh big { " + std::to_string(n) + ";\n";
    for (int i = 0; i < n; ++i)
        body += std::to_string(i % 97) + ".5;" + std::to_string(i % 13) + ";-1.25;" +
                (i + 1 < n ? ",\n" : ";\n");
    body += "1; 3; 0, 1, 2;; }\n";
    return xtest::TextFile(body);
}

TEST(Compressed, TextAndBinaryBodiesDecompressToTheSameScene) {
    const Bytes plain[] = {ManyVertexText(20000), FullBinary()};
    for (const Bytes& p : plain) {
        for (size_t block : {size_t(32768), size_t(1000)}) {
            xfile::Scene a, b;
            xfile::Error e;
            ASSERT_TRUE(xtest::Parse(p, &a, &e)) << e.message;
            ASSERT_TRUE(xtest::Parse(xtest::Compress(p, block), &b, &e)) << e.message;
            EXPECT_TRUE(b.compressed);
            EXPECT_EQ(a.binary, b.binary);
            ASSERT_EQ(b.meshes.size(), 1u);
            EXPECT_TRUE(a.meshes[0].positions == b.meshes[0].positions);
            EXPECT_TRUE(a.meshes[0].faces.indices == b.meshes[0].faces.indices);
        }
    }
}

TEST(Compressed, DamageIsRefused) {
    const Bytes good = xtest::Compress(ManyVertexText(3000), 4096);
    auto with = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    Bytes bigger = good;
    bigger[16] = uint8_t(bigger[16] + 1);  // declared size one more than the blocks produce
    Bytes truncated(good.begin(), good.begin() + long(good.size() - 10));
    struct {
        const char* what;
        Bytes file;
        xfile::Status status;
    } cases[] = {
        {"bad signature", with(24, 'X'), xfile::Status::Corrupt},
        {"corrupt deflate data", with(30, 0xff), xfile::Status::Corrupt},
        {"declared size larger than the data", bigger, xfile::Status::UnexpectedEnd},
        {"truncated block", truncated, xfile::Status::UnexpectedEnd},
        {"declared size below the header", with(19, 0) /* placeholder, replaced below */,
         xfile::Status::Corrupt},
        // One block of 10 bytes whose stored deflate block holds 3 of them before the block's
        // data ends: the inflater's own cause, the input ending, is the parser's.
        {"deflate data ends inside its block",
         Bytes{'x', 'o', 'f',  ' ', '0', '3',  '0',  '2', 'b', 'z', 'i', 'p',
               '0', '0', '3',  '2', 26,  0,    0,    0,   10,  0,   10,  0,
               'C', 'K', 0x01, 10,  0,   0xf5, 0xff, 'a', 'b', 'c'},
         xfile::Status::UnexpectedEnd},
    };
    cases[4].file = good;
    cases[4].file[16] = 3, cases[4].file[17] = 0, cases[4].file[18] = 0, cases[4].file[19] = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xfile::Scene s;
        xfile::Error e;
        ASSERT_FALSE(xtest::Parse(c.file, &s, &e));
        EXPECT_EQ(e.status, c.status) << e.message;
    }
    // A block that says it holds more than the declared total is refused, not written past it.
    Bytes small = good;
    small[16] = 100, small[17] = 0, small[18] = 0, small[19] = 0;
    xfile::Scene s;
    xfile::Error e;
    EXPECT_FALSE(xtest::Parse(small, &s, &e));
    EXPECT_EQ(e.status, xfile::Status::Corrupt) << e.message;
}

}  // namespace
