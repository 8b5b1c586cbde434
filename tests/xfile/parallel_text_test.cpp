// Large text arrays are read on several threads; whatever the input, the result (or the error
// and where it is) must be the one the single-threaded reader gives.
#include <gtest/gtest.h>

#include "xfile_test_util.h"

namespace {

// Swaps the first match at or after the given position. ASSERT_NE returns from this helper alone,
// so a pattern that isn't found marks the test failed and leaves the string as it was.
void Replace(std::string* s, const std::string& what, const std::string& with, size_t after) {
    size_t at = s->find(what, after);
    ASSERT_NE(at, std::string::npos) << what;
    s->replace(at, what.size(), with);
}

// No case states whether its file should parse. Each is read with one thread and with four, and
// the two outcomes only have to agree, so a new case needs nothing but a name and a body.
TEST(ParallelText, ResultsAndErrorsMatchTheSingleThreadedReader) {
    const int n = 120000;
    const std::string base = xtest::StripMesh(n);
    const size_t middle = base.size() / 5;       // inside the vertices
    // Face i of the strip joins vertices i, i+1 and i+2, so this text is the start of face 60000,
    // about halfway through the 119998 faces.
    const size_t faces = base.find("3;60000,");  // inside the faces
    struct Case {
        const char* what;
        std::string body;
    };
    std::vector<Case> cases;
    cases.push_back({"sound", base});
    // Each case starts from a fresh copy of the sound text, so it carries exactly one change.
    auto mutate = [&](const char* what, const std::string& from, const std::string& to,
                      size_t after) {
        std::string b = base;
        Replace(&b, from, to, after);
        cases.push_back({what, b});
    };
    mutate("bad number among the vertices", ";,\n", ";,\n1.0x;", middle);
    mutate("letters glued to a number", ".125;", ".125abc;", middle);
    // The digits in the comment must not be taken for numbers of the array, or every later value
    // would shift.
    mutate("comment among the vertices", ";,\n", ";, // note 1 2 3\n", middle);
    mutate("hash comment among the faces", ";,\n", ";, # 4 5 6\n", faces);
    mutate("form feed among the vertices", ";,\n", ";,\f", middle);
    // The strip has 120000 vertices, so the highest valid index is 119999.
    mutate("face index out of range", "3;60000,", "3;999999,", 0);
    // The 60000 triangles before it fill indices 0 to 179999. The quad takes four more, so the
    // next face starts at 180004 instead of 180003, and a chunk that assumes three corners per
    // face would go astray.
    mutate("a quad late among the triangles", "3;60000,60001,60002", "4;60000,60001,60002,0", 0);
    // The count drops from 119998 to 3 while all the faces stay in the text, so the list runs on
    // past its declared end.
    mutate("face count too small", std::to_string(n - 2) + ";\n3;0,1,2", "3;\n3;0,1,2", 0);
    mutate("brace inside the faces", ";,\n", "}", faces);
    // Seven characters keep "3;60000", so the input ends straight after a digit, where the number
    // might have gone on.
    cases.push_back({"cut inside the faces", base.substr(0, faces + 7)});
    cases.push_back({"cut inside the vertices", base.substr(0, middle + 3)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xtest::Bytes file = xtest::TextFile(c.body);
        xfile::Scene one, four;
        xfile::Error e1, e4;
        bool ok1 = xtest::Parse(file, &one, &e1, 1);
        bool ok4 = xtest::Parse(file, &four, &e4, 4);
        ASSERT_EQ(ok1, ok4) << e1.message << " / " << e4.message;
        // After a failure only the error is compared: its status and its place. What the scenes
        // hold by then doesn't matter.
        if (!ok1) {
            EXPECT_EQ(e1.status, e4.status);
            EXPECT_EQ(e1.line, e4.line);
            EXPECT_EQ(e1.column, e4.column);
            continue;
        }
        // Fatal on a mismatch, because the loop below indexes both lists by the same i.
        ASSERT_EQ(one.meshes.size(), four.meshes.size());
        for (size_t i = 0; i < one.meshes.size(); ++i) {
            const xfile::Mesh& a = one.meshes[i];
            const xfile::Mesh& b = four.meshes[i];
            EXPECT_TRUE(a.positions == b.positions);
            EXPECT_TRUE(a.faces.faceSizes == b.faces.faceSizes);
            EXPECT_TRUE(a.faces.indices == b.faces.indices);
            EXPECT_TRUE(a.normals == b.normals);
            EXPECT_TRUE(a.normalFaces.indices == b.normalFaces.indices);
            EXPECT_TRUE(a.faceMaterials == b.faceMaterials);
        }
        EXPECT_EQ(one.warnings, four.warnings);
    }
    // The sound file really is read in full.
    xfile::Scene s;
    xfile::Error e;
    ASSERT_TRUE(xtest::Parse(xtest::TextFile(base), &s, &e, 4)) << e.message;
    ASSERT_EQ(s.meshes.size(), 1u);
    EXPECT_EQ(s.meshes[0].positions.size(), size_t(n) * 3);
    EXPECT_EQ(s.meshes[0].positions[3 * 7777 + 2], -777.125f);
    // Corner 2 of face 99999 is vertex 99999 + 2 = 100001, stored at 3 * 99999 + 2 = 299999.
    EXPECT_EQ(s.meshes[0].faces.indices[3 * 99999 + 2], 100001u);
    EXPECT_EQ(s.meshes[0].faceMaterials[99999], 1u);
}

// Returns false with the reason in why, which is left untouched when the outcomes agree. The
// returns use the comma operator: the message is assigned first, then false is the value returned.
bool SameOutcome(const xtest::Bytes& file, std::string* why) {
    xfile::ParseOptions serial, parallel;
    serial.threads = 1;
    parallel.threads = 3;
    parallel.parallelThreshold = 4;  // every array of 4 or more numbers takes the threaded path
    xfile::Scene a, b;
    xfile::Error ea, eb;
    bool okA = xfile::Parse(file.data(), file.size(), &a, &ea, serial);
    bool okB = xfile::Parse(file.data(), file.size(), &b, &eb, parallel);
    if (okA != okB) return *why = "one failed: " + ea.message + " / " + eb.message, false;
    if (!okA) {
        // Two failures count as equal when status and byte offset match; differing wording alone
        // is accepted.
        if (ea.status != eb.status || ea.offset != eb.offset)
            return *why = ea.message + " / " + eb.message, false;
        return true;
    }
    if (a.meshes.size() != b.meshes.size()) return *why = "mesh counts differ", false;
    for (size_t i = 0; i < a.meshes.size(); ++i) {
        const xfile::Mesh& x = a.meshes[i];
        const xfile::Mesh& y = b.meshes[i];
        if (!(x.positions == y.positions && x.faces.faceSizes == y.faces.faceSizes &&
              x.faces.indices == y.faces.indices && x.normals == y.normals &&
              x.normalFaces.indices == y.normalFaces.indices && x.texCoords == y.texCoords &&
              x.faceMaterials == y.faceMaterials))
            return *why = "mesh " + std::to_string(i) + " differs", false;
    }
    return true;
}

// With the threshold lowered, small files put every chunk boundary and fallback of the
// threaded reader to work; each prefix of the fixtures must come out as on one thread.
TEST(ParallelText, EveryPrefixOfTheFixturesMatchesTheSingleThreadedReader) {
    for (const char* name : {"quad_frames.x", "materials.x"}) {
        SCOPED_TRACE(name);
        xtest::Bytes file;
        ASSERT_TRUE(xtest::ReadFile(std::string(XFILE_FIXTURE_DIR) + "/" + name, &file));
        // The header of an X file takes 16 bytes, so the first prefix is a bare header and the
        // last is the whole file.
        for (size_t n = 16; n <= file.size(); ++n) {
            std::string why;
            // The prefix is copied into a buffer of its own, so no later bytes of the fixture
            // follow the end of the input.
            ASSERT_TRUE(SameOutcome(xtest::Bytes(file.begin(), file.begin() + long(n)), &why))
                << "prefix " << n << ": " << why;
        }
    }
    std::string why;
    EXPECT_TRUE(SameOutcome(xtest::TextFile(xtest::StripMesh(3000)), &why)) << why;
}

}  // namespace

namespace {

// ParseOptions::inputDone: the offsets it is told only grow and stay inside the input, and the
// parse really needs nothing before them: bytes overwritten there as soon as they are given up
// change nothing (in a file with nothing to mend, so that no message quotes them either).
TEST(InputDone, BytesGivenUpAreNotReadAgain) {
    xtest::Bin bin;
    bin.Name("Mesh").Name("strip").Open().Ints({70002});
    // 70000 strip triangles need 70002 vertices: the last face, i = 69999, uses 69999, 70000 and
    // 70001.
    std::vector<double> v(70002 * 3);
    for (size_t i = 0; i < v.size(); ++i) v[i] = double(i % 977) * 0.5;
    bin.Floats(v);
    // The braces make a list holding the single value 70000, the face count; parentheses would
    // make 70000 zeros. Four integers per face follow, the corner count and three indices, 280001
    // in all.
    std::vector<uint32_t> f{70000};
    for (uint32_t i = 0; i < 70000; ++i) f.insert(f.end(), {3, i, i + 1, i + 2});
    bin.Ints(f).Close();
    const struct {
        const char* what;
        xtest::Bytes bytes;
    } kFiles[] = {{"text", xtest::TextFile(xtest::StripMesh(120000))}, {"binary", bin.bytes()}};
    for (const auto& file : kFiles) {
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(testing::Message() << file.what << ", " << threads << " threads");
            xfile::Scene expected;
            xfile::Error error;
            ASSERT_TRUE(xtest::Parse(file.bytes, &expected, &error, threads)) << error.message;
            ASSERT_TRUE(expected.warnings.empty());
            // The callback destroys what it is given, so it works on a copy and the original
            // serves the next thread count.
            xtest::Bytes bytes = file.bytes;
            std::vector<size_t> told;
            xfile::ParseOptions options;
            options.threads = threads;
            options.inputDone = [&](size_t offset) {
                told.push_back(offset);
                // An offset past the end is not filled, so it shows up in the check of told.back()
                // below instead of as a write outside the buffer. std::fill keeps the size, so the
                // pointer handed to Parse stays valid.
                if (offset <= bytes.size())
                    std::fill(bytes.begin(), bytes.begin() + long(offset), uint8_t('#'));
            };
            xfile::Scene scene;
            ASSERT_TRUE(xfile::Parse(bytes.data(), bytes.size(), &scene, &error, options))
                << error.message;
            ASSERT_GE(told.size(), 2u);  // at least after the positions and the faces
            // Equal neighbours pass too: an offset may be repeated but must not go back.
            EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
            EXPECT_LE(told.back(), bytes.size());
            // Rules out a parse that gives up only a small part of the input, which would leave
            // the overwriting with little to prove.
            EXPECT_GT(told.back(), bytes.size() / 2);
            ASSERT_EQ(scene.meshes.size(), 1u);
            // The expected scene came from the untouched bytes, so a value read again after its
            // bytes were overwritten would show up as a difference here.
            EXPECT_TRUE(scene.meshes[0].positions == expected.meshes[0].positions);
            EXPECT_TRUE(scene.meshes[0].faces.indices == expected.meshes[0].faces.indices);
            EXPECT_TRUE(scene.meshes[0].normals == expected.meshes[0].normals);
            EXPECT_TRUE(scene.meshes[0].faceMaterials == expected.meshes[0].faceMaterials);
        }
    }
}

}  // namespace
