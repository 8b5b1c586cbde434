// The shared device test fixture (device_fixture.h).
#include "device_fixture.h"

#include <SDL.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>

#include "win32_internal.h"

namespace d3d8test {
namespace {

const char kClassName[] = "VarnelleDeviceTest";

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

bool HaveDisplay() {
    // The way the device and its windows start video: a window system the environment names,
    // never SDL's invisible fallback (on which no window could be made).
    static const bool have = [] {
        if (!win32::AcquireVideo()) return false;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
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
    handle_ = CreateWindowExA(0, kClassName, "device test", WS_POPUP, 0, 0, width, height,
                              nullptr, nullptr, windowClass.hInstance, nullptr);
}

TestWindow::~TestWindow() {
    if (handle_ != nullptr) DestroyWindow(handle_);
    UnregisterClassA(kClassName, GetModuleHandleA(nullptr));
}

D3DPRESENT_PARAMETERS WindowedParameters(const DeviceOptions& options) {
    D3DPRESENT_PARAMETERS parameters = {};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferFormat = options.backBufferFormat;
    parameters.EnableAutoDepthStencil = options.autoDepth;
    parameters.AutoDepthStencilFormat = options.depthFormat;
    return parameters;
}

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
    width_ = int(parameters.BackBufferWidth);
    height_ = int(parameters.BackBufferHeight);
    ASSERT_EQ(width_, options.width);
    ASSERT_EQ(height_, options.height);
}

void DeviceTest::Close() {
    for (const MeshEntry& entry : meshes_) d3d8::DestroyGpuMesh(device_, entry.mesh);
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

d3d8::GpuMesh* DeviceTest::MakeMesh(uint32_t fvf, uint32_t stride, const void* vertices,
                                    uint32_t count, std::vector<uint32_t> indices) {
    if (indices.empty())
        for (uint32_t i = 0; i < count; i++) indices.push_back(i);
    d3d8::GpuMesh* mesh = d3d8::CreateGpuMesh(device_, fvf, stride, vertices, count,
                                              indices.data(), uint32_t(indices.size()));
    EXPECT_NE(mesh, nullptr);
    if (mesh != nullptr) meshes_.push_back({mesh, uint32_t(indices.size())});
    return mesh;
}

IDirect3DTexture8* DeviceTest::Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& texels) {
    std::vector<uint8_t> rgba;
    for (uint32_t c : texels) {
        rgba.push_back(uint8_t(Red(c)));
        rgba.push_back(uint8_t(Green(c)));
        rgba.push_back(uint8_t(Blue(c)));
        rgba.push_back(uint8_t(Alpha(c)));
    }
    d3d8::TextureLevel level = {w, h, rgba.data(), rgba.size()};
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(d3d8::CreateTexture(device_, d3d8::TexelFormat::RGBA8, D3DFMT_A8R8G8B8, &level, 1,
                                  &texture),
              D3D_OK);
    if (texture != nullptr) textures_.push_back(texture);
    return texture;
}

void DeviceTest::Draw(d3d8::GpuMesh* mesh) {
    ASSERT_NE(mesh, nullptr);
    uint32_t indexCount = 0;
    for (const MeshEntry& entry : meshes_)
        if (entry.mesh == mesh) indexCount = entry.indexCount;
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(d3d8::DrawGpuMesh(device_, mesh, 0, indexCount), D3D_OK);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
}

void DeviceTest::DrawAlone(d3d8::GpuMesh* mesh, D3DCOLOR background) {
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
    return pixels.at(size_t(y) * size_t(width_) + size_t(x));
}

int Quantize(float value) {
    if (value < 0.0f) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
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
