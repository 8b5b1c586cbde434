// Start-up benchmark: from starting the process to its first presented frame being on screen,
// for the real program on the shipped model against a bare SDL + OpenGL program that opens the
// same window and presents one cleared frame (bare_window.cpp), alternating, in the same run.
// Prints the median of each and the ratio ours / bare (target <= 1.3).
//
// Neither program is changed or told anything: the benchmark is an X client of its own that
// watches the server for a window with the program's title and reads back one pixel near its
// top-left corner (the background there, blue in both) until it is the presented colour
// (bench::TimeToFirstFrame), so both sides pay the same watching cost.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "x11_window.h"

namespace {

using bench::IgnoreErrors;

// True once the window's pixel (8, 8) is the presented blue.
bool ShowsFrame(Display* display, Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return false;
    XImage* image = XGetImage(display, window, 8, 8, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return (pixel & 0xffffff) == 0x0000ff;
}

// Milliseconds from fork to the first frame on screen, or a negative value on failure.
double TimeToFirstFrame(Display* display, const char* program, const std::string& folder) {
    return bench::TimeToFirstFrame(display, program, folder, 60, ShowsFrame, [](pid_t) {});
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (rounds < 1) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_startup: no X display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreErrors);  // windows come and go while we look at them

    std::vector<double> ours, bare;
    for (int round = 0; round < rounds; round++) {
        const double o = TimeToFirstFrame(display, VARNELLE_PROGRAM, VARNELLE_ASSETS);
        const double b = TimeToFirstFrame(display, VARNELLE_BARE_WINDOW, VARNELLE_ASSETS);
        if (o < 0 || b < 0) {
            std::fprintf(stderr, "bench_startup: a program never showed its first frame (%s)\n",
                         o < 0 ? "ours" : "bare");
            return 1;
        }
        ours.push_back(o);
        bare.push_back(b);
    }
    const double o = Median(ours), b = Median(bare);
    std::printf(
        "start to first frame on screen, median of %d: ours %.1f ms (Tiger.x), bare SDL+GL %.1f ms\n",
        rounds, o, b);
    std::printf("  ratio %.3f (target <= 1.3) %s\n", o / b, o / b <= 1.3 ? "met" : "NOT met");
    std::printf("  ours:");
    for (double v : ours) std::printf(" %.1f", v);
    std::printf("\n  bare:");
    for (double v : bare) std::printf(" %.1f", v);
    std::printf("\n");
    XCloseDisplay(display);
    return 0;
}
