// What the start-up benchmarks share: finding the program's window on the X server by its title,
// and timing a process from its start to its first frame on screen.
#ifndef VARNELLE_BENCH_X11_WINDOW_H
#define VARNELLE_BENCH_X11_WINDOW_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace bench {

inline const char kTitle[] = "Quillfen 06: Varnelle";

// Installed while windows come and go under the search: a window that vanished is not an error.
inline int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// The first window titled kTitle in the tree under top, or 0.
inline Window FindTitled(Display* display, Window top) {
    char* name = nullptr;
    if (XFetchName(display, top, &name) && name != nullptr) {
        const bool match = std::strcmp(name, kTitle) == 0;
        XFree(name);
        if (match) return top;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, top, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; i++) found = FindTitled(display, children[i]);
    if (children != nullptr) XFree(children);
    return found;
}

// Starts program in folder and watches the server until showsFrame(display, window) is true
// for its window; atFrame(child) runs at that moment, while the process still runs. Returns the
// milliseconds from fork to then, or a negative value when the process ends without a frame or
// none is shown within timeoutSeconds. The process is ended either way. The clock starts just
// before fork and stops at the first read that shows the frame, so every program timed this
// way pays the same watching cost; the poll interval (0.5 ms) bounds the error.
template <typename ShowsFrame, typename AtFrame>
double TimeToFirstFrame(Display* display, const char* program, const std::string& folder,
                        double timeoutSeconds, ShowsFrame showsFrame, AtFrame atFrame) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return -1;
    double elapsed = -1;
    Window window = 0;
    while (std::chrono::duration<double>(Clock::now() - start).count() < timeoutSeconds) {
        if (window == 0) window = FindTitled(display, DefaultRootWindow(display));
        if (window != 0 && showsFrame(display, window)) {
            elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            atFrame(child);
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return -1;  // ended without a frame
        usleep(500);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    // Let the server forget the window before the next start.
    XSync(display, False);
    usleep(100000);
    return elapsed;
}

}  // namespace bench

#endif
