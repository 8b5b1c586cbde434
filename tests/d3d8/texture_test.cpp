// Textures: creation and refusals, stage 0 (MODULATE colour, SELECTARG1 alpha), a NULL texture
// reading white, point filtering, wrap addressing, only the top level sampled, DXT levels on the
// device and through the one CPU decoder.
#include <cmath>
#include <cstring>

#include "device_fixture.h"
#include "texel/dxt.h"
#include "texel/formats.h"

namespace d3d8test {
namespace {

// These tests drive the device's textures from creation through locking and filling to drawing,
// then compare pixels read back with colours worked out on the CPU. The fixture opens a 32x32
// target and a lit material, so a texel shows up multiplied by a known colour, while tests of raw
// texel values turn lighting off first. The DXT helpers build sample blocks and a separate
// expected decode, which serve both the CPU decoder tests and the drawing test. The remaining
// tests walk the format table, so the table, CheckDeviceFormat, CreateTexture and the drawn result
// are held to one another.
class TextureTest : public DeviceTest {
protected:
    void SetUp() override {
        Open({32, 32, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16});
        // Without a device the calls below would go through a null pointer, so setup stops here.
        if (device_ == nullptr) return;
        // Lit colour (0.5, 1, 0.25) with alpha 0.3: ambient under a white light.
        material_.Diffuse = {0, 0, 0, 0.3f};
        // Diffuse red, green and blue are zero, so the lit colour is this ambient term alone and
        // does not depend on normals or on the light's direction.
        material_.Ambient = {0.5f, 1.0f, 0.25f, 1};
        ASSERT_EQ(device_->SetMaterial(&material_), D3D_OK);
        // White global ambient multiplies the material's ambient by one, which lets Modulated use
        // material_.Ambient directly as the lit colour.
        ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, 0xffffffff), D3D_OK);
    }

    // The whole viewport with texture coordinates (0, 0) top left to (uMax, vMax).
    TestMesh* Quad(float uMax, float vMax) {
        // Two triangles share the diagonal from top left to bottom right and have no index buffer.
        // The vertices carry no colour, so with lighting off the texture is modulated by white and
        // pixels equal texels.
        return Mesh(kTexturedFvf, std::vector<TexturedVertex>{{-1, 1, 0.5f, 0, 0},
                                                              {1, 1, 0.5f, uMax, 0},
                                                              {1, -1, 0.5f, uMax, vMax},
                                                              {-1, 1, 0.5f, 0, 0},
                                                              {1, -1, 0.5f, uMax, vMax},
                                                              {-1, -1, 0.5f, 0, vMax}});
    }

    // Texel t modulated by the lit colour, alpha from the texel.
    ::testing::AssertionResult Modulated(uint32_t pixel, uint32_t texel) {
        // Expected channels are passed as alpha, red, green, blue. For texel 0xffff8040 that is
        // alpha 255, red about half of 255, green 128 (0x80 times 1) and blue 16 (0x40 = 64, times
        // 0.25).
        return NearColor(pixel, Alpha(texel),
                         Quantize(float(Red(texel)) / 255.0f * material_.Ambient.r),
                         Quantize(float(Green(texel)) / 255.0f * material_.Ambient.g),
                         Quantize(float(Blue(texel)) / 255.0f * material_.Ambient.b));
    }

    // Both the device, through SetMaterial in SetUp, and Modulated use these values. A test that
    // changes them must call SetMaterial again or its expectations no longer match what is drawn.
    D3DMATERIAL8 material_ = {};
};

// Row by row: top left, top right, bottom left, bottom right. The four alphas 255, 128, 64 and 0
// all differ, and also differ from the lit alpha 0.3, so alpha alone tells which texel was
// sampled.
const std::vector<uint32_t> kFourTexels = {0xffff8040, 0x80ffffff, 0x40204080, 0x00ffff00};

TEST_F(TextureTest, StageZeroModulatesColourAndTakesAlphaFromTheTexture) {
    IDirect3DTexture8* texture = Texture(2, 2, kFourTexels);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    DrawAlone(Quad(1, 1));
    const std::vector<uint32_t> pixels = Pixels();
    // Pixel i samples u = i / 32: texel 0 for pixels 0..15, texel 1 for 16..31 (the pixels next
    // to the seam are left out: rounding may put them either side).
    int wrong = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            if (x == 15 || x == 16 || y == 15 || y == 16) continue;
            // Each texel covers 16x16 pixels. Pixel (20, 5) gives 0 * 2 + 1, the top right texel.
            const uint32_t texel = kFourTexels[(y / 16) * 2 + x / 16];
            if (!Modulated(pixels[size_t(y) * 32 + x], texel)) wrong++;
        }
    // Failures are only counted in the loop, so the message shows the comparison for pixel 0 as a
    // sample rather than the pixel that failed.
    EXPECT_EQ(wrong, 0) << Modulated(pixels[0], kFourTexels[0]).message();
}

