// IDirect3DTexture8 on a GL 2D texture, made by IDirect3DDevice8::CreateTexture.
// Implemented: any size up to 16384, any number of levels (0: the full chain down to 1x1);
// the formats of kGlTexelFormats below, the S3TC ones only where the GL has S3TC; the pools
// MANAGED and SYSTEMMEM, whose levels can be locked, and DEFAULT, whose levels cannot (as in
// Direct3D 8: they are filled by the device, which nothing here does); LockRect of a level or
// of a rectangle of it (on DXT levels, whole 4x4 blocks), READONLY; UnlockRect sending the
// whole level to GL; GetLevelCount, GetLevelDesc.
// Every level is uploaded, but the device's only filtering (point, no mip filter) samples the
// top level alone, so GL_TEXTURE_MAX_LEVEL is 0. Wrap addressing.
// Decided: a level reaches GL at its first UnlockRect; until the top level has, the texture
// samples as opaque black. A texture released while set drops out of its stage.
// ES 3.0 as WebGL 2 has it (VARNELLE_D3D8_GLES) takes neither the BGRA and _REV layouts nor
// texture swizzles: there every plain format's texels are expanded at UnlockRect to the RGBA
// bytes the OpenGL back end would sample (ExpandTexels, from the same rows), and sent as RGBA8.
// DXT blocks go to GL as they are on both.
// Left out (refused with D3DERR_INVALIDCALL): render-target and depth-stencil usage, surfaces of
// levels, dirty rectangles, formats not in the table.
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "device_impl.h"
#include "diagnostics.h"

namespace d3d8 {
namespace {

// The device's row for each format it can keep. Direct3D's multi-byte texels are little-endian
// numbers, first named channel highest, which GL's _REV packed types read as they are; the
// formats without alpha go into GL formats without alpha so that alpha samples as 1.
const GlTexelFormat kGlTexelFormats[] = {
    // format          internal format  pixel format  pixel type                       swizzle                                S3TC
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false},
    {D3DFMT_X8R8G8B8, GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_R5G6B5, GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_X1R5G5B5, GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_A1R5G5B5, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false},
    {D3DFMT_A4R4G4B4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, false},
    {D3DFMT_X4R4G4B4, GL_RGB8, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    // luminance is red spread to r, g, b; alpha-only reads black with its alpha
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, false},
    // DXT1 with 1-bit alpha, as Direct3D decodes it
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true},
    // premultiplied: the same blocks, sampled as stored (the blend is the program's to choose)
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, true},
};

const DWORD kTextureLockFlags = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;

HRESULT OutOfMemory(UINT width, UINT height) {
    diagnostics::SetFailure("out of memory for a texture of %u x %u texels", unsigned(width), unsigned(height));
    return E_OUTOFMEMORY;
}

#if VARNELLE_D3D8_GLES
uint8_t Scale(uint32_t value, uint32_t largest) { return uint8_t((value * 255 + largest / 2) / largest); }

