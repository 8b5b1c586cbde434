// D3DXLoadMeshFromX through a real device: the materials buffer, subsets drawn one at a time,
// adjacency, reference counts and refusals; small fixtures of ours and real exporters' files;
// loads that meet exceptions inside.
#include <d3dx8.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "allocation_failure.h"
#include "d3d8/device_internal.h"
#include "device_fixture.h"
#include "gl_call_counter.h"
#include "xfile/workers.h"

namespace {

using d3d8test::NearColor;
using d3d8test::Quantize;

// Both paths come from macros set at build time. The fixtures under kData must exist for these
// tests to pass, while kCorpus may be absent: ExportersFilesLoad then skips itself.
const std::string kData = VARNELLE_D3DX8_TEST_DATA;
const std::string kCorpus = VARNELLE_XCORPUS;

// The outputs of one load. With these defaults Release() does nothing, so it is fine to call
// before the first load or after a failed one that left its outputs null.
struct Loaded {
    HRESULT status = E_FAIL;
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    DWORD materialCount = 0;

    // Points into the materials buffer, so materials must not be null, and the entries and their
    // names are gone once the buffer is released.
    const D3DXMATERIAL* entries() const {
        return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer());
    }
    // Each object must reach a count of zero here, so a reference leaked by the loader or by a
    // test body fails that test. A test that releases a member itself must set it to null, or it
    // is released a second time here.
    void Release() {
        if (materials != nullptr) {
            EXPECT_EQ(materials->Release(), 0u);
        }
        if (adjacency != nullptr) {
            EXPECT_EQ(adjacency->Release(), 0u);
        }
        if (mesh != nullptr) {
            EXPECT_EQ(mesh->Release(), 0u);
        }
        materials = adjacency = nullptr;
        mesh = nullptr;
    }
};

class MeshTest : public d3d8test::DeviceTest {
protected:
    // The pixel checks depend on this 32 x 32 target: they read pixel (x, y) at y * 32 + x.
    void SetUp() override { Open({32, 32, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16}); }
    void TearDown() override {
        // The mesh holds references to the device, so it goes before the base class takes the
        // device down.
        loaded_.Release();
        DeviceTest::TearDown();
    }

    // Returns the same member on each call and releases the previous load first. A reference kept
    // from an earlier call therefore shows the new mesh; copy out the values to compare before
    // loading again.
    Loaded& Load(const std::string& path, bool withAdjacency = false,
                 DWORD options = D3DXMESH_SYSTEMMEM) {
        loaded_.Release();
        loaded_.status = D3DXLoadMeshFromX(path.c_str(), options, device_,
                                           withAdjacency ? &loaded_.adjacency : nullptr,
                                           &loaded_.materials, &loaded_.materialCount,
                                           &loaded_.mesh);
        return loaded_;
    }

    Loaded loaded_;
};

// The comparison allows a few units in the last place; what names the colour in a failure, since
// the reported line is in this helper.
void ExpectColor(const D3DCOLORVALUE& got, float r, float g, float b, float a, const char* what) {
    EXPECT_FLOAT_EQ(got.r, r) << what;
    EXPECT_FLOAT_EQ(got.g, g) << what;
    EXPECT_FLOAT_EQ(got.b, b) << what;
    EXPECT_FLOAT_EQ(got.a, a) << what;
}

