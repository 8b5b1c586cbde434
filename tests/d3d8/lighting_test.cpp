// The colour of a vertex with no lights: rgb = clamp(Ce + Ca*Ga), alpha = Cd.a, each colour from
// the material or the vertex as COLORVERTEX and the material sources say; LIGHTING FALSE passes
// the vertex colour (or white) through; flat shading takes the first vertex. Expected values are
// worked out here from that equation and compared with what the device draws.
#include <cmath>

#include "device_fixture.h"

namespace d3d8test {
namespace {

// Draws shapes that cover a 16 x 16 target and compares the pixels with colours computed on the
// CPU. Expected colours stay as unclamped floats in Rgba until ExpectEverywhere quantizes them to
// 8 bits. The table-driven tests reuse one device for all their cases, so render states carry over
// from one case to the next and each case sets those it varies. SetUp makes a new device for each
// test, so nothing carries over between tests.
struct Rgba {
    float r, g, b, a;
};

// Maps 0..255 to 0..1, so 0x80 becomes 128/255, about 0.502, and not exactly one half.
Rgba FromColor(D3DCOLOR c) {
    return {float(Red(c)) / 255.0f, float(Green(c)) / 255.0f, float(Blue(c)) / 255.0f,
            float(Alpha(c)) / 255.0f};
}
Rgba FromValue(const D3DCOLORVALUE& v) { return {v.r, v.g, v.b, v.a}; }

// Two clockwise triangles covering the whole viewport at depth 0.5.
template <typename Vertex>
std::vector<Vertex> FullQuad(Vertex v) {
    // v serves as a template: its position is overwritten for each corner, while other fields,
    // such as a colour, are copied to all six vertices. The clockwise order matters because
    // Direct3D culls counter-clockwise triangles by default.
    std::vector<Vertex> out;
    const float corners[6][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& c : corners) {
        v.x = c[0];
        v.y = c[1];
        v.z = 0.5f;
        out.push_back(v);
    }
    return out;
}

class LightingTest : public DeviceTest {
protected:
    // Asks for a back buffer with an alpha channel, unlike the default X8R8G8B8, since these tests
    // check alpha too.
    void SetUp() override { Open({16, 16, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16}); }

