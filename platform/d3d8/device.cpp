// IDirect3DDevice8 on an OpenGL 3.3 core or ES 3.0 context (see device_impl.h for the shape).
// Implemented: windowed devices on the focus window (or hDeviceWindow) with a back buffer the
// size of the client area at creation, or of BackBufferWidth/Height when given; X8R8G8B8 or
// A8R8G8B8 colour; D16, D24X8, D24S8 or D32 auto depth; Clear of the viewport or of
// rectangles inside it; BeginScene/EndScene pairing; world, view, projection and texture
// transforms; the material; texture stage 0; textures, vertex and index buffers (texture.cpp,
// buffers.cpp); stream 0, indices with a base vertex index and flexible-vertex-format vertex
// shaders, drawn by DrawIndexedPrimitive (pipeline.cpp); Present of the whole back buffer onto the whole
// current client area, stretched with nearest-texel sampling when the sizes differ, without
// waiting for vertical blank unless the presentation interval or COPY_VSYNC asks for it (then
// through the GL's swap interval). With SwapEffect DISCARD, an X8R8G8B8 back buffer and D16 (or no)
// depth, a frame begun while the window is the back buffer's size is drawn straight into the
// window's own back buffer and Present only swaps; otherwise frames go to a framebuffer object
// that Present blits. Either way the back buffer's contents are undefined after Present.
// Left out (refused with a failure status): full-screen mode, multisampling, pure devices,
// Present with rectangles, a window override or a dirty region, Present inside a scene.
// Decided where Direct3D leaves it open: Clear with count 0 clears the whole viewport whatever
// rects points at; SetTexture, SetStreamSource and SetIndices hold no reference (an object
// released while set simply leaves its binding empty), so textures, buffers, meshes and the
// device all reach a count of zero in any order the program releases them; drawing outside
// BeginScene/EndScene is refused. Set* calls that repeat the current value reach nothing.
// GetDeviceCaps fills only the fields our <d3d8.h> declares.
#include <cstring>

#include "device_impl.h"
#include "diagnostics.h"
#include "win32_internal.h"

namespace d3d8 {
namespace {

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};

bool SameBytes(const void* a, const void* b, size_t size) { return std::memcmp(a, b, size) == 0; }

// The renderbuffer storage for a depth-stencil row of the texel table.
GLenum DepthStorage(const texel::FormatInfo& depth) {
    if (depth.stencilBits > 0) return GL_DEPTH24_STENCIL8;
    if (depth.depthBits == 16) return GL_DEPTH_COMPONENT16;
    if (depth.depthBits == 24) return GL_DEPTH_COMPONENT24;
    return dialect::Depth32Storage();
}

}  // namespace

HRESULT Device::Create(Direct3D* owner, HWND window, D3DPRESENT_PARAMETERS* parameters,
                       Device** device) {
    *device = nullptr;
    Device* made = new (std::nothrow) Device;
    if (made == nullptr) return E_OUTOFMEMORY;
    HRESULT status;
    try {
        status = made->Initialize(owner, window, parameters);
    } catch (...) {
        made->Release();  // its context and what was made in it go with it
        throw;
    }
    if (FAILED(status)) {
        made->Release();
        return status;
    }
    *device = made;
    return D3D_OK;
}