TEST_F(MeshTest, MaterialsBufferHoldsOneEntryPerMaterialAndItsNames) {
    Loaded& m = Load(kData + "/two_subsets.x");
    ASSERT_EQ(m.status, D3D_OK);
    ASSERT_EQ(m.materialCount, 2u);
    // sizeof on the literal counts the terminating zero, so the buffer needs room for 9 bytes of
    // name after the two entries.
    ASSERT_GE(m.materials->GetBufferSize(), 2 * sizeof(D3DXMATERIAL) + sizeof("skin.bmp"));
    const D3DXMATERIAL* e = m.entries();
    // As the platform gives them: Diffuse is the face colour with its alpha, Ambient black and
    // opaque (the file has none), specular and emissive opaque.
    ExpectColor(e[0].MatD3D.Diffuse, 1, 0, 0, 1, "first diffuse");
    ExpectColor(e[0].MatD3D.Ambient, 0, 0, 0, 1, "first ambient");
    ExpectColor(e[0].MatD3D.Specular, 0.25f, 0.5f, 0.75f, 1, "first specular");
    ExpectColor(e[0].MatD3D.Emissive, 0.125f, 0.25f, 0.375f, 1, "first emissive");
    EXPECT_FLOAT_EQ(e[0].MatD3D.Power, 12.5f);
    ExpectColor(e[1].MatD3D.Diffuse, 0, 1, 0, 0.5f, "second diffuse");
    EXPECT_FLOAT_EQ(e[1].MatD3D.Power, 1.0f);
    // The name lives inside the same buffer, after the entries.
    ASSERT_NE(e[0].pTextureFilename, nullptr);
    EXPECT_STREQ(e[0].pTextureFilename, "skin.bmp");
    const char* begin = static_cast<const char*>(m.materials->GetBufferPointer());
    EXPECT_GE(e[0].pTextureFilename, begin + 2 * sizeof(D3DXMATERIAL));
    // The pointer just past the terminating zero may equal the end of the buffer, hence LE and not
    // LT.
    EXPECT_LE(e[0].pTextureFilename + sizeof("skin.bmp"), begin + m.materials->GetBufferSize());
    EXPECT_EQ(e[1].pTextureFilename, nullptr);

    EXPECT_EQ(m.mesh->GetNumFaces(), 4u);
    // Two quads of four vertices each. Two corners of one have the same positions as two of the
    // other, yet the loader must keep all eight and not weld them.
    EXPECT_EQ(m.mesh->GetNumVertices(), 8u);
    EXPECT_EQ(m.mesh->GetFVF(), DWORD(D3DFVF_XYZ));
    EXPECT_EQ(m.mesh->GetOptions(), DWORD(D3DXMESH_SYSTEMMEM));
}

TEST_F(MeshTest, DrawSubsetDrawsOnlyItsFaces) {
    Loaded& m = Load(kData + "/two_subsets.x");
    ASSERT_EQ(m.status, D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, 0xffffffff), D3D_OK);
    for (DWORD subset = 0; subset < 2; subset++) {
        // As the program does: ambient = diffuse, so the face colour shows under white light.
        D3DMATERIAL8 material = m.entries()[subset].MatD3D;
        material.Ambient = material.Diffuse;
        ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
        // Clearing to 0, alpha included, lets the test below tell undrawn pixels by p == 0. It is
        // repeated per subset so that the first one's pixels do not show in the second's picture.
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(m.mesh->DrawSubset(subset), D3D_OK);
        EXPECT_EQ(m.mesh->DrawSubset(7), D3D_OK);  // no face has id 7: nothing drawn
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        const std::vector<uint32_t> pixels = Pixels();
        // Under the white ambient light: emissive + ambient, with the diffuse alpha.
        const D3DCOLORVALUE& e = material.Emissive;
        // For subset 0 the emissive (0.125, 0.25, 0.375) and the ambient (1, 0, 0) add up to
        // (1.125, 0.25, 0.375) with alpha 1.
        const D3DCOLORVALUE c = {e.r + material.Ambient.r, e.g + material.Ambient.g,
                                 e.b + material.Ambient.b, material.Diffuse.a};
        int wrong = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 32; x++) {
                // Subset 0 fills columns 0 to 15 and subset 1 columns 16 to 31. The other half
                // must still hold the clear value, which is how a draw of too many faces is
                // caught.
                const bool mine = subset == 0 ? x < 16 : x >= 16;
                const uint32_t p = pixels[size_t(y) * 32 + x];
                const bool ok = mine ? NearColor(p, Quantize(c.a), Quantize(c.r), Quantize(c.g),
                                                 Quantize(c.b))
                                     : p == 0u;
                if (!ok) wrong++;
            }
        // One count stands for 1024 pixels, and the message samples one pixel from each half of
        // row 16.
        EXPECT_EQ(wrong, 0) << "subset " << subset << ": left shows " << std::hex
                            << pixels[16 * 32 + 4] << ", right " << pixels[16 * 32 + 28];
    }
}

