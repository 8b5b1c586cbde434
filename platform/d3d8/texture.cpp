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
// ES 3.0 as WebGL 2 has it takes neither the BGRA and _REV layouts nor texture swizzles: there
// every plain format's texels are expanded at UnlockRect to the RGBA bytes the OpenGL 3.3 dialect
// would sample, from the channels of the format's texel table row, and sent as RGBA8
// (dialect::UploadPlainLevel). DXT blocks go to GL as they are on both.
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
    {D3DFMT_A8R8G8B8,
     GL_RGBA8,
     GL_BGRA,
     GL_UNSIGNED_INT_8_8_8_8_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     false},
    {D3DFMT_X8R8G8B8,
     GL_RGB8,
     GL_BGRA,
     GL_UNSIGNED_INT_8_8_8_8_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     false},
    {D3DFMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, false},
    {D3DFMT_R5G6B5,
     GL_RGB8,
     GL_RGB,
     GL_UNSIGNED_SHORT_5_6_5,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     false},
    {D3DFMT_X1R5G5B5,
     GL_RGB8,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     false},
    {D3DFMT_A1R5G5B5,
     GL_RGBA8,
     GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     false},
    {D3DFMT_A4R4G4B4,
     GL_RGBA8,
     GL_BGRA,
     GL_UNSIGNED_SHORT_4_4_4_4_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     false},
    {D3DFMT_X4R4G4B4,
     GL_RGB8,
     GL_BGRA,
     GL_UNSIGNED_SHORT_4_4_4_4_REV,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
     false},
    // luminance is red spread to r, g, b; alpha-only reads black with its alpha
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, false},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, false},
    // DXT1 with 1-bit alpha, as Direct3D decodes it
    {D3DFMT_DXT1,
     GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     true},
    {D3DFMT_DXT3,
     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     true},
    {D3DFMT_DXT5,
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     true},
    // premultiplied: the same blocks, sampled as stored (the blend is the program's to choose)
    {D3DFMT_DXT2,
     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     true},
    {D3DFMT_DXT4,
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
     0,
     0,
     {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},
     true},
};

const DWORD kTextureLockFlags = D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;

HRESULT OutOfMemory(UINT width, UINT height) {
    diagnostics::SetFailure("out of memory for a texture of %u x %u texels", unsigned(width),
                            unsigned(height));
    return E_OUTOFMEMORY;
}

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
    dialect::SetSampling(api, *gl);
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
    return diagnostics::Guarded("IDirect3DTexture8::GetDevice", diagnostics::Call::Method,
                                [&]() -> HRESULT { return HandOut(device_, device); });
}

DWORD Texture::GetLevelCount() { return DWORD(levels_.size()); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    return diagnostics::Guarded("IDirect3DTexture8::GetLevelDesc", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (desc == nullptr || level >= levels_.size())
                                        return D3DERR_INVALIDCALL;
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
    return diagnostics::Guarded(
        "IDirect3DTexture8::LockRect", diagnostics::Call::Method, [&]() -> HRESULT {
            if (lockedRect == nullptr) return D3DERR_INVALIDCALL;
            lockedRect->pBits = nullptr;
            lockedRect->Pitch = 0;
            if (level >= levels_.size() || pool_ == D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
            if ((flags & ~kTextureLockFlags) != 0 || (lockedLevels_ & (1u << level)))
                return D3DERR_INVALIDCALL;
            const Level& l = levels_[level];
            LONG left = 0, top = 0;
            if (rect != nullptr) {
                const LONG side = LONG(info_.blockSide);
                if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right ||
                    rect->top >= rect->bottom || rect->right > LONG(l.width) ||
                    rect->bottom > LONG(l.height))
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
            lockedRect->pBits = texels_.get() + l.offset + size_t(top) * pitch +
                                size_t(left) * info_.bytesPerBlock;
            lockedLevels_ |= 1u << level;
            if (flags & D3DLOCK_READONLY)
                readOnlyLocks_ |= 1u << level;
            else
                readOnlyLocks_ &= ~(1u << level);
            return D3D_OK;
        });
}

HRESULT Texture::UnlockRect(UINT level) {
    return diagnostics::Guarded(
        "IDirect3DTexture8::UnlockRect", diagnostics::Call::Method, [&]() -> HRESULT {
            if (level >= levels_.size() || !(lockedLevels_ & (1u << level)))
                return D3DERR_INVALIDCALL;
            lockedLevels_ &= ~(1u << level);
            if (readOnlyLocks_ & (1u << level)) return D3D_OK;
            if (!device_->MakeCurrent()) return D3DERR_INVALIDCALL;
            const Level& l = levels_[level];
            const GlApi& gl = device_->gl();
            gl.DropErrors();
            device_->BindTexture(name_);
            gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            const uint8_t* data = texels_.get() + l.offset;
            if (texel::IsBlockCompressed(info_)) {
                gl.glCompressedTexImage2D(GL_TEXTURE_2D, GLint(level), gl_.internalFormat,
                                          GLsizei(l.width), GLsizei(l.height), 0, GLsizei(l.size),
                                          data);
            } else if (!dialect::UploadPlainLevel(gl, gl_, info_, GLint(level), l.width, l.height,
                                                  data)) {
                return D3DERR_NOTAVAILABLE;
            }
            device_->CountUpload();
            return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
        });
}

}  // namespace d3d8
