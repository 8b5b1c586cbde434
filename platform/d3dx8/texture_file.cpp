// D3DXCreateTextureFromFileA: a texture with a full mip chain from an image file.
// The name is resolved as Windows would (file_names.h), the bytes decoded by their content
// (image/image_decode.h), and the levels handed to the device. DDS files that store a full chain
// of DXT1/DXT3/DXT5 levels keep them compressed; every other image becomes A8R8G8B8 (when its
// format stores alpha) or X8R8G8B8 texels with a box-filtered chain down to 1x1.
// Leaves out: the Ex variant's size, filter, colour-key and pool options; images keep their own
// size instead of being stretched to powers of two.
#include <d3dx8.h>

#include "d3d8/device_internal.h"
#include "diagnostics.h"
#include "file_names.h"
#include "image/image_decode.h"

#include <string>
#include <vector>

namespace {

d3d8::TexelFormat TexelFormatOf(d3dx8::PixelLayout layout) {
    switch (layout) {
        case d3dx8::PixelLayout::DXT1: return d3d8::TexelFormat::DXT1;
        case d3dx8::PixelLayout::DXT3: return d3d8::TexelFormat::DXT3;
        case d3dx8::PixelLayout::DXT5: return d3d8::TexelFormat::DXT5;
        case d3dx8::PixelLayout::RGBA8: break;
    }
    return d3d8::TexelFormat::RGBA8;
}

D3DFORMAT ReportedFormat(const d3dx8::DecodedImage& image) {
    switch (image.layout) {
        case d3dx8::PixelLayout::DXT1: return D3DFMT_DXT1;
        case d3dx8::PixelLayout::DXT3: return D3DFMT_DXT3;
        case d3dx8::PixelLayout::DXT5: return D3DFMT_DXT5;
        case d3dx8::PixelLayout::RGBA8: break;
    }
    return image.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

HRESULT CreateTextureFromFile(IDirect3DDevice8* device, LPCSTR srcFile,
                              IDirect3DTexture8** texture) {
    if (!texture) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (!device || !srcFile) return D3DERR_INVALIDCALL;

    // A missing file and a file that is not an image both give D3DXERR_INVALIDDATA, as the
    // platform's loader does.
    std::string path;
    std::vector<uint8_t> bytes;
    if (!d3dx8::ResolveFileName(srcFile, &path)) {
        d3dx8::RecordMissingFile(srcFile);
        return D3DXERR_INVALIDDATA;
    }
    if (!d3dx8::ReadWholeFile(path, &bytes)) return D3DXERR_INVALIDDATA;
    d3dx8::DecodedImage image;
    const d3dx8::ImageError error = d3dx8::DecodeTextureLevels(bytes.data(), bytes.size(), &image);
    if (error != d3dx8::ImageError::None) {
        diagnostics::SetFailure("\"%s\" is not an image that can be read: %s", path.c_str(),
                                d3dx8::ImageErrorName(error));
        return error == d3dx8::ImageError::OutOfMemory ? E_OUTOFMEMORY : D3DXERR_INVALIDDATA;
    }
    bytes = std::vector<uint8_t>();  // the file is no longer needed; free it before the upload

    std::vector<d3d8::TextureLevel> levels;
    levels.reserve(image.levels.size());
    for (const d3dx8::ImageLevel& level : image.levels)
        levels.push_back({level.width, level.height, level.data.data(), level.data.size()});
    IDirect3DTexture8* created = nullptr;
    const HRESULT hr = d3d8::CreateTexture(device, TexelFormatOf(image.layout), ReportedFormat(image),
                                           levels.data(), static_cast<uint32_t>(levels.size()), &created);
    if (FAILED(hr)) {
        if (created) created->Release();
        return hr;
    }
    if (!created) return E_FAIL;
    *texture = created;
    return hr;
}

}  // namespace

HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR srcFile,
                                          IDirect3DTexture8** texture) {
    diagnostics::ClearFailure();
    const HRESULT status = CreateTextureFromFile(device, srcFile, texture);
    if (FAILED(status)) {
        if (diagnostics::LastFailure()[0] == '\0')
            diagnostics::SetFailure("the device refused the texture (0x%08X)", unsigned(status));
        // A texture that cannot be made is not an error of the program's: say so only when
        // asked. A null name is how a material says it has none, so it is not traced.
        if (srcFile != nullptr)
            diagnostics::Trace("texture \"%s\" could not be made: %s", srcFile,
                               diagnostics::LastFailure());
    }
    return status;
}