// What the mesh sends the device: each buffer once, at load; drawing a subset again sets no
// state that would reach GL and uploads nothing.
TEST_F(MeshTest, BuffersReachTheDeviceOnceAndRepeatedDrawsChangeNoState) {
    // System memory, managed and, with 0, the default pool: where the buffers live must not change
    // what is sent.
    for (DWORD options : {DWORD(D3DXMESH_SYSTEMMEM), DWORD(D3DXMESH_MANAGED), DWORD(0)}) {
        // Read before the load, because the count runs on for the life of the device. The two
        // uploads expected are the vertex buffer and the index buffer.
        const uint64_t uploads = d3d8::DataUploadCount(device_);
        Loaded& m = Load(kData + "/two_subsets.x", false, options);
        ASSERT_EQ(m.status, D3D_OK);
        EXPECT_EQ(d3d8::DataUploadCount(device_), uploads + 2) << "options " << options;
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        // Both subsets are drawn once before the counter starts, so the state these first draws
        // send is not counted below.
        ASSERT_EQ(m.mesh->DrawSubset(0), D3D_OK);
        ASSERT_EQ(m.mesh->DrawSubset(1), D3D_OK);
        {
            // Each draw after the first is one GL draw call and nothing else.
            d3d8test::GlCallCounter gl(device_);
            // The subsets alternate, so going from one to the other must cost nothing either: 10
            // rounds of 2 draws give the 20 calls.
            for (int i = 0; i < 10; i++) {
                ASSERT_EQ(m.mesh->DrawSubset(0), D3D_OK);
                ASSERT_EQ(m.mesh->DrawSubset(1), D3D_OK);
            }
            EXPECT_EQ(gl.Describe(), "glDrawElementsBaseVertex x20") << "options " << options;
        }
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        EXPECT_EQ(d3d8::DataUploadCount(device_), uploads + 2) << "options " << options;
    }
}

// Lit flat white under a white ambient light: what a mesh covers shows as white.
int WhitePixels(const std::vector<uint32_t>& pixels) {
    int white = 0;
    // The mask drops alpha, so white counts whatever its alpha; each comparison adds 0 or 1.
    for (uint32_t p : pixels) white += (p & 0xffffff) == 0xffffff;
    return white;
}

// 16-bit indices unless D3DXMESH_32BIT asks for more or the vertices do not fit; the mesh
// draws the same either way.
TEST_F(MeshTest, IndicesAreSixteenBitsUnlessAskedOrNeeded) {
    // 65540 vertices, the last three a triangle over the whole view, the rest unused.
    const std::string path = ::testing::TempDir() + "varnelle_many_vertices_" +
                             std::to_string(getpid()) + ".x";
    {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // The highest index is 65539, and 16 bits end at 65535, so this mesh cannot use narrow
        // indices.
        const int count = 65540;
        std::fprintf(file, "xof 0303txt 0032\nMesh many {\n %d;\n", count);
        for (int i = 0; i < count - 3; i++) std::fprintf(file, " 0.0;0.0;5.0;,\n");
        // With no transform set, these positions are in clip space. The long side runs along y = x
        // - 2 and just touches the corner (1, -1), so one triangle covers the whole view.
        std::fprintf(file, " -1.0;1.0;0.5;, 3.0;1.0;0.5;, -1.0;-3.0;0.5;;\n");
        // The face uses vertices 65537, 65538 and 65539. Cut to 16 bits they would be 1, 2 and 3,
        // which all lie at one point, and nothing would be drawn.
        std::fprintf(file, " 1;\n 3;%d,%d,%d;;\n}\n", count - 3, count - 2, count - 1);
        std::fclose(file);
    }
    D3DMATERIAL8 white = {};
    white.Diffuse = white.Ambient = {1, 1, 1, 1};
    ASSERT_EQ(device_->SetMaterial(&white), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, 0xffffffff), D3D_OK);
    struct Case {
        std::string file;
        DWORD options;
        bool wide;
        int covered;  // white pixels of 32 x 32
    };
    // The second case asks for wide indices on a small mesh; the third does not ask and must get
    // them, and report the option, because of its vertex count.
    const Case kCases[] = {
        {kData + "/two_subsets.x", D3DXMESH_SYSTEMMEM, false, 32 * 32},
        {kData + "/two_subsets.x", D3DXMESH_SYSTEMMEM | D3DXMESH_32BIT, true, 32 * 32},
        {path, D3DXMESH_MANAGED, true, 32 * 32},
    };
    for (const Case& c : kCases) {
        Loaded& m = Load(c.file, false, c.options);
        ASSERT_EQ(m.status, D3D_OK) << c.file;
        EXPECT_EQ((m.mesh->GetOptions() & D3DXMESH_32BIT) != 0, c.wide) << c.file;
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0),
                  D3D_OK);
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        // Coverage is that of the whole mesh: in two_subsets.x each subset fills 512 pixels, and
        // both together make the 1024 expected.
        for (DWORD i = 0; i < m.materialCount; i++) ASSERT_EQ(m.mesh->DrawSubset(i), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
        EXPECT_EQ(WhitePixels(Pixels()), c.covered) << c.file;
    }
    std::remove(path.c_str());
}

