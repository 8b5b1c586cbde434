// The D3DX8 loader's view of a file: meshes collapsed into one, frame transforms applied,
// faces fanned, materials and subsets, normal duplication, vertex formats and fill rules.
#include <d3d8.h>
#include <gtest/gtest.h>

#include <cmath>

#include "xfile_test_util.h"

namespace {

using xtest::TextFile;
using xtest::VertexFloat;

constexpr uint32_t kXyz = D3DFVF_XYZ, kNormal = D3DFVF_NORMAL, kDiffuse = D3DFVF_DIFFUSE,
                   kTex1 = D3DFVF_TEX1;

d3dx8::MeshData BuildText(const std::string& body, unsigned threads = 1) {
    d3dx8::MeshData md;
    std::string err;
    EXPECT_TRUE(xtest::Build(TextFile(body), &md, &err, threads)) << err;
    return md;
}

const char* kTri = "3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;;";

// Wine's D3DX applies the parent's matrix first and moves normals like points (translation
// added, no inverse transpose): both are Wine's own faults, which this pins against.
TEST(MeshBuilder, FrameChainTransformsPositionsAndNormals) {
    // Child scales x by 2, parent translates by (10, 20, 30): v * child * parent.
    std::string body =
        "Frame parent { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,30,1;; }\n"
        "  Frame child { FrameTransformMatrix { 2,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
        "    Mesh m { 2; 1;1;1;, 0;0;0;; 1; 3; 0,1,1;;\n"
        "      MeshNormals { 1; 0.70710678;0.70710678;0;; 1; 3; 0,0,0;; } } } }\n";
    d3dx8::MeshData md = BuildText(body);
    ASSERT_EQ(md.fvf, kXyz | kNormal);
    ASSERT_EQ(md.stride, 24u);
    EXPECT_FLOAT_EQ(VertexFloat(md, 0, 0), 12.0f);
    EXPECT_FLOAT_EQ(VertexFloat(md, 0, 4), 21.0f);
    EXPECT_FLOAT_EQ(VertexFloat(md, 0, 8), 31.0f);
    // Inverse transpose of scale (2, 1, 1) takes (1, 1, 0) to (0.5, 1, 0), renormalised.
    float len = std::sqrt(0.25f + 1.0f);
    EXPECT_NEAR(VertexFloat(md, 0, 12), 0.5f / len, 1e-6);
    EXPECT_NEAR(VertexFloat(md, 0, 16), 1.0f / len, 1e-6);
    EXPECT_NEAR(VertexFloat(md, 0, 20), 0.0f, 1e-6);
}

TEST(MeshBuilder, MirroringFrameKeepsNormalsFacingOut) {
    std::string body =
        "Frame f { FrameTransformMatrix { -1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
        "  Mesh m { 1; 1;0;0;; 1; 3; 0,0,0;; MeshNormals { 1; 1;0;0;; 1; 3; 0,0,0;; } } }\n";
    d3dx8::MeshData md = BuildText(body);
    EXPECT_FLOAT_EQ(VertexFloat(md, 0, 0), -1.0f);
    EXPECT_FLOAT_EQ(VertexFloat(md, 0, 12), -1.0f);
}

TEST(MeshBuilder, PolygonsAreFannedInTheirWinding) {
    d3dx8::MeshData md = BuildText(
        "Mesh m { 5; 0;0;0;, 1;0;0;, 2;1;0;, 1;2;0;, 0;1;0;; 3; 5; 0,1,2,3,4;, 2; 0,1;, 3; 4,3,2;; }");
    EXPECT_EQ(md.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 4, 3,
                                                 2}));  // 2-corner face dropped
    ASSERT_EQ(md.subsets.size(), 1u);
    EXPECT_EQ(md.subsets[0].indexCount, 12u);
    EXPECT_EQ(md.vertexCount, 5u);
    EXPECT_EQ(md.fvf, kXyz);
}