TEST_F(TextureTest, PointFilteringNeverBlendsTexels) {
    IDirect3DTexture8* texture = Texture(2, 2, kFourTexels);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    DrawAlone(Quad(1, 1));
    int blended = 0;
    // Seam pixels are included here, unlike in the test above: whichever side rounding puts them,
    // they must still equal one whole texel.
    for (uint32_t p : Pixels()) {
        bool isTexel = false;
        // A blend would match none of the four. Halfway between the two top texels, for example,
        // alpha would be near 192, far from 255, 128, 64 and 0.
        for (uint32_t t : kFourTexels) isTexel = isTexel || Modulated(p, t);
        if (!isTexel) blended++;
    }
    EXPECT_EQ(blended, 0);
}

TEST_F(TextureTest, WrapAddressingRepeatsTheTexture) {
    IDirect3DTexture8* texture = Texture(2, 2, kFourTexels);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    // The texture repeats twice across and three times down. Unequal counts also expose a swap of
    // u and v.
    DrawAlone(Quad(2, 3));
    const std::vector<uint32_t> pixels = Pixels();
    // u = 2x/32 and v = 3y/32: texel column floor(4x/32) mod 2, row floor(6y/32) mod 2.
    int wrong = 0, checked = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            const float column = 4.0f * x / 32.0f, row = 6.0f * y / 32.0f;
            // Pixels just past a texel boundary are skipped because rounding may move them to the
            // neighbour. Columns step by 1/8, so every eighth x is skipped; rows step by 3/16, so
            // y = 0, 11, 16 and 27 are.
            if (column - std::floor(column) < 0.1f || row - std::floor(row) < 0.1f) continue;
            // Pixel (20, 12) has column 2.5 and row 2.25. Both truncate to 2, which is 0 modulo 2,
            // so the top left texel is expected again.
            const uint32_t texel = kFourTexels[(int(row) % 2) * 2 + int(column) % 2];
            checked++;
            if (!Modulated(pixels[size_t(y) * 32 + x], texel)) wrong++;
        }
    // Keeps the skip above from emptying the loop unnoticed: 28 columns times 28 rows leave 784
    // pixels checked.
    EXPECT_GT(checked, 500);
    EXPECT_EQ(wrong, 0);
}

TEST_F(TextureTest, NullTextureDrawsTheLitColour) {
    IDirect3DTexture8* texture = Texture(2, 2, kFourTexels);
    // A real texture is bound first so that the next call has something to undo. Setting null on a
    // fresh stage would not show that the binding is removed.
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, nullptr), D3D_OK);
    DrawAlone(Quad(1, 1));
    // The expected alpha is the material's 0.3, not 255, so with no texture the lit alpha passes
    // through as well as the lit colour.
    EXPECT_TRUE(NearColor(Pixel(3, 3), Quantize(0.3f), Quantize(0.5f), 255, Quantize(0.25f)));
    EXPECT_TRUE(NearColor(Pixel(28, 28), Quantize(0.3f), Quantize(0.5f), 255, Quantize(0.25f)));
}

TEST_F(TextureTest, ATextureReleasedWhileSetLeavesItsStageEmpty) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // An opaque white texel leaves the lit colour unchanged, so if the released texture were still
    // sampled only alpha would show it: 255 instead of 0.3.
    std::memset(locked.pBits, 0xff, 4);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    // A count of 0 while the texture is still bound shows that SetTexture adds nothing to the
    // count Release returns. The draw below must therefore manage without the texture.
    EXPECT_EQ(texture->Release(), 0u);
    DrawAlone(Quad(1, 1));
    EXPECT_TRUE(NearColor(Pixel(3, 3), Quantize(0.3f), Quantize(0.5f), 255, Quantize(0.25f)));
}

