// What the scene programs (scenes.cpp, creation.cpp, references.cpp) set up alike on our
// platform layer and on the system's: their window class, and the device the scene asks for.
#ifndef VARNELLE_TESTS_SCENES_SCENE_SETUP_H
#define VARNELLE_TESTS_SCENES_SCENE_SETUP_H

#include <windows.h>
#include <d3d8.h>
#include <string.h>

// A class of nothing but its name and procedure; false when it cannot be registered.
inline bool RegisterWindowClass(HINSTANCE instance, const char* name, WNDPROC procedure) {
    WNDCLASSEXA windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = name;
    return RegisterClassExA(&windowClass) != 0;
}

// Default processing alone, for the programs whose windows only hold a device.
inline LRESULT CALLBACK DefaultProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A windowed device of the window's client size, as the program asks for it: DISCARD, the
// display's format, a 16-bit depth buffer.
inline D3DPRESENT_PARAMETERS WindowedParameters(D3DFORMAT format) {
    D3DPRESENT_PARAMETERS parameters;
    memset(&parameters, 0, sizeof parameters);
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.BackBufferFormat = format;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    return parameters;
}

#endif
