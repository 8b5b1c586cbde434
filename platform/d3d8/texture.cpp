// IDirect3DTexture8: a GL 2D texture made from already decoded levels (d3d8::CreateTexture).
// Implemented: RGBA8 levels as GL_RGBA8; DXT1/3/5 levels as S3TC when the GL can sample it,
// decoded to RGBA8 on the CPU otherwise; the whole chain is uploaded, but the device's only
// filtering (point, no mip filter) samples the top level alone, so GL_TEXTURE_MAX_LEVEL is 0;
// wrap addressing. GetLevelDesc reports the managed pool and the format given at creation.
// Left out: locking, dirty regions, surfaces of levels, other pools and usages.
#include <new>
#include <utility>

#include "device_impl.h"

namespace d3d8 {
namespace {

size_t LevelBytes(TexelFormat format, uint32_t width, uint32_t height) {
    const size_t blocks = size_t((width + 3) / 4) * ((height + 3) / 4);
    switch (format) {
        case TexelFormat::RGBA8: return size_t(width) * height * 4;
        case TexelFormat::DXT1: return blocks * 8;
        case TexelFormat::DXT3:
        case TexelFormat::DXT5: return blocks * 16;
    }
    return 0;
}

GLenum CompressedFormat(TexelFormat format) {
    switch (format) {
        case TexelFormat::DXT1: return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;  // 1-bit alpha, as D3D
        case TexelFormat::DXT3: return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
        case TexelFormat::DXT5: return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
        case TexelFormat::RGBA8: break;
    }
    return 0;
}

// The reported format has to be one a texture of these texels can honestly claim.
bool FormatMatches(TexelFormat texels, D3DFORMAT format) {
    switch (texels) {
        case TexelFormat::RGBA8:
            return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ||
                   format == D3DFMT_R8G8B8 || format == D3DFMT_R5G6B5 ||
                   format == D3DFMT_X1R5G5B5 || format == D3DFMT_A1R5G5B5 ||
                   format == D3DFMT_A4R4G4B4 || format == D3DFMT_X4R4G4B4 ||
                   format == D3DFMT_A8 || format == D3DFMT_L8 || format == D3DFMT_A8L8;
        case TexelFormat::DXT1: return format == D3DFMT_DXT1;
        case TexelFormat::DXT3: return format == D3DFMT_DXT3;
        case TexelFormat::DXT5: return format == D3DFMT_DXT5;
    }
    return false;
}

}  // namespace

Texture::Texture(Device* device, D3DFORMAT format, GLuint name, std::vector<Level> levels)
    : device_(device), format_(format), name_(name), levels_(std::move(levels)) {
    device_->AddRef();
}

Texture::~Texture() {
    device_->ForgetTexture(this);
    if (device_->MakeCurrent()) device_->gl().glDeleteTextures(1, &name_);
    device_->Release();
}

HRESULT Texture::QueryInterface(const void*, void** object) {
    if (object != nullptr) *object = nullptr;
    return E_NOINTERFACE;
}

ULONG Texture::AddRef() { return ++references_; }

ULONG Texture::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** device) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

DWORD Texture::GetLevelCount() { return DWORD(levels_.size()); }

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = 0;
    desc->Pool = D3DPOOL_MANAGED;
    desc->Size = levels_[level].size;
    desc->MultiSampleType = D3DMULTISAMPLE_NONE;
    desc->Width = levels_[level].width;
    desc->Height = levels_[level].height;
    return D3D_OK;
}

HRESULT CreateTexture(IDirect3DDevice8* device, TexelFormat texelFormat, D3DFORMAT format,
                      const TextureLevel* levels, uint32_t levelCount,
                      IDirect3DTexture8** texture) {
    if (texture == nullptr) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (device == nullptr || levels == nullptr || levelCount == 0 || levelCount > 32 ||
        !FormatMatches(texelFormat, format))
        return D3DERR_INVALIDCALL;
    const uint32_t width = levels[0].width, height = levels[0].height;
    if (width == 0 || height == 0) return D3DERR_INVALIDCALL;
    std::vector<Texture::Level> descs;
    for (uint32_t i = 0; i < levelCount; i++) {
        const uint32_t w = (width >> i) ? (width >> i) : 1, h = (height >> i) ? (height >> i) : 1;
        if (levels[i].width != w || levels[i].height != h || levels[i].data == nullptr ||
            levels[i].size < LevelBytes(texelFormat, w, h))
            return D3DERR_INVALIDCALL;
        descs.push_back({w, h, UINT(LevelBytes(texelFormat, w, h))});
        if (w == 1 && h == 1 && i + 1 < levelCount) return D3DERR_INVALIDCALL;
    }

    Device* d = static_cast<Device*>(device);
    if (!d->MakeCurrent()) return D3DERR_INVALIDCALL;
    const GlApi& gl = d->gl();
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; i++) {
    }
    GLuint name = 0;
    gl.glGenTextures(1, &name);
    d->BindTexture(name);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool compressed = texelFormat != TexelFormat::RGBA8 && d->hasS3tc();
    std::vector<uint8_t> decoded;
    for (uint32_t i = 0; i < levelCount; i++) {
        const GLsizei w = GLsizei(descs[i].width), h = GLsizei(descs[i].height);
        if (texelFormat == TexelFormat::RGBA8) {
            gl.glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            levels[i].data);
        } else if (compressed) {
            gl.glCompressedTexImage2D(GL_TEXTURE_2D, GLint(i), CompressedFormat(texelFormat), w, h,
                                      0, GLsizei(descs[i].size), levels[i].data);
        } else {
            if (!DecodeDxt(texelFormat, descs[i].width, descs[i].height, levels[i].data,
                           levels[i].size, &decoded)) {
                d->BindTexture(0);
                gl.glDeleteTextures(1, &name);
                return D3DERR_INVALIDCALL;
            }
            gl.glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            decoded.data());
        }
    }
    // The device's default sampling: point filtering, no mip filter, wrap in u and v.
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    if (gl.glGetError() != GL_NO_ERROR) {
        d->BindTexture(0);
        gl.glDeleteTextures(1, &name);
        return D3DERR_OUTOFVIDEOMEMORY;
    }

    Texture* made = new (std::nothrow) Texture(d, format, name, std::move(descs));
    if (made == nullptr) {
        d->BindTexture(0);
        gl.glDeleteTextures(1, &name);
        return E_OUTOFMEMORY;
    }
    *texture = made;
    return D3D_OK;
}

}  // namespace d3d8
