// D3DXCreateTextureFromFileA: refusals that need no device (missing arguments), then, on a real
// device (skipped without a display), what it makes of files in a scratch current directory:
// failure statuses for missing, unreadable and truncated files; the level count and reported
// format for each kind of image; Windows names; a loaded image drawn the right way up; and
// loads that run out of memory.
#include <d3dx8.h>

#include "allocation_failure.h"
#include "d3d8/device_internal.h"
#include "decode_cases.h"
#include "device_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace texture_test;

// Never dereferenced: the calls below must fail before touching the device.
IDirect3DDevice8* NotADevice() { return reinterpret_cast<IDirect3DDevice8*>(alignof(void*) * 16); }

TEST(CreateTextureFromFile, RefusesMissingArguments) {
    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(D3DXCreateTextureFromFileA(NotADevice(), nullptr, &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    texture = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_EQ(D3DXCreateTextureFromFileA(nullptr, "anything.bmp", &texture), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(D3DXCreateTextureFromFileA(NotADevice(), "anything.bmp", nullptr),
              D3DERR_INVALIDCALL);
}

class TextureFromFile : public d3d8test::DeviceTest {
protected:
    void SetUp() override {
        Open({32, 32, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16});
        if (IsSkipped() || device_ == nullptr) return;
        char pattern[] = "/tmp/varnelle-texture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        if (device_) device_->SetTexture(0, nullptr);
        for (IDirect3DTexture8* t : loaded_) EXPECT_EQ(t->Release(), 0u);
        loaded_.clear();
        if (!dir_.empty()) {
            std::filesystem::current_path(previous_);
            std::filesystem::remove_all(dir_);
        }
        DeviceTest::TearDown();
    }
    static void Write(const std::string& path, const Bytes& bytes) {
        const std::filesystem::path p(path);
        if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Loads `name`; the texture is released by TearDown.
    HRESULT Load(const char* name, IDirect3DTexture8** texture) {
        *texture = reinterpret_cast<IDirect3DTexture8*>(1);
        const HRESULT hr = D3DXCreateTextureFromFileA(device_, name, texture);
        if (SUCCEEDED(hr) && *texture) loaded_.push_back(*texture);
        return hr;
    }
    std::string dir_;
    std::filesystem::path previous_;
    std::vector<IDirect3DTexture8*> loaded_;
};

TEST_F(TextureFromFile, MissingOrUndecodableFilesGiveInvalidDataAndNoTexture) {
    BmpOptions options;
    const Bytes bmp = WriteBmp(options, OrientationPicture());
    Write("cut.bmp", Bytes(bmp.begin(), bmp.end() - 1));
    Write("notes.txt", {'h', 'e', 'l', 'l', 'o'});
    Write("empty.png", {});
    std::filesystem::create_directories("folder.bmp");
    // The reason quotes the decoder's cause and the byte the file is wrong at.
    const std::string cutAt = "(byte " + std::to_string(bmp.size() - 1) +
                              ")";  // where the file ends
    const struct {
        const char* name;
        std::string reason;  // part of D3DXGetLastErrorText
    } cases[] = {
        {"missing.bmp", "there is no file \"missing.bmp\" in the current folder"},
        {"cut.bmp",
         "\"cut.bmp\" is not an image that can be read: unexpected_end: BMP: pixel data ends before the last row " +
             cutAt},
        {"notes.txt",
         "\"notes.txt\" is not an image that can be read: unknown_format: image: not a format this loader reads (byte 0)"},
        {"empty.png",
         "\"empty.png\" is not an image that can be read: unexpected_end: image: no data (byte 0)"},
        {"folder.bmp", "folder.bmp\""},  // the system words why a folder cannot be read
        {"", "the file name is empty"},
    };
    for (const auto& c : cases) {
        IDirect3DTexture8* texture;
        EXPECT_EQ(Load(c.name, &texture), D3DXERR_INVALIDDATA) << c.name;
        EXPECT_EQ(texture, nullptr) << c.name;
        const std::string reason = D3DXGetLastErrorText();
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
    }
}

TEST_F(TextureFromFile, FullChainAndFormatForEachKindOfFile) {
    const DdsPixelFormat dxt1{0x4, D3DFMT_DXT1, 0, {0, 0, 0, 0}};
    const Bytes dxtChain =
        WriteDds(8, 4, dxt1, 4, {Bytes(16, 0x55), Bytes(8, 0x66), Bytes(8, 0x77), Bytes(8, 0x88)});
    const DdsPixelFormat dxt5{0x4, D3DFMT_DXT5, 0, {0, 0, 0, 0}};
    const Bytes dxt5Chain = WriteDds(4, 4, dxt5, 3,
                                     {Bytes(16, 0x11), Bytes(16, 0x22), Bytes(16, 0x33)});
    const Bytes dxtAlone = WriteDds(8, 4, dxt1, 0, {Bytes(16, 0x55)});
    BmpOptions bmp;
    TgaOptions tga;
    tga.depth = 32;
    tga.alphaBits = 8;
    struct Case {
        const char* name;
        Bytes bytes;
        D3DFORMAT format;
        uint32_t width, height, levels;
    } cases[] = {
        {"rose.bmp", WriteBmp(bmp, OrientationPicture()), D3DFMT_X8R8G8B8, 5, 3, 3},
        {"alpha.tga", WriteTga(tga, AlphaPicture()), D3DFMT_A8R8G8B8, 4, 3, 3},
        {"grey.png", WritePng({0, 8, false, {}}, MonochromePicture()), D3DFMT_X8R8G8B8, 9, 2, 4},
        {"chain.dds", dxtChain, D3DFMT_DXT1, 8, 4, 4},
        {"chain5.dds", dxt5Chain, D3DFMT_DXT5, 4, 4, 3},
        // Without its chain a DXT file is expanded; DXT1 can hold see-through texels.
        {"alone.dds", dxtAlone, D3DFMT_A8R8G8B8, 8, 4, 4},
    };
    for (const Case& c : cases) {
        Write(c.name, c.bytes);
        IDirect3DTexture8* texture;
        ASSERT_EQ(Load(c.name, &texture), D3D_OK) << c.name;
        ASSERT_NE(texture, nullptr) << c.name;
        EXPECT_EQ(texture->GetLevelCount(), c.levels) << c.name;
        D3DSURFACE_DESC desc;
        ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK) << c.name;
        EXPECT_EQ(desc.Format, c.format) << c.name;
        EXPECT_EQ(desc.Width, c.width) << c.name;
        EXPECT_EQ(desc.Height, c.height) << c.name;
        ASSERT_EQ(texture->GetLevelDesc(c.levels - 1, &desc), D3D_OK) << c.name;
        EXPECT_EQ(desc.Width, 1u) << c.name;
        EXPECT_EQ(desc.Height, 1u) << c.name;
    }
}

TEST_F(TextureFromFile, FindsFilesByWindowsNamesAndReadsThemByContent) {
    // A PNG behind a .bmp name in a folder of another case.
    Write("maps/wood.bmp", WritePng(PngOptions(), AlphaPicture()));
    Write("top.tga", WriteTga(TgaOptions(), OrientationPicture()));
    for (const char* name : {"Maps\\Wood.BMP", "C:\\Exporter\\Textures\\TOP.tga"}) {
        IDirect3DTexture8* texture;
        EXPECT_EQ(Load(name, &texture), D3D_OK) << name;
        EXPECT_NE(texture, nullptr) << name;
    }
    D3DSURFACE_DESC desc;
    ASSERT_EQ(loaded_.size(), 2u);
    ASSERT_EQ(loaded_[0]->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);  // PNG with alpha, whatever the name says
}

// The first row of the file's picture is at v = 0, its first column at u = 0.
TEST_F(TextureFromFile, LoadedImageIsDrawnTopRowAtVZero) {
    // 2x2 blocks: red, green / blue, white; stored bottom-up in the BMP.
    Picture picture{2, 2, {kRed, kGreen, kBlue, kWhite}};
    BmpOptions options;
    Write("quads.bmp", WriteBmp(options, picture));
    IDirect3DTexture8* texture;
    ASSERT_EQ(Load("quads.bmp", &texture), D3D_OK);
    // Lit colour white, so MODULATE shows the texel itself.
    D3DMATERIAL8 material = {};
    material.Diffuse = {0, 0, 0, 1};
    material.Ambient = {1, 1, 1, 1};
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, 0xffffffff), D3D_OK);
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    using d3d8test::TexturedVertex;
    d3d8test::TestMesh* quad = Mesh(d3d8test::kTexturedFvf,
                                    std::vector<TexturedVertex>{{-1, 1, 0.5f, 0, 0},
                                                                {1, 1, 0.5f, 1, 0},
                                                                {1, -1, 0.5f, 1, 1},
                                                                {-1, 1, 0.5f, 0, 0},
                                                                {1, -1, 0.5f, 1, 1},
                                                                {-1, -1, 0.5f, 0, 1}});
    DrawAlone(quad);
    EXPECT_TRUE(d3d8test::NearColor(Pixel(4, 4), 255, 255, 0, 0));
    EXPECT_TRUE(d3d8test::NearColor(Pixel(27, 4), 255, 0, 255, 0));
    EXPECT_TRUE(d3d8test::NearColor(Pixel(4, 27), 255, 0, 0, 255));
    EXPECT_TRUE(d3d8test::NearColor(Pixel(27, 27), 255, 255, 255, 255));
}

// A DXT file stays compressed where the device takes the format (CheckDeviceFormat), and is
// decoded to A8R8G8B8 where it does not; it shows the same either way. The premultiplied DXT2
// and DXT4 show their colour as stored both ways: red 123 under alpha 136, not 123 / 136.
TEST_F(TextureFromFile, DxtIsDecodedWhereTheDeviceLacksIt) {
    const Bytes red = {0x00, 0xf8, 0x00, 0x00, 0, 0, 0, 0};  // colour 0 pure red everywhere
    const struct {
        const char* name;
        D3DFORMAT format;
        Bytes block;
        uint8_t alpha, red;  // what it shows
    } kCases[] = {{"red.dds", D3DFMT_DXT1, red, 255, 255},
                  {"dxt2.dds", D3DFMT_DXT2, PremultipliedBlock(D3DFMT_DXT2), 136, 123},
                  {"dxt4.dds", D3DFMT_DXT4, PremultipliedBlock(D3DFMT_DXT4), 136, 123}};
    D3DMATERIAL8 material = {};
    material.Diffuse = {0, 0, 0, 1};
    material.Ambient = {1, 1, 1, 1};
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_AMBIENT, 0xffffffff), D3D_OK);
    using d3d8test::TexturedVertex;
    d3d8test::TestMesh* quad = Mesh(d3d8test::kTexturedFvf,
                                    std::vector<TexturedVertex>{{-1, 1, 0.5f, 0, 0},
                                                                {1, 1, 0.5f, 1, 0},
                                                                {1, -1, 0.5f, 1, 1},
                                                                {-1, 1, 0.5f, 0, 0},
                                                                {1, -1, 0.5f, 1, 1},
                                                                {-1, -1, 0.5f, 0, 1}});
    bool s3tc[3];
    for (size_t i = 0; i < 3; ++i) {
        const DdsPixelFormat format{0x4, uint32_t(kCases[i].format), 0, {0, 0, 0, 0}};
        Write(kCases[i].name,
              WriteDds(4, 4, format, 3, {kCases[i].block, kCases[i].block, kCases[i].block}));
        s3tc[i] = d3d_->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0,
                                          D3DRTYPE_TEXTURE, kCases[i].format) == D3D_OK;
    }
    for (bool pretend : {false, true}) {
        if (pretend) d3d8::PretendNoS3tc(d3d_);
        for (size_t i = 0; i < 3; ++i) {
            IDirect3DTexture8* texture;
            ASSERT_EQ(Load(kCases[i].name, &texture), D3D_OK);
            EXPECT_EQ(texture->GetLevelCount(), 3u);
            D3DSURFACE_DESC desc;
            ASSERT_EQ(texture->GetLevelDesc(0, &desc), D3D_OK);
            EXPECT_EQ(desc.Format, s3tc[i] && !pretend ? kCases[i].format : D3DFMT_A8R8G8B8)
                << kCases[i].name << " pretend " << pretend;
            ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
            DrawAlone(quad);
            EXPECT_TRUE(d3d8test::NearColor(Pixel(16, 16), kCases[i].alpha, kCases[i].red, 0, 0))
                << kCases[i].name << " pretend " << pretend << ": " << std::hex << Pixel(16, 16);
        }
    }
}

}  // namespace

