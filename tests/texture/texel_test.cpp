// The vocabulary the device and the loader share: level sizes and the one S3TC decoder, whose
// roundings (texel/dxt.h) are pinned here value for value.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "decode_cases.h"
#include "texel/dxt.h"
#include "texel/formats.h"

namespace {

TEST(TexelFormats, LevelsHalveToOneAndDxtTakesWholeBlocks) {
    EXPECT_EQ(texel::FullLevelCount(1, 1), 1u);
    EXPECT_EQ(texel::FullLevelCount(5, 3), 3u);  // 5x3, 2x1, 1x1
    EXPECT_EQ(texel::FullLevelCount(256, 1), 9u);
    EXPECT_EQ(texel::FullLevelCount(0, 4), 0u);
    EXPECT_EQ(texel::LevelSide(5, 1), 2u);
    EXPECT_EQ(texel::LevelSide(5, 7), 1u);
    EXPECT_EQ(texel::LevelSide(5, 40), 1u);
    struct Case {
        D3DFORMAT format;
        uint32_t width, height;
        size_t pitch, bytes;
    };
    const Case kCases[] = {
        {D3DFMT_A8R8G8B8, 3, 2, 12, 24}, {D3DFMT_R8G8B8, 3, 2, 9, 18}, {D3DFMT_R5G6B5, 3, 1, 6, 6},
        {D3DFMT_L8, 5, 5, 5, 25},        {D3DFMT_DXT1, 1, 1, 8, 8},    {D3DFMT_DXT1, 5, 5, 16, 32},
        {D3DFMT_DXT2, 4, 8, 16, 32},     {D3DFMT_DXT3, 4, 8, 16, 32},  {D3DFMT_DXT4, 6, 1, 32, 32},
        {D3DFMT_DXT5, 10, 8, 48, 96},
    };
    for (const Case& c : kCases) {
        const texel::FormatInfo* info = texel::FindFormat(c.format);
        ASSERT_NE(info, nullptr) << c.format;
        EXPECT_EQ(texel::RowPitch(*info, c.width), c.pitch) << info->name;
        EXPECT_EQ(texel::LevelBytes(*info, c.width, c.height), c.bytes) << info->name;
    }
    EXPECT_EQ(texel::FindFormat(D3DFMT_D16), nullptr);
    EXPECT_EQ(texel::FindFormat(D3DFMT_UNKNOWN), nullptr);
    EXPECT_EQ(texel::FindFourCC(MAKEFOURCC('D', 'X', 'T', '4')), texel::FindFormat(D3DFMT_DXT4));
    EXPECT_EQ(texel::FindFourCC(MAKEFOURCC('D', 'X', '1', '0')), nullptr);
    EXPECT_EQ(texel::FindFourCC(MAKEFOURCC('D', 'X', 'T', 0xa4)), nullptr);  // beyond any D3DFORMAT
}

// What a new row must get right: the block kind fixes the block size, every block format
// holds alpha and expands to A8R8G8B8, and what a format decodes to is one of the two
// formats the decoders write, chosen by its alpha.
TEST(TexelFormats, EveryRowIsConsistent) {
    int count = 0;
    const texel::FormatInfo* rows = texel::Formats(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        const texel::FormatInfo& row = rows[i];
        EXPECT_EQ(texel::FindFormat(row.format), &row) << row.name << ": a format has one row";
        EXPECT_EQ(row.decodesTo, row.hasAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8) << row.name;
        EXPECT_TRUE(!row.premultiplied || row.hasAlpha) << row.name;
        switch (row.block) {
            case texel::Block::None:
                EXPECT_EQ(row.blockSide, 1u) << row.name;
                EXPECT_GE(row.bytesPerBlock, 1u) << row.name;
                EXPECT_LE(row.bytesPerBlock, 4u) << row.name;
                break;
            case texel::Block::Colour:
                EXPECT_EQ(row.blockSide, 4u) << row.name;
                EXPECT_EQ(row.bytesPerBlock, 8u) << row.name;
                break;
            case texel::Block::ExplicitAlpha:
            case texel::Block::InterpolatedAlpha:
                EXPECT_EQ(row.blockSide, 4u) << row.name;
                EXPECT_EQ(row.bytesPerBlock, 16u) << row.name;
                EXPECT_TRUE(row.hasAlpha) << row.name;
                break;
        }
    }
}

std::vector<uint8_t> Block(uint16_t c0, uint16_t c1, uint32_t indices) {
    return {uint8_t(c0),
            uint8_t(c0 >> 8),
            uint8_t(c1),
            uint8_t(c1 >> 8),
            uint8_t(indices),
            uint8_t(indices >> 8),
            uint8_t(indices >> 16),
            uint8_t(indices >> 24)};
}

// Red channel of texel t of a decoded block.
int RedAt(const uint8_t* texels, int t) { return texels[t * 4]; }

// Red 4 of 31 widens to 33 by bit replication (a rounded 4 * 255 / 31 would be 33 too; 3 gives
// 24 where rounding gives 25). Texels 0..3 use palette entries 0..3.
TEST(TexelDxt, RoundingIsPinned) {
    uint8_t out[64];
    // Four-colour mode: c0 = red 3 (24), c1 = black; 2/3 and 1/3 of the way rounded to nearest.
    std::vector<uint8_t> four = Block(3 << 11, 0, 0xe4);
    ASSERT_TRUE(texel::DecodeDxtBlock(D3DFMT_DXT1, four.data(), out));
    EXPECT_EQ(RedAt(out, 0), 24);
    EXPECT_EQ(RedAt(out, 1), 0);
    EXPECT_EQ(RedAt(out, 2), 16);  // (2 * 24 + 0 + 1) / 3
    EXPECT_EQ(RedAt(out, 3), 8);   // (24 + 0 + 1) / 3
    // Three-colour mode (c0 <= c1): the midpoint of 0 and 33 is 16.5, rounded up to 17; entry 3
    // is transparent black.
    std::vector<uint8_t> three = Block(0, 4 << 11, 0xe4);
    ASSERT_TRUE(texel::DecodeDxtBlock(D3DFMT_DXT1, three.data(), out));
    EXPECT_EQ(RedAt(out, 1), 33);
    EXPECT_EQ(RedAt(out, 2), 17);
    EXPECT_EQ(out[3 * 4 + 3], 0);
    EXPECT_EQ(RedAt(out, 3), 0);
    // The same endpoints in DXT3's colour half always give four colours.
    std::vector<uint8_t> dxt3(8, 0xff);
    dxt3.insert(dxt3.end(), three.begin(), three.end());
    ASSERT_TRUE(texel::DecodeDxtBlock(D3DFMT_DXT3, dxt3.data(), out));
    EXPECT_EQ(RedAt(out, 2), 11);  // (2 * 0 + 33 + 1) / 3
    EXPECT_EQ(RedAt(out, 3), 22);  // (0 + 2 * 33 + 1) / 3
    EXPECT_EQ(out[3], 255);        // nibble 15 * 17
    // DXT5 alphas 10 and 0, codes 2 and 3: 60 / 7 = 8.57 and 50 / 7 = 7.14 round to 9 and 7.
    std::vector<uint8_t> dxt5 = {10, 0, 0x02 | (0x03 << 3), 0, 0, 0, 0, 0};
    dxt5.insert(dxt5.end(), four.begin(), four.end());
    ASSERT_TRUE(texel::DecodeDxtBlock(D3DFMT_DXT5, dxt5.data(), out));
    EXPECT_EQ(out[0 * 4 + 3], 9);
    EXPECT_EQ(out[1 * 4 + 3], 7);
    EXPECT_FALSE(texel::DecodeDxtBlock(D3DFMT_A8R8G8B8, four.data(), out));
}

// DXT2 and DXT4 are DXT3's and DXT5's blocks with premultiplied colours: they decode texel for
// texel as those do, the colour as stored (red 15 of 31 is 123 under alpha 136, not 123 / 136).
TEST(TexelDxt, PremultipliedFormatsDecodeAsStored) {
    const struct {
        D3DFORMAT premultiplied, straight;
    } kCases[] = {{D3DFMT_DXT2, D3DFMT_DXT3}, {D3DFMT_DXT4, D3DFMT_DXT5}};
    for (const auto& c : kCases) {
        const std::vector<uint8_t> block = texture_test::PremultipliedBlock(c.premultiplied);
        uint8_t got[64], twin[64];
        ASSERT_TRUE(texel::DecodeDxtBlock(c.premultiplied, block.data(), got));
        ASSERT_TRUE(texel::DecodeDxtBlock(c.straight, block.data(), twin));
        EXPECT_EQ(std::vector<uint8_t>(got, got + 64), std::vector<uint8_t>(twin, twin + 64));
        EXPECT_EQ(got[0], 123);
        EXPECT_EQ(got[1], 0);
        EXPECT_EQ(got[3], 136);
        EXPECT_TRUE(texel::FindFormat(c.premultiplied)->premultiplied);
        EXPECT_FALSE(texel::FindFormat(c.straight)->premultiplied);
    }
}

}  // namespace
