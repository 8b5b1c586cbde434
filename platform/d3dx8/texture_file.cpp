// D3DXCreateTextureFromFileA: a texture with a full mip chain from an image file, made through
// the device's public interface alone.
// The name is resolved as Windows would (file_names.h), the bytes decoded by their content
// (image/image_decode.h), then IDirect3DDevice8::CreateTexture makes a managed texture with every
// level and each level is filled through LockRect/UnlockRect. DDS files that store a full chain
// of DXT1 to DXT5 levels keep them compressed when IDirect3D8::CheckDeviceFormat says the
// device takes the format; otherwise, and for every other image, the texels become what the
// format's texel row decodes to, A8R8G8B8 (when the file's format stores alpha) or X8R8G8B8,
// with a box-filtered chain down to 1x1 where the file has none. The premultiplied DXT2 and
// DXT4 keep their colours as stored either way (texel/dxt.h).
// Leaves out: the Ex variant's size, filter, colour-key and pool options; images keep their own
// size instead of being stretched to powers of two.
#include <d3dx8.h>

#include <cstring>
#include <string>
#include <vector>

#include "boundary.h"
#include "diagnostics.h"
#include "file_names.h"
#include "image/image_decode.h"
#include "texel/formats.h"

namespace {

// Whether the device behind device can make textures of format, as its Direct3D object says.
bool DeviceTakes(IDirect3DDevice8* device, D3DFORMAT format) {
    IDirect3D8* direct3d = nullptr;
    if (FAILED(device->GetDirect3D(&direct3d)) || direct3d == nullptr) return false;
    D3DDISPLAYMODE mode;
    bool takes = SUCCEEDED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode)) &&
                 SUCCEEDED(direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                       mode.Format, 0, D3DRTYPE_TEXTURE, format));
    direct3d->Release();
    return takes;
}

// One decoded level into a locked one: DXT blocks row of blocks by row of blocks, RGBA8 texels
// as the little-endian 0xAARRGGBB numbers of A8R8G8B8/X8R8G8B8 (bytes b, g, r, a), the X byte
// 255.
void FillLevel(const d3dx8::ImageLevel& level, const texel::FormatInfo& info,
               const D3DLOCKED_RECT& locked) {
    const bool opaque = !info.hasAlpha;
    uint8_t* to = static_cast<uint8_t*>(locked.pBits);
    const size_t rowBytes = texel::RowPitch(info, level.width);
    const uint32_t rows = texel::RowCount(info, level.height);
    const uint8_t* from = level.data.data();
    for (uint32_t y = 0; y < rows; ++y, to += locked.Pitch, from += rowBytes) {
        if (texel::IsBlockCompressed(info)) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (uint32_t x = 0; x < level.width; ++x) {
            to[x * 4 + 0] = from[x * 4 + 2];
            to[x * 4 + 1] = from[x * 4 + 1];
            to[x * 4 + 2] = from[x * 4 + 0];
            to[x * 4 + 3] = opaque ? 255 : from[x * 4 + 3];
        }
    }
}

HRESULT CreateTextureFromFile(IDirect3DDevice8* device, LPCSTR srcFile,
                              IDirect3DTexture8** texture) {
    using diagnostics::Call;
    using failure::Status;
    if (texture) *texture = nullptr;
    if (!texture || !device || !srcFile)
        return diagnostics::Refuse(
            Call::TextureLoader, Status::BadCall,
            "D3DXCreateTextureFromFileA needs a device, a file name and a texture pointer");

    std::string path;
    std::vector<uint8_t> bytes;
    if (!d3dx8::ResolveFileName(srcFile, &path)) {
        d3dx8::RecordMissingFile(srcFile);
        return diagnostics::StatusFor(Call::TextureLoader, Status::FileNotFound);
    }
    if (!d3dx8::ReadWholeFile(path, &bytes))
        return diagnostics::StatusFor(Call::TextureLoader, Status::FileUnreadable);
    d3dx8::DecodedImage image;
    failure::Failure why;
    if (d3dx8::DecodeTextureLevels(bytes.data(), bytes.size(), &image, &why) != Status::Ok) {
        if (why.status == Status::OutOfMemory)
            return diagnostics::Refuse(Call::TextureLoader, why.status,
                                       "out of memory decoding \"%s\" (%s)", path.c_str(),
                                       why.message.c_str());
        return diagnostics::Refuse(Call::TextureLoader, why.status,
                                   "\"%s\" is not an image that can be read: %s", path.c_str(),
                                   why.message.c_str());
    }
    bytes = std::vector<uint8_t>();  // the file is no longer needed; free it before the upload

    // Out of memory here reaches the entry point's guard, which reports it with its reason.
    if (d3dx8::KeepsBlocks(image) && !DeviceTakes(device, image.format)) {
        // The chain stays whole, level for level.
        if (d3dx8::DecompressToRgba8(&image, &why) != Status::Ok)
            return diagnostics::Refuse(Call::TextureLoader, why.status,
                                       "\"%s\" is not an image that can be read: %s", path.c_str(),
                                       why.message.c_str());
    }
    const D3DFORMAT format = image.format;
    const texel::FormatInfo& info = *texel::FindFormat(format);

    const d3dx8::ImageLevel& top = image.levels[0];
    IDirect3DTexture8* made = nullptr;
    HRESULT status = device->CreateTexture(top.width, top.height, 0, 0, format, D3DPOOL_MANAGED,
                                           &made);
    if (FAILED(status)) return status;
    if (made == nullptr)
        return diagnostics::Refuse(
            Call::TextureLoader, Status::DeviceMismatch,
            "the device made no texture for \"%s\" although CreateTexture succeeded", path.c_str());
    if (made->GetLevelCount() != image.levels.size())
        status = diagnostics::Refuse(Call::TextureLoader, Status::DeviceMismatch,
                                     "the device made %u levels for \"%s\", not the %u asked for",
                                     unsigned(made->GetLevelCount()), path.c_str(),
                                     unsigned(image.levels.size()));
    for (DWORD i = 0; SUCCEEDED(status) && i < image.levels.size(); ++i) {
        D3DSURFACE_DESC desc;
        status = made->GetLevelDesc(i, &desc);
        if (SUCCEEDED(status) &&
            (desc.Width != image.levels[i].width || desc.Height != image.levels[i].height))
            status = diagnostics::Refuse(Call::TextureLoader, Status::DeviceMismatch,
                                         "the device made level %u of \"%s\" %ux%u, not %ux%u",
                                         unsigned(i), path.c_str(), unsigned(desc.Width),
                                         unsigned(desc.Height), unsigned(image.levels[i].width),
                                         unsigned(image.levels[i].height));
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(status)) status = made->LockRect(i, &locked, nullptr, 0);
        if (SUCCEEDED(status)) {
            FillLevel(image.levels[i], info, locked);
            status = made->UnlockRect(i);
        }
    }
    if (FAILED(status)) {
        made->Release();
        return status;
    }
    *texture = made;
    return D3D_OK;
}

}  // namespace

HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR srcFile,
                                          IDirect3DTexture8** texture) {
    diagnostics::ClearFailure();
    const HRESULT status =
        diagnostics::Guarded("D3DXCreateTextureFromFileA", diagnostics::Call::TextureLoader,
                             [&] { return CreateTextureFromFile(device, srcFile, texture); });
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