    // Counts mismatches over the whole target and reports once per case, instead of up to 256
    // times. NearColor's default tolerance of 1 absorbs rounding differences.
    void ExpectEverywhere(const Rgba& expected, const char* what) {
        const std::vector<uint32_t> pixels = Pixels();
        int wrong = 0;
        for (uint32_t p : pixels)
            if (!NearColor(p, Quantize(expected.a), Quantize(expected.r), Quantize(expected.g),
                           Quantize(expected.b)))
                wrong++;
        EXPECT_EQ(wrong, 0) << what << ": e.g. "
                            << NearColor(pixels[0], Quantize(expected.a), Quantize(expected.r),
                                         Quantize(expected.g), Quantize(expected.b))
                                   .message();
    }
};

struct LightCase {
    const char* what;
    D3DMATERIAL8 material;
    D3DCOLOR ambient;  // the AMBIENT render state
};

D3DMATERIAL8 Material(Rgba diffuse, Rgba ambient, Rgba emissive) {
    D3DMATERIAL8 m = {};
    m.Diffuse = {diffuse.r, diffuse.g, diffuse.b, diffuse.a};
    m.Ambient = {ambient.r, ambient.g, ambient.b, ambient.a};
    m.Emissive = {emissive.r, emissive.g, emissive.b, emissive.a};
    m.Specular = {1, 1, 1, 1};  // must not show: SPECULARENABLE is FALSE and there are no lights
    m.Power = 10;
    return m;
}

TEST_F(LightingTest, WithoutLightsTheColourIsEmissivePlusAmbientTimesGlobalAmbient) {
    // For "grey light on colour", Ga is 128/255, so the channels are 0.8 * 128 = 102.4, 0.4 * 128
    // = 51.2 and 0.2 * 128 = 25.6, which round to 102, 51 and 26; alpha 0.5 gives 128. The
    // "coloured light" case has light alpha 0 but still expects 255, because alpha comes from the
    // diffuse material.
    const LightCase kCases[] = {
        // The program's own case: ambient = diffuse, white ambient light.
        {"red lit white", Material({1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 0}), 0xffffffff},
        {"no ambient light", Material({1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}), 0x00000000},
        {"grey light on colour", Material({0, 0, 0, 0.5f}, {0.8f, 0.4f, 0.2f, 1}, {0, 0, 0, 0}),
         0xff808080},
        {"coloured light", Material({0, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}), 0x00336699},
        {"emissive only", Material({0, 0, 0, 0.25f}, {0, 0, 0, 0}, {0.1f, 0.6f, 0.3f, 1}),
         0xffffffff},
        {"sum clamps at one", Material({0, 0, 0, 1}, {0.75f, 0.5f, 1, 1}, {0.5f, 0.75f, 0.25f, 1}),
         0xffffffff},
        {"diffuse alpha above one clamps",
         Material({0, 0, 0, 2}, {0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}), 0xffffffff},
        {"diffuse colour alone shows nothing", Material({1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}),
         0xffffffff},
    };
    TestMesh* quad = Mesh(kPlainFvf, FullQuad(PlainVertex{}));
    for (const LightCase& c : kCases) {
        ASSERT_EQ(device_->SetMaterial(&c.material), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, c.ambient), D3D_OK);
        // The background is transparent black so that an undrawn quad is noticed. Two cases expect
        // opaque black, which DrawAlone's default background would match even if nothing were
        // drawn.
        DrawAlone(quad, 0x00000000);
        const Rgba ga = FromColor(c.ambient);
        const Rgba ca = FromValue(c.material.Ambient), ce = FromValue(c.material.Emissive);
        // Sums may pass 1 here: the clamping case gives 1.25 in each channel, and Quantize brings
        // it to 255.
        const Rgba expected = {ce.r + ca.r * ga.r, ce.g + ca.g * ga.g, ce.b + ca.b * ga.b,
                               c.material.Diffuse.a};
        ExpectEverywhere(expected, c.what);
    }
}

TEST_F(LightingTest, ProgramsMaterialIsPureRed) {
    TestMesh* quad = Mesh(kPlainFvf, FullQuad(PlainVertex{}));
    const D3DMATERIAL8 material = Material({1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 0});
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, 0xffffffff), D3D_OK);
    DrawAlone(quad);
    // Compared exactly, without tolerance: every factor is 0 or 1, so no rounding is involved.
    EXPECT_EQ(Pixel(8, 8), 0xffff0000u);
}

// Which colour each source gives, and how COLORVERTEX and a vertex without colour change that.
struct SourceCase {
    const char* what;
    // Chooses the mesh to draw and also steers the expected colour.
    bool vertexHasColor;
    DWORD lighting, colorVertex, diffuseSource, ambientSource, emissiveSource;
};

