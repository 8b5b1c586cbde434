// Direct3DCreate8, the adapter's display mode, CreateDevice's refusals (what it cannot honour
// among them, and the reason a window could not be made) and the presentation interval, what a
// new device starts with, reference counts, and video held while the object or a window needs it.
#include <SDL.h>
#include <d3dx8.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "device_fixture.h"
#include "d3d8/device_impl.h"
#include "diagnostics.h"
#include "sdl_window.h"
#include "win32_internal.h"

namespace d3d8test {
namespace {

TEST(Direct3DCreate8Test, OnlyVersion120GivesAnObject) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    for (UINT version : {0u, 119u, 121u, 220u, 0xffffffffu})
        EXPECT_EQ(Direct3DCreate8(version), nullptr) << version;
    IDirect3D8* d3d = Direct3DCreate8(120);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(Direct3DCreate8Test, DisplayModeIsTheDesktopsInX8R8G8B8) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE mode = {};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode), D3D_OK);
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(int(mode.Width), desktop.w);
    EXPECT_EQ(int(mode.Height), desktop.h);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_LT(d3d->GetAdapterDisplayMode(1, &mode), 0);
    EXPECT_LT(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, nullptr), 0);
    EXPECT_EQ(d3d->Release(), 0u);
}

// One change per case to otherwise good arguments; every one must fail and leave null behind.
struct Refusal {
    const char* what;
    void (*spoil)(UINT* adapter, D3DDEVTYPE* type, HWND* window, DWORD* flags,
                  D3DPRESENT_PARAMETERS* parameters);
};

const Refusal kRefusals[] = {
    {"null window",
     [](UINT*, D3DDEVTYPE*, HWND* w, DWORD*, D3DPRESENT_PARAMETERS*) { *w = nullptr; }},
    {"unknown window", [](UINT*, D3DDEVTYPE*, HWND* w, DWORD*,
                          D3DPRESENT_PARAMETERS*) { *w = reinterpret_cast<HWND>(0x5a5a5a); }},
    {"desktop window",
     [](UINT*, D3DDEVTYPE*, HWND* w, DWORD*, D3DPRESENT_PARAMETERS*) { *w = GetDesktopWindow(); }},
    {"second adapter", [](UINT* a, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS*) { *a = 1; }},
    {"reference rasterizer",
     [](UINT*, D3DDEVTYPE* t, HWND*, DWORD*, D3DPRESENT_PARAMETERS*) { *t = D3DDEVTYPE_REF; }},
    {"no vertex processing mode",
     [](UINT*, D3DDEVTYPE*, HWND*, DWORD* f, D3DPRESENT_PARAMETERS*) { *f = 0; }},
    {"two vertex processing modes",
     [](UINT*, D3DDEVTYPE*, HWND*, DWORD* f, D3DPRESENT_PARAMETERS*) {
         *f = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING;
     }},
    {"full screen",
     [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS* p) { p->Windowed = FALSE; }},
    {"multisampling",
     [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS* p) {
         p->MultiSampleType = D3DMULTISAMPLE_TYPE(2);
     }},
    {"16-bit back buffer", [](UINT*, D3DDEVTYPE*, HWND*, DWORD*,
                              D3DPRESENT_PARAMETERS* p) { p->BackBufferFormat = D3DFMT_R5G6B5; }},
    {"colour format as depth format",
     [](UINT*, D3DDEVTYPE*, HWND*, DWORD*, D3DPRESENT_PARAMETERS* p) {
         p->AutoDepthStencilFormat = D3DFMT_X8R8G8B8;
     }},
};