// A mesh the device cannot draw is refused while the file is parsed, whether or not adjacency
// is asked for, with the caps it passes in the reason; the vertex limit is the parser's
// (Sizes tests), reached through the same caps.
TEST_F(MeshTest, AMeshPastTheDevicesCapsIsRefusedWithItsReason) {
    D3DCAPS8 caps;
    ASSERT_EQ(device_->GetDeviceCaps(&caps), D3D_OK);
    // One polygon of three vertices whose fan is one triangle more than MaxPrimitiveCount.
    const unsigned corners = unsigned(caps.MaxPrimitiveCount) + 3;
    const std::string path = ::testing::TempDir() + "varnelle_past_the_caps_" +
                             std::to_string(getpid()) + ".x";
    {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fprintf(file, "xof 0303txt 0032\nMesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n %u;",
                     corners);
        // All corners name vertex 0. The triangles have no area, but the limit goes by their
        // number, so three vertices are enough for the file.
        for (unsigned i = 1; i < corners; i++) std::fputs("0,", file);
        std::fputs("0;;\n}\n", file);
        std::fclose(file);
    }
    const std::string reason = "too_large: the faces of a mesh would bring the file to " +
                               std::to_string(corners - 2) + " triangles, more than the " +
                               std::to_string(caps.MaxPrimitiveCount) +
                               " the device can draw (line 4, column 3)";
    // Parsing comes before any adjacency work, so both ways must give the same status and the same
    // text.
    for (bool withAdjacency : {false, true}) {
        Loaded& m = Load(path, withAdjacency);
        EXPECT_EQ(m.status, D3DXERR_INVALIDDATA) << withAdjacency;
        EXPECT_EQ(m.mesh, nullptr);
        EXPECT_EQ(m.materials, nullptr);
        EXPECT_EQ(m.adjacency, nullptr);
        EXPECT_EQ(D3DXGetLastErrorText(), reason);
    }
    std::remove(path.c_str());
}

TEST_F(MeshTest, AdjacencyNamesTheFaceAcrossEachEdge) {
    Loaded& m = Load(kData + "/two_subsets.x", true);
    ASSERT_EQ(m.status, D3D_OK);
    ASSERT_NE(m.adjacency, nullptr);
    // One DWORD for each edge, three edges to a face: 48 bytes for four faces.
    ASSERT_EQ(m.adjacency->GetBufferSize(), 4 * 3 * sizeof(DWORD));
    const DWORD none = 0xffffffff;
    // Faces (0 1 2) (0 2 3) (4 5 6) (4 6 7); vertices 1/4 and 2/7 share positions.
    const DWORD expected[12] = {none, 3, 1, 0, none, none, none, none, 3, 2, none, 0};
    const DWORD* got = static_cast<const DWORD*>(m.adjacency->GetBufferPointer());
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(got[i], expected[i]) << "face " << i / 3 << " edge " << i % 3;
}

TEST_F(MeshTest, MeshKeepsTheDeviceAlive) {
    Loaded& m = Load(kData + "/two_subsets.x");
    ASSERT_EQ(m.status, D3D_OK);
    IDirect3DDevice8* device = nullptr;
    // GetDevice adds a reference for the caller, which the Release below gives back.
    ASSERT_EQ(m.mesh->GetDevice(&device), D3D_OK);
    EXPECT_EQ(device, device_);
    // Ours, the mesh's, and one for each of the mesh's vertex and index buffer.
    EXPECT_EQ(device->Release(), 4u);
    // The materials buffer holds no reference to the device: with it gone, our own release still
    // leaves the mesh's three.
    EXPECT_EQ(m.materials->Release(), 0u);
    m.materials = nullptr;
    EXPECT_EQ(device_->Release(), 3u);
    EXPECT_EQ(m.mesh->Release(), 0u);  // the device goes with it
    m.mesh = nullptr;
    // The pointer is dangling now, and TearDown must find null instead of a destroyed device.
    device_ = nullptr;
}

