// What CreateDevice answers for the behaviour flags and presentation parameters a windowed
// device may be asked for, through the Direct3D 8 interface alone: built for Linux it asks our
// device, built with MinGW-w64 the system's d3d8.dll (Wine's, in the tests). creation.py runs
// both and compares the answers.
//
// One window, one device at a time; each case prints "NAME 0xSTATUS" on standard output, and
// "done" follows the last. A device that is made is cleared, presented once and released.
#include <windows.h>
#include <d3d8.h>
#include <stdio.h>
#include <string.h>

#include "scene_setup.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

const DWORD kSoftware = D3DCREATE_SOFTWARE_VERTEXPROCESSING;

struct Case {
    const char* name;
    DWORD flags;
    UINT interval;
    D3DSWAPEFFECT swap;
};

const Case kCases[] = {
    {"default", kSoftware, D3DPRESENT_INTERVAL_DEFAULT, D3DSWAPEFFECT_DISCARD},
    {"fpu_preserve", kSoftware | D3DCREATE_FPU_PRESERVE, D3DPRESENT_INTERVAL_DEFAULT,
     D3DSWAPEFFECT_DISCARD},
    {"multithreaded", kSoftware | D3DCREATE_MULTITHREADED, D3DPRESENT_INTERVAL_DEFAULT,
     D3DSWAPEFFECT_DISCARD},
    {"interval_immediate", kSoftware, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_DISCARD},
    {"interval_one", kSoftware, D3DPRESENT_INTERVAL_ONE, D3DSWAPEFFECT_DISCARD},
    {"interval_two", kSoftware, D3DPRESENT_INTERVAL_TWO, D3DSWAPEFFECT_DISCARD},
    {"interval_three", kSoftware, D3DPRESENT_INTERVAL_THREE, D3DSWAPEFFECT_DISCARD},
    {"interval_four", kSoftware, D3DPRESENT_INTERVAL_FOUR, D3DSWAPEFFECT_DISCARD},
    {"interval_one_and_two", kSoftware, D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO,
     D3DSWAPEFFECT_DISCARD},
    {"interval_sixteen", kSoftware, 16, D3DSWAPEFFECT_DISCARD},
    {"copy_vsync", kSoftware, D3DPRESENT_INTERVAL_DEFAULT, D3DSWAPEFFECT_COPY_VSYNC},
    {"copy_vsync_immediate", kSoftware, D3DPRESENT_INTERVAL_IMMEDIATE, D3DSWAPEFFECT_COPY_VSYNC},
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!RegisterWindowClass(instance, "VarnelleCreation", DefaultProcedure)) {
        printf("failed RegisterClassExA\n");
        return 1;
    }
    HWND window = CreateWindowExA(0, "VarnelleCreation", "creation", WS_POPUP | WS_VISIBLE, 10, 10,
                                  32, 32, NULL, NULL, instance, NULL);
    IDirect3D8* direct3d = window != NULL ? Direct3DCreate8(D3D_SDK_VERSION) : NULL;
    if (direct3d == NULL) {
        printf("failed %s\n", window == NULL ? "CreateWindowExA" : "Direct3DCreate8");
        return 1;
    }
    Pump();
    for (const Case& c : kCases) {
        D3DPRESENT_PARAMETERS parameters;
        memset(&parameters, 0, sizeof parameters);
        parameters.Windowed = TRUE;
        parameters.SwapEffect = c.swap;
        parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
        parameters.FullScreen_PresentationInterval = c.interval;
        IDirect3DDevice8* device = NULL;
        const HRESULT status = direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                                      c.flags, &parameters, &device);
        if (device != NULL) {
            device->Clear(0, NULL, D3DCLEAR_TARGET, 0xff000080, 1.0f, 0);
            device->Present(NULL, NULL, NULL, NULL);
            device->Release();
        }
        printf("%s 0x%08x\n", c.name, static_cast<unsigned>(status));
        fflush(stdout);
        Pump();
    }
    direct3d->Release();
    DestroyWindow(window);
    UnregisterClassA("VarnelleCreation", instance);
    printf("done\n");
    fflush(stdout);
    return 0;
}