TEST(CreateDeviceTest, RefusalsGiveANegativeStatusAndNoDevice) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    TestWindow window(16, 16);
    ASSERT_NE(window.handle(), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    for (const Refusal& refusal : kRefusals) {
        UINT adapter = D3DADAPTER_DEFAULT;
        D3DDEVTYPE type = D3DDEVTYPE_HAL;
        HWND handle = window.handle();
        DWORD flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        D3DPRESENT_PARAMETERS parameters = WindowedParameters(DeviceOptions());
        refusal.spoil(&adapter, &type, &handle, &flags, &parameters);
        IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(&parameters);  // not null
        EXPECT_LT(d3d->CreateDevice(adapter, type, handle, flags, &parameters, &device), 0)
            << refusal.what;
        EXPECT_EQ(device, nullptr) << refusal.what;
    }
    IDirect3DDevice8* device = nullptr;
    EXPECT_LT(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, nullptr, &device),
              0);
    EXPECT_EQ(device, nullptr);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(DeviceOptions());
    EXPECT_LT(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(),
                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, nullptr),
              0);
    // Failed attempts leave no reference behind.
    EXPECT_EQ(d3d->Release(), 0u);
}

// What the device cannot honour is refused with its reason, never accepted and ignored.
TEST(CreateDeviceTest, FlagsAndIntervalsItCannotHonourAreRefusedWithTheReason) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    TestWindow window(16, 16);
    ASSERT_NE(window.handle(), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    const struct {
        const char* what;
        DWORD flags;
        UINT interval;
        const char* reason;
    } kCases[] = {
        {"multithreaded", D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, 0,
         "D3DCREATE_MULTITHREADED is not supported"},
        {"interval of two flags", D3DCREATE_SOFTWARE_VERTEXPROCESSING, 3,
         "0x3 is not a presentation interval"},
        {"interval past FOUR", D3DCREATE_SOFTWARE_VERTEXPROCESSING, 16,
         "0x10 is not a presentation interval"},
        {"interval of no flag", D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0x40000000,
         "0x40000000 is not a presentation"},
    };
    for (const auto& c : kCases) {
        D3DPRESENT_PARAMETERS parameters = WindowedParameters(DeviceOptions());
        parameters.FullScreen_PresentationInterval = c.interval;
        IDirect3DDevice8* device = reinterpret_cast<IDirect3DDevice8*>(&parameters);
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(), c.flags, &parameters,
                                    &device),
                  D3DERR_INVALIDCALL)
            << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
        EXPECT_NE(std::strstr(diagnostics::LastFailure(), c.reason), nullptr)
            << c.what << ": " << diagnostics::LastFailure();
    }
    EXPECT_EQ(d3d->Release(), 0u);
}

// The interval is the GL's swap interval while the device's context is current: DEFAULT and
// IMMEDIATE do not wait (windowed Direct3D does not), COPY_VSYNC waits for one blank, an
// explicit interval wins. A display that cannot wait refuses with its reason.
TEST(CreateDeviceTest, ThePresentationIntervalIsTheSwapInterval) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    TestWindow window(16, 16);
    ASSERT_NE(window.handle(), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    const struct {
        UINT interval;
        D3DSWAPEFFECT swap;
        int blanks;
    } kCases[] = {
        {D3DPRESENT_INTERVAL_DEFAULT, D3DSWAPEFFECT_DISCARD, 0},
        {D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD, 0},
        {D3DPRESENT_INTERVAL_ONE, D3DSWAPEFFECT_DISCARD, 1},
        {D3DPRESENT_INTERVAL_TWO, D3DSWAPEFFECT_COPY, 2},
        {D3DPRESENT_INTERVAL_THREE, D3DSWAPEFFECT_DISCARD, 3},
        {D3DPRESENT_INTERVAL_FOUR, D3DSWAPEFFECT_DISCARD, 4},
        {D3DPRESENT_INTERVAL_DEFAULT, D3DSWAPEFFECT_COPY_VSYNC, 1},
        {D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_COPY_VSYNC, 0},
    };
    int applied = 0;
    std::string refusal;
    for (const auto& c : kCases) {
        D3DPRESENT_PARAMETERS parameters = WindowedParameters(DeviceOptions());
        parameters.FullScreen_PresentationInterval = c.interval;
        parameters.SwapEffect = c.swap;
        IDirect3DDevice8* device = nullptr;
        const HRESULT status = d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(),
                                                 D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                                 &device);
        if (FAILED(status)) {
            EXPECT_EQ(status, D3DERR_INVALIDCALL) << c.interval;
            EXPECT_NE(c.blanks, 0) << "not waiting is always possible";
            EXPECT_NE(std::strstr(diagnostics::LastFailure(), "is not possible on this display"),
                      nullptr)
                << diagnostics::LastFailure();
            EXPECT_EQ(device, nullptr);
            if (refusal.empty()) refusal = diagnostics::LastFailure();
            continue;
        }
        applied++;
        EXPECT_EQ(SDL_GL_GetSwapInterval(), c.blanks)
            << "interval 0x" << std::hex << c.interval << " swap " << c.swap;
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        EXPECT_EQ(device->Release(), 0u);
    }
    std::printf("%d of %zu intervals applied on this display%s%s\n", applied,
                sizeof(kCases) / sizeof(kCases[0]),
                refusal.empty() ? "" : "; refused: ", refusal.c_str());
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(CreateDeviceTest, DestroyedWindowIsRefused) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    HWND handle = nullptr;
    {
        TestWindow window(16, 16);
        handle = window.handle();
    }
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(DeviceOptions());
    IDirect3DDevice8* device = nullptr;
    EXPECT_LT(d3d->CreateDevice(0, D3DDEVTYPE_HAL, handle, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                &parameters, &device),
              0);
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(d3d->Release(), 0u);
}