HRESULT Device::Initialize(Direct3D* owner, HWND window, D3DPRESENT_PARAMETERS* parameters) {
    owner_ = owner;
    owner_->AddRef();
    window_ = window;

    int clientWidth = 0, clientHeight = 0;
    if (!win32::ClientSize(window, &clientWidth, &clientHeight)) {
        diagnostics::SetFailure("there is no window to draw into");
        return D3DERR_INVALIDCALL;
    }
    width_ = parameters->BackBufferWidth != 0 ? parameters->BackBufferWidth : UINT(clientWidth);
    height_ = parameters->BackBufferHeight != 0 ? parameters->BackBufferHeight : UINT(clientHeight);
    if (width_ == 0 || height_ == 0 || width_ > 16384 || height_ > 16384) {
        diagnostics::SetFailure("a back buffer of %u x %u pixels cannot be made", unsigned(width_),
                                unsigned(height_));
        return D3DERR_INVALIDCALL;
    }
    format_ = parameters->BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8
                                                             : parameters->BackBufferFormat;
    const texel::FormatInfo* depth = nullptr;
    if (parameters->EnableAutoDepthStencil) {
        // CreateDevice took only formats the texel table has a depth-stencil row for.
        depth = texel::FindDepthFormat(parameters->AutoDepthStencilFormat);
        depthFormat_ = depth->format;
        hasStencil_ = depth->stencilBits > 0;
    }

    // The window's own depth buffer is used only for D16 (windowCapable_ below).
    const GlContext::Request request = {depthFormat_ == D3DFMT_D16, false};
    const HRESULT made = GlContext::Create(window, request, &gl_, &context_);
    if (FAILED(made)) return made;
    // Windowed Direct3D does not wait for vertical blank unless asked to: by COPY_VSYNC, or by
    // an interval of one to four blanks. A wait the display cannot give is refused, not faked.
    int blanks = parameters->SwapEffect == D3DSWAPEFFECT_COPY_VSYNC ? 1 : 0;
    switch (parameters->FullScreen_PresentationInterval) {
        case D3DPRESENT_INTERVAL_ONE: blanks = 1; break;
        case D3DPRESENT_INTERVAL_TWO: blanks = 2; break;
        case D3DPRESENT_INTERVAL_THREE: blanks = 3; break;
        case D3DPRESENT_INTERVAL_FOUR: blanks = 4; break;
        case D3DPRESENT_INTERVAL_IMMEDIATE: blanks = 0; break;
        default: break;
    }
    if (!context_->SetSwapInterval(blanks)) return D3DERR_INVALIDCALL;
    hasS3tc_ = gl_.HasExtension(GlContext::S3tcExtension());
    owner_->NoteS3tc(hasS3tc_);

    // The back buffer.
    gl_.glGenFramebuffers(1, &framebuffer_);
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    gl_.glGenRenderbuffers(1, &colorBuffer_);
    gl_.glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer_);
    // Without alpha in the format, reads of destination alpha give 1 as Direct3D's X formats do.
    gl_.glRenderbufferStorage(GL_RENDERBUFFER, format_ == D3DFMT_A8R8G8B8 ? GL_RGBA8 : GL_RGB8,
                              GLsizei(width_), GLsizei(height_));
    gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  colorBuffer_);
    if (depth != nullptr) {
        gl_.glGenRenderbuffers(1, &depthBuffer_);
        gl_.glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        gl_.glRenderbufferStorage(GL_RENDERBUFFER, DepthStorage(*depth), GLsizei(width_),
                                  GLsizei(height_));
        gl_.glFramebufferRenderbuffer(GL_FRAMEBUFFER,
                                      hasStencil_ ? GL_DEPTH_STENCIL_ATTACHMENT
                                                  : GL_DEPTH_ATTACHMENT,
                                      GL_RENDERBUFFER, depthBuffer_);
    }
    if (gl_.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        diagnostics::SetFailure("the back buffer could not be made on this OpenGL driver");
        return D3DERR_OUTOFVIDEOMEMORY;
    }

    // Whether the window's own back buffer can stand in for ours: no alpha to keep, no stencil,
    // and at least the depth bits asked for.
    GLint windowDepthBits = 0, windowStencilBits = 0;
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // An attachment's size is asked only when it is there: WebGL reports the question about a
    // missing one as an error on the page's console.
    GLint depthType = GL_NONE, stencilType = GL_NONE;
    gl_.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &depthType);
    gl_.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
    if (depthType != GL_NONE)
        gl_.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                                  GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                                  &windowDepthBits);
    if (stencilType != GL_NONE)
        gl_.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL,
                                                  GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                                  &windowStencilBits);
    gl_.glGetError();  // a window without a depth buffer may report an error for the query
    // Only DISCARD leaves the back buffer undefined after Present, which drawing into the
    // window's own buffer (swapped away on Present) needs.
    windowCapable_ = parameters->SwapEffect == D3DSWAPEFFECT_DISCARD &&
                     format_ == D3DFMT_X8R8G8B8 &&
                     (depthFormat_ == D3DFMT_UNKNOWN ||
                      (depthFormat_ == D3DFMT_D16 && windowDepthBits >= 16));
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);

    // The program the program's model needs; the others are built when first drawn with.
    // Building one here also proves the GL takes our shaders.
    if (!programs_[MakeVariant(0, false)].Build(gl_, MakeVariant(0, false)))
        return D3DERR_NOTAVAILABLE;  // Build recorded the driver's reason
    const uint8_t white[4] = {255, 255, 255, 255};
    gl_.glGenTextures(1, &whiteTexture_);
    gl_.glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    gl_.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_.glBindTexture(GL_TEXTURE_2D, 0);

    // Fixed GL state no Direct3D call changes.
    SetUpDialect();
    gl_.glActiveTexture(GL_TEXTURE0);
    // One vertex array for the device's life: stream 0 and the indices are pointed into it.
    gl_.glGenVertexArrays(1, &vertexArray_);
    gl_.glBindVertexArray(vertexArray_);
    gl_.glVertexAttrib4f(kAttributeColor, 1, 1, 1, 1);  // no vertex colour reads as white
    gl_.glVertexAttrib4f(kAttributeTexCoord, 0, 0, 0, 1);

    // Direct3D's defaults, pushed through the same table that later changes go through.
    int count = 0;
    const RenderStateRule* rules = RenderStateRules(&count);
    for (int i = 0; i < count; i++) {
        DWORD value = rules[i].initial;
        if (rules[i].state == D3DRS_ZENABLE && depthFormat_ == D3DFMT_UNKNOWN) value = D3DZB_FALSE;
        renderStates_[i] = value;
    }
    for (int i = 0; i < count; i++) rules[i].apply(*this, renderStates_[i]);
    world_ = view_ = projection_ = kIdentity;
    for (D3DMATRIX& m : textureMatrices_) m = kIdentity;
    viewport_ = {0, 0, width_, height_, 0.0f, 1.0f};
    UseTarget(false);
    dirty_ = kDirtyAll;

    parameters->BackBufferWidth = width_;
    parameters->BackBufferHeight = height_;
    parameters->BackBufferFormat = format_;
    if (parameters->BackBufferCount == 0) parameters->BackBufferCount = 1;
    if (gl_.glGetError() != GL_NO_ERROR) return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

