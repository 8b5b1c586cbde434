// The shared device test fixture (device_fixture.h).
#include "device_fixture.h"

#include <SDL.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "win32_internal.h"

namespace d3d8test {
namespace {

// Builds a hidden window, a Direct3D object and a device for a test, hands out meshes and
// textures, and reads what was drawn back as 32-bit pixels. Open creates the window, the Direct3D
// object and the device in that order, and Close releases them in reverse, after the resources
// made on the device. MakeMesh and Texture record what they create in lists that Close walks, so a
// test doesn't release them itself. Drawing runs from DrawAlone through Draw to DrawIndexed.
const char kClassName[] = "VarnelleDeviceTest";

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool HaveDisplay() {
    // The way the device and its windows start video: a window system the environment names,
    // never SDL's invisible fallback (on which no window could be made).
    static const bool have = [] {
        // The initialiser of a local static runs once, so the answer holds for the rest of the
        // process. The probe pairs its acquire with a release and keeps no hold on video.
        if (!win32::AcquireVideo()) return false;
        win32::ReleaseVideo();
        return true;
    }();
    return have;
}

TestWindow::TestWindow(int width, int height) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassExA(&windowClass);  // fails harmlessly when a previous window registered it
    // WS_POPUP has no frame, so the size given here is also the client size.
    handle_ = CreateWindowExA(0, kClassName, "device test", WS_POPUP, 0, 0, width, height, nullptr,
                              nullptr, windowClass.hInstance, nullptr);
}

TestWindow::~TestWindow() {
    // The window goes first because a class can't be unregistered while a window of it exists.
    if (handle_ != nullptr) DestroyWindow(handle_);
    UnregisterClassA(kClassName, GetModuleHandleA(nullptr));
}

D3DPRESENT_PARAMETERS WindowedParameters(const DeviceOptions& options) {
    // Zeroing leaves BackBufferWidth and BackBufferHeight at 0, which for a windowed device means
    // the window's client size.
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferFormat = options.backBufferFormat;
    parameters.EnableAutoDepthStencil = options.autoDepth;
    parameters.AutoDepthStencilFormat = options.depthFormat;
    return parameters;
}

// A skip or a failed ASSERT returns from here with the later members still null, which Close
// allows for. Calling this in mid-test invalidates every mesh and texture made before.
void DeviceTest::Open(const DeviceOptions& options) {
    Close();
    if (!HaveDisplay()) GTEST_SKIP() << "no display to open a window on";
    window_ = new TestWindow(options.width, options.height);
    ASSERT_NE(window_->handle(), nullptr) << "no window: " << SDL_GetError();
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(options);
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window_->handle(),
                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device_),
              D3D_OK);
    hasDepth_ = options.autoDepth != FALSE;
    // CreateDevice writes the size it chose over the zeros. ClipX, ClipY and Pixel compute with
    // these two members.
    width_ = int(parameters.BackBufferWidth);
    height_ = int(parameters.BackBufferHeight);
    ASSERT_EQ(width_, options.width);
    ASSERT_EQ(height_, options.height);
}

// Each Release must return 0, so a reference still held elsewhere fails the test. Lists are
// emptied and pointers nulled, so calling this again releases nothing twice.
void DeviceTest::Close() {
    for (TestMesh* mesh : meshes_) {
        if (mesh->vertices != nullptr) {
            EXPECT_EQ(mesh->vertices->Release(), 0u);
        }
        if (mesh->indices != nullptr) {
            EXPECT_EQ(mesh->indices->Release(), 0u);
        }
        delete mesh;
    }
    meshes_.clear();
    for (IDirect3DTexture8* texture : textures_) EXPECT_EQ(texture->Release(), 0u);
    textures_.clear();
    if (device_ != nullptr) {
        EXPECT_EQ(device_->Release(), 0u);
    }
    device_ = nullptr;
    if (d3d_ != nullptr) {
        EXPECT_EQ(d3d_->Release(), 0u);
    }
    d3d_ = nullptr;
    delete window_;
    window_ = nullptr;
}

void DeviceTest::TearDown() { Close(); }

