// What the desktop's window system (SDL2, window_system.h) shares among its own files and with
// the desktop's tests: a window's native record is its SDL window, and the X11 window manager's
// frame and class are asked of it directly (x11_frame.cpp). No shared file includes this.
#ifndef VARNELLE_WIN32_SDL_WINDOW_H
#define VARNELLE_WIN32_SDL_WINDOW_H

#include <windows.h>

#include "window_system.h"

struct SDL_Window;

namespace win32 {

// The SDL window behind a live top-level window, or null (NativeSurfaceOf).
inline SDL_Window* SdlWindowOf(HWND window) {
    return static_cast<SDL_Window*>(NativeSurfaceOf(window));
}
inline SDL_Window* SdlWindowOf(const Window& window) {
    return static_cast<SDL_Window*>(window.native);
}

// Frame extents a window manager will put around a not yet mapped window; false when none can
// be had (no window manager, not X11, no answer in time).
struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0;
};
bool QueryFrameExtents(SDL_Window* window, FrameExtents* extents);
// Names the window's X11 class; false when the window is not an X11 one.
bool SetWindowClass(SDL_Window* window, const char* className);

}  // namespace win32

#endif