TEST_F(TextureTest, OnlyTheTopLevelIsSampled) {
    // 4x4 red over a 2x2 green level, drawn onto 2x2 pixels: minified, yet still red.
    const std::vector<uint32_t> top(16, 0xffff0000), next(4, 0xff00ff00), last(1, 0xff0000ff);
    const std::vector<uint32_t>* sources[3] = {&top, &next, &last};
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 3u);  // 0: the whole chain, 4x4 to 1x1
    for (UINT i = 0; i < 3; i++) {
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(i, &locked, nullptr, 0), D3D_OK);
        // Pitches are 16, 8 and 4 bytes, rows without padding. The single memcpy below relies on
        // that, since it copies the whole level without stepping by pitch.
        EXPECT_EQ(locked.Pitch, INT((4u >> i) * 4));
        std::memcpy(locked.pBits, sources[i]->data(), sources[i]->size() * 4);
        ASSERT_EQ(texture->UnlockRect(i), D3D_OK);
    }
    D3DSURFACE_DESC desc = {};
    ASSERT_EQ(texture->GetLevelDesc(1, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Height, 2u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    // 2 * 2 texels of 4 bytes: the size is that of this level, not of the whole chain.
    EXPECT_EQ(desc.Size, 16u);
    // Valid levels are 0 to 2. Here and on the next call any failing HRESULT is accepted, not one
    // particular code.
    EXPECT_LT(texture->GetLevelDesc(3, &desc), 0);
    EXPECT_LT(texture->GetLevelDesc(0, nullptr), 0);

    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    // Four texels across two pixels is a minification by two, where mipmapping would choose the
    // 2x2 green level. Modulated green and modulated red are far apart, so the check below cannot
    // mistake one for the other.
    ASSERT_EQ(d3d8::SetViewport(device_, {10, 10, 2, 2, 0, 1}), D3D_OK);
    DrawAlone(Quad(1, 1));
    for (int y = 10; y < 12; y++)
        for (int x = 10; x < 12; x++)
            EXPECT_TRUE(Modulated(Pixel(x, y), 0xffff0000)) << x << "," << y;
    EXPECT_EQ(texture->Release(), 0u);
}

TEST_F(TextureTest, CreationRefusesWhatTheDeviceCannotMake) {
    struct Case {
        const char* what;
        UINT width, height, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    };
    // Each row asks for something that must be refused. A 4x4 chain has three levels (4x4, 2x2,
    // 1x1), so asking for four is one too many.
    const Case kCases[] = {
        {"zero width", 0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"zero height", 4, 0, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"too wide", 16385, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"more levels than the chain", 4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED},
        {"render target", 4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT},
        {"depth format", 4, 4, 1, 0, D3DFMT_D16, D3DPOOL_MANAGED},
        {"unknown format", 4, 4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED},
        {"unknown pool", 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL(7)},
    };
    for (const Case& c : kCases) {
        // A non-null marker that must never be dereferenced. It lets the check below prove that a
        // refused call writes null, which a pointer starting as null could not show.
        IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
        EXPECT_EQ(device_->CreateTexture(c.width, c.height, c.levels, c.usage, c.format, c.pool,
                                         &texture),
                  D3DERR_INVALIDCALL)
            << c.what;
        EXPECT_EQ(texture, nullptr) << c.what;
    }
    EXPECT_LT(device_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, nullptr), 0);
}

// One 4x4 block of each kind with the expected texels worked out from the S3TC rules.
struct DxtBlock {
    const char* what;
    D3DFORMAT format;
    std::vector<uint8_t> bytes;
};

// Widens 5 and 6 bit channels to 8 bits as value * 255 / max, rounded, and packs them as
// 0xAARRGGBB. Red 16 becomes 132 and green 32 becomes 130; the ends map exactly, 31 and 63 to 255.
uint32_t Rgb565(uint16_t c, int a) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return uint32_t(a) << 24 | uint32_t(std::lround(r * 255.0 / 31)) << 16 |
           uint32_t(std::lround(g * 255.0 / 63)) << 8 | uint32_t(std::lround(b * 255.0 / 31));
}

// Weighted mean of each colour channel, rounded; alpha is taken from the argument and not mixed.
// Red and blue with weights 2 and 1 give (170, 0, 85).
uint32_t Between(uint32_t c0, uint32_t c1, int w0, int w1, int a) {
    auto mix = [&](int shift) {
        return uint32_t(std::lround(
            (double((c0 >> shift) & 0xff) * w0 + double((c1 >> shift) & 0xff) * w1) / (w0 + w1)));
    };
    return uint32_t(a) << 24 | mix(16) << 16 | mix(8) << 8 | mix(0);
}

// Colour endpoints 0xF800 (red) and 0x001F (blue); rows of indices 0 1 2 3, 3 2 1 0, ...
std::vector<uint8_t> ColorHalf(uint16_t c0, uint16_t c1) {
    // Two bits per texel, lowest bits first, one byte per row. 0xe4 is 11 10 01 00 and reads 0 1 2
    // 3; 0x1b is 00 01 10 11 and reads 3 2 1 0.
    const uint32_t indices = 0xe4 | (0x1b << 8) | (0xe4 << 16) | (0x1b << 24);
    return {uint8_t(c0),
            uint8_t(c0 >> 8),
            uint8_t(c1),
            uint8_t(c1 >> 8),
            uint8_t(indices),
            uint8_t(indices >> 8),
            uint8_t(indices >> 16),
            uint8_t(indices >> 24)};
}
// The palette index ColorHalf stores for texel i. The two must change together, as Expected uses
// this instead of reading the index bits. Texel 5 is row 1, column 1, so its index is 2.
int IndexAt(int i) {
    const int row = i / 4, column = i % 4;
    return row % 2 == 0 ? column : 3 - column;
}

