// Reading what a window shows on the X server, for tests of Present. Kept apart because
// Xlib's macros collide with GoogleTest's names.
#ifndef VARNELLE_TESTS_D3D8_WINDOW_CAPTURE_H
#define VARNELLE_TESTS_D3D8_WINDOW_CAPTURE_H

#include <windows.h>

#include <cstdint>
#include <vector>

namespace d3d8test {

// The window's top-left width x height pixels, rows top first, 0xFFRRGGBB. Empty when the
// window is not an X11 window or cannot be read.
std::vector<uint32_t> WindowPixels(HWND window, int width, int height);

}  // namespace d3d8test

#endif
