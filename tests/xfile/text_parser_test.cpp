// The text encoding as exporters really write it: separators, comments, case, names, strings,
// skipped objects, and where errors are reported.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "xfile_test_util.h"

namespace {

using xtest::Bytes;
using xtest::TextFile;

// The same quad in each spelling; every case must read as 4 vertices and one 4-corner face.
struct SpellingCase {
    const char* what;
    // The text after the header line; TextFile puts that line in front, so a case holds objects
    // alone.
    std::string body;
};

// The inside of a Mesh object without its name or braces, so that cases can vary what stands
// around it. It holds a count of 4, four positions, a count of 1, then a face of size 4 with
// corners 0 to 3.
const char* kQuad = "4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 1; 4; 0,1,2,3;;";

TEST(TextParser, ExporterSpellingsReadTheSameMesh) {
    // Cases that vary the surroundings wrap kQuad; those that vary separators or numbers write the
    // same quad out by hand, so a change to kQuad has to be made in them too. The case with
    // unknown objects keeps a closing brace inside a string: skipping by counting braces without
    // reading strings would leave Foo too early.
    const SpellingCase cases[] = {
        {"canonical", std::string("Mesh quad {") + kQuad + "}"},
        {"comments of both kinds, also inside arrays",
         "// leading comment\n# hash comment\nMesh quad { // after brace\n 4; 0;0;0;, # x\n 1;0;0;, // y\n 1;1;0;, 0;1;0;;\n"
         " 1; 4; 0,1,2,3;; }\n"},
        {"keywords and types in other case",
         "TEMPLATE Foo { <11111111-2222-3333-4444-555555555555> ARRAY DWORD x[2]; [...] }\nmesh quad {" +
             std::string(kQuad) + "}"},
        {"missing separators", "Mesh quad { 4 0 0 0, 1 0 0, 1 1 0, 0 1 0 1 4 0 1 2 3 }"},
        {"doubled separators",
         "Mesh quad { 4;; 0;;0;0;,, 1;0;0;,, 1;1;0;, 0;1;0;;; 1;; 4;; 0,,1,2,3;;; }"},
        {"CRLF line ends",
         "Mesh quad {\r\n4;\r\n0;0;0;,\r\n1;0;0;,\r\n1;1;0;,\r\n0;1;0;;\r\n1;\r\n4;0,1,2,3;;\r\n}\r\n"},
        {"no space before the brace, unnamed", std::string("Mesh{") + kQuad + "}"},
        {"GUID after the brace",
         std::string("Mesh quad { <01234567-89ab-cdef-0123-456789ABCDEF> ") + kQuad + "}"},
        {"Header object and unknown objects with nested braces and strings",
         "Header { 1; 0; 1; }\nAnimTicksPerSecond { 24; }\nFoo bar { \"}\" Baz { 1; { ref } } }\n"
         "Mesh quad {" +
             std::string(kQuad) + " Unknown { 1; 2; Deeper { \"x\"; } } }"},
        {"non-ASCII bytes in names and comments",
         "// caf\xc3\xa9 \xff\nMesh m\xc3\xa9sh_\xe4 {" + std::string(kQuad) + "}"},
        // Wine's D3DX refuses exponents: a fault of its own, not the platform's.
        {"numbers in exponent and signed forms",
         "Mesh quad { 4; 0e0;-0;+0;, 1E0;0.0;0;, 10e-1;.1e1;0;, 0;1.;0;; 1; 4; 0,1,2,3;; }"},
    };
    for (const SpellingCase& c : cases) {
        SCOPED_TRACE(c.what);
        xfile::Scene s;
        xfile::Error e;
        // An ASSERT leaves the whole test, not just this turn of the loop, so the indexing below
        // is not reached after a failed parse, and the cases after it do not run either.
        ASSERT_TRUE(xtest::Parse(TextFile(c.body), &s, &e)) << e.message;
        ASSERT_EQ(s.meshes.size(), 1u);
        const xfile::Mesh& m = s.meshes[0];
        // Values are compared, not bits, so the -0 of the signed case equals 0 here. In the same
        // case 10e-1 and .1e1 must both come out as exactly 1.
        EXPECT_EQ(xtest::Vec(m.positions),
                  (std::vector<float>{0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}));
        // The face stays one quad in the scene: a single size of 4 and four indices in file order,
        // not two triangles of three.
        EXPECT_EQ(xtest::Vec(m.faces.faceSizes), std::vector<uint32_t>{4});
        EXPECT_EQ(xtest::Vec(m.faces.indices), (std::vector<uint32_t>{0, 1, 2, 3}));
    }
}

TEST(TextParser, NamesKeepDashesDotsAndLeadingDigits) {
    xfile::Scene s;
    xfile::Error e;
    // Both names hold characters that numbers use too. A reader that took a leading digit for a
    // number would cut 3ds-Root.01 after the 3 and then miss the brace.
    ASSERT_TRUE(xtest::Parse(
        TextFile("Frame 3ds-Root.01 { Mesh 01_mesh.a-b {" + std::string(kQuad) + "} }"), &s, &e))
        << e.message;
    ASSERT_EQ(s.frames.size(), 1u);
    EXPECT_EQ(s.frames[0].name, "3ds-Root.01");
    ASSERT_EQ(s.meshes.size(), 1u);
    EXPECT_EQ(s.meshes[0].name, "01_mesh.a-b");
    // A mesh holds the index of its frame in s.frames, here the first and sole one; a mesh outside
    // a frame has -1, as the table in TemplatesAreReadOnlyWhereTheyBelong expects.
    EXPECT_EQ(s.meshes[0].frame, 0);
}

// Numbers must come out exactly as the C library reads them.
TEST(TextParser, FloatsMatchStrtof) {
    // The list leans on the edges of float: 3.4028235e38 is the largest finite value, 1.4e-45 the
    // smallest subnormal, 1e40 overflows to infinity and -1e-50 shrinks to negative zero. 16777217
    // is 2^24 + 1, halfway between two floats, and rounds to the even one, 16777216. The 23-digit
    // integer does not fit in 64 bits, so digits cannot simply be gathered in an integer of that
    // size.
    const char* numbers[] = {"0.1",
                             "-0.820374",
                             "0.960307",
                             "1e-7",
                             "3.4028235e38",
                             "123456789.123",
                             "0.000000",
                             "-0",
                             "1.17549435e-38",
                             "1.4e-45",
                             "12345678901234567890123",
                             "0.333333333333333333333",
                             "16777217",
                             "1e40",
                             "-1e-50",
                             "6.02214076e23",
                             "2.5",
                             "9999999.5"};
    for (const char* n : numbers) {
        SCOPED_TRACE(n);
        // One vertex and no faces is enough of a mesh to parse, and it puts the number under test
        // at positions[0].
        std::string body = std::string("Mesh m { 1; ") + n + ";0;0;; 0; }";
        xfile::Scene s;
        xfile::Error e;
        ASSERT_TRUE(xtest::Parse(TextFile(body), &s, &e)) << e.message;
        float want = std::strtof(n, nullptr);
        float got = s.meshes[0].positions[0];
        // Bits are compared because == would let 0 pass for -0 and so hide a lost sign.
        EXPECT_EQ(std::memcmp(&want, &got, 4), 0) << got << " vs " << want;
    }
}

// A # opens a comment elsewhere in a text body, but inside a number it has to stay part of the
// number. Taken as a comment here, it would swallow the rest of the line, with the other
// coordinates and the closing brace.
TEST(TextParser, NonFiniteValuesInMicrosoftSpellingAreRead) {
    xfile::Scene s;
    xfile::Error e;
    // The zeros after each word belong to the number and must be consumed with it. The first
    // vertex fills p[0] to p[2] and the second starts at p[3].
    ASSERT_TRUE(xtest::Parse(
        TextFile("Mesh m { 2; 1.#QNAN0;-1.#IND00;1.#INF00;, -1.#INF00;0;0;; 0; }"), &s, &e))
        << e.message;
    const auto& p = s.meshes[0].positions;
    EXPECT_TRUE(std::isnan(p[0]));
    EXPECT_TRUE(std::isnan(p[1]));
    EXPECT_EQ(p[2], std::numeric_limits<float>::infinity());
    EXPECT_EQ(p[3], -std::numeric_limits<float>::infinity());
    // An unknown word after 1.# is refused rather than read as 1 with something behind it. The
    // scene still holds the earlier result, so just the return value and the error are looked at.
    EXPECT_FALSE(xtest::Parse(TextFile("Mesh m { 1; 1.#BOGUS;0;0;; 0; }"), &s, &e));
    EXPECT_EQ(e.status, xfile::Status::Corrupt);
}

// Strings are taken as stored: the platform returns texture names with their doubled
// backslashes. Only an escaped quote is read as a quote, and "\\" pairs up so that a name
// ending in a backslash still ends at its quote.
TEST(TextParser, StringsAreTakenAsStored) {
    // The stored form includes its quotes and goes into the file unchanged. Raw literals keep the
    // backslashes countable: two in a raw row are two in the file, and two in the expected name as
    // well.
    struct {
        const char* stored;
        const char* expect;
    } cases[] = {
        {R"("C:\\dir\\tex.bmp")", R"(C:\\dir\\tex.bmp)"},
        {R"("dir\\")", R"(dir\\)"},
        {R"(".\test.png")", R"(.\test.png)"},  // a lone backslash stays as it is
        {R"("say \"hi\".png")", R"(say "hi".png)"},
        {R"("")", ""},
        {"\"caf\xc3\xa9.png\"", "caf\xc3\xa9.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A texture name counts only inside a Material, so each string needs the full chain of
        // mesh, material list and material around it. The list's 1; 1; 0;; means one material, one
        // face entry, and material 0 for that face.
        std::string body =
            "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshMaterialList { 1; 1; 0;;"
            " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { " +
            std::string(c.stored) + "; } } } }";
        xfile::Scene s;
        xfile::Error e;
        ASSERT_TRUE(xtest::Parse(TextFile(body), &s, &e)) << e.message;
        ASSERT_EQ(s.meshes[0].materials.size(), 1u);
        // This holds for the empty string too: the TextureFilename object sets the flag, whatever
        // the length of the name in it.
        EXPECT_TRUE(s.meshes[0].materials[0].hasTexture);
        EXPECT_EQ(s.meshes[0].materials[0].textureFilename, c.expect);
    }
}

TEST(TextParser, MaterialReferencesResolveByNameGuidOrBoth) {
    // The two materials differ in their red component, 1 for Red and 0 for Blue, so a single
    // number tells which one a reference found.
    const std::string mats =
        "Material Red { <aaaaaaaa-0000-0000-0000-000000000001> 1;0;0;1;; 5; 0;0;0;; 0;0;0;; }\n"
        "Material Blue { <bbbbbbbb-0000-0000-0000-000000000002> 0;0;1;1;; 5; 0;0;0;; 0;0;0;; }\n";
    // Red and the white default both have a red component of 1, so for Nobody it is the warning
    // that shows the reference was not resolved.
    struct {
        const char* ref;
        float red;
        bool warned;
    } cases[] = {
        {"{ Red }", 1, false},
        {"{Blue}", 0, false},
        {"{ <bbbbbbbb-0000-0000-0000-000000000002> }", 0, false},
        {"{ Red <aaaaaaaa-0000-0000-0000-000000000001> }", 1, false},
        {"{ Nobody }", 1, true},  // unresolved: the default (white) material, and a warning
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ref);
        std::string body =
            mats +
            "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshMaterialList { 1; 1; 0;; " +
            c.ref + " } }";
        xfile::Scene s;
        xfile::Error e;
        ASSERT_TRUE(xtest::Parse(TextFile(body), &s, &e)) << e.message;
        // The list declares one material, and it keeps that size when the reference finds nothing,
        // because the default takes the empty place.
        ASSERT_EQ(s.meshes[0].materials.size(), 1u);
        EXPECT_EQ(s.meshes[0].materials[0].faceColor[0], c.red);
        EXPECT_EQ(!s.warnings.empty(), c.warned);
    }
}

// A template is read only where the parser's table places it; anywhere else it is skipped as
// an unknown object would be, its children with it. Names match in any case.
TEST(TextParser, TemplatesAreReadOnlyWhereTheyBelong) {
    // The fragments below are joined in different places by the rows, so that a row differs from
    // another in where an object stands rather than in what it says.
    const std::string tri = "3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;;";
    const std::string normals = "MeshNormals { 1; 0;0;1;; 1; 3; 0,0,0;; }";
    // Green is 0 here and 1 in the default material, which is how a row tells a resolved reference
    // from one that fell back to white.
    const std::string red = "Material Red { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }";
    const std::string listOfRed = "MeshMaterialList { 1; 1; 0;; { Red } }";
    struct {
        const char* what;
        std::string body;
        size_t meshes, frames;
        // An index into the scene's frames, or -1 when the mesh is in none.
        int frame;     // the first mesh's
        bool normals;  // the first mesh's
        float
            green;  // of the first mesh's first material: 0 for Red, 1 for the plain white one; -1 no list
        bool textured;  // the same material
        // Rows that leave this out expect no warning. The one row that sets it has Red directly in
        // the mesh, where it is skipped; the list's reference then finds nothing, warns, and
        // yields the white material.
        bool warned = false;
    } cases[] = {
        {"mesh children at top level", normals + " " + listOfRed + " Mesh m { " + tri + " }", 1, 0,
         -1, false, -1, false},
        {"mesh children in a frame", "Frame f { " + normals + " Mesh m { " + tri + " } }", 1, 1, 0,
         false, -1, false},
        {"a mesh in a mesh", "Mesh a { " + tri + " Mesh b { " + tri + " } }", 1, 0, -1, false, -1,
         false},
        {"a frame in a mesh", "Mesh a { " + tri + " Frame f { Mesh b { " + tri + " } } }", 1, 0, -1,
         false, -1, false},
        {"a material in a frame is found by its references",
         "Frame f { " + red + " } Mesh a { " + tri + " " + listOfRed + " }", 1, 1, -1, false, 0,
         false},
        {"a material in a mesh, outside its list, is not",
         "Mesh a { " + tri + " " + red + " " + listOfRed + " }", 1, 0, -1, false, 1, false, true},
        {"a texture name outside a material",
         "Mesh a { " + tri +
             " TextureFilename { \"a.png\"; } MeshMaterialList { 1; 1; 0;; TextureFilename { \"b.png\"; }"
             " Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }",
         1, 0, -1, false, 1, false},
        {"names in any case",
         "FRAME f { mesh a { " + tri +
             " meshnormals { 1; 0;0;1;; 1; 3; 0,0,0;; } meshmateriallist { 1; 1; 0;;"
             " material { 1;0;1;1;; 0; 0;0;0;; 0;0;0;; TEXTUREFILENAME { \"c.png\"; } } } } }",
         1, 1, 0, true, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xfile::Scene s;
        xfile::Error e;
        ASSERT_TRUE(xtest::Parse(TextFile(c.body), &s, &e)) << e.message;
        ASSERT_EQ(s.meshes.size(), c.meshes);
        EXPECT_EQ(s.frames.size(), c.frames);
        EXPECT_EQ(s.meshes[0].frame, c.frame);
        EXPECT_EQ(s.meshes[0].hasNormals, c.normals);
        EXPECT_EQ(!s.warnings.empty(), c.warned);  // a template read out of place may complain
        // A negative green stands for a mesh without a material list, so the flag must agree with
        // the sign before any material is indexed.
        ASSERT_EQ(s.meshes[0].hasMaterialList, c.green >= 0);
        if (c.green < 0) continue;
        ASSERT_EQ(s.meshes[0].materials.size(), 1u);
        EXPECT_EQ(s.meshes[0].materials[0].faceColor[1], c.green);
        EXPECT_EQ(s.meshes[0].materials[0].hasTexture, c.textured);
    }
}

// Failures name the cause and the line and column of the offending text (the header is line 1).
TEST(TextParser, ErrorsCarryLineAndColumn) {
    struct {
        const char* what;
        std::string body;
        xfile::Status status;
        uint32_t line, column;
    } cases[] = {
        {"letter where a number belongs", "Mesh m {\n 3; 0;0;0;,\n 1;x;0;,", xfile::Status::Corrupt,
         4, 4},
        {"input ends inside the mesh", "Mesh m {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3; 0,1,2;;\n",
         xfile::Status::UnexpectedEnd, 5, 1},
        {"stray closing brace", "Mesh m { 0; 0; }\n  }", xfile::Status::Corrupt, 3, 3},
        {"face refers to a missing vertex", "Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3; 0,1,7;; }",
         xfile::Status::IndexOutOfRange, 3, 12},
        {"vertex count larger than the file", "\nMesh m { 4000000000; 0;0;0;; }",
         xfile::Status::TooLarge, 3, 10},
        {"integer overflow", "Mesh m { 4294967296; }", xfile::Status::Corrupt, 2, 10},
        {"unterminated string",
         "Material m { 1;1;1;1;; 0; 0;0;0;; 0;0;0;;\n TextureFilename { \"abc }}",
         xfile::Status::UnexpectedEnd, 3, 20},
        {"object without a brace", "Mesh m 3;", xfile::Status::Corrupt, 2, 8},
        {"malformed GUID", "Mesh m { <1234> }", xfile::Status::Corrupt, 2, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        xfile::Scene s;
        xfile::Error e;
        ASSERT_FALSE(xtest::Parse(TextFile(c.body), &s, &e));
        EXPECT_EQ(e.status, c.status) << e.message;
        EXPECT_EQ(e.line, c.line) << e.message;
        EXPECT_EQ(e.column, c.column) << e.message;
        // The position is given twice, in the fields and in the message text, and the two must
        // name the same line.
        EXPECT_NE(e.message.find("line " + std::to_string(c.line)), std::string::npos) << e.message;
    }
}

TEST(TextParser, HeaderIsChecked) {
    // These are whole files, passed through ToBytes, since TextFile would put a good header in
    // front. A header is 16 bytes: the magic, the version, the encoding and the float size, four
    // bytes each. The second row has 15 bytes and so ends early; a wrong magic is an unknown
    // format, while a known magic with another value in a later field is unsupported.
    struct {
        std::string file;
        xfile::Status status;
    } cases[] = {
        {"", xfile::Status::UnexpectedEnd},
        {"xof 0303txt 003", xfile::Status::UnexpectedEnd},
        {"xff 0303txt 0032\n", xfile::Status::UnknownFormat},
        {"xof 0304txt 0032\n", xfile::Status::Unsupported},
        {"xof 0303zip 0032\n", xfile::Status::Unsupported},
        {"xof 0303txt 0016\n", xfile::Status::Unsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        xfile::Scene s;
        xfile::Error e;
        EXPECT_FALSE(xtest::Parse(xtest::ToBytes(c.file), &s, &e));
        EXPECT_EQ(e.status, c.status) << e.message;
    }
    // Both versions and both float sizes are accepted; the header is recorded.
    for (const char* h : {"xof 0302txt 0032", "xof 0303txt 0064"}) {
        xfile::Scene s;
        xfile::Error e;
        EXPECT_TRUE(xtest::Parse(xtest::ToBytes(std::string(h) + "\nMesh m { 0; 0; }"), &s, &e))
            << h << e.message;
        // h[7] is the last digit of the version and h[15] the last digit of the float size, so
        // 0302 gives minor version 2 and 0064 gives 64 bits.
        EXPECT_EQ(s.versionMinor, h[7] == '2' ? 2 : 3);
        EXPECT_EQ(s.floatBits, h[15] == '4' ? 64u : 32u);
    }
}

TEST(TextParser, FramesNestWithinABound) {
    std::string deep;
    // Builds exactly kMaxDepth frames, one inside the other, with the mesh in the innermost. The
    // mesh's own braces must not push the file over the bound. All frames share one name, which is
    // allowed.
    for (unsigned i = 0; i < xfile::kMaxDepth; ++i) deep += "Frame f { ";
    deep += "Mesh m { 0; 0; }";
    for (unsigned i = 0; i < xfile::kMaxDepth; ++i) deep += " }";
    xfile::Scene s;
    xfile::Error e;
    ASSERT_TRUE(xtest::Parse(TextFile(deep), &s, &e)) << e.message;
    EXPECT_EQ(s.frames.size(), size_t(xfile::kMaxDepth));
    // Frames are stored in the order they open, outermost first, so the innermost has the last
    // index.
    EXPECT_EQ(s.meshes[0].frame, int(xfile::kMaxDepth) - 1);
    // One more frame around the same text is the smallest file past the bound; together with the
    // parse above it pins the limit from both sides.
    EXPECT_FALSE(xtest::Parse(TextFile("Frame f { " + deep + " }"), &s, &e));
    EXPECT_EQ(e.status, xfile::Status::NestingTooDeep);
}

}  // namespace
