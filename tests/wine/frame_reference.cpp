// The Linux build's frame at any model angle, for comparing with the Windows build's frame.
// It is the program's own Scene (StartGraphics, LoadModel, DrawFrame) on our Linux platform,
// with one difference: the millisecond clock is this file's timeGetTime, which returns what
// the search below sets, so a frame can be drawn for any clock value.
//
//   wine_frame_reference ASSETS WIDTH HEIGHT FRAME.rgb FIRST_MS LAST_MS [OUT.rgb]
//
// draws a WIDTH x HEIGHT client area (no window manager: the window is its client area) for
// every millisecond from FIRST_MS to LAST_MS, compares each with FRAME.rgb (the Windows
// build's client area, rows top first, 8-bit RGB), and prints for the closest one:
//   best MS sum SUM max MAX over8 N over32 N over64 N
// (the sum of absolute channel differences, the largest, and how many pixels differ by more
// than 8, 32 and 64 in some channel). OUT.rgb, when given, receives the closest frame.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scene/scene.h"
#include "sdl_window.h"
#include "win32_internal.h"

namespace {

DWORD clockValue = 0;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// The client area as the X server has it, 8-bit RGB, rows top first; empty when unreadable.
std::vector<uint8_t> ClientPixels(HWND window, int width, int height) {
    std::vector<uint8_t> rgb;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_Window* sdl = win32::SdlWindowOf(window);
    if (sdl == nullptr || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11)
        return rgb;
    // The GL driver presents through this same connection: once it is synced, the frame is on
    // the server.
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) return rgb;
    rgb.reserve(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const unsigned long p = XGetPixel(image, x, y);
            rgb.push_back(uint8_t(p >> 16));
            rgb.push_back(uint8_t(p >> 8));
            rgb.push_back(uint8_t(p));
        }
    XDestroyImage(image);
    return rgb;
}

struct Difference {
    uint64_t sum = 0;
    int max = 0;
    size_t over8 = 0, over32 = 0, over64 = 0;
};

Difference Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference d;
    for (size_t i = 0; i < a.size(); i += 3) {
        int worst = 0;
        for (size_t c = 0; c < 3; c++) {
            const int delta = std::abs(int(a[i + c]) - int(b[i + c]));
            d.sum += uint64_t(delta);
            if (delta > worst) worst = delta;
        }
        if (worst > d.max) d.max = worst;
        d.over8 += worst > 8;
        d.over32 += worst > 32;
        d.over64 += worst > 64;
    }
    return d;
}

}  // namespace

DWORD WINAPI timeGetTime(void) { return clockValue; }

int main(int argc, char** argv) {
    if (argc != 7 && argc != 8) {
        fprintf(stderr, "usage: %s ASSETS WIDTH HEIGHT FRAME.rgb FIRST_MS LAST_MS [OUT.rgb]\n",
                argv[0]);
        return 2;
    }
    const int width = atoi(argv[2]), height = atoi(argv[3]);
    const long first = atol(argv[5]), last = atol(argv[6]);
    std::vector<uint8_t> windows(size_t(width) * size_t(height) * 3);
    FILE* in = fopen(argv[4], "rb");
    if (in == nullptr || fread(windows.data(), 1, windows.size(), in) != windows.size()) {
        fprintf(stderr, "cannot read %d x %d RGB pixels from %s\n", width, height, argv[4]);
        return 2;
    }
    fclose(in);
    if (chdir(argv[1]) != 0) {
        fprintf(stderr, "cannot enter %s\n", argv[1]);
        return 2;
    }
    atexit(win32::EndVideo);  // as the process start-up does

    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(NULL);
    windowClass.lpszClassName = "Quillfen";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "Quillfen", "frame reference", WS_OVERLAPPEDWINDOW, 100, 100,
                                  width, height, GetDesktopWindow(), NULL, windowClass.hInstance,
                                  NULL);
    if (FAILED(StartGraphics(window)) || FAILED(LoadModel())) {
        fprintf(stderr, "the Scene could not start\n");
        ReleaseGraphics();
        return 2;
    }
    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    MSG message;
    while (PeekMessageA(&message, NULL, 0, 0, PM_REMOVE)) DispatchMessageA(&message);

    long bestMs = first;
    Difference best;
    std::vector<uint8_t> bestFrame;
    bool any = false;
    for (long ms = first; ms <= last; ms++) {
        clockValue = DWORD(ms);
        DrawFrame();
        std::vector<uint8_t> ours = ClientPixels(window, width, height);
        if (ours.size() != windows.size()) {
            fprintf(stderr, "the window's pixels cannot be read\n");
            ReleaseGraphics();
            return 2;
        }
        const Difference d = Compare(ours, windows);
        if (!any || d.sum < best.sum) {
            any = true;
            best = d;
            bestMs = ms;
            bestFrame.swap(ours);
        }
    }
    ReleaseGraphics();
    printf("best %ld sum %llu max %d over8 %zu over32 %zu over64 %zu\n", bestMs,
           (unsigned long long)best.sum, best.max, best.over8, best.over32, best.over64);
    if (argc == 8) {
        FILE* out = fopen(argv[7], "wb");
        if (out == nullptr ||
            fwrite(bestFrame.data(), 1, bestFrame.size(), out) != bestFrame.size())
            return 2;
        fclose(out);
    }
    return 0;
}