Device::~Device() {
    if (context_ != nullptr && MakeCurrent()) {
        for (const FixedFunctionProgram& p : programs_)
            if (p.program != 0) gl_.glDeleteProgram(p.program);
        if (framebuffer_ != 0) gl_.glDeleteFramebuffers(1, &framebuffer_);
        if (colorBuffer_ != 0) gl_.glDeleteRenderbuffers(1, &colorBuffer_);
        if (depthBuffer_ != 0) gl_.glDeleteRenderbuffers(1, &depthBuffer_);
        if (whiteTexture_ != 0) gl_.glDeleteTextures(1, &whiteTexture_);
        if (vertexArray_ != 0) gl_.glDeleteVertexArrays(1, &vertexArray_);
        TearDownDialect();
    }
    context_.reset();  // the context, and the GL library it holds
    if (owner_ != nullptr) owner_->Release();
}

bool Device::MakeCurrent() { return context_ != nullptr && context_->MakeCurrent(); }

void Device::BindTexture(GLuint name) {
    dirty_ |= kDirtyTexture;
    if (name == boundTexture_) return;
    gl_.glBindTexture(GL_TEXTURE_2D, name);
    boundTexture_ = name;
}

HRESULT Device::GetDirect3D(IDirect3D8** direct3d) {
    return diagnostics::Guarded("IDirect3DDevice8::GetDirect3D", diagnostics::Call::Method,
                                [&]() -> HRESULT { return HandOut(owner_, direct3d); });
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
    return diagnostics::Guarded("IDirect3DDevice8::GetDeviceCaps", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (caps == nullptr) return D3DERR_INVALIDCALL;
                                    *caps = D3DCAPS8();
                                    caps->DeviceType = D3DDEVTYPE_HAL;
                                    caps->AdapterOrdinal = D3DADAPTER_DEFAULT;
                                    caps->MaxTextureWidth = 16384;  // what CreateTexture takes
                                    caps->MaxTextureHeight = 16384;
                                    caps->MaxPrimitiveCount = 0x00ffffff;
                                    caps->MaxVertexIndex = 0x00ffffff;  // GL draws 32-bit indices
                                    caps->MaxStreams = 1;
                                    caps->MaxStreamStride = 255;
                                    return D3D_OK;
                                });
}

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture8** texture) {
    return diagnostics::Guarded(
        "IDirect3DDevice8::CreateTexture", diagnostics::Call::Method, [&]() -> HRESULT {
            return Texture::Create(this, width, height, levels, usage, format, pool, texture);
        });
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer8** buffer) {
    return diagnostics::Guarded(
        "IDirect3DDevice8::CreateVertexBuffer", diagnostics::Call::Method,
        [&]() -> HRESULT { return VertexBuffer::Create(this, length, usage, fvf, pool, buffer); });
}

