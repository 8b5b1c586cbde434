// The classes behind IDirect3D8, IDirect3DDevice8, IDirect3DTexture8, IDirect3DVertexBuffer8
// and IDirect3DIndexBuffer8, shared by the files of this folder only. The device owns one GL
// context on its window (gl_context.h: OpenGL 3.3 core, or ES 3.0 / WebGL 2) and
// renders either straight into the window's back buffer (when it is the back buffer's size) or
// into a framebuffer object of the back buffer's size, blitted to the window on Present.
// Everything the fixed-function pipeline needs is kept here as Direct3D state and
// reaches GL either at once (fixed GL state, through the render-state table) or as shader
// uniforms uploaded by the next draw when something changed.
#ifndef VARNELLE_D3D8_DEVICE_IMPL_H
#define VARNELLE_D3D8_DEVICE_IMPL_H

#include <d3d8.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "boundary.h"
#include "com/ref_counted.h"
#include "device_internal.h"
#include "gl_api.h"
#include "gl_context.h"
#include "gl_dialect.h"
#include "texel/formats.h"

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
constexpr int MakeVariant(int colorMode, bool alphaTest) {
    return colorMode * 2 + (alphaTest ? 1 : 0);
}
constexpr int VariantColorMode(int variant) { return variant / 2; }
constexpr bool VariantAlphaTest(int variant) { return (variant & 1) != 0; }

// The uniforms of the fixed-function program (pipeline.cpp), each named as in the shaders. One
// list for the locations and their lookup.
// (Kept as written: clang-format 14 lays a list of macro calls out differently each time.)
// clang-format off
#define VARNELLE_FIXED_FUNCTION_UNIFORMS(X)                                                      \
    X(worldViewProjection) X(constantColor) X(lighting) X(diffuseFromVertex) X(ambientFromVertex) \
    X(emissiveFromVertex) X(materialDiffuse) X(materialAmbient) X(materialEmissive)              \
    X(globalAmbient) X(alphaFunction) X(alphaReference) X(textureAlpha)
// clang-format on

// One compiled variant and its uniform locations (-1 where the variant has no such uniform).
struct FixedFunctionProgram {
    GLuint program = 0;
#define VARNELLE_UNIFORM_MEMBER(name) GLint name = -1;
    VARNELLE_FIXED_FUNCTION_UNIFORMS(VARNELLE_UNIFORM_MEMBER)
#undef VARNELLE_UNIFORM_MEMBER

    bool Build(const GlApi& gl, int variant);
};

// Hands out `object` through `out` with a reference of its own, as every Get* of an object's
// owner does: D3DERR_INVALIDCALL for a null `out`.
template <class Object, class Interface>
HRESULT HandOut(Object* object, Interface** out) {
    if (out == nullptr) return D3DERR_INVALIDCALL;
    object->AddRef();
    *out = object;
    return D3D_OK;
}

// Generic vertex attribute slots of the fixed-function program.
enum VertexAttribute : GLuint {
    kAttributePosition = 0,
    kAttributeNormal = 1,
    kAttributeColor = 2,
    kAttributeTexCoord = 3,
};

class Direct3D final : public com::RefCounted<IDirect3D8> {
public:
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType,
                                                D3DFORMAT adapterFormat, DWORD usage,
                                                D3DRESOURCETYPE resourceType,
                                                D3DFORMAT checkFormat) override;
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                           DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                           IDirect3DDevice8** device) override;
    HRESULT CreateDeviceChecked(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                IDirect3DDevice8** device);

    // What a device found out about the GL; the answer to CheckDeviceFormat for DXT before any
    // device exists comes from a probe context (direct3d.cpp).
    void NoteS3tc(bool available);
    bool S3tcAvailable();
    void PretendNoS3tc() { pretendNoS3tc_ = true; }
    bool pretendingNoS3tc() const { return pretendNoS3tc_; }

private:
    ~Direct3D() override;

    int s3tc_ = -1;  // -1 unknown, 0 no, 1 yes
    bool pretendNoS3tc_ = false;
};

// The device's half of a texture format's row (texture.cpp): how the format reaches GL, and
// whether the device can keep it. What the texel, its blocks and its alpha are is the shared
// row's (texel::FindFormat), which D3DX reads too.
struct GlTexelFormat {
    D3DFORMAT format;
    GLenum internalFormat;  // for block-compressed formats: the compressed format
    GLenum pixelFormat;     // 0 for compressed formats
    GLenum pixelType;
    GLint swizzle[4];  // what r, g, b, a read from
    bool needsS3tc;    // kept only where the GL has GL_EXT_texture_compression_s3tc
};
// The device's row for format, null when the device never keeps it. CreateTexture and
// CheckDeviceFormat both decide here; whether the GL has S3TC is theirs to ask.
const GlTexelFormat* FindGlTexelFormat(D3DFORMAT format);