TEST_F(MeshTest, WithoutAMaterialListThereIsOneUntexturedMaterial) {
    Loaded& m = Load(kData + "/no_materials.x");
    ASSERT_EQ(m.status, D3D_OK);
    // The count is 1, not 0, so a program that draws subsets 0 to count - 1 still draws the mesh.
    ASSERT_EQ(m.materialCount, 1u);
    EXPECT_EQ(m.entries()[0].pTextureFilename, nullptr);
    EXPECT_EQ(m.mesh->GetNumFaces(), 1u);
}

TEST_F(MeshTest, WindowsStyleNamesAreFound) {
    // The working directory belongs to the whole process, so it is saved here and put back below.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(kData.c_str()), 0);
    // The file on disk is two_subsets.x, so the load must accept both the backslash and the
    // different letter case.
    Loaded& m = Load(".\\TWO_Subsets.X");
    // EXPECT and not ASSERT: a failed load must not leave the test before the directory is
    // restored.
    EXPECT_EQ(m.status, D3D_OK);
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(MeshTest, RefusalsLeaveEveryOutputEmpty) {
    const std::string good = kData + "/two_subsets.x";
    // The two flags say whether a real device and a real mesh output are passed; false passes null
    // in their place.
    struct Case {
        const char* what;
        const char* file;
        DWORD options;
        bool device;
        bool meshOut;
    };
    // These strings are named because the table keeps pointers into them; temporaries would be
    // gone before the loop runs.
    const std::string missing = kData + "/missing.x", truncated = kData + "/truncated.x";
    const std::string empty = kData + "/empty.x";
    const Case kCases[] = {
        {"null file name", nullptr, D3DXMESH_SYSTEMMEM, true, true},
        {"null device", good.c_str(), D3DXMESH_SYSTEMMEM, false, true},
        {"null mesh output", good.c_str(), D3DXMESH_SYSTEMMEM, true, false},
        {"missing file", missing.c_str(), D3DXMESH_SYSTEMMEM, true, true},
        {"a folder", kData.c_str(), D3DXMESH_SYSTEMMEM, true, true},
        {"truncated file", truncated.c_str(), D3DXMESH_SYSTEMMEM, true, true},
        {"empty file", empty.c_str(), D3DXMESH_SYSTEMMEM, true, true},
        {"unsupported option", good.c_str(), 0x4000, true, true},
    };
    for (const Case& c : kCases) {
        // The outputs start as values that are neither null nor usable, so a refusal that forgets
        // to clear one shows up. Load() could not show this, as its outputs start as null.
        ID3DXMesh* mesh = reinterpret_cast<ID3DXMesh*>(1);
        ID3DXBuffer* materials = reinterpret_cast<ID3DXBuffer*>(1);
        ID3DXBuffer* adjacency = reinterpret_cast<ID3DXBuffer*>(1);
        DWORD count = 99;
        // HRESULT is signed and failures are negative, so any failure code passes here.
        EXPECT_LT(D3DXLoadMeshFromX(c.file, c.options, c.device ? device_ : nullptr, &adjacency,
                                    &materials, &count, c.meshOut ? &mesh : nullptr),
                  0)
            << c.what;
        // When no mesh output is passed the local keeps its starting value, so there is nothing to
        // check.
        if (c.meshOut) {
            EXPECT_EQ(mesh, nullptr) << c.what;
        }
        EXPECT_EQ(materials, nullptr) << c.what;
        EXPECT_EQ(adjacency, nullptr) << c.what;
        EXPECT_EQ(count, 0u) << c.what;
    }
}

// Files from real exporters: what the loader must report for each.
TEST_F(MeshTest, ExportersFilesLoad) {
    struct stat corpus;
    if (stat(kCorpus.c_str(), &corpus) != 0 || !S_ISDIR(corpus.st_mode))
        GTEST_SKIP() << "no corpus at " << kCorpus;
    // A materials value of 0 marks a file without a material list; the loader then reports 1, not
    // 0.
    const struct {
        const char* file;
        DWORD faces;
        DWORD materials;
    } kFiles[] = {
        {"test_cube_text.x", 12, 1},
        {"test_cube_binary.x", 12, 1},
        {"test_cube_compressed.x", 12, 1},
        {"kwxport_test_cubewithvcolors.x", 12, 3},
        {"BCN_Epileptic.X", 1124 + 2036 + 1966, 0},  // three meshes, no material list: see below
    };
    for (const auto& f : kFiles) {
        Loaded& m = Load(kCorpus + "/" + f.file);
        ASSERT_EQ(m.status, D3D_OK) << f.file;
        EXPECT_EQ(m.mesh->GetNumFaces(), f.faces) << f.file;
        if (f.materials != 0) {
            EXPECT_EQ(m.materialCount, f.materials) << f.file;
        } else {
            // The platform's default: one material for the whole file, mid-grey diffuse and
            // specular with alpha 0, nothing else, no texture.
            ASSERT_EQ(m.materialCount, 1u) << f.file;
            const D3DXMATERIAL& e = m.entries()[0];
            ExpectColor(e.MatD3D.Diffuse, 0.5f, 0.5f, 0.5f, 0, "default diffuse");
            ExpectColor(e.MatD3D.Specular, 0.5f, 0.5f, 0.5f, 0, "default specular");
            ExpectColor(e.MatD3D.Ambient, 0, 0, 0, 0, "default ambient");
            ExpectColor(e.MatD3D.Emissive, 0, 0, 0, 0, "default emissive");
            EXPECT_EQ(e.MatD3D.Power, 0.0f);
            EXPECT_EQ(e.pTextureFilename, nullptr) << f.file;
        }
    }
    // Texture names come back exactly as the file has them, doubled backslashes included.
    Loaded& m = Load(kCorpus + "/kwxport_test_cubewithvcolors.x");
    ASSERT_EQ(m.status, D3D_OK);
    // Each name has the same folder in front of it. The four backslashes in the literal below are
    // two characters in the name, so the loader must not fold them into one.
    const char* kNames[3] = {"bottom.tga", "top.tga", "updown.tga"};
    const float kPowers[3] = {31.0f, 52.999996f, 57.0f};
    for (int i = 0; i < 3; i++) {
        const D3DXMATERIAL& e = m.entries()[i];
        ASSERT_NE(e.pTextureFilename, nullptr);
        EXPECT_EQ(std::string(e.pTextureFilename),
                  std::string(
                      "C:\\\\code\\\\sourceforge\\\\kwxport\\\\trunkMerged\\\\test\\\\data\\\\") +
                      kNames[i]);
        EXPECT_FLOAT_EQ(e.MatD3D.Power, kPowers[i]);
    }
    // The file has colours per vertex, and they must reach the mesh as a diffuse component.
    EXPECT_TRUE(m.mesh->GetFVF() & D3DFVF_DIFFUSE);
}

}  // namespace