// What GL reads from `count` texels laid out as the row says (its pixel format and type), keeps
// of them (its internal format's channels; the others read 0, alpha 1) and samples through its
// swizzle, written as r, g, b, a bytes. False for a layout this does not know.
bool ExpandTexels(const GlTexelFormat& row, const uint8_t* in, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; i++) {
        uint8_t c[4] = {0, 0, 0, 255};  // as unpacked: r, g, b, a
        if (row.pixelType == GL_UNSIGNED_INT_8_8_8_8_REV && row.pixelFormat == GL_BGRA) {
            uint32_t v;
            std::memcpy(&v, in + i * 4, 4);
            c[0] = uint8_t(v >> 16), c[1] = uint8_t(v >> 8), c[2] = uint8_t(v), c[3] = uint8_t(v >> 24);
        } else if (row.pixelType == GL_UNSIGNED_SHORT_1_5_5_5_REV && row.pixelFormat == GL_BGRA) {
            uint16_t v;
            std::memcpy(&v, in + i * 2, 2);
            c[0] = Scale((v >> 10) & 31, 31), c[1] = Scale((v >> 5) & 31, 31), c[2] = Scale(v & 31, 31);
            c[3] = (v >> 15) ? 255 : 0;
        } else if (row.pixelType == GL_UNSIGNED_SHORT_4_4_4_4_REV && row.pixelFormat == GL_BGRA) {
            uint16_t v;
            std::memcpy(&v, in + i * 2, 2);
            c[0] = Scale((v >> 8) & 15, 15), c[1] = Scale((v >> 4) & 15, 15), c[2] = Scale(v & 15, 15);
            c[3] = Scale(v >> 12, 15);
        } else if (row.pixelType == GL_UNSIGNED_SHORT_5_6_5 && row.pixelFormat == GL_RGB) {
            uint16_t v;
            std::memcpy(&v, in + i * 2, 2);
            c[0] = Scale(v >> 11, 31), c[1] = Scale((v >> 5) & 63, 63), c[2] = Scale(v & 31, 31);
        } else if (row.pixelType == GL_UNSIGNED_BYTE && row.pixelFormat == GL_BGR) {
            c[0] = in[i * 3 + 2], c[1] = in[i * 3 + 1], c[2] = in[i * 3];
        } else if (row.pixelType == GL_UNSIGNED_BYTE && row.pixelFormat == GL_RED) {
            c[0] = in[i];
        } else if (row.pixelType == GL_UNSIGNED_BYTE && row.pixelFormat == GL_RG) {
            c[0] = in[i * 2], c[1] = in[i * 2 + 1];
        } else {
            return false;
        }
        switch (row.internalFormat) {
        case GL_RGBA8: break;
        case GL_RGB8: c[3] = 255; break;
        case GL_RG8: c[2] = 0, c[3] = 255; break;
        case GL_R8: c[1] = c[2] = 0, c[3] = 255; break;
        default: return false;
        }
        for (int k = 0; k < 4; k++) {
            switch (row.swizzle[k]) {
            case GL_RED: out[i * 4 + k] = c[0]; break;
            case GL_GREEN: out[i * 4 + k] = c[1]; break;
            case GL_BLUE: out[i * 4 + k] = c[2]; break;
            case GL_ALPHA: out[i * 4 + k] = c[3]; break;
            case GL_ZERO: out[i * 4 + k] = 0; break;
            case GL_ONE: out[i * 4 + k] = 255; break;
            default: return false;
            }
        }
    }
    return true;
}
#endif

}  // namespace

const GlTexelFormat* FindGlTexelFormat(D3DFORMAT format) {
    for (const GlTexelFormat& row : kGlTexelFormats)
        if (row.format == format) return &row;
    return nullptr;
}

HRESULT Texture::Create(Device* device, UINT width, UINT height, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DTexture8** texture) {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return D3DERR_INVALIDCALL;
    const uint32_t full = texel::FullLevelCount(width, height);
    if (levels == 0) levels = full;
    if (levels > full) return D3DERR_INVALIDCALL;
    if (usage != 0) return D3DERR_INVALIDCALL;
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    const texel::FormatInfo* info = texel::FindFormat(format);
    const GlTexelFormat* gl = FindGlTexelFormat(format);
    if (info == nullptr || gl == nullptr || (gl->needsS3tc && !device->hasS3tc()))
        return D3DERR_INVALIDCALL;
    if (!device->MakeCurrent()) return D3DERR_INVALIDCALL;

    Texture* made = new (std::nothrow) Texture(device, *info, *gl, usage, pool);
    if (made == nullptr) return OutOfMemory(width, height);
    size_t total = 0;
    try {
        made->levels_.reserve(levels);
    } catch (const std::bad_alloc&) {
        made->Release();
        return OutOfMemory(width, height);
    }
    for (uint32_t i = 0; i < levels; i++) {
        const UINT w = texel::LevelSide(width, i), h = texel::LevelSide(height, i);
        const size_t bytes = texel::LevelBytes(*info, w, h);
        made->levels_.push_back({w, h, total, bytes});
        total += bytes;
    }
    made->texels_.reset(new (std::nothrow) uint8_t[total]());
    if (!made->texels_) {
        made->Release();
        return OutOfMemory(width, height);
    }
    const GlApi& api = device->gl();
    api.glGenTextures(1, &made->name_);
    device->BindTexture(made->name_);
    // The device's default sampling: point filtering, no mip filter, wrap in u and v.
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
#if !VARNELLE_D3D8_GLES
    api.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl->swizzle);  // ES: ExpandTexels
#endif
    *texture = made;
    return D3D_OK;
}