// CreateDevice handed the null handle of a window that could not be made says why it was not
// made, though Direct3DCreate8 came between; once a window is made again there is no such reason.
TEST(CreateDeviceTest, ANullWindowIsRefusedWithTheReasonItsCreationGave) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    TestWindow fixture(16, 16);  // registers the class the cases use
    ASSERT_NE(fixture.handle(), nullptr);
    const struct {
        const char* className;
        DWORD style;
        const char* reason;
    } kCases[] = {
        {"NoSuchClass", WS_POPUP, "the window class is not registered"},
        {"VarnelleDeviceTest", WS_CHILD, "child windows are not supported"},
        {"VarnelleDeviceTest", WS_POPUP, "there is no window to draw into"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.reason);
        const HWND made = CreateWindowExA(0, c.className, "", c.style, 0, 0, 16, 16, nullptr,
                                          nullptr, nullptr, nullptr);
        IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS parameters = WindowedParameters(DeviceOptions());
        IDirect3DDevice8* device = nullptr;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                    &parameters, &device),
                  D3DERR_INVALIDCALL);
        EXPECT_STREQ(diagnostics::LastFailure(), c.reason);
        EXPECT_EQ(d3d->Release(), 0u);
        if (made != nullptr) DestroyWindow(made);
    }
}

// Each user holds video for as long as it needs it: an IDirect3D8 object made before any window
// and released while one exists leaves that window drawable (releasing the object's hold must
// not stop video under the window, which SDL would destroy with it).
TEST(Direct3DCreate8Test, ReleasingTheObjectLeavesWindowsMadeAfterIt) {
    if (!HaveDisplay()) GTEST_SKIP() << "no display";
    IDirect3D8* first = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(first, nullptr);
    TestWindow window(16, 16);
    ASSERT_NE(window.handle(), nullptr);
    SDL_Window* sdl = win32::SdlWindowOf(window.handle());
    const Uint32 id = SDL_GetWindowID(sdl);
    EXPECT_EQ(first->Release(), 0u);
    ASSERT_EQ(SDL_GetWindowFromID(id), sdl) << "the window went with the object";

    IDirect3D8* second = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(second, nullptr);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(DeviceOptions());
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(second->CreateDevice(0, D3DDEVTYPE_HAL, window.handle(),
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK)
        << diagnostics::LastFailure();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff0000ff, 1.0f, 0), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(second->Release(), 0u);
}

class NewDeviceTest : public DeviceTest {};

