// The entry routine: window class, main window, graphics start-up, the message loop that draws
// a frame whenever no message waits, and the teardown.
#include "app/main_window.h"

#include <stdio.h>

#include <d3dx8.h>

#include "scene/scene.h"

namespace {

const char kClassName[] = "Quillfen";
const char kWindowTitle[] = "Quillfen 06: Varnelle";

const WNDCLASSEXA kWindowClass = {
    sizeof(WNDCLASSEXA),  // 48 bytes on the 32-bit platform
    CS_CLASSDC,
    HandleWindowMessage,
    0,
    0,
    NULL,  // hInstance, filled at run time
    NULL,  // no icon: the executable's own icon is not the class's
    NULL,
    NULL,
    NULL,
    kClassName,
    NULL,
};

// A failed start still tears down as a normal run does, but the user is told in one line which
// step failed and why, and the process says so in its exit status. The reason is taken before
// the teardown, which may record reasons of its own.
int ReportFailedStart(const char* step, const char* reason) {
    if (reason[0] != '\0')
        fprintf(stderr, "varnelle: %s: %s\n", step, reason);
    else
        fprintf(stderr, "varnelle: %s\n", step);
    return 1;
}

}  // namespace

LRESULT CALLBACK HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    WNDCLASSEXA windowClass = kWindowClass;
    windowClass.hInstance = GetModuleHandleA(NULL);
    RegisterClassExA(&windowClass);

    HWND window = CreateWindowExA(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 100, 100, 300,
                                  300, GetDesktopWindow(), NULL, windowClass.hInstance, NULL);

    const char* failedStep = NULL;
    char reason[512] = "";
    if (FAILED(StartGraphics(window))) {
        failedStep = "no Direct3D device could be created";
    } else if (FAILED(LoadModel())) {
        failedStep = "the model \"Tiger.x\" could not be loaded";
    } else {
        ShowWindow(window, SW_SHOWDEFAULT);
        UpdateWindow(window);

        MSG msg;
        ZeroMemory(&msg, sizeof(msg));
        while (msg.message != WM_QUIT) {
            if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            } else {
                DrawFrame();
            }
        }
    }

    if (failedStep != NULL) snprintf(reason, sizeof reason, "%s", D3DXGetLastErrorText());

    ReleaseGraphics();
    UnregisterClassA(kClassName, windowClass.hInstance);

    if (failedStep != NULL) return ReportFailedStart(failedStep, reason);
    return 0;
}
