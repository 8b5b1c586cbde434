// Render states: Direct3D 8's values after CreateDevice, the values each state accepts, and how
// each one reaches OpenGL. Fixed GL state (depth, culling, blending, fill, dither) is set at
// once; states the fixed-function shader reads only mark its inputs dirty for the next draw.
// Not supported, and refused rather than ignored: ZENABLE = USEW (no W buffer), FOGENABLE = TRUE
// (no fog), the blend factors after INVDESTCOLOR, the PHONG shade mode, and on ES 3.0 as WebGL 2
// has it, which has no polygon mode, the POINT and WIREFRAME fill modes. States that only act
// through lights (LOCALVIEWER, NORMALIZENORMALS, SPECULARENABLE, SPECULARMATERIALSOURCE) are
// stored: this API surface declares no lights, so they change no pixel.
#include "device_impl.h"

namespace d3d8 {
namespace {

GLenum CompareFunction(DWORD value) {
    static const GLenum kFunctions[] = {
        GL_NEVER,     // D3DCMP_NEVER (1)
        GL_LESS,      // D3DCMP_LESS
        GL_EQUAL,     // D3DCMP_EQUAL
        GL_LEQUAL,    // D3DCMP_LESSEQUAL
        GL_GREATER,   // D3DCMP_GREATER
        GL_NOTEQUAL,  // D3DCMP_NOTEQUAL
        GL_GEQUAL,    // D3DCMP_GREATEREQUAL
        GL_ALWAYS,    // D3DCMP_ALWAYS (8)
    };
    return kFunctions[value - 1];
}

GLenum BlendFactor(DWORD value) {
    static const GLenum kFactors[] = {
        GL_ZERO,                 // D3DBLEND_ZERO (1)
        GL_ONE,                  // D3DBLEND_ONE
        GL_SRC_COLOR,            // D3DBLEND_SRCCOLOR
        GL_ONE_MINUS_SRC_COLOR,  // D3DBLEND_INVSRCCOLOR
        GL_SRC_ALPHA,            // D3DBLEND_SRCALPHA
        GL_ONE_MINUS_SRC_ALPHA,  // D3DBLEND_INVSRCALPHA
        GL_DST_ALPHA,            // D3DBLEND_DESTALPHA
        GL_ONE_MINUS_DST_ALPHA,  // D3DBLEND_INVDESTALPHA
        GL_DST_COLOR,            // D3DBLEND_DESTCOLOR
        GL_ONE_MINUS_DST_COLOR,  // D3DBLEND_INVDESTCOLOR (10)
    };
    return kFactors[value - 1];
}

void Toggle(Device& device, GLenum capability, DWORD value) {
    if (value)
        device.gl().glEnable(capability);
    else
        device.gl().glDisable(capability);
}

void ApplyZEnable(Device& device, DWORD value) { Toggle(device, GL_DEPTH_TEST, value); }

// Without a polygon mode only SOLID is accepted: points or lines drawn in place of triangles
// would need the culling done on the CPU first, as GL's polygon mode culls before it rasterises.
constexpr DWORD kFirstFillMode = dialect::kTraits.polygonMode ? D3DFILL_POINT : D3DFILL_SOLID;
void ApplyFillMode(Device& device, DWORD value) { dialect::PolygonMode(device.gl(), value); }

void ApplyZWrite(Device& device, DWORD value) {
    device.gl().glDepthMask(value ? GL_TRUE : GL_FALSE);
}

void ApplyBlendFactors(Device& device, DWORD) {
    device.gl().glBlendFunc(BlendFactor(device.renderState(D3DRS_SRCBLEND)),
                            BlendFactor(device.renderState(D3DRS_DESTBLEND)));
}

// The back buffer is drawn upside down, which mirrors winding: a triangle clockwise on screen
// is counter-clockwise in GL's window space. The device makes GL_CCW the front face, so CCW
// culling (of triangles counter-clockwise on screen) culls GL back faces.
void ApplyCullMode(Device& device, DWORD value) {
    const GlApi& gl = device.gl();
    if (value == D3DCULL_NONE) {
        gl.glDisable(GL_CULL_FACE);
    } else {
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(value == D3DCULL_CCW ? GL_BACK : GL_FRONT);
    }
}

void ApplyZFunc(Device& device, DWORD value) { device.gl().glDepthFunc(CompareFunction(value)); }

void ApplyDither(Device& device, DWORD value) { Toggle(device, GL_DITHER, value); }
void ApplyBlendEnable(Device& device, DWORD value) { Toggle(device, GL_BLEND, value); }

void MarkShading(Device& device, DWORD) { device.MarkDirty(kDirtyShading); }
void MarkAlphaTest(Device& device, DWORD) { device.MarkDirty(kDirtyAlphaTest); }
void MarkLighting(Device& device, DWORD) { device.MarkDirty(kDirtyLighting); }
void StoreOnly(Device&, DWORD) {}

const DWORD kAny = 0xffffffffu;

const RenderStateRule kRules[] = {
    // state                       initial          range                        GL
    {D3DRS_ZENABLE, D3DZB_TRUE, D3DZB_FALSE, D3DZB_TRUE, ApplyZEnable},  // FALSE without auto depth
    {D3DRS_FILLMODE, D3DFILL_SOLID, kFirstFillMode, D3DFILL_SOLID, ApplyFillMode},  // glPolygonMode
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD, D3DSHADE_FLAT, D3DSHADE_GOURAUD,
     MarkShading},                                           // flat varying, first vertex
    {D3DRS_ZWRITEENABLE, TRUE, 0, kAny, ApplyZWrite},        // glDepthMask
    {D3DRS_ALPHATESTENABLE, FALSE, 0, kAny, MarkAlphaTest},  // discard in the shader
    {D3DRS_SRCBLEND, D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_INVDESTCOLOR,
     ApplyBlendFactors},  // glBlendFunc
    {D3DRS_DESTBLEND, D3DBLEND_ZERO, D3DBLEND_ZERO, D3DBLEND_INVDESTCOLOR,
     ApplyBlendFactors},                                                       // glBlendFunc
    {D3DRS_CULLMODE, D3DCULL_CCW, D3DCULL_NONE, D3DCULL_CCW, ApplyCullMode},   // glCullFace
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL, D3DCMP_NEVER, D3DCMP_ALWAYS, ApplyZFunc},  // glDepthFunc
    {D3DRS_ALPHAREF, 0, 0, 0xff, MarkAlphaTest},  // shader reference / 255
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS, D3DCMP_NEVER, D3DCMP_ALWAYS,
     MarkAlphaTest},                                             // shader comparison
    {D3DRS_DITHERENABLE, FALSE, 0, kAny, ApplyDither},           // GL_DITHER (GL starts with it on)
    {D3DRS_ALPHABLENDENABLE, FALSE, 0, kAny, ApplyBlendEnable},  // GL_BLEND
    {D3DRS_FOGENABLE, FALSE, FALSE, FALSE, StoreOnly},           // fog is not implemented
    {D3DRS_SPECULARENABLE, FALSE, 0, kAny, StoreOnly},           // no lights: no specular term
    {D3DRS_LIGHTING, TRUE, 0, kAny, MarkLighting},               // lit colour or vertex colour
    {D3DRS_AMBIENT, 0, 0, kAny, MarkLighting},                   // global ambient Ga
    {D3DRS_COLORVERTEX, TRUE, 0, kAny, MarkLighting},     // vertex colours as material sources
    {D3DRS_LOCALVIEWER, TRUE, 0, kAny, StoreOnly},        // only moves light highlights
    {D3DRS_NORMALIZENORMALS, FALSE, 0, kAny, StoreOnly},  // only matters for lights
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1, D3DMCS_MATERIAL, D3DMCS_COLOR2, MarkLighting},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2, D3DMCS_MATERIAL, D3DMCS_COLOR2, StoreOnly},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR2, MarkLighting},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR2, MarkLighting},
};
constexpr int kRuleCount = int(sizeof(kRules) / sizeof(kRules[0]));
static_assert(kRuleCount <= kMaxRenderStates, "raise kMaxRenderStates");

}  // namespace

