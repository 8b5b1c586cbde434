// What every device test stands on: a real window made through our Win32 layer, the Direct3D
// object and a device on it, torn down with every reference count checked to reach zero.
// Tests skip when there is no display to open a window on.
#ifndef VARNELLE_TESTS_D3D8_DEVICE_FIXTURE_H
#define VARNELLE_TESTS_D3D8_DEVICE_FIXTURE_H

#include <d3d8.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "d3d8/device_internal.h"

namespace d3d8test {

// Vertex layouts the tests draw with (FVF order: position, diffuse, texture coordinates).
struct ColorVertex {
    float x, y, z;
    D3DCOLOR color;
};
struct PlainVertex {
    float x, y, z;
};
struct TexturedVertex {
    float x, y, z;
    float u, v;
};

const uint32_t kColorFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
const uint32_t kPlainFvf = D3DFVF_XYZ;
const uint32_t kTexturedFvf = D3DFVF_XYZ | D3DFVF_TEX1;

// Vertices and triangle-list indices in buffers of the device, drawn with DrawIndexedPrimitive.
struct TestMesh {
    IDirect3DVertexBuffer8* vertices = nullptr;
    IDirect3DIndexBuffer8* indices = nullptr;
    DWORD fvf = 0;
    UINT stride = 0;
    UINT vertexCount = 0;
    UINT indexCount = 0;
};

// A borderless window of width x height client pixels (hidden unless shown) and its class.
class TestWindow {
public:
    TestWindow(int width, int height);
    ~TestWindow();
    HWND handle() const { return handle_; }

private:
    HWND handle_ = nullptr;
};

struct DeviceOptions {
    int width = 32;  // client size; the back buffer takes it
    int height = 32;
    D3DFORMAT backBufferFormat = D3DFMT_X8R8G8B8;
    BOOL autoDepth = TRUE;
    D3DFORMAT depthFormat = D3DFMT_D16;
};

// True when SDL can open its video subsystem here; tests GTEST_SKIP otherwise.
bool HaveDisplay();

D3DPRESENT_PARAMETERS WindowedParameters(const DeviceOptions& options);

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Open(DeviceOptions()); }
    void TearDown() override;

    // Replaces the device (and window) with one made from options.
    void Open(const DeviceOptions& options);

    // A mesh on the device (16-bit indices, managed pool), released by TearDown. Indices
    // default to 0, 1, 2, ...
    template <typename Vertex>
    TestMesh* Mesh(uint32_t fvf, const std::vector<Vertex>& vertices,
                   std::vector<uint32_t> indices = {}) {
        return MakeMesh(fvf, sizeof(Vertex), vertices.data(), uint32_t(vertices.size()), indices);
    }
    // A w x h A8R8G8B8 texture of one level (texels 0xAARRGGBB, rows top first), made with
    // CreateTexture and filled with LockRect; released by TearDown.
    IDirect3DTexture8* Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels);

    // Sets mesh as stream 0, its indices and its vertex format, then DrawIndexedPrimitive of
    // indexCount indices from firstIndex as a triangle list (inside a scene: the caller's).
    HRESULT DrawIndexed(TestMesh* mesh, UINT firstIndex, UINT indexCount);
    // Clear, BeginScene, draw every index of mesh, EndScene.
    void DrawAlone(TestMesh* mesh, D3DCOLOR background = 0xff000000);
    void Draw(TestMesh* mesh);

    std::vector<uint32_t> Pixels();
    uint32_t Pixel(int x, int y);

    // Clip-space x and y (identity transforms) of a Direct3D screen position.
    float ClipX(float screenX) const { return screenX * 2.0f / float(width_) - 1.0f; }
    float ClipY(float screenY) const { return 1.0f - screenY * 2.0f / float(height_); }

    TestWindow* window_ = nullptr;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
    int width_ = 0;
    int height_ = 0;

private:
    TestMesh* MakeMesh(uint32_t fvf, uint32_t stride, const void* vertices, uint32_t count,
                       std::vector<uint32_t> indices);
    void Close();

    std::vector<TestMesh*> meshes_;
    bool hasDepth_ = false;
    std::vector<IDirect3DTexture8*> textures_;
};

// Channels of 0xAARRGGBB.
inline int Red(uint32_t c) { return int((c >> 16) & 0xff); }
inline int Green(uint32_t c) { return int((c >> 8) & 0xff); }
inline int Blue(uint32_t c) { return int(c & 0xff); }
inline int Alpha(uint32_t c) { return int(c >> 24); }

// A colour channel as the 8-bit target stores a value in 0..1 (clamped).
int Quantize(float value);

// Expects pixel to equal (a, r, g, b) within tolerance per channel.
::testing::AssertionResult NearColor(uint32_t pixel, int a, int r, int g, int b, int tolerance = 1);

}  // namespace d3d8test

#endif
