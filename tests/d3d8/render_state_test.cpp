// Render states: Direct3D 8's values after CreateDevice, refusal of values the device does not
// support, and the state cache (a call that changes nothing never reaches GL).
#include <d3dx8.h>

#include <functional>
#include <string>

#include "device_fixture.h"
#include "gl_call_counter.h"
#include "d3d8/device_impl.h"

namespace d3d8test {
namespace {

struct Default {
    D3DRENDERSTATETYPE state;
    DWORD value;
};

// Direct3D 8's documented values after CreateDevice with an auto depth buffer.
const Default kDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
};

using RenderStateTest = DeviceTest;

// With no lights in this API surface these states cannot change a pixel.
bool ActsOnlyThroughLights(D3DRENDERSTATETYPE state) {
    return state == D3DRS_SPECULARENABLE || state == D3DRS_LOCALVIEWER ||
           state == D3DRS_NORMALIZENORMALS || state == D3DRS_SPECULARMATERIALSOURCE;
}

TEST_F(RenderStateTest, DefaultsAreDirect3DsAfterCreateDevice) {
    for (const Default& d : kDefaults) {
        DWORD value = 0x12345678;
        ASSERT_EQ(device_->GetRenderState(d.state, &value), D3D_OK) << d.state;
        EXPECT_EQ(value, d.value) << "state " << d.state;
    }
}

TEST_F(RenderStateTest, WithoutAutoDepthZEnableStartsFalse) {
    Open({16, 16, D3DFMT_X8R8G8B8, FALSE, D3DFMT_UNKNOWN});
    DWORD value = 1;
    ASSERT_EQ(device_->GetRenderState(D3DRS_ZENABLE, &value), D3D_OK);
    EXPECT_EQ(value, DWORD(D3DZB_FALSE));
    EXPECT_LT(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), 0);
}

TEST_F(RenderStateTest, UnsupportedValuesAndStatesAreRefusedAndChangeNothing) {
    const Default kRefused[] = {
        {D3DRS_ZENABLE, D3DZB_USEW},  // no W buffer
        {D3DRS_FOGENABLE, TRUE},      // no fog
        {D3DRS_FILLMODE, 0},
        {D3DRS_FILLMODE, 4},
#if VARNELLE_D3D8_GLES
        {D3DRS_FILLMODE, D3DFILL_POINT},  // ES has no polygon mode
        {D3DRS_FILLMODE, D3DFILL_WIREFRAME},
#endif
        {D3DRS_SHADEMODE, 3},  // Phong
        {D3DRS_SRCBLEND, 0},
        {D3DRS_DESTBLEND, 11},
        {D3DRS_CULLMODE, 4},
        {D3DRS_ZFUNC, 9},
        {D3DRS_ALPHAFUNC, 0},
        {D3DRS_ALPHAREF, 256},
        {D3DRS_AMBIENTMATERIALSOURCE, 3},
        {D3DRENDERSTATETYPE(1), 0},   // not a Direct3D 8 state
        {D3DRENDERSTATETYPE(60), 0},  // a state this device does not implement
    };
    for (const Default& r : kRefused) {
        DWORD before = 0;
        const bool known = device_->GetRenderState(r.state, &before) == D3D_OK;
        EXPECT_EQ(device_->SetRenderState(r.state, r.value), D3DERR_INVALIDCALL)
            << r.state << " = " << r.value;
        if (known) {
            DWORD after = 0;
            ASSERT_EQ(device_->GetRenderState(r.state, &after), D3D_OK);
            EXPECT_EQ(after, before) << r.state;
        }
    }
    EXPECT_LT(device_->GetRenderState(D3DRS_LIGHTING, nullptr), 0);
}

// What GL is asked, counted at GL's own entry points: a Set* call that changes nothing reaches GL
// neither then nor at the next draw; one that changes something reaches it once, by that draw.
class RenderStateCacheTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (device_ == nullptr) return;
        triangle_ = Mesh<ColorVertex>(kColorFvf, {{ClipX(1), ClipY(1), 0.5f, 0xffffffff},
                                                  {ClipX(30), ClipY(1), 0.5f, 0xffffffff},
                                                  {ClipX(1), ClipY(30), 0.5f, 0xffffffff}});
        Draw(triangle_);  // what CreateDevice left to be sent goes now
        gl_ = new GlCallCounter(device_);
        Draw(triangle_);
        plainDraw_ = gl_->calls();
        plainCalls_ = gl_->Describe();
        gl_->Reset();
    }
    void TearDown() override {
        delete gl_;
        gl_ = nullptr;
        DeviceTest::TearDown();
    }
    // The GL calls made by what the caller did since the last call and a draw after it, less
    // those of a draw after which nothing changed.
    int64_t ExtraCallsWithDraw() {
        Draw(triangle_);
        const uint64_t calls = gl_->calls();
        last_ = gl_->Describe();
        gl_->Reset();
        return int64_t(calls) - int64_t(plainDraw_);
    }
    // What the last ExtraCallsWithDraw saw, for a failure message.
    std::string Calls() const { return last_ + " (a plain draw: " + plainCalls_ + ")"; }

    TestMesh* triangle_ = nullptr;
    GlCallCounter* gl_ = nullptr;
    uint64_t plainDraw_ = 0;
    std::string plainCalls_;
    std::string last_;
};

