// The classes behind IDirect3D8, IDirect3DDevice8 and IDirect3DTexture8, shared by the files of
// this folder only. The device owns one OpenGL 3.3 core context on its window's SDL window and
// renders either straight into the window's back buffer (when it is the back buffer's size) or
// into a framebuffer object of the back buffer's size, blitted to the window on Present.
// Everything the fixed-function pipeline needs is kept here as Direct3D state and
// reaches GL either at once (fixed GL state, through the render-state table) or as shader
// uniforms uploaded by the next draw when something changed.
#ifndef VARNELLE_D3D8_DEVICE_IMPL_H
#define VARNELLE_D3D8_DEVICE_IMPL_H

#include <d3d8.h>

#include <cstdint>
#include <vector>

#include "device_internal.h"
#include "gl_api.h"

struct SDL_Window;

namespace d3d8 {

class Device;

// One row per render state the device knows (render_states.cpp). The value range is inclusive;
// values outside it are refused with D3DERR_INVALIDCALL and the state keeps its old value.
struct RenderStateRule {
    D3DRENDERSTATETYPE state;
    DWORD initial;
    DWORD minValue;
    DWORD maxValue;
    // Brings GL (or the shader inputs) in line with a new, accepted value.
    void (*apply)(Device& device, DWORD value);
};
const RenderStateRule* RenderStateRules(int* count);
// Index of state's row, or -1 when the device does not support the state.
int RenderStateRow(D3DRENDERSTATETYPE state);
constexpr int kMaxRenderStates = 32;

// Program variants (pipeline.cpp): how the colour reaches the pixel (0: one colour for the
// whole draw, 1: per vertex, smooth, 2: per vertex, flat) and whether the alpha test is on.
constexpr int kVariantCount = 6;
constexpr int MakeVariant(int colorMode, bool alphaTest) { return colorMode * 2 + (alphaTest ? 1 : 0); }
constexpr int VariantColorMode(int variant) { return variant / 2; }
constexpr bool VariantAlphaTest(int variant) { return (variant & 1) != 0; }

// One compiled variant and its uniform locations (-1 where the variant has no such uniform).
struct FixedFunctionProgram {
    GLuint program = 0;
    GLint worldViewProjection = -1;
    GLint constantColor = -1;
    GLint lighting = -1;
    GLint diffuseFromVertex = -1;
    GLint ambientFromVertex = -1;
    GLint emissiveFromVertex = -1;
    GLint materialDiffuse = -1;
    GLint materialAmbient = -1;
    GLint materialEmissive = -1;
    GLint globalAmbient = -1;
    GLint alphaFunction = -1;
    GLint alphaReference = -1;
    GLint textureAlpha = -1;

    bool Build(const GlApi& gl, int variant);
};

// Generic vertex attribute slots of the fixed-function program.
enum VertexAttribute : GLuint {
    kAttributePosition = 0,
    kAttributeNormal = 1,
    kAttributeColor = 2,
    kAttributeTexCoord = 3,
};

struct GpuMesh {
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    uint32_t fvf = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
};

class Texture final : public IDirect3DTexture8 {
public:
    struct Level {
        UINT width;
        UINT height;
        UINT size;
    };

    Texture(Device* device, D3DFORMAT format, GLuint name, std::vector<Level> levels);

    HRESULT QueryInterface(const void* iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;

    GLuint name() const { return name_; }

private:
    ~Texture() override;

    ULONG references_ = 1;
    Device* device_;
    D3DFORMAT format_;
    GLuint name_;
    std::vector<Level> levels_;
};

// Bits of Device::dirty_: which shader inputs the next draw has to upload.
enum DirtyInput : uint32_t {
    kDirtyTransform = 1u << 0,
    kDirtyMaterial = 1u << 1,
    kDirtyLighting = 1u << 2,   // LIGHTING, AMBIENT, COLORVERTEX, the material sources
    kDirtyShading = 1u << 3,    // SHADEMODE (chooses the program)
    kDirtyAlphaTest = 1u << 4,  // ALPHATESTENABLE, ALPHAFUNC, ALPHAREF
    kDirtyViewport = 1u << 5,   // the half-pixel offset depends on the viewport size
    kDirtyTexture = 1u << 6,
    kDirtyAll = 0x7f,
};

class Device final : public IDirect3DDevice8 {
public:
    // Makes the device for window; on failure returns a negative status and *device stays null.
    static HRESULT Create(IDirect3D8* owner, HWND window, SDL_Window* sdlWindow,
                          D3DPRESENT_PARAMETERS* parameters, Device** device);

