// Window pixels from the X server (window_capture.h).
#include "window_capture.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "sdl_window.h"
#include "win32_internal.h"

namespace d3d8test {

// Finds the SDL window and its X11 handles, fetches the rectangle from the server as one image,
// and unpacks it row by row with alpha forced to 0xFF.
std::vector<uint32_t> WindowPixels(HWND window, int width, int height) {
    std::vector<uint32_t> pixels;
    SDL_SysWMinfo info;
    // SDL reads this version before filling the struct, so it is set first.
    SDL_VERSION(&info.version);
    SDL_Window* sdl = win32::SdlWindowOf(window);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return pixels;
    Display* display = info.info.x11.display;
    // Waits until requests already sent on this connection are processed.
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels.push_back(uint32_t(XGetPixel(image, x, y)) | 0xff000000u);
    XDestroyImage(image);
    return pixels;
}

}  // namespace d3d8test
