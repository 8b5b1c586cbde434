// IDirect3D8 and Direct3DCreate8: the one adapter is SDL's first display.
// Implemented: Direct3DCreate8 for SDK version 120 only (any other gives NULL, as a runtime of
// another version would); GetAdapterDisplayMode from SDL's desktop mode, always reported as
// X8R8G8B8; CreateDevice for adapter 0, HAL, windowed, with one of the three vertex
// processing modes.
// Left out (refused): other adapters and device types, full-screen devices, multisampling,
// pure devices, back buffer formats other than X8R8G8B8/A8R8G8B8 and depth formats other than
// D16/D24X8/D24S8/D32.
#include <SDL.h>

#include <new>

#include "device_impl.h"
#include "diagnostics.h"
#include "win32_internal.h"

namespace d3d8 {
namespace {

class Direct3D final : public IDirect3D8 {
public:
    HRESULT QueryInterface(const void*, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter != D3DADAPTER_DEFAULT || mode == nullptr) return D3DERR_INVALIDCALL;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
            diagnostics::SetFailure("the display's mode could not be read (%s)", SDL_GetError());
            return D3DERR_NOTAVAILABLE;
        }
        mode->Width = UINT(desktop.w);
        mode->Height = UINT(desktop.h);
        mode->RefreshRate = UINT(desktop.refresh_rate);
        mode->Format = D3DFMT_X8R8G8B8;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                         DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice8** device) override {
        diagnostics::ClearFailure();
        const HRESULT status = CreateDeviceChecked(adapter, deviceType, focusWindow,
                                                   behaviorFlags, parameters, device);
        if (FAILED(status) && diagnostics::LastFailure()[0] == '\0')
            diagnostics::SetFailure("the device was refused (0x%08X)", unsigned(status));
        return status;
    }

private:
    ~Direct3D() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    HRESULT CreateDeviceChecked(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                IDirect3DDevice8** device) {
        if (device == nullptr) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != D3DADAPTER_DEFAULT || parameters == nullptr) return D3DERR_INVALIDCALL;
        if (deviceType != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
        const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                  D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                  D3DCREATE_MIXED_VERTEXPROCESSING);
        if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
            processing != D3DCREATE_MIXED_VERTEXPROCESSING)
            return D3DERR_INVALIDCALL;
        if (behaviorFlags & ~DWORD(processing | D3DCREATE_FPU_PRESERVE | D3DCREATE_MULTITHREADED))
            return D3DERR_NOTAVAILABLE;
        if (!parameters->Windowed || parameters->MultiSampleType != D3DMULTISAMPLE_NONE)
            return D3DERR_NOTAVAILABLE;
        if (parameters->BackBufferCount > 1) return D3DERR_NOTAVAILABLE;
        if (parameters->SwapEffect < D3DSWAPEFFECT_DISCARD ||
            parameters->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
            return D3DERR_INVALIDCALL;
        const D3DFORMAT color = parameters->BackBufferFormat;
        if (color != D3DFMT_UNKNOWN && color != D3DFMT_X8R8G8B8 && color != D3DFMT_A8R8G8B8)
            return D3DERR_NOTAVAILABLE;
        if (parameters->EnableAutoDepthStencil) {
            const D3DFORMAT depth = parameters->AutoDepthStencilFormat;
            if (depth != D3DFMT_D16 && depth != D3DFMT_D24X8 && depth != D3DFMT_D24S8 &&
                depth != D3DFMT_D32)
                return D3DERR_NOTAVAILABLE;
        }

        // Presentation goes to hDeviceWindow when given, else to the focus window.
        HWND window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
        SDL_Window* sdlWindow = win32::SdlWindowOf(window);
        if (sdlWindow == nullptr) {
            const char* windowFailure = win32::LastWindowFailure();
            if (windowFailure[0] != '\0')
                diagnostics::SetFailure("%s", windowFailure);
            else
                diagnostics::SetFailure("there is no window to draw into");
            return D3DERR_INVALIDCALL;
        }

        Device* made = nullptr;
        const HRESULT status = Device::Create(this, window, sdlWindow, parameters, &made);
        if (FAILED(status)) return status;
        *device = made;
        return D3D_OK;
    }

    ULONG references_ = 1;
};

}  // namespace
}  // namespace d3d8

IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion) {
    diagnostics::ClearFailure();
    if (sdkVersion != D3D_SDK_VERSION) {
        diagnostics::SetFailure("this Direct3D 8 runtime is version %u, the program wants %u",
                                unsigned(D3D_SDK_VERSION), unsigned(sdkVersion));
        return nullptr;
    }
    // Started as windows start it, so that no display means a clean refusal rather than SDL's
    // noisy probing or its invisible fallback. SDL counts initialisations: this one is undone
    // when the object goes.
    if (!win32::AcquireVideo()) return nullptr;
    IDirect3D8* made = new (std::nothrow) d3d8::Direct3D;
    if (made == nullptr) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        diagnostics::SetFailure("out of memory");
    }
    return made;
}