    HRESULT QueryInterface(const void* iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT GetMaterial(D3DMATERIAL8* material) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;

    // Makes this device's context current on the calling thread. False once the window is
    // gone: then nothing may reach GL any more.
    bool MakeCurrent();
    const GlApi& gl() const { return gl_; }
    bool hasS3tc() const { return hasS3tc_; }

    // GL bindings other files make go through these so the cached ones stay true.
    void BindVertexArray(GLuint name);
    void BindTexture(GLuint name);

    HRESULT SetViewport(const D3DVIEWPORT8& viewport);
    HRESULT Draw(GpuMesh* mesh, uint32_t firstIndex, uint32_t indexCount);
    bool ReadBack(uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels);
    // A texture whose last reference goes drops out of every stage first.
    void ForgetTexture(Texture* texture);

    // Used by the render-state table.
    void CountGlChange() { glChanges_++; }
    uint64_t glChanges() const { return glChanges_; }
    void MarkDirty(uint32_t bits) { dirty_ |= bits; }
    DWORD renderState(D3DRENDERSTATETYPE state) const;

private:
    Device() = default;
    ~Device() override;
    HRESULT Initialize(IDirect3D8* owner, HWND window, SDL_Window* sdlWindow,
                       D3DPRESENT_PARAMETERS* parameters);
    // Picks where the frame being drawn goes, the first time a frame touches the back buffer.
    void ChooseTarget();
    void UseTarget(bool window);
    int ChooseVariant(uint32_t fvf) const;
    bool UploadInputs(uint32_t fvf);
    void ApplyViewport();

    ULONG references_ = 1;
    IDirect3D8* owner_ = nullptr;  // one reference held
    HWND window_ = nullptr;
    SDL_Window* sdlWindow_ = nullptr;
    void* context_ = nullptr;  // SDL_GLContext
    bool holdsGlLibrary_ = false;
    GlApi gl_;
    bool hasS3tc_ = false;

    // The back buffer.
    GLuint framebuffer_ = 0;
    GLuint colorBuffer_ = 0;
    GLuint depthBuffer_ = 0;
    GLuint whiteTexture_ = 0;  // what an empty texture stage samples
    UINT width_ = 0;
    UINT height_ = 0;
    D3DFORMAT format_ = D3DFMT_X8R8G8B8;
    D3DFORMAT depthFormat_ = D3DFMT_UNKNOWN;  // UNKNOWN: no depth buffer
    bool hasStencil_ = false;
    // Frames go straight into the window's own back buffer when it is the back buffer's size and
    // format (windowCapable_); else into framebuffer_, blitted (and stretched) on Present.
    bool windowCapable_ = false;
    bool onWindow_ = false;      // where the current frame goes
    bool targetChosen_ = false;  // false until the first Clear or draw after Present

    FixedFunctionProgram programs_[kVariantCount];
    int currentVariant_ = -1;
    bool inScene_ = false;

    // Direct3D state.
    DWORD renderStates_[kMaxRenderStates] = {};
    D3DMATRIX world_ = {};
    D3DMATRIX view_ = {};
    D3DMATRIX projection_ = {};
    D3DMATRIX textureMatrices_[8] = {};
    D3DMATERIAL8 material_ = {};
    D3DVIEWPORT8 viewport_ = {};
    Texture* stages_[8] = {};  // no reference held: see SetTexture

    // What GL has now, so repeated work is skipped.
    uint32_t dirty_ = kDirtyAll;
    uint32_t uploadedFvf_ = 0xffffffffu;
    GLuint boundVertexArray_ = 0;
    GLuint boundTexture_ = 0;
    uint64_t glChanges_ = 0;
};

// Texel conversion for a GL without S3TC (dxt.cpp): decodes one DXT level into RGBA8 rows.
// size must hold every block; returns false when it does not.
bool DecodeDxt(TexelFormat format, uint32_t width, uint32_t height, const void* data,
               size_t size, std::vector<uint8_t>* rgba);

}  // namespace d3d8

#endif