// Where the texels of a texture live between Lock and Unlock: our own copy, which Lock hands
// out and Unlock sends to GL. The device pool is no different from the others: a texture's data
// reaches GL once per Unlock, wherever it is said to live. (Buffers are mapped instead; see
// BufferStore.)
class Texture final : public com::RefCounted<IDirect3DTexture8> {
public:
    struct Level {
        UINT width;
        UINT height;
        size_t offset;  // into texels_
        size_t size;
    };

    static HRESULT Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture);

    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override;
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD STDMETHODCALLTYPE GetLevelCount() override;
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                       DWORD flags) override;
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT level) override;

    GLuint name() const { return name_; }

private:
    Texture(Device* device, const texel::FormatInfo& info, const GlTexelFormat& gl, DWORD usage,
            D3DPOOL pool);
    ~Texture() override;

    Device* device_;
    const texel::FormatInfo& info_;
    const GlTexelFormat& gl_;
    DWORD usage_;
    D3DPOOL pool_;
    GLuint name_ = 0;
    std::vector<Level> levels_;
    std::unique_ptr<uint8_t[]> texels_;
    uint32_t lockedLevels_ = 0;   // bit per level
    uint32_t readOnlyLocks_ = 0;  // bit per level locked READONLY
};

// What a vertex buffer and an index buffer have in common (buffers.cpp, and the dialect's
// buffer_store_*.cpp). On OpenGL 3.3 the bytes live in GL's buffer object alone, whatever the
// pool: Lock maps the locked range and hands out GL's own memory, Unlock unmaps it. There is no
// second copy, and nothing is copied at Unlock. ES 3.0 as WebGL 2 has it cannot map: there the
// buffer keeps a copy in memory, Lock hands that out and Unlock sends what was locked with
// glBufferSubData.
struct BufferStore {
    Device* device = nullptr;
    GLuint name = 0;
    UINT size = 0;
    DWORD usage = 0;
    D3DPOOL pool = D3DPOOL_DEFAULT;
    // An index buffer: its Unlock reads what was written (the largest index), so a lock hands
    // out memory that can be read, and WebGL 2 fixes its kind at its first binding.
    bool indices = false;
    uint8_t* mapped = nullptr;  // the memory handed out for the locked range, while locked
    bool locked = false;
    bool lockReadOnly = false;
    UINT lockOffset = 0;
    UINT lockSize = 0;
    bool discarded = false;  // the lock was DISCARD: the whole buffer is new
    // The ES dialect's copy of the buffer's bytes, as GL has them outside a lock (null on 3.3).
    std::unique_ptr<uint8_t[]> copy;

    HRESULT Initialize(Device* owner, UINT length, DWORD usageFlags, D3DPOOL memoryPool,
                       bool isIndices);
    void Destroy();
    HRESULT Lock(UINT offset, UINT sizeToLock, BYTE** data, DWORD flags);
    // Gives the locked range back to GL; *wrote is false for a read-only lock. `inspect`, when
    // given, sees the written bytes first, while they are still mapped.
    HRESULT Unlock(bool* wrote, const std::function<void(const uint8_t*)>& inspect = nullptr);
    // Maps [offset, offset + length) for reading, outside any lock; null when GL refuses.
    // (The ES dialect reads its copy.)
    const uint8_t* MapForReading(UINT offset, UINT length) const;
    void UnmapAfterReading() const;

    // The dialect's half (buffer_store_*.cpp). Allocate gives the bound-to-be buffer `name` its
    // storage; Map hands out memory for the lock just checked (lockOffset, lockSize, the flags
    // above), null when GL refuses; Unmap gives that memory back to GL, false when GL lost the
    // buffer's contents meanwhile.
    HRESULT Allocate();
    uint8_t* Map();
    bool Unmap(const uint8_t* at);
};

// What IDirect3DVertexBuffer8 and IDirect3DIndexBuffer8 do alike, over their BufferStore
// (buffers.cpp). `Calls` names each method as its guard reports it.
template <class Interface, D3DRESOURCETYPE kType, class Calls>
class BufferObject : public com::RefCounted<Interface> {
public:
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override {
        return diagnostics::Guarded(Calls::kGetDevice, diagnostics::Call::Method,
                                    [&]() -> HRESULT { return HandOut(store_.device, device); });
    }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return kType; }
    HRESULT STDMETHODCALLTYPE Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data,
                                   DWORD flags) override {
        return diagnostics::Guarded(Calls::kLock, diagnostics::Call::Method, [&]() -> HRESULT {
            return store_.Lock(offsetToLock, sizeToLock, data, flags);
        });
    }

    GLuint name() const { return store_.name; }
    bool locked() const { return store_.locked; }

