// What other parts of our platform layer (the Direct3D device, the process start-up) and the
// tests need from the window layer: the window system's lifetime and a window's native surface
// (both declared with the rest of the window system, window_system.h), a window's client area,
// and the process start-up. Not part of the Win32 surface the program sees.
#ifndef VARNELLE_WIN32_INTERNAL_H
#define VARNELLE_WIN32_INTERNAL_H

#include <windows.h>

#include "window_system.h"

namespace win32 {

// The client area's current size in pixels; false for an unknown window. A minimised window's
// client area is 0 x 0, as GetClientRect reports it on Win32.
bool ClientSize(HWND window, int* width, int* height);

// The process start-up around WinMain (startup.cpp's main): the command line without the
// program's name, then winMain's result as the exit status. An exception that leaves winMain
// (or the start-up itself) ends the run as a failed start does: one line on stderr,
// "<program>: <reason>", and status 1, rather than std::terminate's abort.
using WinMainFunction = int(WINAPI*)(HINSTANCE, HINSTANCE, LPSTR, int);
int RunProcess(int argc, char** argv, WinMainFunction winMain);

}  // namespace win32

#endif