std::vector<uint32_t> Expected(const DxtBlock& block) {
    std::vector<uint32_t> out(16);
    // The result is used without a null check, so each block's format must have a row in the
    // format table.
    const texel::Block kind = texel::FindFormat(block.format)->block;
    // Formats with alpha put 8 bytes of alpha before the colour half; DXT1 blocks start with the
    // colour.
    const size_t colorAt = kind == texel::Block::Colour ? 0 : 8;
    const uint16_t c0 = uint16_t(block.bytes[colorAt] | block.bytes[colorAt + 1] << 8);
    const uint16_t c1 = uint16_t(block.bytes[colorAt + 2] | block.bytes[colorAt + 3] << 8);
    const uint32_t e0 = Rgb565(c0, 255), e1 = Rgb565(c1, 255);
    // In DXT1 the order of the endpoints, compared as raw 16-bit numbers, selects four colours or
    // three plus transparent black. With a separate alpha half the order means nothing and there
    // are four colours.
    const bool fourColors = c0 > c1 || kind != texel::Block::Colour;
    // For DXT1 with blue first and red second, index 2 is the even mix (128, 0, 128) and index 3
    // is zero in all channels, alpha included.
    const uint32_t palette[4] = {e0, e1,
                                 fourColors ? Between(e0, e1, 2, 1, 255)
                                            : Between(e0, e1, 1, 1, 255),
                                 fourColors ? Between(e0, e1, 1, 2, 255) : 0u};
    for (int i = 0; i < 16; i++) {
        uint32_t c = palette[IndexAt(i)];
        // DXT2 and DXT4 are sampled as stored, exactly as DXT3 and DXT5: nothing divides the
        // premultiplied colour by alpha.
        if (kind == texel::Block::ExplicitAlpha) {
            // Four bits per texel, low half of the byte first; times 17 maps 0..15 onto 0..255. In
            // the DXT3 sample, byte 0x10 gives texel 0 alpha 0 and texel 1 alpha 17.
            const int nibble = (block.bytes[i / 2] >> (4 * (i & 1))) & 15;
            c = (c & 0xffffff) | uint32_t(nibble * 17) << 24;
        } else if (kind == texel::Block::InterpolatedAlpha) {
            const int a0 = block.bytes[0], a1 = block.bytes[1];
            // The six bytes after the two alpha endpoints form one 48-bit little-endian number, so
            // a 3-bit code that crosses a byte boundary needs no special case. Texel 15 uses bits
            // 45 to 47.
            uint64_t bits = 0;
            for (int k = 0; k < 6; k++) bits |= uint64_t(block.bytes[2 + k]) << (8 * k);
            const int code = int((bits >> (3 * i)) & 7);
            int alpha;
            // Endpoint order selects the mode. With 200 and 40, code 2 is (6 * 200 + 40) / 7 =
            // 177. With 40 and 200, code 2 is (4 * 40 + 200) / 5 = 72, and codes 6 and 7 stand for
            // 0 and 255.
            if (code == 0)
                alpha = a0;
            else if (code == 1)
                alpha = a1;
            else if (a0 > a1)
                alpha = int(std::lround(((8 - code) * a0 + (code - 1) * a1) / 7.0));
            else if (code < 6)
                alpha = int(std::lround(((6 - code) * a0 + (code - 1) * a1) / 5.0));
            else
                alpha = code == 6 ? 0 : 255;
            c = (c & 0xffffff) | uint32_t(alpha) << 24;
        }
        out[size_t(i)] = c;
    }
    return out;
}

// The order matters to PartialBlocksKeepOnlyTheTexelsInside, which takes the first entry and needs
// it to be a DXT1 block.
std::vector<DxtBlock> Blocks() {
    std::vector<DxtBlock> blocks;
    blocks.push_back({"DXT1 four colours", D3DFMT_DXT1, ColorHalf(0xf800, 0x001f)});
    // The same endpoints swapped: now the first is smaller, which selects the mode with
    // transparent black.
    blocks.push_back({"DXT1 with transparent black", D3DFMT_DXT1, ColorHalf(0x001f, 0xf800)});
    // Read low half first, the nibbles count up from 0 to 15, so every texel has a different alpha
    // and a swapped nibble or byte shows.
    std::vector<uint8_t> dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
    // The first endpoint is deliberately the smaller one. DXT1 would read this as three colours,
    // so a decoder that applied that rule to the formats with alpha would fail.
    const std::vector<uint8_t> color = ColorHalf(0x07e0, 0xf81f);
    dxt3.insert(dxt3.end(), color.begin(), color.end());
    blocks.push_back({"DXT3", D3DFMT_DXT3, dxt3});
    // DXT5 codes 0..7 over the first eight texels, twice: 3 bits each, little-endian.
    std::vector<uint8_t> dxt5 = {200, 40};
    uint64_t bits = 0;
    for (int i = 0; i < 16; i++) bits |= uint64_t(i % 8) << (3 * i);
    for (int k = 0; k < 6; k++) dxt5.push_back(uint8_t(bits >> (8 * k)));
    dxt5.insert(dxt5.end(), color.begin(), color.end());
    blocks.push_back({"DXT5 eight alphas", D3DFMT_DXT5, dxt5});
    std::vector<uint8_t> dxt5six = dxt5;
    // Only the endpoints change. With the first now smaller, the same codes select the mode with
    // six alphas, so codes 6 and 7 must give 0 and 255.
    dxt5six[0] = 40;
    dxt5six[1] = 200;
    blocks.push_back({"DXT5 six alphas with 0 and 255", D3DFMT_DXT5, dxt5six});
    // The bytes of the DXT3 sample again under another format, and below those of DXT5, so the
    // decoded texels must be the same too.
    blocks.push_back({"DXT2", D3DFMT_DXT2, dxt3});
    blocks.push_back({"DXT4 eight alphas", D3DFMT_DXT4, dxt5});
    return blocks;
}

