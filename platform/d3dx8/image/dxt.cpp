// S3TC block decoding (DXT1, DXT3, DXT5) for DDS files whose levels have to be expanded to RGBA8,
// and for checking what a compressed file holds.
// DXT1 blocks whose first colour is not above the second use three colours and transparent black,
// as the hardware does; DXT3/DXT5 colour blocks always use four colours.
#include "image_internal.h"

namespace d3dx8 {
namespace image_internal {
namespace {

void Expand565(uint16_t c, uint32_t rgb[3]) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

void DecodeColours(const uint8_t* block, bool allowTransparent, uint8_t out[64]) {
    const uint16_t c0 = Le16(block), c1 = Le16(block + 2);
    uint32_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    if (c0 > c1 || !allowTransparent) {
        for (int i = 0; i < 3; ++i) {
            palette[2][i] = (2 * palette[0][i] + palette[1][i] + 1) / 3;
            palette[3][i] = (palette[0][i] + 2 * palette[1][i] + 1) / 3;
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int i = 0; i < 3; ++i) {
            palette[2][i] = (palette[0][i] + palette[1][i]) / 2;
            palette[3][i] = 0;
        }
        palette[2][3] = 255;
        palette[3][3] = 0;
    }
    const uint32_t indices = Le32(block + 4);
    for (int t = 0; t < 16; ++t) {
        const uint32_t* colour = palette[(indices >> (2 * t)) & 3];
        for (int i = 0; i < 4; ++i) out[t * 4 + i] = static_cast<uint8_t>(colour[i]);
    }
}

}  // namespace

void DecodeDxt1Block(const uint8_t* block, uint8_t out[64]) { DecodeColours(block, true, out); }

void DecodeDxt3Block(const uint8_t* block, uint8_t out[64]) {
    DecodeColours(block + 8, false, out);
    for (int t = 0; t < 16; ++t) {
        const uint32_t nibble = (block[t / 2] >> ((t & 1) * 4)) & 15;
        out[t * 4 + 3] = static_cast<uint8_t>(nibble * 17);
    }
}

void DecodeDxt5Block(const uint8_t* block, uint8_t out[64]) {
    DecodeColours(block + 8, false, out);
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alpha[8] = {a0, a1};
    if (a0 > a1) {
        for (uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        for (uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) out[t * 4 + 3] = static_cast<uint8_t>(alpha[(bits >> (3 * t)) & 7]);
}

}  // namespace image_internal
}  // namespace d3dx8
