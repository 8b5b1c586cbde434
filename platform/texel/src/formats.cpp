// The texel format table (formats.h).
#include "texel/formats.h"

namespace texel {
namespace {

// Byte layouts are Direct3D's: multi-byte texels are little-endian numbers with the first
// named channel in the highest bits (A8R8G8B8 is the bytes b, g, r, a).
constexpr D3DFORMAT kAlpha = D3DFMT_A8R8G8B8, kOpaque = D3DFMT_X8R8G8B8;
const FormatInfo kFormats[] = {
    // format          name        side bytes block                     alpha  premul decodes to
    {D3DFMT_A8R8G8B8, "A8R8G8B8", 1, 4, Block::None,              true,  false, kAlpha},
    {D3DFMT_X8R8G8B8, "X8R8G8B8", 1, 4, Block::None,              false, false, kOpaque},
    {D3DFMT_R8G8B8,   "R8G8B8",   1, 3, Block::None,              false, false, kOpaque},  // b, g, r
    {D3DFMT_R5G6B5,   "R5G6B5",   1, 2, Block::None,              false, false, kOpaque},
    {D3DFMT_X1R5G5B5, "X1R5G5B5", 1, 2, Block::None,              false, false, kOpaque},
    {D3DFMT_A1R5G5B5, "A1R5G5B5", 1, 2, Block::None,              true,  false, kAlpha},
    {D3DFMT_A4R4G4B4, "A4R4G4B4", 1, 2, Block::None,              true,  false, kAlpha},
    {D3DFMT_X4R4G4B4, "X4R4G4B4", 1, 2, Block::None,              false, false, kOpaque},
    {D3DFMT_L8,       "L8",       1, 1, Block::None,              false, false, kOpaque},
    {D3DFMT_A8,       "A8",       1, 1, Block::None,              true,  false, kAlpha},  // colour reads black
    {D3DFMT_A8L8,     "A8L8",     1, 2, Block::None,              true,  false, kAlpha},  // l, a
    // DXT1's alpha is only the transparent entry of its three-colour mode
    {D3DFMT_DXT1,     "DXT1",     4, 8,  Block::Colour,            true,  false, kAlpha},
    {D3DFMT_DXT3,     "DXT3",     4, 16, Block::ExplicitAlpha,     true,  false, kAlpha},
    {D3DFMT_DXT5,     "DXT5",     4, 16, Block::InterpolatedAlpha, true,  false, kAlpha},
    // DXT3's and DXT5's blocks holding colours already multiplied by their alpha
    {D3DFMT_DXT2,     "DXT2",     4, 16, Block::ExplicitAlpha,     true,  true,  kAlpha},
    {D3DFMT_DXT4,     "DXT4",     4, 16, Block::InterpolatedAlpha, true,  true,  kAlpha},
};

}  // namespace

const FormatInfo* Formats(int* count) {
    *count = int(sizeof(kFormats) / sizeof(kFormats[0]));
    return kFormats;
}

const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

const FormatInfo* FindFourCC(uint32_t fourCC) {
    for (const FormatInfo& info : kFormats)
        if (static_cast<uint32_t>(info.format) == fourCC) return &info;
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