TEST(MeshBuilder, MaterialsAppendPerMeshAndSubsetsGroupFaces) {
    std::string body =
        "Mesh a { 3; 0;0;0;, 1;0;0;, 0;1;0;; 3; 3; 0,1,2;, 3; 2,1,0;, 3; 0,2,1;;\n"
        "  MeshMaterialList { 2; 3; 1, 0, 1;;\n"
        "    Material { 1;0;0;1;; 10; 0.5;0.5;0.5;; 0.1;0.2;0.3;; }\n"
        "    Material { 0;1;0;0.5;; 20; 0;0;0;; 0;0;0;; TextureFileName { \"green.png\"; } } } }\n"
        "Mesh b { " +
        std::string(kTri) +
        " }\n"  // no material list: a default of its own
        "Mesh c { 3; 0;0;1;, 1;0;1;, 0;1;1;; 2; 3; 0,1,2;, 3; 2,1,0;;\n"
        "  MeshMaterialList { 1; 1; 0;; Material { 0;0;1;1;; 0; 0;0;0;; 0;0;0;; } } }\n";
    d3dx8::MeshData md = BuildText(body);
    ASSERT_EQ(md.materials.size(), 4u);
    ASSERT_EQ(md.subsets.size(), 4u);
    // Material mapping.
    EXPECT_EQ(md.materials[0].diffuse[0], 1.0f);
    EXPECT_EQ(md.materials[0].power, 10.0f);
    EXPECT_EQ(md.materials[0].specular[1], 0.5f);
    EXPECT_EQ(md.materials[0].emissive[2], 0.3f);
    // The platform's alphas: diffuse as stored, specular and emissive 1, ambient (0, 0, 0, 1).
    EXPECT_EQ(md.materials[0].diffuse[3], 1.0f);
    EXPECT_EQ(md.materials[0].specular[3], 1.0f);
    EXPECT_EQ(md.materials[0].emissive[3], 1.0f);
    EXPECT_EQ((std::vector<float>(md.materials[0].ambient, md.materials[0].ambient + 4)),
              (std::vector<float>{0, 0, 0, 1}));
    EXPECT_FALSE(md.materials[0].hasTexture);
    EXPECT_EQ(md.materials[1].diffuse[3], 0.5f);
    EXPECT_TRUE(md.materials[1].hasTexture);
    EXPECT_EQ(md.materials[1].textureFilename, "green.png");
    // Mesh b has no list while the others have: it gets the default material, one of its own
    // (Wine gives it none, so its faces would name c's material; the platform is not known).
    const d3dx8::MeshMaterial& def = md.materials[2];
    EXPECT_EQ((std::vector<float>(def.diffuse, def.diffuse + 4)),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));
    EXPECT_EQ((std::vector<float>(def.specular, def.specular + 4)),
              (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));
    EXPECT_EQ(def.power, 0.0f);
    EXPECT_FALSE(def.hasTexture);
    // Subsets: material 0 has a's face 1, material 1 has a's faces 0 and 2, material 2 is b's
    // face, material 3 both faces of c (the one face index repeats: Wine's D3DX refuses a list
    // shorter than the faces, which the platform reads). Each mesh's indices are
    // offset by the vertices before it (3 for b, 6 for c), not by the indices before it as
    // Wine's D3DX does (9 for b): a Wine fault.
    EXPECT_EQ(md.indices,
              (std::vector<uint32_t>{2, 1, 0, 0, 1, 2, 0, 2, 1, 3, 4, 5, 6, 7, 8, 8, 7, 6}));
    const uint32_t first[] = {0, 3, 9, 12}, count[] = {3, 6, 3, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(md.subsets[i].firstIndex, first[i]) << i;
        EXPECT_EQ(md.subsets[i].indexCount, count[i]) << i;
    }
}