TestMesh* DeviceTest::MakeMesh(uint32_t fvf, uint32_t stride, const void* vertices, uint32_t count,
                               std::vector<uint32_t> indices) {
    // The vector is a by-value copy, so filling it leaves the caller's alone. A count of 3 gives
    // 0, 1, 2.
    if (indices.empty())
        for (uint32_t i = 0; i < count; i++) indices.push_back(i);
    TestMesh* mesh = new TestMesh;
    // Recorded before its buffers exist, so Close frees the mesh even when creating one of them
    // fails.
    meshes_.push_back(mesh);
    mesh->fvf = fvf;
    mesh->stride = stride;
    mesh->vertexCount = count;
    mesh->indexCount = uint32_t(indices.size());
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // The null tests below stop the work instead.
    EXPECT_EQ(device_->CreateVertexBuffer(stride * count, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED,
                                          &mesh->vertices),
              D3D_OK);
    EXPECT_EQ(device_->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY,
                                         D3DFMT_INDEX16, D3DPOOL_MANAGED, &mesh->indices),
              D3D_OK);
    if (mesh->vertices == nullptr || mesh->indices == nullptr) return mesh;
    BYTE* at = nullptr;
    // Offset 0 and size 0 lock the whole buffer.
    EXPECT_EQ(mesh->vertices->Lock(0, 0, &at, 0), D3D_OK);
    if (at != nullptr) std::memcpy(at, vertices, size_t(stride) * count);
    EXPECT_EQ(mesh->vertices->Unlock(), D3D_OK);
    at = nullptr;
    EXPECT_EQ(mesh->indices->Lock(0, 0, &at, 0), D3D_OK);
    for (size_t i = 0; at != nullptr && i < indices.size(); i++) {
        // Narrowed to the 16 bits of D3DFMT_INDEX16, so indices must not exceed 65535.
        const uint16_t index = uint16_t(indices[i]);
        std::memcpy(at + i * 2, &index, 2);
    }
    EXPECT_EQ(mesh->indices->Unlock(), D3D_OK);
    return mesh;
}

IDirect3DTexture8* DeviceTest::Texture(uint32_t w, uint32_t h,
                                       const std::vector<uint32_t>& texels) {
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(w, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    if (texture == nullptr) return nullptr;
    textures_.push_back(texture);
    D3DLOCKED_RECT locked = {};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    if (locked.pBits == nullptr) return texture;
    // Copied row by row because Pitch may be larger than w * 4 bytes. texels must hold at least w
    // * h values.
    for (uint32_t y = 0; y < h; y++)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch),
                    texels.data() + size_t(y) * w, size_t(w) * 4);
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    return texture;
}

HRESULT DeviceTest::DrawIndexed(TestMesh* mesh, UINT firstIndex, UINT indexCount) {
    if (mesh == nullptr) return E_FAIL;
    device_->SetStreamSource(0, mesh->vertices, mesh->stride);
    device_->SetIndices(mesh->indices, 0);
    device_->SetVertexShader(mesh->fvf);
    // The last argument counts triangles: 6 indices make 2.
    return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, mesh->vertexCount, firstIndex,
                                         indexCount / 3);
}

void DeviceTest::Draw(TestMesh* mesh) {
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(DrawIndexed(mesh, 0, mesh->indexCount), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
}

void DeviceTest::DrawAlone(TestMesh* mesh, D3DCOLOR background) {
    // Clearing depth on a device without a depth buffer is an error, so the flag depends on how
    // Open made the device.
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | (hasDepth_ ? D3DCLEAR_ZBUFFER : 0),
                             background, 1.0f, 0),
              D3D_OK);
    Draw(mesh);
}

std::vector<uint32_t> DeviceTest::Pixels() {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(d3d8::ReadBackBuffer(device_, &w, &h, &pixels));
    EXPECT_EQ(int(w), width_);
    EXPECT_EQ(int(h), height_);
    return pixels;
}

uint32_t DeviceTest::Pixel(int x, int y) {
    const std::vector<uint32_t> pixels = Pixels();
    // Rows are packed without padding: at width 16, (8, 8) is element 136. Each call reads the
    // whole back buffer, so use Pixels for many points.
    return pixels.at(size_t(y) * size_t(width_) + size_t(x));
}

int Quantize(float value) {
    if (value < 0.0f) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    // Rounds to nearest, halves away from zero: 0.5 gives 127.5 and so 128.
    return int(std::lround(value * 255.0f));
}

::testing::AssertionResult NearColor(uint32_t pixel, int a, int r, int g, int b, int tolerance) {
    if (std::abs(Alpha(pixel) - a) <= tolerance && std::abs(Red(pixel) - r) <= tolerance &&
        std::abs(Green(pixel) - g) <= tolerance && std::abs(Blue(pixel) - b) <= tolerance)
        return ::testing::AssertionSuccess();
    char text[96];
    snprintf(text, sizeof(text), "pixel %08x, expected %02x%02x%02x%02x (tolerance %d)", pixel, a,
             r, g, b, tolerance);
    return ::testing::AssertionFailure() << text;
}

}  // namespace d3d8test