TEST_F(NewDeviceTest, BackBufferIsTheClientAreaAndTheViewportCoversIt) {
    Open({40, 24, D3DFMT_X8R8G8B8, TRUE, D3DFMT_D16});
    D3DVIEWPORT8 viewport = {};
    ASSERT_EQ(device_->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.X, 0u);
    EXPECT_EQ(viewport.Y, 0u);
    EXPECT_EQ(viewport.Width, 40u);
    EXPECT_EQ(viewport.Height, 24u);
    EXPECT_EQ(viewport.MinZ, 0.0f);
    EXPECT_EQ(viewport.MaxZ, 1.0f);
}

// The context is the one the back end was built for: the ES build's tests would prove nothing
// about ES on a desktop context (Mesa's desktop contexts take ES shaders too).
TEST_F(NewDeviceTest, TheContextIsTheOneItsBackEndIsBuiltFor) {
    D3DVIEWPORT8 viewport = {};
    ASSERT_EQ(device_->GetViewport(&viewport), D3D_OK);  // the device's context is current
    const auto getString = reinterpret_cast<PFNGLGETSTRINGPROC>(
        SDL_GL_GetProcAddress("glGetString"));
    ASSERT_NE(getString, nullptr);
    const char* version = reinterpret_cast<const char*>(getString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    GLint major = 0, minor = 0;
    d3d8::GlApi* gl = d3d8::DeviceGlApi(device_);
    gl->glGetIntegerv(GL_MAJOR_VERSION, &major);
    gl->glGetIntegerv(GL_MINOR_VERSION, &minor);
#if VARNELLE_D3D8_GLES
    EXPECT_EQ(std::string(version).rfind("OpenGL ES 3.", 0), 0u) << version;
    EXPECT_GE(major, 3) << version;
#else
    EXPECT_EQ(std::string(version).find("OpenGL ES"), std::string::npos) << version;
    EXPECT_GE(major * 10 + minor, 33) << version;
    GLint profile = 0;
    gl->glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0) << version;
#endif
}

// The depth formats CheckDeviceFormat takes are exactly those CreateDevice makes a depth buffer
// of, and each has the stencil its format says: only D24S8 clears a stencil.
TEST_F(NewDeviceTest, EachDepthFormatCheckedIsOneADeviceIsMadeWith) {
    struct Case {
        D3DFORMAT format;
        bool made;
        bool stencil;
    };
    const Case kCases[] = {
        {D3DFMT_D16, true, false},       {D3DFMT_D24X8, true, false},   {D3DFMT_D24S8, true, true},
        {D3DFMT_D32, true, false},       {D3DFORMAT(73), false, false},  // D15S1
        {D3DFORMAT(79), false, false},                                   // D24X4S4
        {D3DFMT_X8R8G8B8, false, false},                                 // a colour format
        {D3DFMT_UNKNOWN, false, false},
    };
    for (const Case& c : kCases) {
        const HRESULT check = d3d_->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                      D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                                      D3DRTYPE_SURFACE, c.format);
        EXPECT_EQ(check, c.made ? D3D_OK : D3DERR_NOTAVAILABLE) << c.format;
        DeviceOptions options;
        options.depthFormat = c.format;
        D3DPRESENT_PARAMETERS parameters = WindowedParameters(options);
        IDirect3DDevice8* device = nullptr;
        const HRESULT made = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL,
                                                window_->handle(),
                                                D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                                &device);
        EXPECT_EQ(SUCCEEDED(made), c.made) << c.format;
        if (device == nullptr) continue;
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 0.5f, 0), D3D_OK) << c.format;
        EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 1),
                  c.stencil ? D3D_OK : D3DERR_INVALIDCALL)
            << c.format;
        EXPECT_EQ(device->Release(), 0u) << c.format;
    }
}

TEST_F(NewDeviceTest, TransformsStartAsIdentityAndTheMaterialAsZero) {
    for (D3DTRANSFORMSTATETYPE state : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) {
        D3DMATRIX m;
        std::memset(&m, 0x55, sizeof(m));
        ASSERT_EQ(device_->GetTransform(state, &m), D3D_OK);
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f) << state;
    }
    D3DMATERIAL8 material;
    std::memset(&material, 0x55, sizeof(material));
    ASSERT_EQ(device_->GetMaterial(&material), D3D_OK);
    const D3DMATERIAL8 zero = {};
    EXPECT_EQ(std::memcmp(&material, &zero, sizeof(zero)), 0);
}