Texture::Texture(Device* device, const texel::FormatInfo& info, const GlTexelFormat& gl,
                 DWORD usage, D3DPOOL pool)
    : device_(device), info_(info), gl_(gl), usage_(usage), pool_(pool) {
    device_->AddRef();
}

Texture::~Texture() {
    device_->ForgetTexture(this);
    if (name_ != 0 && device_->MakeCurrent()) device_->gl().glDeleteTextures(1, &name_);
    device_->Release();
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device) {
    return diagnostics::Guarded("IDirect3DTexture8::GetDevice", diagnostics::Call::Method, [&]() -> HRESULT {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
    });
}

DWORD Texture::GetLevelCount() { return DWORD(levels_.size()); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return diagnostics::Guarded("IDirect3DTexture8::GetLevelDesc", diagnostics::Call::Method, [&]() -> HRESULT {
    if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
    desc->Format = info_.format;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Pool = pool_;
    desc->Size = UINT(levels_[level].size);
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = levels_[level].width;
    desc->Height = levels_[level].height;
    return D3D_OK;
    });
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* lockedRect, const RECT* rect, DWORD flags) {
    return diagnostics::Guarded("IDirect3DTexture8::LockRect", diagnostics::Call::Method, [&]() -> HRESULT {
    if (lockedRect == nullptr) return D3DERR_INVALIDCALL;
    lockedRect->pBits = nullptr;
    lockedRect->Pitch = 0;
    if (level >= levels_.size() || pool_ == D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if ((flags & ~kTextureLockFlags) != 0 || (lockedLevels_ & (1u << level))) return D3DERR_INVALIDCALL;
    const Level& l = levels_[level];
    LONG left = 0, top = 0;
    if (rect != nullptr) {
        const LONG side = LONG(info_.blockSide);
        if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
            rect->right > LONG(l.width) || rect->bottom > LONG(l.height))
            return D3DERR_INVALIDCALL;
        // Whole blocks: edges on the block grid, or at the level's edge.
        if (rect->left % side != 0 || rect->top % side != 0 ||
            (rect->right % side != 0 && rect->right != LONG(l.width)) ||
            (rect->bottom % side != 0 && rect->bottom != LONG(l.height)))
            return D3DERR_INVALIDCALL;
        left = rect->left / side;
        top = rect->top / side;
    }
    const size_t pitch = texel::RowPitch(info_, l.width);
    lockedRect->Pitch = INT(pitch);
    lockedRect->pBits = texels_.get() + l.offset + size_t(top) * pitch + size_t(left) * info_.bytesPerBlock;
    lockedLevels_ |= 1u << level;
    if (flags & D3DLOCK_READONLY)
        readOnlyLocks_ |= 1u << level;
    else
        readOnlyLocks_ &= ~(1u << level);
    return D3D_OK;
    });
}

HRESULT Texture::UnlockRect(UINT level) {
    return diagnostics::Guarded("IDirect3DTexture8::UnlockRect", diagnostics::Call::Method, [&]() -> HRESULT {
    if (level >= levels_.size() || !(lockedLevels_ & (1u << level))) return D3DERR_INVALIDCALL;
    lockedLevels_ &= ~(1u << level);
    if (readOnlyLocks_ & (1u << level)) return D3D_OK;
    if (!device_->MakeCurrent()) return D3DERR_INVALIDCALL;
    const Level& l = levels_[level];
    const GlApi& gl = device_->gl();
    // Earlier errors are not this upload's; drop them so the check below means something.
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; i++) {
    }
    device_->BindTexture(name_);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* data = texels_.get() + l.offset;
    if (texel::IsBlockCompressed(info_)) {
        gl.glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), gl_.internalFormat, GLsizei(l.width),
                                  GLsizei(l.height), 0, GLsizei(l.size), data);
    } else {
#if VARNELLE_D3D8_GLES
        std::vector<uint8_t> rgba(size_t(l.width) * l.height * 4);
        if (!ExpandTexels(gl_, data, size_t(l.width) * l.height, rgba.data())) return D3DERR_NOTAVAILABLE;
        gl.glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8, GLsizei(l.width), GLsizei(l.height), 0,
                        GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
#else
        gl.glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(gl_.internalFormat), GLsizei(l.width),
                        GLsizei(l.height), 0, gl_.pixelFormat, gl_.pixelType, data);
#endif
    }
    device_->CountUpload();
    return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
    });
}

}  // namespace d3d8