// The platform's default: only when no mesh of the file has a material list, and then exactly
// one material for the whole file, whatever the number of meshes and frames.
TEST(MeshBuilder, FileWithoutMaterialListsGetsOneGreyDefaultMaterial) {
    const std::string one = "Mesh a { " + std::string(kTri) + " }";
    const std::string three =
        "Frame f { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,2,1;; }\n" + one +
        " Frame g { Mesh b { " + kTri + " } } }\nMesh c { " + kTri + " }";
    for (const std::string& body : {one, three}) {
        SCOPED_TRACE(body);
        d3dx8::MeshData md = BuildText(body);
        ASSERT_EQ(md.materials.size(), 1u);
        ASSERT_EQ(md.subsets.size(), 1u);
        EXPECT_EQ(md.subsets[0].indexCount, md.indices.size());  // every face is drawn with it
        const d3dx8::MeshMaterial& m = md.materials[0];
        EXPECT_EQ((std::vector<float>(m.diffuse, m.diffuse + 4)),
                  (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));
        EXPECT_EQ((std::vector<float>(m.specular, m.specular + 4)),
                  (std::vector<float>{0.5f, 0.5f, 0.5f, 0}));
        EXPECT_EQ((std::vector<float>(m.ambient, m.ambient + 4)), (std::vector<float>{0, 0, 0, 0}));
        EXPECT_EQ((std::vector<float>(m.emissive, m.emissive + 4)),
                  (std::vector<float>{0, 0, 0, 0}));
        EXPECT_EQ(m.power, 0.0f);
        EXPECT_FALSE(m.hasTexture);
    }
    EXPECT_EQ(BuildText(three).indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Matrices in one frame accumulate in file order: each applies to the meshes and frames that
// follow it, on top of the ones before (v * later * earlier * parent); a mesh before any matrix
// is untransformed.
TEST(MeshBuilder, FrameMatricesAccumulateInFileOrder) {
    auto z0 = [](const d3dx8::MeshData& md, uint32_t v) { return VertexFloat(md, v, 8); };
    d3dx8::MeshData md = BuildText(
        "Frame f { Mesh a { " + std::string(kTri) +
        " } FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,2,1;; }\n"
        "Mesh b { " +
        kTri +
        " } FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,3,1;; }\n"
        "Mesh c { " +
        kTri + " } }");
    ASSERT_EQ(md.vertexCount, 9u);
    EXPECT_EQ(z0(md, 0), 0.0f);
    EXPECT_EQ(z0(md, 3), 2.0f);
    EXPECT_EQ(z0(md, 6), 5.0f);
    // Order: a translation by (0, 0, 2), then a quarter turn about z: (1, 0, 0) turns to
    // (0, 1, 0) first and is moved after, to (0, 1, 2).
    md = BuildText("Frame f { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,2,1;; }\n"
                   "FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 0,0,0,1;; }\nMesh a { " +
                   std::string(kTri) + " } }");
    EXPECT_EQ(VertexFloat(md, 1, 0), 0.0f);
    EXPECT_EQ(VertexFloat(md, 1, 4), 1.0f);
    EXPECT_EQ(VertexFloat(md, 1, 8), 2.0f);
    // A child frame takes its parent's matrix as it was where the child begins.
    md = BuildText("Frame f { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,2,1;; }\n"
                   "Frame g { Mesh a { " +
                   std::string(kTri) +
                   " } }\n"
                   "FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,3,1;; } }");
    EXPECT_EQ(z0(md, 0), 2.0f);
}

// A reference to a mesh inside a frame places that mesh again there, its materials too (as
// Wine's D3DX does). References to what is not a mesh read before change nothing.
TEST(MeshBuilder, MeshReferencedInAFramePlacesItAgain) {
    const std::string mesh =
        "Mesh shared { " + std::string(kTri) +
        " MeshMaterialList { 1; 1; 0;; Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } } }\n";
    d3dx8::MeshData md = BuildText(
        mesh + "Frame f { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,4,1;; }\n"
               "{ shared } { nothing } }\n{ shared }\n");
    ASSERT_EQ(md.vertexCount,
              6u);  // the mesh, and its copy in f; the other references change nothing
    ASSERT_EQ(md.materials.size(), 2u);
    EXPECT_EQ(md.materials[1].diffuse[0], 1.0f);
    EXPECT_EQ(VertexFloat(md, 3, 8), 4.0f);
    EXPECT_EQ(md.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));

    // How many copies a file may ask for: Sizes.CopiesReferencesPlaceAreBounded.
}

TEST(MeshBuilder, FaceMaterialIdBeyondTheListIsDrawnByNoSubset) {
    d3dx8::MeshData md = BuildText(
        "Mesh a { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2; 3; 0,1,2;, 3; 2,1,0;;\n"
        "  MeshMaterialList { 1; 2; 0, 5;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } } }");
    ASSERT_EQ(md.subsets.size(), 1u);
    EXPECT_EQ(md.indices, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(MeshBuilder, NormalFaceListDuplicatesVerticesThatTakeDifferentNormals) {
    // Two triangles share the edge 1-2; the second face gives vertices 1 and 2 another normal.
    // Normals 0 and 2 are equal in value, so corner (0, n2) needs no copy.
    std::string body = "Mesh m { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3; 0,1,2;, 3; 2,1,3;;\n"
                       "  MeshNormals { 3; 0;0;1;, 0;1;0;, 0;0;1;; 2; 3; 0,0,2;, 3; 1,1,1;; }\n"
                       "  MeshTextureCoords { 4; 0;0;, 1;0;, 0;1;, 1;1;; } }";
    d3dx8::MeshData md = BuildText(body);
    ASSERT_EQ(md.fvf, kXyz | kNormal | kTex1);
    ASSERT_EQ(md.vertexCount, 6u);  // 4 positions + copies of 2 and 1
    EXPECT_EQ(md.indices, (std::vector<uint32_t>{0, 1, 2, 4, 5, 3}));
    // Copies carry their position and texture coordinates, and the other normal.
    EXPECT_EQ(VertexFloat(md, 4, 0), 0.0f);
    EXPECT_EQ(VertexFloat(md, 4, 4), 1.0f);
    EXPECT_EQ(VertexFloat(md, 4, 16), 1.0f);  // normal y
    EXPECT_EQ(VertexFloat(md, 4, 28), 1.0f);  // v
    EXPECT_EQ(VertexFloat(md, 5, 0), 1.0f);
    EXPECT_EQ(VertexFloat(md, 5, 24), 1.0f);  // u
    EXPECT_EQ(VertexFloat(md, 1, 20), 1.0f);  // original keeps its first normal (z)
}

// Exporters mostly index normals like positions; a vertex no face uses still gets no normal
// (0, 0, 0), as on the platform.
TEST(MeshBuilder, UnusedVertexHasNoNormal) {
    d3dx8::MeshData md = BuildText(
        "Mesh m { 4; 0;0;0;, 9;9;9;, 1;0;0;, 0;1;0;; 1; 3; 0,2,3;;\n"
        "  MeshNormals { 4; 0;0;1;, 1;0;0;, 0;0;1;, 0;0;1;; 1; 3; 0,2,3;; } }");
    ASSERT_EQ(md.fvf, kXyz | kNormal);
    EXPECT_EQ(VertexFloat(md, 1, 12), 0.0f);
    EXPECT_EQ(VertexFloat(md, 0, 20), 1.0f);
}

// One position with a different normal at every corner: one vertex per distinct normal, the
// repeats of a normal value share their copy (a hostile shape for the duplicate search).
TEST(MeshBuilder, NormalCopiesAreSharedPerDistinctValue) {
    const int faces = 20000;
    std::string body = "Mesh m { 1; 0;0;0;; " + std::to_string(faces) + ";";
    for (int f = 0; f < faces; ++f) body += (f ? ",3;0,0,0" : "3;0,0,0");
    body += "; MeshNormals { " + std::to_string(faces) + ";";
    for (int i = 0; i < faces; ++i) body += (i ? ",0;" : "0;") + std::to_string(i % 5000) + ";1;";
    body += "; " + std::to_string(faces) + ";";
    for (int f = 0; f < faces; ++f)
        body += (f ? "," : "") + std::string("3;") + std::to_string(f) + "," + std::to_string(f) +
                "," + std::to_string(f);
    body += "; } }";
    d3dx8::MeshData md = BuildText(body);
    EXPECT_EQ(md.vertexCount, 5000u);  // normal values repeat every 5000 normals
    ASSERT_EQ(md.indices.size(), size_t(faces) * 3);
    EXPECT_EQ(md.indices[3 * 5001], md.indices[3 * 1]);
    EXPECT_EQ(VertexFloat(md, md.indices[3 * 7777], 16), 2777.0f);  // normal y, untransformed
}

TEST(MeshBuilder, MergedMeshesFillWhatTheyLack) {
    std::string body = "Mesh coloured { " + std::string(kTri) +
                       "  MeshVertexColors { 2; 0; 1;0;0;1;;, 2; 0;0.5;1;0.25;;; }\n"
                       "  MeshTextureCoords { 3; 0.25;0.75;, 1;0;, 0;1;; } }\n"
                       "Mesh plain { " +
                       kTri + " MeshNormals { 1; 0;0;-1;; 1; 3; 0,0,0;; } }\n";
    d3dx8::MeshData md = BuildText(body);
    ASSERT_EQ(md.fvf, kXyz | kNormal | kDiffuse | kTex1);
    ASSERT_EQ(md.stride, 36u);
    ASSERT_EQ(md.vertexCount, 6u);
    auto color = [&](uint32_t v) {
        uint32_t c;
        std::memcpy(&c, md.vertices.data() + size_t(v) * md.stride + 24, 4);
        return c;
    };
    EXPECT_EQ(color(0), 0xffff0000u);
    // Not listed, or a mesh without colours: opaque white. Wine's D3DX gives 0x00ffffff and 0;
    // the platform is not known, and as the lit diffuse colour (D3DMCS_COLOR1 by default) 0
    // would turn that mesh black.
    EXPECT_EQ(color(1), 0xffffffffu);
    EXPECT_EQ(color(2), 0x400080ffu);
    EXPECT_EQ(color(3), 0xffffffffu);
    EXPECT_EQ(VertexFloat(md, 0, 28), 0.25f);
    EXPECT_EQ(VertexFloat(md, 0, 32), 0.75f);
    EXPECT_EQ(VertexFloat(md, 3, 28), 0.0f);  // mesh without texture coordinates
    EXPECT_EQ(VertexFloat(md, 0, 12) * VertexFloat(md, 0, 12) +
                  VertexFloat(md, 0, 20) * VertexFloat(md, 0, 20),
              0.0f);  // mesh without normals
    EXPECT_EQ(VertexFloat(md, 3, 20), -1.0f);
}

// Each channel clamped to 0..1, then x * 255 + 0.5 truncated, as the platform rounds.
TEST(MeshBuilder, VertexColoursRoundAndClampPerChannel) {
    d3dx8::MeshData md = BuildText(
        "Mesh m { " + std::string(kTri) +
        " MeshVertexColors { 3; 0; 0.1;0.2;0.3;0.1;;, 1; 1.5;-0.5;0.501960814;1;;,"
        " 2; 0.00196;0.998;0.5;0;;; } }");
    ASSERT_EQ(md.fvf, kXyz | kDiffuse);
    const uint32_t want[] = {0x1a1a334du, 0xffff0080u, 0x0000fe80u};
    for (uint32_t v = 0; v < 3; ++v) {
        uint32_t c;
        std::memcpy(&c, md.vertices.data() + size_t(v) * md.stride + 12, 4);
        EXPECT_EQ(c, want[v]) << v;
    }
}

// DeclData and FVFData are skipped as the platform skips them: the vertex format comes from
// MeshNormals, MeshVertexColors and MeshTextureCoords alone, even where a declaration holds
// normals and texture coordinates for every vertex.
TEST(MeshBuilder, DeclDataAndFvfDataAreSkipped) {
    // 1065353216 is 1.0f, 1056964608 is 0.5f: a FLOAT3 normal and a FLOAT2 texture coordinate
    // per vertex, sized right for the three vertices.
    const std::string decl =
        "DeclData { 2; 2;0;3;0;, 1;0;5;0;; 15; 0,0,1065353216, 1056964608,0, 0,1065353216,0, 0,1056964608,"
        " 1065353216,0,0, 1065353216,1065353216;; }";
    const std::string fvf =
        "FVFData { 272; 15; 0,0,1065353216, 1056964608,0, 0,1065353216,0, 0,1056964608,"
        " 1065353216,0,0, 1065353216,1065353216;; }";
    for (const std::string& extra : {decl, fvf}) {
        SCOPED_TRACE(extra.substr(0, 8));
        EXPECT_EQ(BuildText("Mesh m { " + std::string(kTri) + extra + " }").fvf, kXyz);
        // Beside the plain templates, theirs are what the mesh gets.
        d3dx8::MeshData md = BuildText("Mesh m { " + std::string(kTri) + extra +
                                       " MeshTextureCoords { 3; 9;9;, 9;9;, 9;9;; } }");
        ASSERT_EQ(md.fvf, kXyz | kTex1);
        EXPECT_EQ(VertexFloat(md, 0, 12), 9.0f);
    }
}

// Every repair of a material list is recorded, so that VARNELLE_DEBUG=1 can report it.
TEST(MeshBuilder, MaterialListRepairsAreEachRecorded) {
    const char* red = "Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; }";
    const std::string quad = "4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3; 0,1,2;, 3; 0,2,3;;";
    struct {
        std::string list;
        const char* warning;
    } cases[] = {
        {"1; 1; 0;; " + std::string(red),
         "material list has 1 face indexes for 2 faces: the last one repeats"},
        {"1; 3; 0,0,0;; " + std::string(red), "more face indexes than the mesh has faces"},
        {"1; 0; " + std::string(red), "without face indexes"},
        {"1; 2; 0,0;; " + std::string(red) + red, "holds 2 materials, declares 1"},
        {"2; 2; 0,1;; " + std::string(red), "declares 2 materials, holds 1"},
        {"1; 2; 0,5;; " + std::string(red), "beyond the material list are not drawn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        xfile::Scene s;
        xfile::Error e;
        ASSERT_TRUE(xtest::Parse(
            TextFile("Mesh m { " + quad + " MeshMaterialList { " + c.list + " } }"), &s, &e))
            << e.message;
        ASSERT_EQ(s.warnings.size(), 1u);
        EXPECT_NE(s.warnings[0].find(c.warning), std::string::npos) << s.warnings[0];
    }
}

// What fills a slot the file leaves empty (a reference that names nothing, a material fewer
// than declared) is the plain white material, not the platform's grey default, which only a
// mesh without any list gets.
TEST(MeshBuilder, EmptyMaterialSlotsArePlainWhite) {
    const std::string quad = "4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;; 2; 3; 0,1,2;, 3; 0,2,3;;";
    const std::string red =
        "Material { 1;0;0;1;; 5; 1;1;1;; 0.5;0.5;0.5;; TextureFilename { \"r.png\"; } }";
    for (const std::string& list : {"2; 2; 0,1;; " + red, "2; 2; 0,1;; " + red + " { Nobody }"}) {
        SCOPED_TRACE(list);
        d3dx8::MeshData md = BuildText("Mesh m { " + quad + " MeshMaterialList { " + list + " } }");
        ASSERT_EQ(md.materials.size(), 2u);
        const d3dx8::MeshMaterial& plain = md.materials[1];
        auto rgba = [](const float* c) { return std::vector<float>(c, c + 4); };
        EXPECT_EQ(rgba(plain.diffuse), (std::vector<float>{1, 1, 1, 1}));
        EXPECT_EQ(rgba(plain.ambient), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(rgba(plain.specular), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(rgba(plain.emissive), (std::vector<float>{0, 0, 0, 1}));
        EXPECT_EQ(plain.power, 0.0f);
        EXPECT_FALSE(plain.hasTexture);
        ASSERT_EQ(md.subsets.size(), 2u);
        EXPECT_EQ(md.subsets[1].indexCount, 3u);  // the second face, drawn with it
    }
}

TEST(MeshBuilder, InconsistentNormalsAndTexCoordsAreRepaired) {
    struct {
        const char* what;
        std::string extra;
        uint32_t fvf;
        float normalZ;  // of vertex 1
    } cases[] = {
        {"normal faces count differs, one normal per vertex: used per vertex",
         "MeshNormals { 3; 0;0;1;, 0;0;2;, 0;0;3;; 0; }", kXyz | kNormal, 2},
        {"normal index beyond the normals, not per vertex: dropped",
         "MeshNormals { 1; 0;0;1;; 1; 3; 0,0,5;; }", kXyz, 0},
        {"face sizes differ: dropped", "MeshNormals { 1; 0;0;1;; 1; 4; 0,0,0,0;; }", kXyz, 0},
        {"too few texture coordinates: the rest are (0, 0)", "MeshTextureCoords { 1; 0.5;0.5;; }",
         kXyz | kTex1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = "Mesh m { " + std::string(kTri) + c.extra + " }";
        xfile::Scene s;
        xfile::Error e;
        ASSERT_TRUE(xtest::Parse(TextFile(body), &s, &e)) << e.message;
        EXPECT_FALSE(s.warnings.empty());
        d3dx8::MeshData md = BuildText(body);
        EXPECT_EQ(md.fvf, c.fvf);
        if (c.fvf & kNormal) {
            EXPECT_EQ(VertexFloat(md, 1, 20), c.normalZ);
        }
        if (c.fvf & kTex1) {
            EXPECT_EQ(VertexFloat(md, 1, 12), 0.0f);
        }
    }
}

// Found by the fuzzer: a mesh with no faces (and no normals) once handed a null pointer to memcpy.
TEST(MeshBuilder, MeshWithoutFacesGivesVerticesAndAnEmptySubset) {
    d3dx8::MeshData md = BuildText("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 0; }");
    EXPECT_EQ(md.vertexCount, 3u);
    EXPECT_TRUE(md.indices.empty());
    ASSERT_EQ(md.subsets.size(), 1u);
    EXPECT_EQ(md.subsets[0].indexCount, 0u);
}

TEST(MeshBuilder, RefusesFilesWithoutMeshes) {
    d3dx8::MeshData md;
    std::string err;
    EXPECT_FALSE(xtest::Build(TextFile("Frame f { }"), &md, &err));
    EXPECT_NE(err.find("empty_scene"), std::string::npos) << err;
    EXPECT_FALSE(
        xtest::Build(TextFile("Mesh m { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1"), &md, &err));
    EXPECT_NE(err.find("unexpected_end"), std::string::npos) << err;
}

// Adjacency joins faces by the positions as written: across vertices split for normals, and
// across meshes that meet only once their frames have moved them.
TEST(MeshBuilder, AdjacencyJoinsFacesByTheirWrittenPositions) {
    const uint32_t none = 0xffffffffu;
    struct Case {
        const char* what;
        std::string body;
        std::vector<uint32_t> across;
    } cases[] = {
        {"split for normals",
         "Mesh m { 4; 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;; 2; 3; 0,1,2;, 3; 2,1,3;;\n"
         "  MeshNormals { 3; 0;0;1;, 0;1;0;, 0;0;1;; 2; 3; 0,0,2;, 3; 1,1,1;; } }",
         {none, 1, none, 0, none, none}},
        {"moved by a frame",
         "Mesh a { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }\n"
         "Frame f { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,1,0,1;; }\n"
         "  Mesh b { 3; 0;0;0;, -1;0;0;, 0;-1;0;; 1; 3; 0,1,2;; } }",
         {none, 1, none, none, 0, none}},
        {"unmoved, the same meshes meet nowhere",
         "Mesh a { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; }\n"
         "Mesh b { 3; 0;0;0;, -1;0;0;, 0;-1;0;; 1; 3; 0,1,2;; }",
         {none, none, none, none, none, none}},
    };
    for (const Case& c : cases) {
        for (unsigned threads : {1u, 4u}) {
            d3dx8::BuildOptions o;
            o.threads = threads;
            o.adjacency = true;
            const xtest::Bytes file = TextFile(c.body);
            d3dx8::MeshData md;
            failure::Failure err;
            ASSERT_TRUE(d3dx8::BuildMeshFromMemory(file.data(), file.size(), &md, &err, o))
                << c.what << ": " << err.message;
            EXPECT_EQ(md.adjacency, c.across) << c.what << ", " << threads << " threads";
            EXPECT_EQ(md.adjacency, xtest::AdjacencyOf(md)) << c.what;
        }
    }
    // Without the option there is none.
    EXPECT_TRUE(BuildText(cases[0].body).adjacency.empty());
}

// Each stage runs once and after the one before; a failed stage ends the build with its reason.
TEST(MeshBuilder, StagesRunOnceInOrderAndAFailureEndsTheBuild) {
    const xtest::Bytes good = TextFile(std::string("Mesh m { ") + kTri + " }");
    uint32_t indices[3];
    uint8_t vertices[3 * 12];
    {
        d3dx8::MeshBuild build;
        EXPECT_FALSE(build.WriteIndices(indices, true, nullptr));
        EXPECT_NE(build.error().find("out of order"), std::string::npos) << build.error();
        EXPECT_EQ(build.status(), failure::Status::BadCall)
            << "the caller's mistake, not the file's";
        EXPECT_FALSE(build.Prepare(good.data(), good.size())) << "a build that failed stays failed";
    }
    {
        d3dx8::MeshBuild build;
        ASSERT_TRUE(build.Prepare(good.data(), good.size()));
        EXPECT_EQ(build.sizes().indexCount, 3u);
        EXPECT_TRUE(build.sizes().subsetVertices.empty())
            << "known only once the indices are written";
        EXPECT_FALSE(build.WriteVertices(vertices, nullptr));
        EXPECT_FALSE(build.WriteIndices(indices, true, nullptr));
    }
    {
        d3dx8::MeshBuild build;
        ASSERT_TRUE(build.Prepare(good.data(), good.size()));
        ASSERT_TRUE(build.WriteIndices(indices, true, nullptr));
        uint32_t across[3];
        EXPECT_FALSE(build.WriteVertices(vertices, across))
            << "adjacency that stage 2 was not given";
        EXPECT_NE(build.error().find("adjacency"), std::string::npos) << build.error();
        EXPECT_EQ(build.status(), failure::Status::BadCall);
    }
    {
        d3dx8::MeshBuild build;
        ASSERT_TRUE(build.Prepare(good.data(), good.size()));
        EXPECT_FALSE(build.WriteIndices(nullptr, true, nullptr));
        EXPECT_NE(build.error().find("no place for the mesh's indices"), std::string::npos)
            << build.error();
        EXPECT_EQ(build.status(), failure::Status::BadCall);
        EXPECT_FALSE(build.WriteVertices(vertices, nullptr));
        EXPECT_NE(build.error().find("no place for the mesh's indices"), std::string::npos)
            << "the first reason stays";
    }
    {
        const xtest::Bytes bad = TextFile("Frame f { }");
        d3dx8::MeshBuild build;
        EXPECT_FALSE(build.Prepare(bad.data(), bad.size()));
        EXPECT_EQ(build.status(), xfile::Status::EmptyScene);
        EXPECT_FALSE(build.WriteIndices(indices, true, nullptr));
        EXPECT_EQ(build.status(), xfile::Status::EmptyScene);
    }
}

// 16-bit indices name vertices 0 to 65535: a mesh of more is refused rather than written with
// its high indices wrapped to low ones.
TEST(MeshBuilder, SixteenBitIndicesAreRefusedForMoreVerticesThanTheyName) {
    for (const uint32_t vertices : {65536u, 65537u}) {
        SCOPED_TRACE(std::to_string(vertices) + " vertices");
        std::string body = "Mesh m { " + std::to_string(vertices) + ";\n";
        for (uint32_t v = 0; v < vertices; ++v)
            body += std::to_string(v) + ";0;0;" + (v + 1 < vertices ? "," : ";");
        body += " 1; 3; 0," + std::to_string(vertices - 1) + ",1;; }";
        const xtest::Bytes file = TextFile(body);
        d3dx8::MeshBuild build;
        ASSERT_TRUE(build.Prepare(file.data(), file.size())) << build.error();
        ASSERT_EQ(build.sizes().vertexCount, vertices);
        uint16_t indices[3] = {0, 0, 0};
        const bool written = build.WriteIndices(indices, false, nullptr);
        if (vertices <= 65536) {
            ASSERT_TRUE(written) << build.error();
            EXPECT_EQ(indices[1], uint16_t(vertices - 1));
            continue;
        }
        EXPECT_FALSE(written) << "wrote index " << indices[1] << " for vertex " << vertices - 1;
        EXPECT_EQ(build.status(), failure::Status::BadCall);
        EXPECT_NE(build.error().find("16-bit"), std::string::npos) << build.error();
        uint32_t wide[3];
        EXPECT_FALSE(build.WriteIndices(wide, true, nullptr)) << "a refused stage ends the build";
    }
}

// A mesh large enough for the multi-threaded paths gives byte-identical results on 1 and 4 threads.
TEST(MeshBuilder, ThreadCountDoesNotChangeTheResult) {
    const int side = 400;  // 160000 vertices, 2 * 399 * 399 triangles
    std::string body =
        "Frame f { FrameTransformMatrix { 0,1,0,0, -1,0,0,0, 0,0,1,0, 1,2,3,1;; }\nMesh grid { ";
    body += std::to_string(side * side) + ";\n";
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            body += std::to_string(x * 0.013) + ";" + std::to_string(y * 0.0071) + ";" +
                    std::to_string((x ^ y) % 7) +
                    (y * side + x + 1 < side * side ? ";,\n" : ";;\n");
    const int quads = (side - 1) * (side - 1);
    body += std::to_string(quads * 2) + ";\n";
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            int i = y * side + x;
            body += "3;" + std::to_string(i) + "," + std::to_string(i + 1) + "," +
                    std::to_string(i + side) + ";,3;" + std::to_string(i + 1) + "," +
                    std::to_string(i + side + 1) + "," + std::to_string(i + side) +
                    ((y + 2 == side && x + 2 == side) ? ";;\n" : ";,\n");
        }
    body += "MeshNormals { 2; 0;0;1;, 0;1;0;; " + std::to_string(quads * 2) + ";\n";
    for (int q = 0; q < quads * 2; ++q)
        body += q % 3 ? "3;0,0,0;" : "3;1,1,1;", body += q + 1 < quads * 2 ? ",\n" : ";\n";
    body += "} } }\n";
    d3dx8::MeshData one = BuildText(body, 1), four = BuildText(body, 4);
    EXPECT_EQ(one.vertexCount, four.vertexCount);
    EXPECT_GT(one.vertexCount, unsigned(side * side));
    EXPECT_EQ(one.indices.size(), size_t(quads) * 6);
    EXPECT_TRUE(one.vertices == four.vertices);
    EXPECT_TRUE(one.indices == four.indices);
}

}  // namespace
