// DirectDraw Surface files: 2D textures with their stored mip levels.
// Reads the block-compressed formats of the texel table (DXT1 to DXT5), kept compressed, and
// uncompressed RGB, luminance and alpha pixel formats given by bit masks in 8, 16, 24 or
// 32 bits (A8R8G8B8, X8R8G8B8, A8B8G8R8, R8G8B8, R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, L8, A8L8,
// A8, ...), expanded to RGBA8. Rows are packed: the header's pitch is not trusted, each row is
// width * bits / 8 bytes rounded up.
// A mip count larger than the full chain is cut to the full chain.
// The premultiplied DXT2 and DXT4 keep their colours as stored, multiplied by alpha (the
// texel table's premultiplied).
// Leaves out: cube maps, volume textures, the DX10 extended header, other FOURCC formats, YUV;
// all are refused as unsupported.
#include "image_internal.h"

#include "texel/formats.h"

#include <cstring>

namespace d3dx8 {
namespace image_internal {
namespace {

const char kFormat[] = "DDS";

enum : uint32_t {
    kDdsdMipMapCount = 0x20000,
    kDdpfAlphaPixels = 0x1,
    kDdpfAlpha = 0x2,
    kDdpfFourCC = 0x4,
    kDdpfRgb = 0x40,
    kDdpfLuminance = 0x20000,
    kCaps2CubeMap = 0x200,
    kCaps2Volume = 0x200000,
};

}  // namespace

failure::Status DecodeDds(const Input& in, DecodedImage* image) {
    if (in.size < 128)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size, "header cut short");
    const uint8_t* h = in.data + 4;
    if (Le32(h) != 124)
        return Fail(in, failure::Status::Corrupt, kFormat, 4, "header size is not 124");
    const uint32_t flags = Le32(h + 4), height = Le32(h + 8), width = Le32(h + 12);
    const uint32_t storedMips = Le32(h + 24);
    const uint8_t* pf = h + 72;
    const uint32_t pfFlags = Le32(pf + 4), fourCC = Le32(pf + 8), bitCount = Le32(pf + 12);
    const uint32_t masks[4] = {Le32(pf + 16), Le32(pf + 20), Le32(pf + 24), Le32(pf + 28)};
    const uint32_t caps2 = Le32(h + 108);
    if (caps2 & kCaps2CubeMap)
        return Fail(in, failure::Status::Unsupported, kFormat, 112, "cube map");
    if (caps2 & kCaps2Volume)
        return Fail(in, failure::Status::Unsupported, kFormat, 112, "volume texture");
    failure::Status error = CheckDimensions(in, kFormat, width, height);
    if (error != failure::Status::Ok) return error;

    uint32_t mipCount = (flags & kDdsdMipMapCount) && storedMips > 0 ? storedMips : 1;
    const uint32_t full = FullMipCount(width, height);
    if (mipCount > full) mipCount = full;

    // The texel table says which compressed formats are read, and how.
    const texel::FormatInfo* compressed = nullptr;
    if (pfFlags & kDdpfFourCC) {
        compressed = texel::FindFourCC(fourCC);
        if (compressed == nullptr || !texel::IsBlockCompressed(*compressed))
            return Fail(in, failure::Status::Unsupported, kFormat, 84,
                        "FOURCC format not read here");
    } else if (!(pfFlags & (kDdpfRgb | kDdpfLuminance | kDdpfAlpha))) {
        return Fail(in, failure::Status::Unsupported, kFormat, 80, "pixel format not read here");
    } else if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) {
        return Fail(in, failure::Status::Unsupported, kFormat, 88, "bit count not read here");
    }
    const bool luminance = (pfFlags & kDdpfLuminance) != 0;
    const bool alphaOnly = !(pfFlags & (kDdpfRgb | kDdpfLuminance));
    const bool useAlpha = alphaOnly || (pfFlags & kDdpfAlphaPixels) != 0;
    const MaskChannel red = MakeMaskChannel(alphaOnly ? 0 : masks[0]);
    const MaskChannel green = MakeMaskChannel(alphaOnly || luminance ? 0 : masks[1]);
    const MaskChannel blue = MakeMaskChannel(alphaOnly || luminance ? 0 : masks[2]);
    const MaskChannel alpha = MakeMaskChannel(useAlpha ? masks[3] : 0);

    image->format = compressed != nullptr ? compressed->format
                    : useAlpha            ? D3DFMT_A8R8G8B8
                                          : D3DFMT_X8R8G8B8;
    size_t at = 128;
    uint32_t w = width, hgt = height;
    for (uint32_t m = 0; m < mipCount; ++m) {
        ImageLevel level;
        if (compressed != nullptr) {
            const size_t bytes = texel::LevelBytes(*compressed, w, hgt);
            if (in.size - at < bytes)
                return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                            "level data cut short");
            level.width = w;
            level.height = hgt;
            try {
                level.data.assign(in.data + at, in.data + at + bytes);
            } catch (...) {
                return Fail(in, failure::Status::OutOfMemory, kFormat, at, "no memory for a level");
            }
            at += bytes;
        } else {
            const size_t pixelBytes = bitCount / 8;
            const size_t bytes = pixelBytes * w * hgt;
            if (in.size - at < bytes)
                return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                            "level data cut short");
            if (!AllocateRgba8(&level, w, hgt))
                return Fail(in, failure::Status::OutOfMemory, kFormat, at, "no memory for a level");
            for (size_t i = 0; i < static_cast<size_t>(w) * hgt; ++i) {
                const uint8_t* p = in.data + at + i * pixelBytes;
                uint32_t value = 0;
                for (size_t b = 0; b < pixelBytes; ++b)
                    value |= static_cast<uint32_t>(p[b]) << (8 * b);
                uint8_t* out = level.data.data() + i * 4;
                out[0] = ExtractChannel(red, value, 0);
                out[1] = luminance ? out[0] : ExtractChannel(green, value, 0);
                out[2] = luminance ? out[0] : ExtractChannel(blue, value, 0);
                out[3] = ExtractChannel(alpha, value, 255);
            }
            at += bytes;
        }
        image->levels.push_back(std::move(level));
        w = w > 1 ? w / 2 : 1;
        hgt = hgt > 1 ? hgt / 2 : 1;
    }
    return failure::Status::Ok;
}

}  // namespace image_internal
}  // namespace d3dx8