TEST(DxtDecodeTest, BlocksDecodeByTheS3tcRules) {
    for (const DxtBlock& block : Blocks()) {
        // 16 texels of 4 bytes.
        std::vector<uint8_t> rgba(64);
        ASSERT_TRUE(texel::DecodeDxtLevel(block.format, 4, 4, block.bytes.data(),
                                          block.bytes.size(), rgba.data()))
            << block.what;
        const std::vector<uint32_t> expected = Expected(block);
        for (int i = 0; i < 16; i++) {
            // The decoder writes red, green, blue, alpha in byte order; this repacks them as
            // 0xAARRGGBB to match Expected.
            const uint32_t got = uint32_t(rgba[i * 4 + 3]) << 24 | uint32_t(rgba[i * 4]) << 16 |
                                 uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
            EXPECT_TRUE(NearColor(got, Alpha(expected[i]), Red(expected[i]), Green(expected[i]),
                                  Blue(expected[i])))
                << block.what << " texel " << i;
        }
        // One byte short of a whole block must be refused, not decoded in part.
        EXPECT_FALSE(texel::DecodeDxtLevel(block.format, 4, 4, block.bytes.data(),
                                           block.bytes.size() - 1, rgba.data()));
    }
}

TEST(DxtDecodeTest, PartialBlocksKeepOnlyTheTexelsInside) {
    const DxtBlock block = Blocks()[0];
    // A 2x1 level still reads a whole 8-byte block but may write only 8 bytes of output; the last
    // 4 are the guard checked below.
    std::vector<uint8_t> rgba(8 + 4, 0xee);  // one texel more than the level: left alone
    ASSERT_TRUE(texel::DecodeDxtLevel(block.format, 2, 1, block.bytes.data(), block.bytes.size(),
                                      rgba.data()));
    EXPECT_EQ(rgba[8], 0xee);
    const std::vector<uint32_t> expected = Expected(block);
    // Texel 1 is the second endpoint, blue, so red must be 0 and blue 255. Swapped channels would
    // fail.
    EXPECT_EQ(Red(expected[1]), rgba[4]);
    EXPECT_EQ(Blue(expected[1]), rgba[6]);
}

// Drawn through the device: the GL decodes S3TC itself, within a step or two.
TEST_F(TextureTest, DxtTexturesDrawTheirTexels) {
    if (d3d_->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                D3DRTYPE_TEXTURE, D3DFMT_DXT1) != D3D_OK)
        GTEST_SKIP() << "the GL has no S3TC";
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    for (const DxtBlock& block : Blocks()) {
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, block.format, D3DPOOL_MANAGED, &texture),
                  D3D_OK)
            << block.what;
        D3DSURFACE_DESC desc = {};
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Format, block.format);
        // 8 bytes for DXT1 and 16 for the others: a 4x4 level is a single block.
        EXPECT_EQ(desc.Size, block.bytes.size());
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        EXPECT_EQ(size_t(locked.Pitch), block.bytes.size());  // one row of blocks
        std::memcpy(locked.pBits, block.bytes.data(), block.bytes.size());
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
        DrawAlone(Quad(1, 1));
        const std::vector<uint32_t> expected = Expected(block);
        const std::vector<uint32_t> pixels = Pixels();
        for (int i = 0; i < 16; i++) {
            // Texel (i % 4, i / 4) covers pixels 8 wide: sample the middle of it.
            const uint32_t p = pixels[size_t((i / 4) * 8 + 4) * 32 + (i % 4) * 8 + 4];
            EXPECT_TRUE(NearColor(p, Alpha(expected[i]), Red(expected[i]), Green(expected[i]),
                                  Blue(expected[i]), 3))
                << block.what << " texel " << i;
        }
        EXPECT_EQ(texture->Release(), 0u);
    }
}