HRESULT Device::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DIndexBuffer8** buffer) {
    return diagnostics::Guarded(
        "IDirect3DDevice8::CreateIndexBuffer", diagnostics::Call::Method, [&]() -> HRESULT {
            return IndexBuffer::Create(this, length, usage, format, pool, buffer);
        });
}

HRESULT Device::SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* streamData,
                                UINT stride) {
    return diagnostics::Guarded("IDirect3DDevice8::SetStreamSource", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (streamNumber != 0 || stride > 255)
                                        return D3DERR_INVALIDCALL;
                                    // Every vertex buffer there is comes from CreateVertexBuffer, so the cast is sound.
                                    VertexBuffer* ours = static_cast<VertexBuffer*>(streamData);
                                    if (ours == stream_ && stride == streamStride_) return D3D_OK;
                                    stream_ = ours;
                                    streamStride_ = stride;
                                    dirty_ |= kDirtyStream;
                                    return D3D_OK;
                                });
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer8* indexData, UINT baseVertexIndex) {
    return diagnostics::Guarded(
        "IDirect3DDevice8::SetIndices", diagnostics::Call::Method, [&]() -> HRESULT {
            IndexBuffer* ours = static_cast<IndexBuffer*>(indexData);
            if (ours == indices_ && baseVertexIndex == baseVertexIndex_) return D3D_OK;
            // The base vertex goes with each draw call; only another buffer changes GL state.
            if (ours != indices_) {
                dirty_ |= kDirtyIndices;
            }
            // Where draws take no base vertex, it moves the attribute pointers (BindStreams).
            if (!dialect::kTraits.baseVertexInDraws && baseVertexIndex != baseVertexIndex_)
                dirty_ |= kDirtyStream;
            indices_ = ours;
            baseVertexIndex_ = baseVertexIndex;
            return D3D_OK;
        });
}

HRESULT Device::SetVertexShader(DWORD handle) {
    return diagnostics::Guarded("IDirect3DDevice8::SetVertexShader", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    // Handles from CreateVertexShader would be 0x10000 and up; this device makes none.
                                    if (FvfStride(handle) == 0) return D3DERR_INVALIDCALL;
                                    if (handle == fvf_) return D3D_OK;
                                    fvf_ = handle;
                                    dirty_ |= kDirtyStream;
                                    return D3D_OK;
                                });
}

void Device::ForgetBuffer(VertexBuffer* buffer) {
    if (stream_ != buffer) return;
    stream_ = nullptr;
    dirty_ |= kDirtyStream;
}

void Device::ForgetBuffer(IndexBuffer* buffer) {
    if (rewritten_.from == buffer) rewritten_.from = nullptr;
    if (indices_ != buffer) return;
    indices_ = nullptr;
    dirty_ |= kDirtyIndices;
}

void Device::ChooseTarget() {
    if (targetChosen_) return;
    targetChosen_ = true;
    bool window = false;
    if (windowCapable_) {
        int drawableWidth = 0, drawableHeight = 0;
        context_->DrawableSize(&drawableWidth, &drawableHeight);
        window = UINT(drawableWidth) == width_ && UINT(drawableHeight) == height_;
    }
    if (window != onWindow_) UseTarget(window);
}