TEST_F(LightingTest, MaterialSourcesPickVertexOrMaterialColours) {
    const SourceCase kCases[] = {
        {"defaults: alpha from the vertex", true, TRUE, TRUE, D3DMCS_COLOR1, D3DMCS_MATERIAL,
         D3DMCS_MATERIAL},
        {"ambient from the vertex", true, TRUE, TRUE, D3DMCS_COLOR1, D3DMCS_COLOR1,
         D3DMCS_MATERIAL},
        {"emissive from the vertex", true, TRUE, TRUE, D3DMCS_COLOR1, D3DMCS_MATERIAL,
         D3DMCS_COLOR1},
        {"diffuse from the material", true, TRUE, TRUE, D3DMCS_MATERIAL, D3DMCS_COLOR1,
         D3DMCS_MATERIAL},
        {"COLORVERTEX off ignores the sources", true, TRUE, FALSE, D3DMCS_COLOR1, D3DMCS_COLOR1,
         D3DMCS_COLOR1},
        {"COLOR2 without a specular colour", true, TRUE, TRUE, D3DMCS_COLOR2, D3DMCS_COLOR2,
         D3DMCS_COLOR2},
        {"no vertex colour falls back", false, TRUE, TRUE, D3DMCS_COLOR1, D3DMCS_COLOR1,
         D3DMCS_COLOR1},
        {"unlit vertex colour", true, FALSE, TRUE, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_MATERIAL},
        {"unlit without colour is white", false, FALSE, TRUE, D3DMCS_COLOR1, D3DMCS_MATERIAL,
         D3DMCS_MATERIAL},
    };
    // Vertex and material differ in every channel, so a wrong source shows. In alpha, 0xcc is 204
    // from the vertex against 0.5, or 128, from the material.
    const D3DCOLOR vertexColor = 0xcc336699;
    const D3DCOLOR globalAmbient = 0xffc0c0c0;
    const D3DMATERIAL8 material = Material({0.1f, 0.2f, 0.3f, 0.5f}, {0.5f, 0.25f, 0.75f, 1},
                                           {0.1f, 0.2f, 0.05f, 0.3f});
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, globalAmbient), D3D_OK);
    TestMesh* colored = Mesh(kColorFvf, FullQuad(ColorVertex{0, 0, 0, vertexColor}));
    TestMesh* plain = Mesh(kPlainFvf, FullQuad(PlainVertex{}));

    for (const SourceCase& c : kCases) {
        // All five states are set for every case, or a case would inherit values from the one
        // before it.
        ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, c.lighting), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_COLORVERTEX, c.colorVertex), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.diffuseSource), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, c.ambientSource), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, c.emissiveSource), D3D_OK);
        DrawAlone(c.vertexHasColor ? colored : plain);

        // White matters only in the unlit case; with lighting on, pick never takes the vertex
        // colour of a mesh that has none.
        const Rgba vertex = c.vertexHasColor ? FromColor(vertexColor) : Rgba{1, 1, 1, 1};
        auto pick = [&](DWORD source, const D3DCOLORVALUE& fromMaterial) {
            // COLOR2 falls back to the material because neither vertex format carries a specular
            // colour.
            const bool fromVertex = c.colorVertex && c.vertexHasColor && source == D3DMCS_COLOR1;
            return fromVertex ? vertex : FromValue(fromMaterial);
        };
        Rgba expected = vertex;
        if (c.lighting) {
            const Rgba cd = pick(c.diffuseSource, material.Diffuse);
            const Rgba ca = pick(c.ambientSource, material.Ambient);
            const Rgba ce = pick(c.emissiveSource, material.Emissive);
            const Rgba ga = FromColor(globalAmbient);
            // With emissive from the vertex, green is 102 + 0.25 * 192 = 150, and blue is 153 +
            // 0.75 * 192 = 297, which clamps to 255.
            expected = {ce.r + ca.r * ga.r, ce.g + ca.g * ga.g, ce.b + ca.b * ga.b, cd.a};
        }
        ExpectEverywhere(expected, c.what);
    }
}

TEST_F(LightingTest, FlatShadingTakesTheFirstVertexColour) {
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    // The triangle reaches three times the viewport's width and height from the top left corner,
    // so its long edge passes outside the bottom right corner and every pixel is covered.
    const std::vector<ColorVertex> triangle = {{-1, 1, 0.5f, 0xffff0000},
                                               {5, 1, 0.5f, 0xff00ff00},
                                               {-1, -5, 0.5f, 0xff0000ff}};
    TestMesh* mesh = Mesh(kColorFvf, triangle);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT), D3D_OK);
    DrawAlone(mesh);
    // Any uncovered pixel would keep the black background and fail here as well.
    for (uint32_t p : Pixels()) ASSERT_EQ(p, 0xffff0000u);
    // Gouraud blends: the far corner is no longer the first vertex's colour.
    ASSERT_EQ(device_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), D3D_OK);
    DrawAlone(mesh);
    EXPECT_NE(Pixel(15, 15), 0xffff0000u);
    // At the far corner the three vertices weigh about a third each, so green is near 80.
    EXPECT_GT(Green(Pixel(15, 15)), 0);
}

}  // namespace
}  // namespace d3d8test