TEST_F(NewDeviceTest, TransformsAndMaterialReadBackAsSet) {
    D3DXMATRIX m;
    D3DXMatrixRotationY(&m, 0.5f);
    ASSERT_EQ(device_->SetTransform(D3DTS_VIEW, &m), D3D_OK);
    D3DMATRIX back;
    ASSERT_EQ(device_->GetTransform(D3DTS_VIEW, &back), D3D_OK);
    EXPECT_EQ(std::memcmp(&back, &m, sizeof(back)), 0);
    EXPECT_LT(device_->SetTransform(D3DTRANSFORMSTATETYPE(1), &m), 0);
    EXPECT_LT(device_->SetTransform(D3DTS_WORLD, nullptr), 0);
    EXPECT_LT(device_->GetTransform(D3DTS_WORLD, nullptr), 0);

    D3DMATERIAL8 material = {};
    material.Diffuse = {0.25f, 0.5f, 0.75f, 1.0f};
    material.Power = 8.0f;
    ASSERT_EQ(device_->SetMaterial(&material), D3D_OK);
    D3DMATERIAL8 got = {};
    ASSERT_EQ(device_->GetMaterial(&got), D3D_OK);
    EXPECT_EQ(std::memcmp(&got, &material, sizeof(got)), 0);
    EXPECT_LT(device_->SetMaterial(nullptr), 0);
}

TEST_F(NewDeviceTest, ResourcesKeepTheDeviceAliveAndEveryCountReachesZero) {
    IDirect3DTexture8* texture = nullptr;
    ASSERT_EQ(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture),
              D3D_OK);
    IDirect3DVertexBuffer8* vertices = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(36, 0, D3DFVF_XYZ, D3DPOOL_SYSTEMMEM, &vertices), D3D_OK);
    IDirect3DIndexBuffer8* indices = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices), D3D_OK);
    IDirect3DResource8* const resources[3] = {texture, vertices, indices};
    for (IDirect3DResource8* resource : resources) {
        IDirect3DDevice8* fromResource = nullptr;
        ASSERT_EQ(resource->GetDevice(&fromResource), D3D_OK);
        EXPECT_EQ(fromResource, device_);
        // The device: ours, the three resources', and the one GetDevice just handed out.
        EXPECT_EQ(fromResource->Release(), 4u);
    }
    EXPECT_EQ(texture->GetType(), D3DRTYPE_TEXTURE);
    EXPECT_EQ(vertices->GetType(), D3DRTYPE_VERTEXBUFFER);
    EXPECT_EQ(indices->GetType(), D3DRTYPE_INDEXBUFFER);
    IDirect3D8* direct3d = nullptr;
    ASSERT_EQ(device_->GetDirect3D(&direct3d), D3D_OK);
    EXPECT_EQ(direct3d, d3d_);
    EXPECT_EQ(direct3d->Release(), 2u);  // ours and the device's
    // Bound objects hold no reference.
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device_->SetStreamSource(0, vertices, 12), D3D_OK);
    ASSERT_EQ(device_->SetIndices(indices, 0), D3D_OK);
    EXPECT_EQ(vertices->AddRef(), 2u);
    EXPECT_EQ(vertices->Release(), 1u);

    // The program's teardown order: resources (still bound), device, Direct3D.
    EXPECT_EQ(device_->Release(), 3u);  // the resources still hold it
    EXPECT_EQ(texture->AddRef(), 2u);
    EXPECT_EQ(texture->Release(), 1u);
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(indices->Release(), 0u);
    EXPECT_EQ(vertices->Release(), 0u);  // takes the device with it
    device_ = nullptr;
    // The device held the Direct3D object: it is now the only reference.
    EXPECT_EQ(d3d_->AddRef(), 2u);
    EXPECT_EQ(d3d_->Release(), 1u);
}