TEST_F(RenderStateCacheTest, ARenderStateReachesGlOnlyWhenItChanges) {
    ASSERT_GT(plainDraw_, 0u) << "the counter sees no GL calls at all";
    int count = 0;
    const d3d8::RenderStateRule* rules = d3d8::RenderStateRules(&count);
    for (int i = 0; i < count; i++) {
        DWORD current = 0;
        ASSERT_EQ(device_->GetRenderState(rules[i].state, &current), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(rules[i].state, current), D3D_OK);
        EXPECT_EQ(ExtraCallsWithDraw(), 0) << "state " << rules[i].state << ": " << Calls();
        // Another accepted value reaches GL unless the state acts on nothing GL draws.
        if (rules[i].minValue == rules[i].maxValue) continue;
        // The alpha test's reference and function act only while it is enabled.
        const bool alphaTest = rules[i].state == D3DRS_ALPHAREF ||
                               rules[i].state == D3DRS_ALPHAFUNC;
        if (alphaTest) {
            ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
            ExtraCallsWithDraw();
        }
        const DWORD other = current == rules[i].minValue ? rules[i].minValue + 1
                                                         : rules[i].minValue;
        ASSERT_EQ(device_->SetRenderState(rules[i].state, other), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(rules[i].state, other), D3D_OK);
        if (ActsOnlyThroughLights(rules[i].state))
            EXPECT_EQ(ExtraCallsWithDraw(), 0) << "state " << rules[i].state << ": " << Calls();
        else
            EXPECT_GT(ExtraCallsWithDraw(), 0) << "state " << rules[i].state << ": " << Calls();
        EXPECT_EQ(ExtraCallsWithDraw(), 0) << "state " << rules[i].state << " again: " << Calls();
        ASSERT_EQ(device_->SetRenderState(rules[i].state, current), D3D_OK);
        if (alphaTest) {
            ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE), D3D_OK);
        }
        ExtraCallsWithDraw();
    }
    // While the alpha test is off its reference reaches nothing.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, 0x80), D3D_OK);
    EXPECT_EQ(ExtraCallsWithDraw(), 0) << Calls();
}

TEST_F(RenderStateCacheTest, TransformsMaterialTextureAndViewportReachGlOnlyWhenTheyChange) {
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 1.0f);
    D3DMATERIAL8 material = {};
    material.Ambient = {1, 0, 0, 1};
    IDirect3DTexture8* texture = Texture(1, 1, {0xffffffff});
    D3DVIEWPORT8 viewport = {2, 2, 28, 28, 0.0f, 1.0f};
    ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &m), D3D_OK);
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(d3d8::SetViewport(device_, viewport), D3D_OK);
    EXPECT_GT(ExtraCallsWithDraw(), 0) << Calls();
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &m), D3D_OK);
        ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
        ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
        ASSERT_EQ(d3d8::SetViewport(device_, viewport), D3D_OK);
        // Stages after the first are disabled and no call can enable them.
        ASSERT_EQ(device_->SetTexture(1, texture), D3D_OK);
        EXPECT_EQ(ExtraCallsWithDraw(), 0) << "round " << i << ": " << Calls();
    }
    struct Change {
        const char* what;
        std::function<HRESULT()> set;
    };
    D3DXMATRIX turned;
    D3DXMatrixRotationY(&turned, 2.0f);
    D3DMATERIAL8 green = material;
    green.Ambient = {0, 1, 0, 1};
    D3DVIEWPORT8 smaller = {4, 4, 20, 20, 0.0f, 1.0f};
    const Change kChanges[] = {
        {"world", [&] { return device_->SetTransform(D3DTS_WORLD, &turned); }},
        {"view", [&] { return device_->SetTransform(D3DTS_VIEW, &turned); }},
        {"projection", [&] { return device_->SetTransform(D3DTS_PROJECTION, &turned); }},
        {"material", [&] { return device_->SetMaterial(&green); }},
        {"texture", [&] { return device_->SetTexture(0, nullptr); }},
        {"viewport", [&] { return d3d8::SetViewport(device_, smaller); }},
    };
    for (const Change& c : kChanges) {
        ASSERT_EQ(c.set(), D3D_OK) << c.what;
        EXPECT_GT(ExtraCallsWithDraw(), 0) << c.what << ": " << Calls();
        ASSERT_EQ(c.set(), D3D_OK) << c.what;
        EXPECT_EQ(ExtraCallsWithDraw(), 0) << c.what << " again: " << Calls();
    }
}

}  // namespace
}  // namespace d3d8test