const RenderStateRule* RenderStateRules(int* count) {
    *count = kRuleCount;
    return kRules;
}

int RenderStateRow(D3DRENDERSTATETYPE state) {
    // Every Direct3D 8 render state id is below 256: one lookup instead of a search per call.
    struct Rows {
        signed char row[256];
        Rows() {
            for (signed char& r : row) r = -1;
            for (int i = 0; i < kRuleCount; i++) row[kRules[i].state] = static_cast<signed char>(i);
        }
    };
    static const Rows rows;
    const DWORD id = DWORD(state);
    return id < 256 ? rows.row[id] : -1;
}

DWORD Device::renderState(D3DRENDERSTATETYPE state) const {
    return renderStates_[RenderStateRow(state)];
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    return diagnostics::Guarded("IDirect3DDevice8::SetRenderState", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    const int row = RenderStateRow(state);
                                    if (row < 0) return D3DERR_INVALIDCALL;
                                    const RenderStateRule& rule = kRules[row];
                                    if (value < rule.minValue || value > rule.maxValue)
                                        return D3DERR_INVALIDCALL;
                                    if (renderStates_[row] == value) return D3D_OK;
                                    if (!MakeCurrent()) return D3DERR_INVALIDCALL;
                                    renderStates_[row] = value;
                                    rule.apply(*this, value);
                                    return D3D_OK;
                                });
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    return diagnostics::Guarded("IDirect3DDevice8::GetRenderState", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    const int row = RenderStateRow(state);
                                    if (row < 0 || value == nullptr) return D3DERR_INVALIDCALL;
                                    *value = renderStates_[row];
                                    return D3D_OK;
                                });
}

}  // namespace d3d8