// The program releases its graphics after the user closed (destroyed) the window.
TEST_F(NewDeviceTest, ADestroyedWindowLeavesADeviceThatOnlyRefusesAndReleases) {
    IDirect3DTexture8* texture = Texture(1, 1, {0xffffffff});
    ASSERT_NE(texture, nullptr);
    texture->AddRef();  // released below, with the window gone
    TestMesh* mesh = Mesh(kPlainFvf, std::vector<PlainVertex>{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}});
    ASSERT_EQ(device_->SetTexture(0, texture), D3D_OK);
    delete window_;
    window_ = nullptr;

    EXPECT_LT(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), 0);
    EXPECT_LT(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE), 0);
    ASSERT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_LT(DrawIndexed(mesh, 0, 3), 0);
    ASSERT_EQ(device_->EndScene(), D3D_OK);
    EXPECT_LT(device_->Present(nullptr, nullptr, nullptr, nullptr), 0);
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(d3d8::ReadBackBuffer(device_, &w, &h, &pixels));
    BYTE* at = nullptr;
    EXPECT_LT(mesh->vertices->Lock(0, 0, &at, 0) == D3D_OK ? mesh->vertices->Unlock() : E_FAIL, 0);
    IDirect3DTexture8* another = nullptr;
    EXPECT_LT(device_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &another), 0);

    EXPECT_EQ(texture->Release(), 1u);  // the fixture's reference goes at teardown
}

TEST_F(NewDeviceTest, DeviceHoldsTheDirect3DObject) {
    EXPECT_EQ(d3d_->Release(), 1u);  // the device's reference remains
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
    d3d_ = nullptr;  // gone with the device
}

// A driver that refuses a shader: its log becomes the reason the failing call gives (the line a
// failed start prints), and nothing reaches standard error by itself. A stand-in GL compiles
// nothing, so no display is needed.
namespace refusing_gl {
GLuint APIENTRY CreateShader(GLenum) { return 7; }
void APIENTRY ShaderSource(GLuint, GLsizei, const GLchar* const*, const GLint*) {}
void APIENTRY CompileShader(GLuint) {}
void APIENTRY GetShaderiv(GLuint, GLenum, GLint* value) { *value = GL_FALSE; }
void APIENTRY GetShaderInfoLog(GLuint, GLsizei size, GLsizei*, GLchar* log) {
    std::snprintf(log, size_t(size), "0:12(3): error: `frob' undeclared\n");
}
void APIENTRY DeleteShader(GLuint) {}
}  // namespace refusing_gl

TEST(DeviceShaders, ARefusedShaderIsTheReasonAndWritesNothing) {
    d3d8::GlApi gl;
    gl.glCreateShader = refusing_gl::CreateShader;
    gl.glShaderSource = refusing_gl::ShaderSource;
    gl.glCompileShader = refusing_gl::CompileShader;
    gl.glGetShaderiv = refusing_gl::GetShaderiv;
    gl.glGetShaderInfoLog = refusing_gl::GetShaderInfoLog;
    gl.glDeleteShader = refusing_gl::DeleteShader;
    diagnostics::ClearFailure();
    d3d8::FixedFunctionProgram program;
    testing::internal::CaptureStderr();
    const bool built = program.Build(gl, d3d8::MakeVariant(0, false));
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(built);
    EXPECT_EQ(program.program, 0u);
    EXPECT_STREQ(
        diagnostics::LastFailure(),
        "the OpenGL driver could not build the device's shaders: the vertex shader does not compile: "
        "0:12(3): error: `frob' undeclared ");
    // Under VARNELLE_DEBUG=1 the trace prints the same reason, once.
    EXPECT_EQ(written, diagnostics::TraceEnabled()
                           ? "varnelle: d3d8: " + std::string(diagnostics::LastFailure()) + "\n"
                           : "");
}

}  // namespace
}  // namespace d3d8test
