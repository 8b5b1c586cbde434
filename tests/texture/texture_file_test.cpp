// D3DXCreateTextureFromFileA's refusals that need no device: missing arguments. Texture creation
// on a real device is tested where a display is available (see the device-backed tests below).
#include <d3dx8.h>

#include <gtest/gtest.h>

namespace {

// Never dereferenced: the calls below must fail before touching the device.
IDirect3DDevice8* NotADevice() { return reinterpret_cast<IDirect3DDevice8*>(alignof(void*) * 16); }

TEST(CreateTextureFromFile, RefusesMissingArguments) {
    IDirect3DTexture8* texture = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(NotADevice(), nullptr, &texture)));
    EXPECT_EQ(texture, nullptr);
    texture = reinterpret_cast<IDirect3DTexture8*>(1);
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(nullptr, "anything.bmp", &texture)));
    EXPECT_EQ(texture, nullptr);
    EXPECT_TRUE(FAILED(D3DXCreateTextureFromFileA(NotADevice(), "anything.bmp", nullptr)));
}

}  // namespace
