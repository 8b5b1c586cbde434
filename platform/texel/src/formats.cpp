// The texel format table (formats.h).
#include "texel/formats.h"

namespace texel {
namespace {

// Byte layouts are Direct3D's: multi-byte texels are little-endian numbers with the first
// named channel in the highest bits (A8R8G8B8 is the bytes b, g, r, a).
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, 1, 4, true, "A8R8G8B8"},
    {D3DFMT_X8R8G8B8, 1, 4, false, "X8R8G8B8"},
    {D3DFMT_R8G8B8, 1, 3, false, "R8G8B8"},      // bytes b, g, r
    {D3DFMT_R5G6B5, 1, 2, false, "R5G6B5"},
    {D3DFMT_X1R5G5B5, 1, 2, false, "X1R5G5B5"},
    {D3DFMT_A1R5G5B5, 1, 2, true, "A1R5G5B5"},
    {D3DFMT_A4R4G4B4, 1, 2, true, "A4R4G4B4"},
    {D3DFMT_X4R4G4B4, 1, 2, false, "X4R4G4B4"},
    {D3DFMT_L8, 1, 1, false, "L8"},
    {D3DFMT_A8, 1, 1, true, "A8"},               // colour reads as black
    {D3DFMT_A8L8, 1, 2, true, "A8L8"},           // bytes l, a
    {D3DFMT_DXT1, 4, 8, true, "DXT1"},           // alpha only through the transparent entry
    {D3DFMT_DXT3, 4, 16, true, "DXT3"},
    {D3DFMT_DXT5, 4, 16, true, "DXT5"},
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
