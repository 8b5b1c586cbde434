// Render states: Direct3D 8's values after CreateDevice, refusal of values the device does not
// support, and the state cache (a call that changes nothing never reaches GL).
#include <d3dx8.h>

#include "device_fixture.h"
#include "device_impl.h"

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
        {D3DRS_SHADEMODE, 3},  // Phong
        {D3DRS_SRCBLEND, 0},
        {D3DRS_DESTBLEND, 11},
        {D3DRS_CULLMODE, 4},
        {D3DRS_ZFUNC, 9},
        {D3DRS_ALPHAFUNC, 0},
        {D3DRS_ALPHAREF, 256},
        {D3DRS_AMBIENTMATERIALSOURCE, 3},
        {D3DRENDERSTATETYPE(1), 0},    // not a Direct3D 8 state
        {D3DRENDERSTATETYPE(60), 0},   // a state this device does not implement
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

TEST_F(RenderStateTest, OnlyChangesReachGl) {
    int count = 0;
    const d3d8::RenderStateRule* rules = d3d8::RenderStateRules(&count);
    for (int i = 0; i < count; i++) {
        DWORD current = 0;
        ASSERT_EQ(device_->GetRenderState(rules[i].state, &current), D3D_OK);
        const uint64_t before = d3d8::GlStateChangeCount(device_);
        ASSERT_EQ(device_->SetRenderState(rules[i].state, current), D3D_OK);
        EXPECT_EQ(d3d8::GlStateChangeCount(device_), before) << "state " << rules[i].state;
        // Another accepted value reaches GL unless the state acts on nothing GL draws.
        if (rules[i].minValue == rules[i].maxValue) continue;
        const DWORD other = current == rules[i].minValue ? rules[i].minValue + 1 : rules[i].minValue;
        ASSERT_EQ(device_->SetRenderState(rules[i].state, other), D3D_OK);
        ASSERT_EQ(device_->SetRenderState(rules[i].state, other), D3D_OK);
        const uint64_t changes = d3d8::GlStateChangeCount(device_) - before;
        EXPECT_EQ(changes, ActsOnlyThroughLights(rules[i].state) ? 0u : 1u)
            << "state " << rules[i].state;
        ASSERT_EQ(device_->SetRenderState(rules[i].state, current), D3D_OK);
    }

    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 1.0f);
    D3DMATERIAL8 material = {};
    material.Ambient = {1, 0, 0, 1};
    IDirect3DTexture8* texture = Texture(1, 1, {0xffffffff});
    ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &m), D3D_OK);
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    D3DVIEWPORT8 viewport = {2, 2, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(d3d8::SetViewport(device_, viewport), D3D_OK);
    const uint64_t before = d3d8::GlStateChangeCount(device_);
    for (int i = 0; i < 3; i++) {
        ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &m), D3D_OK);
        ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
        ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
        ASSERT_EQ(d3d8::SetViewport(device_, viewport), D3D_OK);
    }
    EXPECT_EQ(d3d8::GlStateChangeCount(device_), before);
    D3DXMatrixRotationY(&m, 2.0f);
    ASSERT_EQ(device_->SetTransform(D3DTS_WORLD, &m), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    EXPECT_EQ(d3d8::GlStateChangeCount(device_), before + 2);
}

}  // namespace
}  // namespace d3d8test
