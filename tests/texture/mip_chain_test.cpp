// Mip chains for textures: the box filter's averages (odd sides included), the chain's length and
// sizes, and which DDS files keep their own levels.
#include "decode_cases.h"

#include <image/image_decode.h>

#include <gtest/gtest.h>

namespace {

using namespace texture_test;
using d3dx8::DecodedImage;
using failure::Status;

// These tests cover both ways a texture gets its levels: generated by the box filter, or kept from
// a DDS file. The MipChain tests mostly build a one-level RGBA image with FromRow, run
// GenerateMipChain on it in place and read the results through TexelAt and Is. The TextureLevels
// tests mostly write whole DDS files and pass them to DecodeTextureLevels, often with another
// colour in each level so that a stored level can be told from a generated one. FromRow takes its
// texels row by row and checks nothing, so callers must pass width * height of them.
DecodedImage FromRow(const std::vector<Rgba>& texels, uint32_t width, uint32_t height) {
    DecodedImage image;
    image.levels.resize(1);
    image.levels[0].width = width;
    image.levels[0].height = height;
    for (const Rgba& c : texels)
        image.levels[0].data.insert(image.levels[0].data.end(), {c.r, c.g, c.b, c.a});
    return image;
}

// Reads r, g, b, a bytes in that order from rows without padding, also for images whose format
// says A8R8G8B8. It does not check bounds and cannot read a level that is still block compressed.
Rgba TexelAt(const d3dx8::ImageLevel& level, uint32_t x, uint32_t y) {
    const uint8_t* p = &level.data[(size_t(y) * level.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

::testing::AssertionResult Is(Rgba got, Rgba want) {
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got " << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a)
           << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b) << ","
           << int(want.a);
}

// The longer side sets the count: 640 halves as 640, 320, 160, 80, 40, 20, 10, 5, 2, 1, which
// makes ten levels, and 16384x1 needs fifteen although its height never changes.
TEST(MipChain, FullCountGoesDownToOneByOne) {
    struct Size {
        uint32_t w, h, count;
    } sizes[] = {{1, 1, 1},     {2, 1, 2},      {1, 8, 4},     {5, 3, 3},
                 {256, 256, 9}, {640, 480, 10}, {16384, 1, 15}};
    for (const Size& s : sizes)
        EXPECT_EQ(d3dx8::FullMipCount(s.w, s.h), s.count) << s.w << "x" << s.h;
}

TEST(MipChain, EachLevelHalvesBothSidesNeverBelowOne) {
    DecodedImage image = FromRow(std::vector<Rgba>(16, kRed), 8, 2);
    d3dx8::GenerateMipChain(&image);
    // The height reaches 1 at the first step and stays there while the width goes on halving.
    const uint32_t expected[][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    ASSERT_EQ(image.levels.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.levels[i].width, expected[i][0]) << "level " << i;
        EXPECT_EQ(image.levels[i].height, expected[i][1]) << "level " << i;
        EXPECT_EQ(image.levels[i].data.size(), size_t(expected[i][0]) * expected[i][1] * 4)
            << "level " << i;
    }
}

TEST(MipChain, BoxAveragesWithRounding) {
    // 4x2: each 2x2 box of the top level becomes one texel.
    DecodedImage image = FromRow({{0, 0, 0, 255},
                                  {100, 0, 0, 255},
                                  {0, 10, 0, 255},
                                  {0, 11, 0, 255},
                                  {0, 0, 0, 255},
                                  {100, 0, 0, 255},
                                  {0, 10, 0, 255},
                                  {0, 10, 0, 255}},
                                 4, 2);
    d3dx8::GenerateMipChain(&image);
    ASSERT_EQ(image.levels.size(), 3u);
    // Red is (0 + 100 + 0 + 100) / 4 = 50, taken from the two left columns of both rows.
    EXPECT_TRUE(Is(TexelAt(image.levels[1], 0, 0), {50, 0, 0, 255}));
    EXPECT_TRUE(Is(TexelAt(image.levels[1], 1, 0), {0, 10, 0, 255}));  // 41 / 4 = 10.25
    // Level 1 is 2x1, so this box is two texels wide and one high: red (50 + 0) / 2, green (0 +
    // 10) / 2.
    EXPECT_TRUE(Is(TexelAt(image.levels[2], 0, 0), {25, 5, 0, 255}));
    // Halves round up; alpha is averaged on its own, colours are not weighted by it.
    DecodedImage pair = FromRow({{255, 0, 1, 0}, {0, 0, 0, 255}}, 2, 1);
    d3dx8::GenerateMipChain(&pair);
    // Red and alpha are 127.5 before rounding and blue is 0.5. The red texel is fully transparent,
    // so weighting by alpha would have given red 0 instead of 128.
    EXPECT_TRUE(Is(TexelAt(pair.levels[1], 0, 0), {128, 0, 1, 128}));
}

TEST(MipChain, OddSidesKeepTheirLastColumn) {
    // Every source texel counts: 3 wide averages all three, 5 wide splits 2 + 3.
    DecodedImage three = FromRow({{0, 0, 0, 255}, {90, 0, 0, 255}, {180, 0, 0, 255}}, 3, 1);
    d3dx8::GenerateMipChain(&three);
    ASSERT_EQ(three.levels.size(), 2u);
    // A filter that dropped the odd column would give (0 + 90) / 2 = 45.
    EXPECT_TRUE(Is(TexelAt(three.levels[1], 0, 0), {90, 0, 0, 255}));
    DecodedImage five = FromRow(
        {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255}, {40, 0, 0, 255}, {50, 0, 0, 255}}, 5,
        1);
    d3dx8::GenerateMipChain(&five);
    ASSERT_EQ(five.levels.size(), 3u);
    // The first box takes two texels, (10 + 20) / 2 = 15, and the last takes the remaining three,
    // (30 + 40 + 50) / 3 = 40.
    EXPECT_TRUE(Is(TexelAt(five.levels[1], 0, 0), {15, 0, 0, 255}));
    EXPECT_TRUE(Is(TexelAt(five.levels[1], 1, 0), {40, 0, 0, 255}));
    // The mean of the five top texels is 30, so 28 also shows that each level is made from the one
    // above it and not from the top level.
    EXPECT_TRUE(Is(TexelAt(five.levels[2], 0, 0), {28, 0, 0, 255}));  // (15 + 40) / 2 rounded
    // And rows the same way: 1x3.
    DecodedImage column = FromRow({{0, 0, 0, 255}, {0, 90, 0, 255}, {0, 180, 0, 255}}, 1, 3);
    d3dx8::GenerateMipChain(&column);
    EXPECT_TRUE(Is(TexelAt(column.levels[1], 0, 0), {0, 90, 0, 255}));
}

// One whole DXT1 block of eight bytes. The tests below repeat it to fill levels of several blocks,
// so each block decodes to the same 4x4 texels.
const Bytes kFourColourBlock = {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0x1b, 0x50, 0xfa};
const Rgba kBlockTexel00{255, 0, 0, 255};  // index 0: red

// Uncompressed 32-bit colour with alpha: the flags join RGB (0x40) and alpha pixels (0x1), and the
// masks stand in r, g, b, a order.
DdsPixelFormat Argb() { return {0x41, 0, 32, {0xff0000, 0xff00, 0xff, 0xff000000u}}; }

// Encodes one level of a single colour, ready to be an entry in WriteDds's level list.
Bytes Filled(const DdsPixelFormat& format, uint32_t w, uint32_t h, Rgba c) {
    Picture p{w, h, std::vector<Rgba>(size_t(w) * h, c)};
    return PackMasked(format, p);
}

TEST(TextureLevels, DdsWithItsFullChainKeepsItsOwnLevels) {
    // Level 1 is stored green under a red top level: a generated chain would be red.
    const Bytes file = WriteDds(4, 2, Argb(), 3,
                                {Filled(Argb(), 4, 2, kRed), Filled(Argb(), 2, 1, kGreen),
                                 Filled(Argb(), 1, 1, kBlue)});
    DecodedImage image;
    ASSERT_EQ(d3dx8::DecodeTextureLevels(file.data(), file.size(), &image), Status::Ok);
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_TRUE(Is(TexelAt(image.levels[1], 1, 0), kGreen));
    EXPECT_TRUE(Is(TexelAt(image.levels[2], 0, 0), kBlue));
}

TEST(TextureLevels, DdsWithPartOfAChainGetsAGeneratedOne) {
    // A 4x4 texture needs three levels and the file has two. The partial chain is not completed:
    // its green level is dropped, and both lower levels come from the red top.
    const Bytes file = WriteDds(4, 4, Argb(), 2,
                                {Filled(Argb(), 4, 4, kRed), Filled(Argb(), 2, 2, kGreen)});
    DecodedImage image;
    ASSERT_EQ(d3dx8::DecodeTextureLevels(file.data(), file.size(), &image), Status::Ok);
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_TRUE(Is(TexelAt(image.levels[1], 0, 0), kRed));
    EXPECT_TRUE(Is(TexelAt(image.levels[2], 0, 0), kRed));
}

TEST(TextureLevels, DxtWithFullChainStaysCompressedByteForByte) {
    const DdsPixelFormat dxt1{0x4, D3DFMT_DXT1, 0, {0, 0, 0, 0}};
    std::vector<Bytes> levels;
    Bytes top;
    for (int i = 0; i < 4; ++i)
        top.insert(top.end(), kFourColourBlock.begin(), kFourColourBlock.end());
    levels.push_back(top);  // 8x8: 2x2 blocks
    // Each small level gets its own fill byte, so a level read from the wrong offset in the file
    // fails the comparison below.
    for (uint8_t fill : {0x11, 0x22, 0x33})
        levels.push_back(Bytes(8, fill));  // 4x4, 2x2, 1x1: one block each
    const Bytes file = WriteDds(8, 8, dxt1, 4, levels);
    DecodedImage image;
    ASSERT_EQ(d3dx8::DecodeTextureLevels(file.data(), file.size(), &image), Status::Ok);
    EXPECT_EQ(image.format, D3DFMT_DXT1);
    ASSERT_EQ(image.levels.size(), 4u);
    const uint32_t sides[] = {8, 4, 2, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(image.levels[i].width, sides[i]);
        // Comparing the encoded bytes shows that the blocks were neither expanded nor compressed
        // again.
        EXPECT_EQ(image.levels[i].data, levels[i]) << "level " << i;
    }
}

TEST(TextureLevels, DxtWithoutChainIsExpandedAndFiltered) {
    // 6x5 DXT1: 2x2 blocks, the right and bottom ones hanging over the edge.
    const DdsPixelFormat dxt1{0x4, D3DFMT_DXT1, 0, {0, 0, 0, 0}};
    Bytes blocks;
    for (int i = 0; i < 4; ++i)
        blocks.insert(blocks.end(), kFourColourBlock.begin(), kFourColourBlock.end());
    // Sides round up to whole blocks, so 6x5 takes 2 * 2 * 8 = 32 bytes. The mip count of 0 leaves
    // the file with its top level alone.
    const Bytes file = WriteDds(6, 5, dxt1, 0, {blocks});
    DecodedImage image;
    ASSERT_EQ(d3dx8::DecodeTextureLevels(file.data(), file.size(), &image), Status::Ok);
    EXPECT_EQ(image.format, D3DFMT_A8R8G8B8);  // DXT1 can hold see-through texels
    ASSERT_EQ(image.levels.size(), 3u);
    EXPECT_EQ(image.levels[0].width, 6u);
    EXPECT_EQ(image.levels[0].height, 5u);
    // Texel (4, 4) is texel (0, 0) of the bottom-right block; (5, 1) is (1, 1) of the top-right: index 2.
    EXPECT_TRUE(Is(TexelAt(image.levels[0], 4, 4), kBlockTexel00));
    // Two thirds of red and one third of blue: 255 * 2 / 3 = 170 and 255 / 3 = 85.
    EXPECT_TRUE(Is(TexelAt(image.levels[0], 5, 1), {170, 0, 85, 255}));
    EXPECT_EQ(image.levels[1].width, 3u);
    // Halving rounds down, so 5 rows become 2.
    EXPECT_EQ(image.levels[1].height, 2u);
}

// DXT2 and DXT4 files with their chain keep their own format; without it they are expanded,
// their premultiplied colours kept and averaged as stored.
TEST(TextureLevels, PremultipliedDxtKeepsItsFormatOrIsExpandedAsStored) {
    for (D3DFORMAT premultiplied : {D3DFMT_DXT2, D3DFMT_DXT4}) {
        const Bytes block = PremultipliedBlock(premultiplied);
        const DdsPixelFormat format{0x4, uint32_t(premultiplied), 0, {0, 0, 0, 0}};
        // The levels are 4x4, 2x2 and 1x1, and even the smallest takes a whole block, so the same
        // block serves for all three.
        const Bytes chain = WriteDds(4, 4, format, 3, {block, block, block});
        DecodedImage image;
        ASSERT_EQ(d3dx8::DecodeTextureLevels(chain.data(), chain.size(), &image), Status::Ok);
        EXPECT_EQ(image.format, premultiplied);
        ASSERT_EQ(image.levels.size(), 3u);
        EXPECT_EQ(image.levels[0].data, block);
        const Bytes alone = WriteDds(4, 4, format, 0, {block});
        // Decodes into the image that still holds the compressed chain, so the checks below also
        // show that its format and levels are replaced.
        ASSERT_EQ(d3dx8::DecodeTextureLevels(alone.data(), alone.size(), &image), Status::Ok);
        EXPECT_EQ(image.format, D3DFMT_A8R8G8B8);
        ASSERT_EQ(image.levels.size(), 3u);
        // Dividing the colour by its alpha would turn 123 into about 231 (123 * 255 / 136); 123
        // means it was left premultiplied.
        EXPECT_TRUE(Is(TexelAt(image.levels[0], 3, 3), {123, 0, 0, 136}));
        EXPECT_TRUE(Is(TexelAt(image.levels[2], 0, 0), {123, 0, 0, 136}));
    }
}

// A level whose bytes do not hold its blocks (a decoder's fault upstream) is refused with the
// level named, never expanded to black, and no half-expanded image is left behind.
TEST(TextureLevels, ADxtLevelThatDoesNotDecodeIsRefused) {
    struct Case {
        const char* what;
        // A 4x2 DXT1 level needs one block of eight bytes, so both 0 and 4 are too few.
        size_t lastLevelBytes;
    } cases[] = {{"a block short", 0}, {"half a block", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedImage image;
        image.format = D3DFMT_DXT1;
        image.levels.resize(2);
        // The top level is complete, two blocks for 8x4, so the failure comes only at level 1,
        // when there is already a good level that must not survive.
        image.levels[0] = {8, 4, Bytes()};
        for (int i = 0; i < 2; ++i)
            image.levels[0].data.insert(image.levels[0].data.end(), kFourColourBlock.begin(),
                                        kFourColourBlock.end());
        image.levels[1] = {4, 2, Bytes(c.lastLevelBytes, 0x11)};
        failure::Failure why;
        EXPECT_EQ(d3dx8::DecompressToRgba8(&image, &why), Status::Corrupt);
        EXPECT_EQ(why.status, Status::Corrupt);
        // The message must give the level's index and its size, since the status alone does not
        // tell which level failed.
        EXPECT_NE(why.message.find("level 1 (4x2)"), std::string::npos) << why.message;
        EXPECT_TRUE(image.levels.empty()) << "an image with a black level was left";
    }
}

TEST(TextureLevels, MipCountBeyondTheFullChainIsCut) {
    std::vector<Bytes> levels = {Filled(Argb(), 2, 2, kRed), Filled(Argb(), 1, 1, kGreen)};
    // The header claims nine levels, but 2x2 has only two and the file carries no more. The count
    // has to be cut before the level data is measured, or the file would look too short.
    const Bytes file = WriteDds(2, 2, Argb(), 9, levels);
    DecodedImage image;
    ASSERT_EQ(d3dx8::DecodeTextureLevels(file.data(), file.size(), &image), Status::Ok);
    ASSERT_EQ(image.levels.size(), 2u);
    EXPECT_TRUE(Is(TexelAt(image.levels[1], 0, 0), kGreen));
}

TEST(TextureLevels, EveryDecodeCaseGetsAFullChain) {
    for (const DecodeCase& c : DecodeCases()) {
        DecodedImage image;
        ASSERT_EQ(d3dx8::DecodeTextureLevels(c.bytes.data(), c.bytes.size(), &image), Status::Ok)
            << c.name;
        // The expected count and sizes come from the picture each case should show, not from the
        // decoded image.
        const uint32_t count = d3dx8::FullMipCount(c.expected.width, c.expected.height);
        ASSERT_EQ(image.levels.size(), count) << c.name;
        uint32_t w = c.expected.width, h = c.expected.height;
        for (const d3dx8::ImageLevel& level : image.levels) {
            EXPECT_EQ(level.width, w) << c.name;
            EXPECT_EQ(level.height, h) << c.name;
            // The size depends on the format the image ended up with, so the check holds for
            // levels kept compressed as well as for expanded ones.
            EXPECT_EQ(level.data.size(), d3dx8::LevelByteSize(image.format, w, h)) << c.name;
            // Each side halves, rounding down, and stops at 1: 5x3 goes to 2x1 and then 1x1.
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
}

}  // namespace
