// The texel formats the platform layer knows: one row per D3DFORMAT with everything both sides
// of the public interface ask of it, and the one rule for how big a texture level is.
// Shared by the Direct3D device (what CreateTexture accepts, how LockRect lays a level out; the
// device keeps its own GL facts per format beside it, texture.cpp) and the D3DX texture loader
// (what a file decodes to, what it fills a locked level with), so both sides agree on every
// level's width, height, pitch and byte size, and on what a texel means.
// A level's side is the top level's side shifted right by the level number, never below 1.
// Block-compressed (DXT) levels are stored as 4x4 blocks: a side that is not a multiple of 4
// still takes whole blocks, so a 1x1 DXT1 level is one 8-byte block.
#ifndef VARNELLE_TEXEL_FORMATS_H
#define VARNELLE_TEXEL_FORMATS_H

#include <d3d8.h>

#include <cstddef>
#include <cstdint>

namespace texel {

// The S3TC block a compressed format is made of (dxt.h decodes each kind).
enum class Block {
    None,           // not block-compressed: one texel after another
    Colour,         // 8 bytes: two 565 endpoints and 2-bit indices, with DXT1's three-colour mode
    ExplicitAlpha,  // 16 bytes: sixteen 4-bit alphas, then a four-colour colour block
    InterpolatedAlpha  // 16 bytes: two alphas and 3-bit indices, then a four-colour colour block
};

// Where one channel lies in a plain texel read as a little-endian number: `bits` bits from bit
// `shift`. A channel of no bits is not stored: a colour channel reads 0, alpha reads 1.
struct Channel {
    uint8_t shift;
    uint8_t bits;
};

struct FormatInfo {
    D3DFORMAT format;
    const char* name;
    uint32_t blockSide;      // 1 for plain formats, 4 for DXT
    uint32_t bytesPerBlock;  // bytes per texel, or per 4x4 block
    Block block;
    bool hasAlpha;  // the format stores alpha (DXT1 through its transparent entry)
    // The colour is stored already multiplied by alpha. It is sampled, and decoded on the CPU,
    // as stored: nothing divides it back.
    bool premultiplied;
    // What the CPU decoder makes of it: the 32-bit format its texels become when they are
    // expanded (a DXT texture the device cannot keep, an image file of any other kind).
    D3DFORMAT decodesTo;
    // A plain format's channels (luminance is stored as red, green and blue alike); all of no
    // bits for block-compressed and depth-stencil formats.
    Channel red, green, blue, alpha;
    // A depth-stencil format's bits of depth and of stencil; 0 for texture formats.
    uint32_t depthBits;
    uint32_t stencilBits;
};

// Every texture format of the platform layer, in one table (formats.cpp).
const FormatInfo* Formats(int* count);
// The row for format, or null when the platform layer does not know it as a texture format.
const FormatInfo* FindFormat(D3DFORMAT format);
// The row of a depth-stencil format (one a device's depth buffer can have), or null. These rows
// are in the same table, after the texture formats, which Formats and FindFormat stop before.
const FormatInfo* FindDepthFormat(D3DFORMAT format);
// The row a DDS file's FOURCC names, or null: a compressed format's D3DFORMAT is its FOURCC
// (D3DFMT_DXT1 is MAKEFOURCC('D', 'X', 'T', '1')). Taken as a number, because most FOURCCs are
// no D3DFORMAT at all and some are beyond what the enumeration can hold.
const FormatInfo* FindFourCC(uint32_t fourCC);

inline bool IsBlockCompressed(const FormatInfo& info) { return info.block != Block::None; }

// Side of level `level` of a texture whose top level has side `top`: top >> level, at least 1.
inline uint32_t LevelSide(uint32_t top, uint32_t level) {
    const uint32_t side = level < 32 ? top >> level : 0;
    return side > 0 ? side : 1;
}
// Levels in a full chain down to 1x1 (1 for a 1x1 texture, 0 when a side is 0).
uint32_t FullLevelCount(uint32_t width, uint32_t height);

// Rows of texels (or of blocks) in a level of the given height.
inline uint32_t RowCount(const FormatInfo& info, uint32_t height) {
    return (height + info.blockSide - 1) / info.blockSide;
}
// Bytes from one row (of texels, or of blocks) to the next, rows packed.
inline size_t RowPitch(const FormatInfo& info, uint32_t width) {
    return size_t((width + info.blockSide - 1) / info.blockSide) * info.bytesPerBlock;
}
inline size_t LevelBytes(const FormatInfo& info, uint32_t width, uint32_t height) {
    return RowPitch(info, width) * RowCount(info, height);
}

}  // namespace texel

#endif