// The channels of a plain row, which the ES dialect expands texels from, lie inside its texel,
// apart from one another (luminance alone fills red, green and blue alike), with alpha exactly
// where the row says it has alpha; block-compressed rows have none.
TEST(TexelRows, PlainChannelsLieInsideTheirTexel) {
    int count = 0;
    const texel::FormatInfo* rows = texel::Formats(&count);
    for (int i = 0; i < count; i++) {
        const texel::FormatInfo& row = rows[i];
        // Red, green, blue, alpha: the loop below relies on this order when it treats entries 1
        // and 2 as green and blue.
        const texel::Channel channels[4] = {row.red, row.green, row.blue, row.alpha};
        if (texel::IsBlockCompressed(row)) {
            for (const texel::Channel& c : channels) EXPECT_EQ(c.bits, 0) << row.name;
            continue;
        }
        EXPECT_EQ(row.alpha.bits > 0, row.hasAlpha) << row.name;
        // Luminance rows describe one stored channel three times. The test on red's bits keeps an
        // alpha-only row, whose colour channels are all empty, from counting as luminance.
        const bool luminance = row.red.bits > 0 && row.red.shift == row.green.shift &&
                               row.red.shift == row.blue.shift;
        uint32_t used = 0;
        for (int k = 0; k < 4; k++) {
            const texel::Channel& c = channels[k];
            EXPECT_LE(c.shift + c.bits, row.bytesPerBlock * 8) << row.name << " channel " << k;
            // The bits the channel occupies in the texel. Six bits at shift 5 give 0x7e0; an empty
            // channel gives 0 and so overlaps nothing.
            const uint32_t mask = c.bits == 0 ? 0 : ((uint32_t(1) << c.bits) - 1) << c.shift;
            // Green and blue share red's bits here, so the overlap check would always fail; equal
            // width is checked instead.
            if (luminance && (k == 1 || k == 2)) {
                EXPECT_EQ(c.bits, row.red.bits) << row.name;
                continue;
            }
            EXPECT_EQ(used & mask, 0u) << row.name << " channel " << k << " overlaps another";
            used |= mask;
        }
        EXPECT_EQ(row.depthBits + row.stencilBits, 0u) << row.name;
    }
}

// Every texture format: one texel as Direct3D lays it out in memory, and what it shows.
// Channels narrower than 8 bits widen as value * 255 / max, rounded (GL's rule).
TEST_F(TextureTest, EachFormatShowsItsTexel) {
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    struct Case {
        D3DFORMAT format;
        std::vector<uint8_t> bytes;  // one texel
        uint32_t shows;              // 0xAARRGGBB
    };
    // Bytes are in memory order, lowest first. A4R4G4B4 stored as 0x40, 0x8f is the value 0x8f40:
    // alpha 8 becomes 0x88, red 15 becomes 0xff, green 4 becomes 0x44 and blue stays 0.
    const Case kCases[] = {
        {D3DFMT_A8R8G8B8, {0x10, 0x20, 0x40, 0x80}, 0x80402010},
        {D3DFMT_X8R8G8B8, {0x10, 0x20, 0x40, 0x00}, 0xff402010},  // the X byte is not alpha
        {D3DFMT_R8G8B8, {0x10, 0x20, 0x40}, 0xff402010},
        {D3DFMT_R5G6B5, {0x10, 0x84}, 0xff848284},  // r 16/31, g 32/63, b 16/31
        {D3DFMT_X1R5G5B5, {0x00, 0x7c}, 0xffff0000},
        {D3DFMT_A1R5G5B5, {0xe0, 0x03}, 0x0000ff00},  // alpha bit clear
        {D3DFMT_A4R4G4B4, {0x40, 0x8f}, 0x88ff4400},
        {D3DFMT_X4R4G4B4, {0x40, 0x0f}, 0xffff4400},
        {D3DFMT_L8, {0x80}, 0xff808080},
        {D3DFMT_A8, {0x80}, 0x80000000},  // colour reads black
        {D3DFMT_A8L8, {0x40, 0xc0}, 0xc0404040},
    };
    int count = 0;
    const texel::FormatInfo* rows = texel::Formats(&count);
    int compressed = 0;
    for (int i = 0; i < count; i++) compressed += texel::IsBlockCompressed(rows[i]) ? 1 : 0;
    // The table must hold exactly the cases above plus the block formats, so adding a plain format
    // to it fails here until a case is added too.
    EXPECT_EQ(size_t(count), sizeof(kCases) / sizeof(kCases[0]) + size_t(compressed))
        << "a format without a case (block formats are DxtTexturesDrawTheirTexels')";
    for (const Case& c : kCases) {
        // Checked before the copy below, whose length is the case's byte count: a case longer than
        // one texel would write past a 1x1 level.
        ASSERT_EQ(texel::FindFormat(c.format)->bytesPerBlock, c.bytes.size()) << c.format;
        IDirect3DTexture8* texture = nullptr;
        ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, c.format, D3DPOOL_SYSTEMMEM, &texture), D3D_OK)
            << c.format;
        D3DLOCKED_RECT locked = {};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        std::memcpy(locked.pBits, c.bytes.data(), c.bytes.size());
        ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
        // With a single texel the whole viewport shows one value, so any pixel will do.
        DrawAlone(Quad(1, 1));
        EXPECT_TRUE(
            NearColor(Pixel(16, 16), Alpha(c.shows), Red(c.shows), Green(c.shows), Blue(c.shows)))
            << "format " << c.format;
        EXPECT_EQ(texture->Release(), 0u);
    }
}