// With each C++ allocation of a load refused in turn: E_OUTOFMEMORY and the reason, or the
// texture; never a throw, and nothing of a failed load left on the device.
TEST_F(TextureFromFile, EveryRefusedAllocationEndsTheLoadWithOutOfMemory) {
    const DdsPixelFormat dxt1{0x4, MAKEFOURCC('D', 'X', 'T', '1'), 0, {0, 0, 0, 0}};
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"rose.bmp", WriteBmp(BmpOptions(), OrientationPicture())},
        {"grey.png", WritePng({0, 8, false, {}}, MonochromePicture())},
        {"alone.dds", WriteDds(8, 4, dxt1, 0, {Bytes(16, 0x55)})},  // expanded to A8R8G8B8
    };
    device_->AddRef();
    const ULONG references = device_->Release();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.bytes);
        long loaded = 0;
        const long runs = testsupport::ForEachRefusedAllocation([&] {
            IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
            const HRESULT status = D3DXCreateTextureFromFileA(device_, c.name, &texture);
            testsupport::FailAllocationAfter(-1);
            const std::string reason = D3DXGetLastErrorText();
            if (SUCCEEDED(status)) {
                loaded += testsupport::AllocationRefused();  // a refusal it could do without
                ASSERT_NE(texture, nullptr);
                EXPECT_EQ(texture->Release(), 0u);
            } else {
                EXPECT_EQ(status, E_OUTOFMEMORY) << reason;
                EXPECT_EQ(reason.rfind("out of memory", 0), 0u) << reason;
                EXPECT_EQ(texture, nullptr);
            }
            device_->AddRef();
            EXPECT_EQ(device_->Release(), references);
        });
        EXPECT_GT(runs, 5) << "the load made hardly any allocation: the refusals tested nothing";
        EXPECT_LE(loaded, runs / 10);
    }
}