// Exceptions inside a load (memory refused anywhere, a thread that cannot start, whatever a
// task throws) end D3DXLoadMeshFromX with a status and the line the program reports; none
// reaches the caller, and nothing made on the device is left behind.
class MeshFailureTest : public MeshTest {
protected:
    // The allocation limit and the start hook are global to the process. They are cleared first,
    // so that the rest of the teardown and later tests run without them, even when a test stopped
    // half way.
    void TearDown() override {
        testsupport::FailAllocationAfter(-1);
        xfile::Workers::SetStartHookForTesting(nullptr);
        MeshTest::TearDown();
    }
    // Release returns the count that remains, so the pair reads the number of references without
    // changing it.
    ULONG DeviceReferences() {
        device_->AddRef();
        return device_->Release();
    }
    // A grid of side x side vertices in a text file, big enough that the parser hands its
    // arrays to worker threads.
    std::string WriteGrid(int side) {
        std::string s = "xof 0303txt 0032\nMesh grid {\n" + std::to_string(side * side) + ";\n";
        // An array's items are separated by commas and its last one ends in a semicolon. The test
        // on x and y is false just for the last vertex, where both equal side - 1.
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++)
                s += std::to_string(x) + ";" + std::to_string(y) + ";0;" +
                     (x + 1 < side || y + 1 < side ? ",\n" : ";\n");
        const int quads = (side - 1) * (side - 1);
        s += std::to_string(quads) + ";\n";
        // There is one quad fewer than vertices in each direction, so the last one is at side - 2,
        // hence the + 2 in its separator test.
        for (int y = 0; y + 1 < side; y++)
            for (int x = 0; x + 1 < side; x++) {
                // Index of the quad's first corner. With side 200, x = 1 and y = 1 give 201, and
                // the corners, in order around the quad, are 201, 202, 402 and 401.
                const int v = y * side + x;
                s += "4;" + std::to_string(v) + "," + std::to_string(v + 1) + "," +
                     std::to_string(v + side + 1) + "," + std::to_string(v + side) +
                     (x + 2 < side || y + 2 < side ? ";,\n" : ";;\n");
            }
        s += "}\n";
        // ctest runs each test as a process of its own, side by side: one file per process.
        const std::string path = testing::TempDir() + "/varnelle_grid_" + std::to_string(getpid()) +
                                 ".x";
        FILE* f = std::fopen(path.c_str(), "wb");
        // ASSERT cannot be used in a function that returns a value, so the failure is recorded and
        // the writing skipped; the caller still gets the path.
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            std::fwrite(s.data(), 1, s.size(), f);
            std::fclose(f);
        }
        return path;
    }
};