// Our own back buffer is drawn upside down (its row 0 is the picture's top row, as in
// Direct3D), which makes GL's rule for edges through pixel centres Direct3D's top-left rule and
// mirrors the winding. The window's back buffer has to be drawn upright; there the picture is
// moved up by one 1/256-pixel step, the rasterizer's vertex precision, so that an edge through
// a pixel centre falls on the side Direct3D's rule puts it (see UploadInputs).
void Device::UseTarget(bool window) {
    onWindow_ = window;
    gl_.glBindFramebuffer(GL_FRAMEBUFFER, window ? 0 : framebuffer_);
    // A triangle clockwise on screen is clockwise in GL's window space when drawn upright.
    gl_.glFrontFace(window ? GL_CW : GL_CCW);
    ApplyViewport();
}

void Device::ApplyViewport() {
    const GLint y = onWindow_ ? GLint(height_ - viewport_.Y - viewport_.Height)
                              : GLint(viewport_.Y);
    gl_.glViewport(GLint(viewport_.X), y, GLsizei(viewport_.Width), GLsizei(viewport_.Height));
    dialect::DepthRange(gl_, viewport_.MinZ, viewport_.MaxZ);
    dirty_ |= kDirtyViewport;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8& viewport) {
    if (viewport.Width == 0 || viewport.Height == 0 || viewport.X > width_ ||
        viewport.Width > width_ - viewport.X || viewport.Y > height_ ||
        viewport.Height > height_ - viewport.Y || !(viewport.MinZ >= 0.0f) ||
        !(viewport.MinZ <= viewport.MaxZ) || !(viewport.MaxZ <= 1.0f))
        return D3DERR_INVALIDCALL;
    if (SameBytes(&viewport, &viewport_, sizeof(viewport))) return D3D_OK;
    if (!MakeCurrent()) return D3DERR_INVALIDCALL;
    viewport_ = viewport;
    ApplyViewport();
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
    return diagnostics::Guarded("IDirect3DDevice8::GetViewport", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (viewport == nullptr) return D3DERR_INVALIDCALL;
                                    *viewport = viewport_;
                                    return D3D_OK;
                                });
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                      DWORD stencil) {
    return diagnostics::Guarded(
        "IDirect3DDevice8::Clear", diagnostics::Call::Method, [&]() -> HRESULT {
            if (count != 0 && rects == nullptr) return D3DERR_INVALIDCALL;
            if (flags == 0 ||
                (flags & ~DWORD(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
                return D3DERR_INVALIDCALL;
            if ((flags & D3DCLEAR_ZBUFFER) && depthFormat_ == D3DFMT_UNKNOWN)
                return D3DERR_INVALIDCALL;
            if ((flags & D3DCLEAR_STENCIL) && !hasStencil_) return D3DERR_INVALIDCALL;
            if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
            if (!MakeCurrent()) return D3DERR_INVALIDCALL;
            ChooseTarget();

            GLbitfield mask = 0;
            if (flags & D3DCLEAR_TARGET) {
                mask |= GL_COLOR_BUFFER_BIT;
                gl_.glClearColor(float((color >> 16) & 0xff) / 255.0f,
                                 float((color >> 8) & 0xff) / 255.0f, float(color & 0xff) / 255.0f,
                                 float(color >> 24) / 255.0f);
            }
            if (flags & D3DCLEAR_ZBUFFER) {
                mask |= GL_DEPTH_BUFFER_BIT;
                dialect::ClearDepth(gl_, z);
                // Clear writes depth whatever ZWRITEENABLE says; GL's depth mask would stop it.
                if (!renderState(D3DRS_ZWRITEENABLE)) gl_.glDepthMask(GL_TRUE);
            }
            if (flags & D3DCLEAR_STENCIL) {
                mask |= GL_STENCIL_BUFFER_BIT;
                gl_.glClearStencil(GLint(stencil & 0xff));
            }

            gl_.glEnable(GL_SCISSOR_TEST);
            const LONG vx1 = LONG(viewport_.X), vy1 = LONG(viewport_.Y);
            const LONG vx2 = vx1 + LONG(viewport_.Width), vy2 = vy1 + LONG(viewport_.Height);
            const DWORD areas = count == 0 ? 1 : count;
            for (DWORD i = 0; i < areas; i++) {
                LONG x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
                if (count != 0) {
                    if (rects[i].x1 > x1) x1 = rects[i].x1;
                    if (rects[i].y1 > y1) y1 = rects[i].y1;
                    if (rects[i].x2 < x2) x2 = rects[i].x2;
                    if (rects[i].y2 < y2) y2 = rects[i].y2;
                    if (x1 >= x2 || y1 >= y2) continue;
                }
                gl_.glScissor(GLint(x1), onWindow_ ? GLint(LONG(height_) - y2) : GLint(y1),
                              GLsizei(x2 - x1), GLsizei(y2 - y1));
                gl_.glClear(mask);
            }
            gl_.glDisable(GL_SCISSOR_TEST);
            if ((flags & D3DCLEAR_ZBUFFER) && !renderState(D3DRS_ZWRITEENABLE))
                gl_.glDepthMask(GL_FALSE);
            return D3D_OK;
        });
}

HRESULT Device::BeginScene() {
    return diagnostics::Guarded("IDirect3DDevice8::BeginScene", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (inScene_) return D3DERR_INVALIDCALL;
                                    inScene_ = true;
                                    return D3D_OK;
                                });
}

HRESULT Device::EndScene() {
    return diagnostics::Guarded("IDirect3DDevice8::EndScene", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (!inScene_) return D3DERR_INVALIDCALL;
                                    inScene_ = false;
                                    return D3D_OK;
                                });
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return diagnostics::Guarded("IDirect3DDevice8::SetTransform", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (matrix == nullptr) return D3DERR_INVALIDCALL;
                                    D3DMATRIX* target = nullptr;
                                    if (state == D3DTS_WORLD)
                                        target = &world_;
                                    else if (state == D3DTS_VIEW)
                                        target = &view_;
                                    else if (state == D3DTS_PROJECTION)
                                        target = &projection_;
                                    else if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + 8)
                                        target = &textureMatrices_[state - D3DTS_TEXTURE0];
                                    if (target == nullptr) return D3DERR_INVALIDCALL;
                                    if (SameBytes(target, matrix, sizeof(D3DMATRIX))) return D3D_OK;
                                    *target = *matrix;
                                    // Texture matrices only act with texture transform flags, which this surface lacks.
                                    const bool textureMatrix = state >= D3DTS_TEXTURE0 &&
                                                               state < D3DTS_TEXTURE0 + 8;
                                    if (!textureMatrix) {
                                        dirty_ |= kDirtyTransform;
                                    }
                                    return D3D_OK;
                                });
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return diagnostics::Guarded("IDirect3DDevice8::GetTransform", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (matrix == nullptr) return D3DERR_INVALIDCALL;
                                    if (state == D3DTS_WORLD)
                                        *matrix = world_;
                                    else if (state == D3DTS_VIEW)
                                        *matrix = view_;
                                    else if (state == D3DTS_PROJECTION)
                                        *matrix = projection_;
                                    else if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + 8)
                                        *matrix = textureMatrices_[state - D3DTS_TEXTURE0];
                                    else
                                        return D3DERR_INVALIDCALL;
                                    return D3D_OK;
                                });
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
    return diagnostics::Guarded("IDirect3DDevice8::SetMaterial", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (material == nullptr) return D3DERR_INVALIDCALL;
                                    if (SameBytes(material, &material_, sizeof(D3DMATERIAL8)))
                                        return D3D_OK;
                                    material_ = *material;
                                    dirty_ |= kDirtyMaterial;
                                    return D3D_OK;
                                });
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
    return diagnostics::Guarded("IDirect3DDevice8::GetMaterial", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (material == nullptr) return D3DERR_INVALIDCALL;
                                    *material = material_;
                                    return D3D_OK;
                                });
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
    return diagnostics::Guarded(
        "IDirect3DDevice8::SetTexture", diagnostics::Call::Method, [&]() -> HRESULT {
            if (stage >= 8) return D3DERR_INVALIDCALL;
            // Every texture there is comes from CreateTexture, so the cast is sound.
            Texture* ours = static_cast<Texture*>(static_cast<IDirect3DTexture8*>(texture));
            if (stages_[stage] == ours) return D3D_OK;
            stages_[stage] = ours;
            // Stages after the first are DISABLE and no call can enable them: nothing reaches GL.
            if (stage == 0) {
                dirty_ |= kDirtyTexture;
            }
            return D3D_OK;
        });
}

