// What other parts of our platform layer (the Direct3D device, the process start-up) need from
// the window layer: a window's SDL window and client area, and SDL video's lifetime. Not part of
// the Win32 surface the program sees.
#ifndef VARNELLE_WIN32_INTERNAL_H
#define VARNELLE_WIN32_INTERNAL_H

#include <windows.h>

struct SDL_Window;

namespace win32 {

#ifdef __EMSCRIPTEN__
// The CSS selector of the canvas behind a live top-level window ("#canvas"), or null for a
// null, destroyed or unknown handle (the desktop window included).
const char* CanvasOf(HWND window);
#else
// The SDL window behind a live top-level window, or null for a null, destroyed or unknown
// handle (the desktop window included). Every SDL window made by CreateWindowExA is created
// with SDL_WINDOW_OPENGL so a device can draw into it.
SDL_Window* SdlWindowOf(HWND window);
#endif

// The client area's current size in pixels; false for an unknown window. A minimised window's
// client area is 0 x 0, as GetClientRect reports it on Win32.
bool ClientSize(HWND window, int* width, int* height);

// SDL video, owned by video.cpp alone: users take a reference and give it back, and video
// runs while any is held. It starts the way windows need it: on the window system the
// environment names (DISPLAY, else WAYLAND_DISPLAY, unless SDL_VIDEODRIVER chooses one), never
// on SDL's invisible off-screen fallback, without SDL's signal handlers. AcquireVideo is false,
// with the reason recorded (diagnostics.h) and no reference taken, when there is no window
// system; each true is undone by one ReleaseVideo.
bool AcquireVideo();
void ReleaseVideo();
// Ends video whatever is still held (the window layer's reference, an IDirect3D8 object a
// program never released) and closes SDL: process start-up runs it at exit.
void EndVideo();

// The process start-up around WinMain (startup.cpp's main): the command line without the
// program's name, then winMain's result as the exit status. An exception that leaves winMain
// (or the start-up itself) ends the run as a failed start does: one line on stderr,
// "<program>: <reason>", and status 1, rather than std::terminate's abort.
using WinMainFunction = int(WINAPI*)(HINSTANCE, HINSTANCE, LPSTR, int);
int RunProcess(int argc, char** argv, WinMainFunction winMain);

}  // namespace win32

#endif