TEST_F(MeshFailureTest, EveryRefusedAllocationEndsTheLoadWithOutOfMemoryAndItsLine) {
    const std::string file = kData + "/two_subsets.x";
    // The count before any load, to which each run must return, whether it loaded or failed.
    const ULONG references = DeviceReferences();
    long loaded = 0;
    const long runs = testsupport::ForEachRefusedAllocation([&] {
        ID3DXMesh* mesh = nullptr;
        ID3DXBuffer* materials = nullptr;
        ID3DXBuffer* adjacency = nullptr;
        DWORD count = 99;
        // Called directly, with outputs local to the run, so that a successful load can be
        // released before the references are compared.
        const HRESULT status = D3DXLoadMeshFromX(file.c_str(), D3DXMESH_MANAGED, device_,
                                                 &adjacency, &materials, &count, &mesh);
        testsupport::FailAllocationAfter(-1);  // what follows allocates
        const std::string line = D3DXGetLastErrorText();
        if (SUCCEEDED(status)) {
            // Adds 1 when an allocation was refused and the load still succeeded; a run that met
            // no refusal adds 0.
            loaded += testsupport::AllocationRefused();  // a refusal it could do without
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->GetNumFaces(), 4u);
            EXPECT_EQ(count, 2u);
            mesh->Release();
            materials->Release();
            adjacency->Release();
        } else {
            EXPECT_EQ(status, E_OUTOFMEMORY) << line;
            // rfind with position 0 tests how the line starts. Either of the two forms is
            // accepted, since the refusal can come at different stages of the load.
            EXPECT_TRUE(line.rfind("out of memory", 0) == 0 ||
                        line.rfind("out_of_memory: ", 0) == 0)
                << line;
            EXPECT_EQ(mesh, nullptr);
            EXPECT_EQ(materials, nullptr);
            EXPECT_EQ(adjacency, nullptr);
            EXPECT_EQ(count, 0u);
        }
        // Checked after both outcomes: a successful load has released its objects by now, and a
        // failed one must have cleaned up by itself.
        EXPECT_EQ(DeviceReferences(), references)
            << "a buffer or mesh of the failed load is still alive";
    });
    std::printf("%ld loads, each with one allocation refused; %ld of them loaded all the same\n",
                runs, loaded);
    EXPECT_GT(runs, 20) << "the load made hardly any allocation: the refusals tested nothing";
    // Integer division: 45 runs would allow 4 loads to succeed in spite of a refusal.
    EXPECT_LE(loaded, runs / 10) << "most refusals should have ended the load";
}