void Device::ForgetTexture(Texture* texture) {
    for (Texture*& stage : stages_)
        if (stage == texture) {
            stage = nullptr;
            dirty_ |= kDirtyTexture;
        }
    if (boundTexture_ == texture->name()) boundTexture_ = 0;  // GL unbinds it on delete
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* dirtyRegion) {
    return diagnostics::Guarded(
        "IDirect3DDevice8::Present", diagnostics::Call::Method, [&]() -> HRESULT {
            if (sourceRect != nullptr || destRect != nullptr || destWindowOverride != nullptr ||
                dirtyRegion != nullptr)
                return D3DERR_INVALIDCALL;
            if (inScene_) return D3DERR_INVALIDCALL;
            if (!MakeCurrent()) return D3DERR_INVALIDCALL;
            int clientWidth = 0, clientHeight = 0;
            if (!win32::ClientSize(window_, &clientWidth, &clientHeight)) return D3DERR_INVALIDCALL;
            // A frame drawn straight into the window only needs the swap, unless the window changed
            // size since it was begun: then it went to a buffer that no longer matches and is lost, as
            // a frame can be when a window is resized under it.
            if (!onWindow_ && clientWidth > 0 && clientHeight > 0) {
                gl_.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                // Turned the right way up on the way: the window's GL row 0 is its bottom row.
                gl_.glBlitFramebuffer(0, 0, GLint(width_), GLint(height_), 0, clientHeight,
                                      clientWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                gl_.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
            }
            context_->Swap();
            targetChosen_ = false;
            return D3D_OK;
        });
}

bool Device::ReadBack(uint32_t* width, uint32_t* height, std::vector<uint32_t>* pixels) {
    if (!MakeCurrent()) return false;
    ChooseTarget();
    pixels->resize(size_t(width_) * height_);
    gl_.glPixelStorei(GL_PACK_ALIGNMENT, 4);
    dialect::ReadPixels(gl_, width_, height_, pixels->data());
    if (onWindow_) {
        // Drawn upright there: GL's first row is the bottom one. (Our own back buffer is drawn
        // upside down, so its first row is already the picture's top row.)
        for (UINT y = 0; y < height_ / 2; y++) {
            uint32_t* top = pixels->data() + size_t(y) * width_;
            uint32_t* bottom = pixels->data() + size_t(height_ - 1 - y) * width_;
            for (UINT x = 0; x < width_; x++) {
                const uint32_t t = top[x];
                top[x] = bottom[x];
                bottom[x] = t;
            }
        }
        for (uint32_t& p : *pixels) p |= 0xff000000u;  // the window's alpha is not ours to show
    }
    *width = width_;
    *height = height_;
    return gl_.glGetError() == GL_NO_ERROR;
}

bool ReadBackBuffer(IDirect3DDevice8* device, uint32_t* width, uint32_t* height,
                    std::vector<uint32_t>* pixels) {
    if (device == nullptr || width == nullptr || height == nullptr || pixels == nullptr)
        return false;
    return static_cast<Device*>(device)->ReadBack(width, height, pixels);
}

HRESULT SetViewport(IDirect3DDevice8* device, const D3DVIEWPORT8& viewport) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    return static_cast<Device*>(device)->SetViewport(viewport);
}

GlApi* DeviceGlApi(IDirect3DDevice8* device) {
    return device == nullptr ? nullptr : &static_cast<Device*>(device)->glTable();
}

uint64_t DataUploadCount(IDirect3DDevice8* device) {
    return device == nullptr ? 0 : static_cast<Device*>(device)->uploads();
}

void PretendNoS3tc(IDirect3D8* direct3d) {
    if (direct3d != nullptr) static_cast<Direct3D*>(direct3d)->PretendNoS3tc();
}

}  // namespace d3d8