protected:
    // A new buffer of the derived kind, Made, with its storage; released again on failure.
    template <class Made>
    static HRESULT Make(Device* device, UINT length, DWORD usage, D3DPOOL pool, Made** made);

    BufferStore store_;
};

struct VertexBufferCalls {
    static constexpr const char* kGetDevice = "IDirect3DVertexBuffer8::GetDevice";
    static constexpr const char* kLock = "IDirect3DVertexBuffer8::Lock";
};
struct IndexBufferCalls {
    static constexpr const char* kGetDevice = "IDirect3DIndexBuffer8::GetDevice";
    static constexpr const char* kLock = "IDirect3DIndexBuffer8::Lock";
};

class VertexBuffer final
    : public BufferObject<IDirect3DVertexBuffer8, D3DRTYPE_VERTEXBUFFER, VertexBufferCalls> {
public:
    static HRESULT Create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                          IDirect3DVertexBuffer8** buffer);

    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DVERTEXBUFFER_DESC* desc) override;

    UINT size() const { return store_.size; }

private:
    friend class BufferObject;
    VertexBuffer() = default;
    ~VertexBuffer() override;

    DWORD fvf_ = 0;
};

class IndexBuffer final
    : public BufferObject<IDirect3DIndexBuffer8, D3DRTYPE_INDEXBUFFER, IndexBufferCalls> {
public:
    static HRESULT Create(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DIndexBuffer8** buffer);

    HRESULT STDMETHODCALLTYPE Unlock() override;
    HRESULT STDMETHODCALLTYPE GetDesc(D3DINDEXBUFFER_DESC* desc) override;

    UINT indexSize() const { return format_ == D3DFMT_INDEX16 ? 2 : 4; }
    UINT count() const { return store_.size / indexSize(); }
    // True when every index in [first, first + count) plus base selects a vertex below
    // vertexCount. Fast when the largest index ever written allows it; else it looks.
    bool IndicesBelow(UINT first, UINT count, UINT base, UINT vertexCount) const;
    // Changes whenever indices are written: the device's upload count at the last write.
    uint64_t writeStamp() const { return writeStamp_; }
    // The ES dialect's (dialect_gles3.cpp). The buffer's bytes as GL has them (not while
    // locked), and whether an index of [first, first + count) is the largest its format holds,
    // which WebGL 2 always takes as a primitive restart.
    const uint8_t* bytes() const { return store_.copy.get(); }
    bool RestartsIn(UINT first, UINT count) const;

private:
    friend class BufferObject;
    IndexBuffer() = default;
    ~IndexBuffer() override;
    // The largest of `count` indices at `at` (in this buffer's format).
    uint32_t LargestIn(const uint8_t* at, UINT count) const;

    D3DFORMAT format_ = D3DFMT_INDEX16;
    // No index in the buffer is larger than this; kUnknownLargest until the whole buffer has
    // been written (a new buffer's contents are undefined), and the draws then read the
    // indices they use to check them.
    static constexpr uint32_t kUnknownLargest = 0xffffffffu;
    uint32_t largest_ = kUnknownLargest;
    uint64_t writeStamp_ = 0;
};

// Bytes of one vertex of a flexible vertex format the device draws, 0 for any other format:
// position (3 floats), then as present normal (3 floats), diffuse (a D3DCOLOR), one 2D
// texture coordinate set (2 floats).
UINT FvfStride(DWORD fvf);

// Bits of Device::dirty_: which shader inputs the next draw has to upload.
enum DirtyInput : uint32_t {
    kDirtyTransform = 1u << 0,
    kDirtyMaterial = 1u << 1,
    kDirtyLighting = 1u << 2,   // LIGHTING, AMBIENT, COLORVERTEX, the material sources
    kDirtyShading = 1u << 3,    // SHADEMODE (chooses the program)
    kDirtyAlphaTest = 1u << 4,  // ALPHATESTENABLE, ALPHAFUNC, ALPHAREF
    kDirtyViewport = 1u << 5,   // the half-pixel offset depends on the viewport size
    kDirtyTexture = 1u << 6,
    kDirtyStream = 1u << 7,   // stream 0, its stride or the vertex format: attribute pointers
    kDirtyIndices = 1u << 8,  // the element buffer of the vertex array
    kDirtyAll = 0x1ff,
};