TEST_F(MeshFailureTest, ALoadWhoseThreadsCannotStartGivesTheSameMesh) {
    // hardware_concurrency may also return 0 when the number is unknown, and the test is skipped
    // then too.
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the loader starts no thread";
    const std::string grid = WriteGrid(200);
    Loaded& reference = Load(grid);
    ASSERT_EQ(reference.status, D3D_OK) << D3DXGetLastErrorText();
    // Copied now because the second Load releases this mesh and fills the same object that
    // reference names.
    const DWORD faces = reference.mesh->GetNumFaces(), vertices = reference.mesh->GetNumVertices();
    // 199 x 199 quads of two triangles each: 79202 faces.
    EXPECT_EQ(faces, 2u * 199 * 199);
    // Static, so that the hook, a lambda without captures, can reach it. It is reset separately
    // because a static is initialised once, even if the test runs again in the same process.
    static int asked;
    asked = 0;
    xfile::Workers::SetStartHookForTesting([](unsigned) {
        asked++;
        // The same kind of exception std::thread throws when the system has no thread to give.
        throw std::system_error(EAGAIN, std::generic_category(), "no thread for this test");
    });
    Loaded& m = Load(grid);
    ASSERT_EQ(m.status, D3D_OK) << D3DXGetLastErrorText();
    EXPECT_GT(asked, 0) << "the load never asked for a thread";
    EXPECT_EQ(m.mesh->GetNumFaces(), faces);
    EXPECT_EQ(m.mesh->GetNumVertices(), vertices);
    std::remove(grid.c_str());
}

// The parse and the build of one load share one pool, made by the loader: never two sets of
// threads for one file.
TEST_F(MeshFailureTest, ALoadMakesOneWorkerPoolForTheParseAndTheBuild) {
    const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2) GTEST_SKIP() << "one core: the loader starts no thread";
    const std::string grid = WriteGrid(200);
    static unsigned started;
    started = 0;
    // This hook counts and returns, so the threads do start.
    xfile::Workers::SetStartHookForTesting([](unsigned) { started++; });
    // The counter covers the whole process, so the difference is what belongs to this load.
    const unsigned long before = xfile::Workers::CreatedForTesting();
    Loaded& m = Load(grid);
    ASSERT_EQ(m.status, D3D_OK) << D3DXGetLastErrorText();
    EXPECT_EQ(xfile::Workers::CreatedForTesting() - before, 1u);
    EXPECT_GT(started, 0u) << "the load never asked for a thread";
    // With 8 cores at most 7 starts are allowed; a second pool of that size would go past the
    // limit.
    EXPECT_LE(started, cores - 1) << "more threads than one pool of the machine's size";
    std::remove(grid.c_str());
}

TEST_F(MeshFailureTest, WhatALoadThrowsBecomesItsStatusAndLine) {
    if (std::thread::hardware_concurrency() < 2)
        GTEST_SKIP() << "one core: the loader starts no thread";
    const std::string grid = WriteGrid(200);
    struct Case {
        const char* what;
        xfile::Workers::StartHook hook;
        HRESULT status;
        const char* line;
    } cases[] = {
        {"a size too large to allocate",
         [](unsigned) {
             // Reserving more than max_size throws std::length_error, not std::bad_alloc, yet the
             // load must report it as out of memory too. The expected line ends with the library's
             // own text for that exception.
             std::vector<char> v;
             v.reserve(v.max_size() + 1);
         },
         E_OUTOFMEMORY, "out_of_memory: a size too large to allocate (vector::reserve)"},
        {"out of memory for a thread", [](unsigned) { throw std::bad_alloc(); }, E_OUTOFMEMORY,
         "out_of_memory: not enough memory for this file"},
        {"anything else", [](unsigned) { throw std::runtime_error("a fault of ours"); },
         D3DXERR_INVALIDDATA, "an internal error in D3DXLoadMeshFromX (a fault of ours)"},
    };
    const ULONG references = DeviceReferences();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the hook of the previous case; the last one stays set until TearDown clears it.
        xfile::Workers::SetStartHookForTesting(c.hook);
        Loaded& m = Load(grid, true);
        EXPECT_EQ(m.status, c.status);
        EXPECT_EQ(std::string(D3DXGetLastErrorText()), c.line);
        EXPECT_EQ(m.mesh, nullptr);
        EXPECT_EQ(m.materials, nullptr);
        // The exception comes up while threads are being started, and the device must have no more
        // references than before the load.
        EXPECT_EQ(DeviceReferences(), references);
    }
    std::remove(grid.c_str());
}