TEST_F(TextureTest, LockRectHandsOutARectangleOfALevel) {
    ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    IDirect3DTexture8* texture = Texture(4, 4, std::vector<uint32_t>(16, 0xffffffff));
    ASSERT_NE(texture, nullptr);
    D3DLOCKED_RECT whole = {};
    // This lock only records where the level starts. The address is compared after the unlock but
    // never read through, and the check below expects the next lock to use the same memory.
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, D3DLOCK_READONLY), D3D_OK);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The top right 2x2 texels: pBits at their first texel, rows a whole level's pitch apart.
    const RECT topRight = {2, 0, 4, 2};
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(texture->LockRect(0, &locked, &topRight, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 16);
    // Two texels of 4 bytes into the first row.
    EXPECT_EQ(locked.pBits, static_cast<uint8_t*>(whole.pBits) + 8);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++) {
            const uint32_t red = 0xffff0000;
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &red, 4);
        }
    D3DLOCKED_RECT twice = {};
    // A level can be locked only once at a time, even for a different rectangle. The refused call
    // leaves the first lock in place, so the first unlock succeeds and the second fails.
    EXPECT_EQ(texture->LockRect(0, &twice, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    DrawAlone(Quad(1, 1));
    // Each texel covers 8x8 pixels, so the red rectangle fills x 16..31, y 0..15. The two checks
    // after it show that texels to the left and below were not touched.
    EXPECT_EQ(Pixel(28, 4), 0xffff0000u);
    EXPECT_EQ(Pixel(4, 4), 0xffffffffu);
    EXPECT_EQ(Pixel(28, 28), 0xffffffffu);

    // In turn: past the right edge, zero width, a negative left side, and left greater than right.
    const RECT kBad[] = {{0, 0, 5, 4}, {2, 2, 2, 3}, {-1, 0, 1, 1}, {3, 0, 1, 1}};
    for (const RECT& r : kBad) {
        D3DLOCKED_RECT l = {};
        EXPECT_EQ(texture->LockRect(0, &l, &r, 0), D3DERR_INVALIDCALL) << r.left << "," << r.top;
        // A refused lock must not hand out an address.
        EXPECT_EQ(l.pBits, nullptr);
    }
    D3DLOCKED_RECT l = {};
    EXPECT_EQ(texture->LockRect(1, &l, nullptr, 0), D3DERR_INVALIDCALL);  // one level only
    EXPECT_EQ(texture->LockRect(0, &l, nullptr, D3DLOCK_DISCARD), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->LockRect(0, nullptr, nullptr, 0), D3DERR_INVALIDCALL);

    // As in Direct3D 8, the device's own pool cannot be locked; the other two can.
    for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM}) {
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_X8R8G8B8, pool, &t), D3D_OK);
        D3DSURFACE_DESC desc = {};
        ASSERT_EQ(t->GetLevelDesc(0, &desc), D3D_OK);
        EXPECT_EQ(desc.Pool, pool);
        EXPECT_EQ(t->LockRect(0, &l, nullptr, 0),
                  pool == D3DPOOL_DEFAULT ? D3DERR_INVALIDCALL : D3D_OK);
        if (pool != D3DPOOL_DEFAULT) {
            EXPECT_EQ(t->UnlockRect(0), D3D_OK);
        }
        EXPECT_EQ(t->Release(), 0u);
    }
}