class Device final : public com::RefCounted<IDirect3DDevice8> {
public:
    // Makes the device for window; on failure returns a negative status and *device stays null.
    static HRESULT Create(Direct3D* owner, HWND window, D3DPRESENT_PARAMETERS* parameters,
                          Device** device);

    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D8** direct3d) override;
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS8* caps) override;
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
    HRESULT STDMETHODCALLTYPE Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color,
                                    float z, DWORD stencil) override;
    HRESULT STDMETHODCALLTYPE BeginScene() override;
    HRESULT STDMETHODCALLTYPE EndScene() override;
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state,
                                           const D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL8* material) override;
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL8* material) override;
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT8* viewport) override;
    HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect,
                                      HWND destWindowOverride, const RGNDATA* dirtyRegion) override;
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT width, UINT height, UINT levels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DTexture8** texture) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer8** buffer) override;
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool,
                                                IDirect3DIndexBuffer8** buffer) override;
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                              UINT stride) override;
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer8* indexData,
                                         UINT baseVertexIndex) override;
    HRESULT STDMETHODCALLTYPE SetVertexShader(DWORD handle) override;
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex,
                                                   UINT numVertices, UINT startIndex,
                                                   UINT primCount) override;

    // Makes this device's context current on the calling thread. False once the window is
    // gone: then nothing may reach GL any more.
    bool MakeCurrent();
    const GlApi& gl() const { return gl_; }
    GlApi& glTable() { return gl_; }
    // Whether DXT textures can be made here (PretendNoS3tc on the owner turns it off).
    bool hasS3tc() const { return hasS3tc_ && !owner_->pretendingNoS3tc(); }

    // GL bindings other files make go through these so the cached ones stay true.
    void BindTexture(GLuint name);

    HRESULT SetViewport(const D3DVIEWPORT8& viewport);
    bool ReadBack(uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels);
    // An object whose last reference goes drops out of every binding first.
    void ForgetTexture(Texture* texture);
    void ForgetBuffer(VertexBuffer* buffer);
    void ForgetBuffer(IndexBuffer* buffer);
    void CountUpload() { uploads_++; }
    uint64_t uploads() const { return uploads_; }
    Direct3D* owner() const { return owner_; }

    // Used by the render-state table.
    void MarkDirty(uint32_t bits) { dirty_ |= bits; }
    // Something other than a draw bound the vertex array's element buffer.
    void ElementBufferRebound() {
        dirty_ |= kDirtyIndices;
        rewritten_.bound = false;
    }
    DWORD renderState(D3DRENDERSTATETYPE state) const;

private:
    Device() = default;
    ~Device() override;
    HRESULT Initialize(Direct3D* owner, HWND window, D3DPRESENT_PARAMETERS* parameters);
    // Picks where the frame being drawn goes, the first time a frame touches the back buffer.
    void ChooseTarget();
    void UseTarget(bool window);
    int ChooseVariant(uint32_t fvf) const;
    bool UploadInputs(uint32_t fvf);
    void ApplyViewport();
    // The dialect's (dialect_*.cpp). SetUpDialect sets the fixed GL state no Direct3D call
    // changes and makes what the dialect's draws need, TearDownDialect deletes it; StreamStart
    // is where in stream 0 the attribute pointers start, in bytes; DrawIndices draws the
    // checked range of the index buffer with everything else already sent.
    void SetUpDialect();
    void TearDownDialect();
    uintptr_t StreamStart() const;
    void DrawIndices(GLenum mode, UINT startIndex, UINT indexCount);
    // The ES dialect's: draws through the device's own index buffer, with the indices rewritten
    // where ES would draw them differently: flat shading (its colour from the last vertex there)
    // and 16-bit indices that WebGL would read as a restart. False when nothing needs rewriting.
    bool DrawRewritten(GLenum mode, UINT startIndex, UINT indexCount, bool flat);
    // Points the vertex array at stream 0 and, with withIndices, at the index buffer, as far as
    // they changed.
    void BindStreams(bool withIndices);

    Direct3D* owner_ = nullptr;  // one reference held
    HWND window_ = nullptr;
    std::unique_ptr<GlContext> context_;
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
    Texture* stages_[8] = {};         // no reference held: see SetTexture
    VertexBuffer* stream_ = nullptr;  // stream 0; no reference held, as for textures
    UINT streamStride_ = 0;
    IndexBuffer* indices_ = nullptr;  // no reference held
    UINT baseVertexIndex_ = 0;
    DWORD fvf_ = 0;  // the vertex shader: 0 until one is set

    // What GL has now, so repeated work is skipped.
    uint32_t dirty_ = kDirtyAll;
    uint32_t uploadedFvf_ = 0xffffffffu;
    GLuint vertexArray_ = 0;  // the one vertex array, bound for the device's life
    GLuint boundTexture_ = 0;
    uint64_t uploads_ = 0;
    // DrawRewritten's element buffer and what it holds, so that a draw repeated unchanged sends
    // nothing again (the ES dialect's; never used on 3.3).
    struct Rewritten {
        GLuint buffer = 0;
        std::vector<uint32_t> indices;
        const IndexBuffer* from = nullptr;
        uint64_t writeStamp = 0;
        GLenum mode = 0;
        UINT startIndex = 0;
        UINT indexCount = 0;
        bool flat = false;
        bool bound = false;  // the vertex array's element buffer (not the index buffer's)
    } rewritten_;
};

}  // namespace d3d8

#endif
