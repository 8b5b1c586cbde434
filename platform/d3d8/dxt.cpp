// DXT1, DXT3 and DXT5 (S3TC) blocks decoded to RGBA8 on the CPU, for a GL that cannot sample
// them itself. DXT1 follows Direct3D: a block whose first colour is not greater than the second
// has a transparent black fourth entry. Colour interpolation rounds to nearest; hardware may
// differ by one step.
#include <cstring>

#include "device_impl.h"

namespace d3d8 {
namespace {

// Validates the request, then walks the blocks row by row and writes each one's sixteen texels
// into a tightly packed, top-row-first byte image. For each block the colour half fills whole
// texels, and for the two 16-byte formats an alpha decoder then overwrites only their alpha. The
// helpers keep no state, so blocks decode independently.
struct Rgba {
    uint8_t r, g, b, a;
};

// Adding half the divisor rounds to nearest: red 16 gives (4080 + 15) / 31 = 132, and 31 gives
// exactly 255.
Rgba Expand565(uint16_t c) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {uint8_t((r * 255 + 15) / 31), uint8_t((g * 255 + 31) / 63), uint8_t((b * 255 + 15) / 31),
            255};
}

// Weighted mean, rounded by half the weight sum: 255 and 0 at 2:1 give 511 / 3 = 170. The weights
// must not both be zero.
uint8_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb) {
    return uint8_t((a * wa + b * wb + (wa + wb) / 2) / (wa + wb));
}

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The colour half of every format: 8 bytes, two 565 endpoints and 2-bit indices.
void DecodeColors(const uint8_t* block, bool allowTransparent, Rgba out[16]) {
    const uint16_t c0 = Read16(block), c1 = Read16(block + 2);
    Rgba palette[4];
    palette[0] = Expand565(c0);
    palette[1] = Expand565(c1);
    const Rgba& a = palette[0];
    const Rgba& b = palette[1];
    // The raw 565 values are compared, not the expanded colours. Equal endpoints take the else
    // branch when transparency is allowed.
    if (c0 > c1 || !allowTransparent) {
        palette[2] = {Mix(a.r, b.r, 2, 1), Mix(a.g, b.g, 2, 1), Mix(a.b, b.b, 2, 1), 255};
        palette[3] = {Mix(a.r, b.r, 1, 2), Mix(a.g, b.g, 1, 2), Mix(a.b, b.b, 1, 2), 255};
    } else {
        palette[2] = {Mix(a.r, b.r, 1, 1), Mix(a.g, b.g, 1, 1), Mix(a.b, b.b, 1, 1), 255};
        palette[3] = {0, 0, 0, 0};
    }
    const uint32_t bits = Read32(block + 4);
    // Texel 0 sits in the lowest two bits, and texels run left to right, then down.
    for (int i = 0; i < 16; i++) out[i] = palette[(bits >> (2 * i)) & 3];
}

void DecodeExplicitAlpha(const uint8_t* block, Rgba out[16]) {
    for (int i = 0; i < 16; i++) {
        const uint32_t nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
        // 17 spreads 0..15 exactly over 0..255: 8 becomes 136.
        out[i].a = uint8_t(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, Rgba out[16]) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint8_t palette[8];
    palette[0] = uint8_t(a0);
    palette[1] = uint8_t(a1);
    // The endpoint order picks the mode: six blends between them (255 and 0 give 219 first), or
    // four blends plus fixed 0 and 255.
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; i++) palette[i + 1] = Mix(a0, a1, 7 - i, i);
    } else {
        for (uint32_t i = 1; i < 5; i++) palette[i + 1] = Mix(a0, a1, 5 - i, i);
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 3-bit indices cross byte boundaries (texel 5 uses bits 15 to 17), so all 48 bits are
    // gathered first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; i++) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; i++) out[i].a = palette[(bits >> (3 * i)) & 7];
}

}  // namespace

bool DecodeDxt(TexelFormat format, uint32_t width, uint32_t height, const void* data,
               size_t size, std::vector<uint8_t>* rgba) {
    if (format == TexelFormat::RGBA8 || width == 0 || height == 0) return false;
    const size_t blockBytes = format == TexelFormat::DXT1 ? 8 : 16;
    const uint32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    // Partial blocks are stored whole: 5x5 DXT1 needs 2x2 blocks, 32 bytes. A refusal leaves *rgba
    // untouched.
    if (size < size_t(blocksWide) * blocksHigh * blockBytes) return false;
    rgba->assign(size_t(width) * height * 4, 0);
    const uint8_t* block = static_cast<const uint8_t*>(data);
    for (uint32_t by = 0; by < blocksHigh; by++) {
        for (uint32_t bx = 0; bx < blocksWide; bx++, block += blockBytes) {
            Rgba texels[16];
            if (format == TexelFormat::DXT1) {
                DecodeColors(block, true, texels);
            } else {
                // Colour must come first, because it sets every alpha to 255.
                DecodeColors(block + 8, false, texels);
                if (format == TexelFormat::DXT3)
                    DecodeExplicitAlpha(block, texels);
                else
                    DecodeInterpolatedAlpha(block, texels);
            }
            // Texels beyond the image edge are dropped; at width 5 the second block gives one
            // column.
            for (uint32_t y = 0; y < 4 && by * 4 + y < height; y++)
                for (uint32_t x = 0; x < 4 && bx * 4 + x < width; x++)
                    std::memcpy(&(*rgba)[(size_t(by * 4 + y) * width + bx * 4 + x) * 4],
                                &texels[y * 4 + x], 4);
        }
    }
    return true;
}

}  // namespace d3d8