TEST_F(TextureTest, DxtLevelsLockInWholeBlocks) {
    if (d3d_->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                D3DRTYPE_TEXTURE, D3DFMT_DXT5) != D3D_OK)
        GTEST_SKIP() << "the GL has no S3TC";
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(10, 8, 0, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &texture), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);  // 10x8, 5x4, 2x2, 1x1
    // Sizes count whole 16-byte blocks, rounded up: 10x8 needs 3 by 2, 5x4 needs 2 by 1, and the
    // levels smaller than a block still take one each.
    const UINT sizes[4] = {3 * 2 * 16, 2 * 16, 16, 16};
    for (UINT i = 0; i < 4; i++) {
        D3DSURFACE_DESC desc = {};
        ASSERT_EQ(texture->GetLevelDesc(i, &desc), D3D_OK);
        EXPECT_EQ(desc.Size, sizes[i]) << "level " << i;
    }
    D3DLOCKED_RECT whole = {}, part = {};
    ASSERT_EQ(texture->LockRect(0, &whole, nullptr, 0), D3D_OK);
    EXPECT_EQ(whole.Pitch, 3 * 16);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // The right side, 10, is not a multiple of 4, but it is allowed because the level ends there.
    // Left and top do lie on block boundaries.
    const RECT lastBlock = {8, 4, 10, 8};  // ends at the level's edge
    ASSERT_EQ(texture->LockRect(0, &part, &lastBlock, 0), D3D_OK);
    // Second row of blocks (48 bytes) and third block in it (32 bytes): 80 bytes from the start.
    EXPECT_EQ(part.pBits, static_cast<uint8_t*>(whole.pBits) + 1 * 48 + 2 * 16);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    // Both 2 and 6 fall inside a block, and 6 is not the level's edge, so the rectangle cannot be
    // expressed in whole blocks.
    const RECT split = {2, 0, 6, 4};
    EXPECT_EQ(texture->LockRect(0, &part, &split, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->Release(), 0u);
}

// CheckDeviceFormat says yes exactly where CreateTexture succeeds.
TEST_F(TextureTest, CheckDeviceFormatAgreesWithCreateTexture) {
    // These join the table's own formats so that the comparison also covers depth and index
    // formats and a FOURCC code.
    std::vector<D3DFORMAT> formats = {D3DFMT_UNKNOWN, D3DFMT_D16, D3DFMT_D24S8, D3DFMT_INDEX16,
                                      D3DFORMAT(MAKEFOURCC('A', 'T', 'I', '2'))};
    int count = 0;
    const texel::FormatInfo* table = texel::Formats(&count);
    for (int i = 0; i < count; i++) formats.push_back(table[i].format);
    // The unchanged pass must come first: nothing in this test takes the pretence back once it is
    // switched on.
    for (bool pretend : {false, true}) {
        if (pretend) d3d8::PretendNoS3tc(d3d_);
        for (D3DFORMAT format : formats) {
            const HRESULT check = d3d_->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                          D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                                          format);
            IDirect3DTexture8* texture = nullptr;
            const HRESULT create = device_->CreateTexture(4, 4, 1, 0, format, D3DPOOL_MANAGED,
                                                          &texture);
            // Only success is compared, since the two calls may report different failure codes;
            // the next check limits CheckDeviceFormat to its two answers.
            EXPECT_EQ(check == D3D_OK, create == D3D_OK)
                << "format " << format << (pretend ? " without S3TC" : "");
            EXPECT_TRUE(check == D3D_OK || check == D3DERR_NOTAVAILABLE) << format;
            if (texture != nullptr) texture->Release();
            const texel::FormatInfo* info = texel::FindFormat(format);
            const bool dxt = info != nullptr && texel::IsBlockCompressed(*info);
            if (pretend && dxt) {
                EXPECT_EQ(check, D3DERR_NOTAVAILABLE);
            }
            // Plain formats must be available in both passes: lacking S3TC may take away block
            // formats only.
            if (!dxt && info != nullptr) {
                EXPECT_EQ(check, D3D_OK) << format;
            }
        }
    }
    // An adapter that does not exist is an invalid call, while the three queries after it are well
    // formed and merely unsupported, hence the different code.
    EXPECT_EQ(d3d_->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_REF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, 0, D3DRTYPE_TEXTURE,
                                      D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);  // not the adapter's mode
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET,
                                      D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                      D3DRTYPE_SURFACE, D3DFMT_D16),
              D3D_OK);
}

// Before any device exists the answer about DXT comes from a context of its own: the same one.
TEST_F(TextureTest, CheckDeviceFormatBeforeAnyDeviceGivesTheSameAnswer) {
    const HRESULT withDevice = d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                                       D3DRTYPE_TEXTURE, D3DFMT_DXT1);
    // No device is created from this second interface, while the fixture's device stays open
    // beside it.
    IDirect3D8* fresh = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE,
                                       D3DFMT_DXT1),
              withDevice);
    EXPECT_EQ(fresh->Release(), 0u);
    // The device's context is still the current one: it keeps drawing.
    DrawAlone(Quad(1, 1));
    // No texture was set in this test, so the plain lit colour is expected.
    EXPECT_TRUE(NearColor(Pixel(3, 3), Quantize(0.3f), Quantize(0.5f), 255, Quantize(0.25f)));
}

}  // namespace
}  // namespace d3d8test
