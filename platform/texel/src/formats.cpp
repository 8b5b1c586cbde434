// The texel format table (formats.h).
#include "texel/formats.h"

namespace texel {
namespace {

// Byte layouts are Direct3D's: multi-byte texels are little-endian numbers with the first
// named channel in the highest bits (A8R8G8B8 is the bytes b, g, r, a).
constexpr D3DFORMAT kAlpha = D3DFMT_A8R8G8B8, kOpaque = D3DFMT_X8R8G8B8;
// Channels of plain texels, as (shift, bits).
constexpr Channel kNone = {0, 0};
constexpr Channel C(uint8_t shift, uint8_t bits) { return {shift, bits}; }

constexpr FormatInfo kFormats[] = {
    // format          name        side bytes block                   alpha  premul decodes to  red       green     blue      alpha     depth stencil
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 1, 4, Block::None, true, false, kAlpha, C(16, 8), C(8, 8),
     C(0, 8), C(24, 8), 0, 0},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 1, 4, Block::None, false, false, kOpaque, C(16, 8), C(8, 8),
     C(0, 8), kNone, 0, 0},
    {D3DFMT_R8G8B8, "R8G8B8", 1, 3, Block::None, false, false, kOpaque, C(16, 8), C(8, 8), C(0, 8),
     kNone, 0, 0},  // b, g, r
    {D3DFMT_R5G6B5, "R5G6B5", 1, 2, Block::None, false, false, kOpaque, C(11, 5), C(5, 6), C(0, 5),
     kNone, 0, 0},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 1, 2, Block::None, false, false, kOpaque, C(10, 5), C(5, 5),
     C(0, 5), kNone, 0, 0},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 1, 2, Block::None, true, false, kAlpha, C(10, 5), C(5, 5),
     C(0, 5), C(15, 1), 0, 0},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 1, 2, Block::None, true, false, kAlpha, C(8, 4), C(4, 4), C(0, 4),
     C(12, 4), 0, 0},
    {D3DFMT_X4R4G4B4, "X4R4G4B4", 1, 2, Block::None, false, false, kOpaque, C(8, 4), C(4, 4),
     C(0, 4), kNone, 0, 0},
    {D3DFMT_L8, "L8", 1, 1, Block::None, false, false, kOpaque, C(0, 8), C(0, 8), C(0, 8), kNone, 0,
     0},
    {D3DFMT_A8, "A8", 1, 1, Block::None, true, false, kAlpha, kNone, kNone, kNone, C(0, 8), 0,
     0},  // colour reads black
    {D3DFMT_A8L8, "A8L8", 1, 2, Block::None, true, false, kAlpha, C(0, 8), C(0, 8), C(0, 8),
     C(8, 8), 0, 0},  // l, a
    // DXT1's alpha is only the transparent entry of its three-colour mode
    {D3DFMT_DXT1, "DXT1", 4, 8, Block::Colour, true, false, kAlpha, kNone, kNone, kNone, kNone, 0,
     0},
    {D3DFMT_DXT3, "DXT3", 4, 16, Block::ExplicitAlpha, true, false, kAlpha, kNone, kNone, kNone,
     kNone, 0, 0},
    {D3DFMT_DXT5, "DXT5", 4, 16, Block::InterpolatedAlpha, true, false, kAlpha, kNone, kNone, kNone,
     kNone, 0, 0},
    // DXT3's and DXT5's blocks holding colours already multiplied by their alpha
    {D3DFMT_DXT2, "DXT2", 4, 16, Block::ExplicitAlpha, true, true, kAlpha, kNone, kNone, kNone,
     kNone, 0, 0},
    {D3DFMT_DXT4, "DXT4", 4, 16, Block::InterpolatedAlpha, true, true, kAlpha, kNone, kNone, kNone,
     kNone, 0, 0},
    // Depth-stencil formats, after every texture format (kTextureFormats): no texture has them.
    {D3DFMT_D16, "D16", 1, 2, Block::None, false, false, D3DFMT_UNKNOWN, kNone, kNone, kNone, kNone,
     16, 0},
    {D3DFMT_D24X8, "D24X8", 1, 4, Block::None, false, false, D3DFMT_UNKNOWN, kNone, kNone, kNone,
     kNone, 24, 0},
    {D3DFMT_D24S8, "D24S8", 1, 4, Block::None, false, false, D3DFMT_UNKNOWN, kNone, kNone, kNone,
     kNone, 24, 8},
    {D3DFMT_D32, "D32", 1, 4, Block::None, false, false, D3DFMT_UNKNOWN, kNone, kNone, kNone, kNone,
     32, 0},
};
constexpr int kRows = int(sizeof(kFormats) / sizeof(kFormats[0]));
constexpr int kTextureFormats = 16;
static_assert(kFormats[kTextureFormats - 1].depthBits == 0 &&
                  kFormats[kTextureFormats].depthBits != 0,
              "the texture formats come first, then the depth-stencil ones");

}  // namespace

const FormatInfo* Formats(int* count) {
    *count = kTextureFormats;
    return kFormats;
}

const FormatInfo* FindFormat(D3DFORMAT format) {
    for (int i = 0; i < kTextureFormats; i++)
        if (kFormats[i].format == format) return &kFormats[i];
    return nullptr;
}

const FormatInfo* FindDepthFormat(D3DFORMAT format) {
    for (int i = kTextureFormats; i < kRows; i++)
        if (kFormats[i].format == format) return &kFormats[i];
    return nullptr;
}

const FormatInfo* FindFourCC(uint32_t fourCC) {
    for (int i = 0; i < kTextureFormats; i++)
        if (static_cast<uint32_t>(kFormats[i].format) == fourCC) return &kFormats[i];
    return nullptr;
}

uint32_t FullLevelCount(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return 0;
    uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        levels++;
    }
    return levels;
}

}  // namespace texel
