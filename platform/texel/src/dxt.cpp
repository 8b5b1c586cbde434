// The S3TC decoder (dxt.h); the rounding rules are written down there.
#include "texel/dxt.h"

#include "texel/formats.h"

#include <cstring>

namespace texel {
namespace {

// Turns S3TC blocks into r, g, b, a bytes, one block at a time or a whole level. The format's row
// in the table picks the decoders: colours come first, then for the 16-byte kinds an alpha pass
// overwrites each fourth byte. DecodeDxtLevel walks the blocks in storage order, decodes each into
// a 64-byte scratch block and copies out the part inside the image. Multi-byte fields are
// assembled from single bytes, so neither alignment nor the host's byte order matters.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void Expand565(uint16_t c, uint32_t rgb[3]) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The top bits refill the low ones, so both ends of the range are exact: 31 gives 248 | 7 =
    // 255, and 16 gives 128 | 4 = 132.
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

// The colour half of every format: two 565 endpoints and sixteen 2-bit indices.
void DecodeColours(const uint8_t* block, bool allowThreeColour, uint8_t out[64]) {
    const uint16_t c0 = Le16(block), c1 = Le16(block + 2);
    uint32_t palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    // The raw 16-bit values are compared, not the widened colours. Equal endpoints select the
    // three-colour mode where it is allowed.
    if (c0 > c1 || !allowThreeColour) {
        for (int i = 0; i < 3; ++i) {
            palette[2][i] = (2 * palette[0][i] + palette[1][i] + 1) / 3;
            palette[3][i] = (palette[0][i] + 2 * palette[1][i] + 1) / 3;
        }
        palette[2][3] = palette[3][3] = 255;
    } else {
        for (int i = 0; i < 3; ++i) {
            palette[2][i] = (palette[0][i] + palette[1][i] + 1) / 2;
            palette[3][i] = 0;
        }
        palette[2][3] = 255;
        palette[3][3] = 0;
    }
    const uint32_t indices = Le32(block + 4);
    for (int t = 0; t < 16; ++t) {
        // Texel 0 has the lowest two bits; texel 5, second in the second row, has bits 10 and 11.
        const uint32_t* colour = palette[(indices >> (2 * t)) & 3];
        for (int i = 0; i < 4; ++i) out[t * 4 + i] = uint8_t(colour[i]);
    }
}

void DecodeExplicitAlpha(const uint8_t* block, uint8_t out[64]) {
    for (int t = 0; t < 16; ++t) {
        // The even texel of each pair is in the low nibble: texel 5 reads the high nibble of byte
        // 2.
        const uint32_t nibble = (block[t / 2] >> ((t & 1) * 4)) & 15;
        out[t * 4 + 3] = uint8_t(nibble * 17);
    }
}

void DecodeInterpolatedAlpha(const uint8_t* block, uint8_t out[64]) {
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alpha[8] = {a0, a1};
    if (a0 > a1) {
        // Entries 2 to 7 run from near a0 to near a1: for 255 and 0, entry 2 is (6 * 255 + 3) / 7
        // = 219.
        for (uint32_t i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
    } else {
        // Equal alphas come here too. Four steps fill entries 2 to 5, leaving the last two for the
        // fixed 0 and 255.
        for (uint32_t i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    // Indices cross byte boundaries, so all 48 bits are gathered first; texel 10 takes bits 30 to
    // 32, which would not fit in a 32-bit word.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
    for (int t = 0; t < 16; ++t) out[t * 4 + 3] = uint8_t(alpha[(bits >> (3 * t)) & 7]);
}

}  // namespace

bool DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint8_t out[64]) {
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr) return false;
    switch (info->block) {
        case Block::Colour: DecodeColours(block, true, out); return true;
        case Block::ExplicitAlpha:
            // Colours must go first, because DecodeColours writes an alpha of 255 to all sixteen
            // texels.
            DecodeColours(block + 8, false, out);
            DecodeExplicitAlpha(block, out);
            return true;
        case Block::InterpolatedAlpha:
            DecodeColours(block + 8, false, out);
            DecodeInterpolatedAlpha(block, out);
            return true;
        case Block::None: break;
    }
    return false;
}

bool DecodeDxtLevel(D3DFORMAT format, uint32_t width, uint32_t height, const void* data,
                    size_t size, uint8_t* rgba) {
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || !IsBlockCompressed(*info)) return false;
    if (width == 0 || height == 0 || data == nullptr || rgba == nullptr) return false;
    // Counts whole blocks: a 6x5 DXT1 level needs 2 * 2 * 8 = 32 bytes. Extra bytes are ignored.
    if (size < LevelBytes(*info, width, height)) return false;
    const size_t blockBytes = info->bytesPerBlock;
    const uint32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    const uint8_t* block = static_cast<const uint8_t*>(data);
    uint8_t texels[64];
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx, block += blockBytes) {
            DecodeDxtBlock(format, block, texels);
            // For a width of 6, the second block supplies 2 columns. Without this cut the copy
            // would run into the next row, or past the end of rgba on the last one.
            const uint32_t columns = width - bx * 4 < 4 ? width - bx * 4 : 4;
            for (uint32_t ty = 0; ty < 4 && by * 4 + ty < height; ++ty)
                std::memcpy(rgba + ((size_t(by) * 4 + ty) * width + bx * 4) * 4, texels + ty * 16,
                            columns * 4);
        }
    }
    return true;
}

}  // namespace texel
