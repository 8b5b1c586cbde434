// IDirect3D8 and Direct3DCreate8: the one adapter is the host's display (SDL's first display,
// or the browser's screen: gl_context.h).
// Implemented: Direct3DCreate8 for SDK version 120 only (any other gives NULL, as a runtime of
// another version would); GetAdapterDisplayMode from the host's desktop mode (in the browser the screen's
// size, refresh rate 0), always reported as X8R8G8B8; CreateDevice for adapter 0, HAL, windowed, with one of the three vertex
// processing modes and any single presentation interval (applied by the device, or refused where the
// display cannot wait); CheckDeviceFormat for textures (usage 0) of every format CreateTexture
// takes (texture.cpp's rows), the S3TC ones only where the GL has S3TC, and for the depth
// formats CreateDevice takes.
// Whether the GL has S3TC is known once a device has been made; asked before that, a context of
// the host's own finds out, once (a hidden window, or a small canvas in the browser).
// Left out (refused): other adapters and device types, full-screen devices, multisampling,
// pure devices, multithreaded devices, back buffer formats other than X8R8G8B8/A8R8G8B8 and depth formats the
// texel table has no depth-stencil row for (it has D16, D24X8, D24S8 and D32).
#include <new>

#include "device_impl.h"
#include "diagnostics.h"
#include "gl_context.h"
#include "win32_internal.h"

namespace d3d8 {

HRESULT Direct3D::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
    return diagnostics::Guarded("IDirect3D8::GetAdapterDisplayMode", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (adapter != D3DADAPTER_DEFAULT || mode == nullptr)
                                        return D3DERR_INVALIDCALL;
                                    return HostDisplayMode(mode);
                                });
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) {
    return diagnostics::Guarded(
        "IDirect3D8::CheckDeviceFormat", diagnostics::Call::Method, [&]() -> HRESULT {
            if (adapter != D3DADAPTER_DEFAULT) return D3DERR_INVALIDCALL;
            if (deviceType != D3DDEVTYPE_HAL || adapterFormat != D3DFMT_X8R8G8B8)
                return D3DERR_NOTAVAILABLE;
            if (resourceType == D3DRTYPE_TEXTURE && usage == 0) {
                // The same rows as CreateTexture's, so that the two never disagree.
                const GlTexelFormat* gl = FindGlTexelFormat(checkFormat);
                if (gl == nullptr || texel::FindFormat(checkFormat) == nullptr)
                    return D3DERR_NOTAVAILABLE;
                if (gl->needsS3tc && !S3tcAvailable()) return D3DERR_NOTAVAILABLE;
                return D3D_OK;
            }
            // The depth-stencil rows of the texel table, the same ones CreateDevice takes.
            if (resourceType == D3DRTYPE_SURFACE && usage == D3DUSAGE_DEPTHSTENCIL &&
                texel::FindDepthFormat(checkFormat) != nullptr)
                return D3D_OK;
            return D3DERR_NOTAVAILABLE;
        });
}

void Direct3D::NoteS3tc(bool available) { s3tc_ = available ? 1 : 0; }

bool Direct3D::S3tcAvailable() {
    if (pretendNoS3tc_) return false;
    if (s3tc_ < 0) {
        // No device yet: ask a context of our own.
        const bool found = HostHasS3tc();
        s3tc_ = found ? 1 : 0;
    }
    return s3tc_ == 1;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                               DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                               IDirect3DDevice8** device) {
    // Every refusal leaves a reason for the program's failed-start report.
    diagnostics::ClearFailure();
    const HRESULT status =
        diagnostics::Guarded("IDirect3D8::CreateDevice", diagnostics::Call::Method, [&] {
            return CreateDeviceChecked(adapter, deviceType, focusWindow, behaviorFlags, parameters,
                                       device);
        });
    if (FAILED(status) && diagnostics::LastFailure()[0] == '\0')
        diagnostics::SetFailure("the device was refused (0x%08X)", unsigned(status));
    return status;
}

HRESULT Direct3D::CreateDeviceChecked(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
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
    // A multithreaded device would have every call serialised and made on whichever thread
    // calls; ours draws through an OpenGL context current on the thread that made it, and its
    // objects' reference counts are plain counters. Refused rather than accepted and ignored.
    if (behaviorFlags & D3DCREATE_MULTITHREADED) {
        diagnostics::SetFailure("D3DCREATE_MULTITHREADED is not supported: the device's calls are "
                                "not serialised and must all come from the thread that made it");
        return D3DERR_INVALIDCALL;
    }
    if (behaviorFlags & ~DWORD(processing | D3DCREATE_FPU_PRESERVE)) return D3DERR_NOTAVAILABLE;
    switch (parameters->FullScreen_PresentationInterval) {
        case D3DPRESENT_INTERVAL_DEFAULT:
        case D3DPRESENT_INTERVAL_ONE:
        case D3DPRESENT_INTERVAL_TWO:
        case D3DPRESENT_INTERVAL_THREE:
        case D3DPRESENT_INTERVAL_FOUR:
        case D3DPRESENT_INTERVAL_IMMEDIATE:
            break;  // applied by the device, or refused there when the display cannot
        default:
            diagnostics::SetFailure("0x%X is not a presentation interval",
                                    unsigned(parameters->FullScreen_PresentationInterval));
            return D3DERR_INVALIDCALL;
    }
    if (!parameters->Windowed || parameters->MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_NOTAVAILABLE;
    if (parameters->BackBufferCount > 1) return D3DERR_NOTAVAILABLE;
    if (parameters->SwapEffect < D3DSWAPEFFECT_DISCARD ||
        parameters->SwapEffect > D3DSWAPEFFECT_COPY_VSYNC)
        return D3DERR_INVALIDCALL;
    const D3DFORMAT color = parameters->BackBufferFormat;
    if (color != D3DFMT_UNKNOWN && color != D3DFMT_X8R8G8B8 && color != D3DFMT_A8R8G8B8)
        return D3DERR_NOTAVAILABLE;
    if (parameters->EnableAutoDepthStencil &&
        texel::FindDepthFormat(parameters->AutoDepthStencilFormat) == nullptr)
        return D3DERR_NOTAVAILABLE;

    // Presentation goes to hDeviceWindow when given, else to the focus window.
    HWND window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : focusWindow;
    if (!HostHasWindow(window)) return D3DERR_INVALIDCALL;

    Device* made = nullptr;
    const HRESULT status = Device::Create(this, window, parameters, &made);
    if (FAILED(status)) return status;
    *device = made;
    return D3D_OK;
}

Direct3D::~Direct3D() { win32::ReleaseVideo(); }

}  // namespace d3d8

IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion) {
    diagnostics::ClearFailure();
    return diagnostics::Guarded("Direct3DCreate8", nullptr, [&]() -> IDirect3D8* {
        if (sdkVersion != D3D_SDK_VERSION) {
            diagnostics::SetFailure("this Direct3D 8 runtime is version %u, the program wants %u",
                                    unsigned(D3D_SDK_VERSION), unsigned(sdkVersion));
            return nullptr;
        }
        // The object holds video for its life, started as windows start it, so that no display
        // means a clean refusal rather than SDL's noisy probing or its invisible fallback.
        if (!win32::AcquireVideo()) return nullptr;
        IDirect3D8* made = new (std::nothrow) d3d8::Direct3D;
        if (made == nullptr) {
            win32::ReleaseVideo();
            diagnostics::SetFailure("out of memory");
        }
        return made;
    });
}
