// BeginScene/EndScene pairing, Present's arguments, and Present showing the back buffer on
// the whole current client area: stretched after the window grows, the back buffer itself
// keeping its size from creation. The window's pixels are read back from the X server.
#include <SDL.h>

#include <cstring>

#include "device_fixture.h"
#include "window_capture.h"
#include "sdl_window.h"
#include "win32_internal.h"

namespace d3d8test {
namespace {

using PresentTest = DeviceTest;

TEST_F(PresentTest, ScenesPairAndDrawingNeedsOne) {
    TestMesh* mesh = Mesh(kPlainFvf, std::vector<PlainVertex>{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}});
    EXPECT_LT(device_->EndScene(), 0);
    EXPECT_LT(DrawIndexed(mesh, 0, 3), 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_LT(device_->BeginScene(), 0);
    EXPECT_EQ(DrawIndexed(mesh, 0, 3), D3D_OK);
    EXPECT_LT(DrawIndexed(mesh, 0, 6), 0);  // past the end
    EXPECT_LT(DrawIndexed(mesh, 3, 3), 0);
    EXPECT_LT(DrawIndexed(mesh, 0, 2), 0);                               // not whole triangles
    EXPECT_LT(device_->Present(nullptr, nullptr, nullptr, nullptr), 0);  // inside a scene
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_LT(device_->EndScene(), 0);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(PresentTest, OnlyTheWholeBackBufferOntoTheWholeWindow) {
    const RECT rect = {0, 0, 4, 4};
    EXPECT_EQ(device_->Present(&rect, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Present(nullptr, &rect, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Present(nullptr, nullptr, window_->handle(), nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, reinterpret_cast<const RGNDATA*>(&rect)),
              D3DERR_INVALIDCALL);
}

// Four quadrants of distinct colours in the back buffer.
const D3DCOLOR kQuadrants[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00};

void ClearQuadrants(IDirect3DDevice8* device, int width, int height) {
    for (int i = 0; i < 4; i++) {
        const D3DRECT r = {LONG((i % 2) * width / 2), LONG((i / 2) * height / 2),
                           LONG((i % 2 + 1) * width / 2), LONG((i / 2 + 1) * height / 2)};
        ASSERT_EQ(device->Clear(1, &r, D3DCLEAR_TARGET, kQuadrants[i], 1.0f, 0), D3D_OK);
    }
}

// Expects the window to show the quadrants scaled to width x height (pixels next to a
// quadrant boundary are left out).
void ExpectQuadrants(const std::vector<uint32_t>& pixels, int width, int height, const char* what) {
    ASSERT_EQ(pixels.size(), size_t(width) * height) << what << ": the window could not be read";
    int wrong = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            if (std::abs(2 * x + 1 - width) <= 2 || std::abs(2 * y + 1 - height) <= 2) continue;
            const D3DCOLOR expected =
                kQuadrants[(2 * y >= height ? 2 : 0) + (2 * x >= width ? 1 : 0)];
            if (pixels[size_t(y) * width + x] != expected) wrong++;
        }
    EXPECT_EQ(wrong, 0) << what << ": top left shows " << std::hex
                        << pixels[size_t(height / 4) * width + width / 4] << ", bottom right "
                        << pixels[size_t(3 * height / 4) * width + 3 * width / 4];
}

TEST_F(PresentTest, PresentStretchesTheBackBufferOverTheCurrentClientArea) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
        GTEST_SKIP() << "window pixels can only be read back from an X server";
    ShowWindow(window_->handle(), SW_SHOW);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ClearQuadrants(device_, width_, height_);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ExpectQuadrants(WindowPixels(window_->handle(), width_, height_), width_, height_, "same size");

    SDL_SetWindowSize(win32::SdlWindowOf(window_->handle()), 80, 56);
    int clientWidth = 0, clientHeight = 0;
    for (int i = 0; i < 200 && (clientWidth != 80 || clientHeight != 56); i++) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        ASSERT_TRUE(win32::ClientSize(window_->handle(), &clientWidth, &clientHeight));
        if (clientWidth != 80 || clientHeight != 56) SDL_Delay(5);
    }
    ASSERT_EQ(clientWidth, 80);
    ASSERT_EQ(clientHeight, 56);
    // Every frame is drawn again, as the program does: after Present the back buffer's
    // contents are undefined (SwapEffect DISCARD).
    ClearQuadrants(device_, width_, height_);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ExpectQuadrants(WindowPixels(window_->handle(), 80, 56), 80, 56, "grown to 80x56");
    // The back buffer does not follow the window.
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(d3d8::ReadBackBuffer(device_, &w, &h, &pixels));
    EXPECT_EQ(int(w), width_);
    EXPECT_EQ(int(h), height_);
}

}  // namespace
}  // namespace d3d8test
