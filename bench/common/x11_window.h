// What the start-up benchmarks share: finding the program's window on the X server by its title.
#ifndef VARNELLE_BENCH_X11_WINDOW_H
#define VARNELLE_BENCH_X11_WINDOW_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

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

}  // namespace bench

#endif
