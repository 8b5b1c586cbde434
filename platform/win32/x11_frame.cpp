// What the X11 window manager puts around our windows, asked before a window is ever mapped,
// so that CreateWindowExA's outer size can be met: the client area is made that much smaller.
// Implemented: EWMH _NET_REQUEST_FRAME_EXTENTS / _NET_FRAME_EXTENTS, and the window's WM_CLASS
// (its Win32 class name). Without a window manager that answers, there is no frame.
// Left out: other video drivers (Wayland draws frames client-side or not at all: no frame is
// reported), frames that change after mapping (theme changes).
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "sdl_window.h"

namespace win32 {
namespace {

// How long a window manager may take to answer; an EWMH manager answers in one round trip.
constexpr Uint32 kAnswerTimeoutMs = 500;

bool badWindow = false;
int NoteError(Display*, XErrorEvent*) {
    badWindow = true;
    return 0;
}

// Reads a 32-bit property into values; returns how many items it had (0 when missing).
unsigned long ReadLongs(Display* d, ::Window w, Atom property, Atom type, long* values,
                        unsigned long capacity) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, property, 0, static_cast<long>(capacity), False, type, &actualType,
                           &actualFormat, &count, &remaining, &data) != Success)
        return 0;
    unsigned long got = 0;
    if (data != nullptr && actualType == type && actualFormat == 32) {
        // Xlib hands 32-bit items as longs.
        const long* items = reinterpret_cast<const long*>(data);
        for (; got < count && got < capacity; got++) values[got] = items[got];
    }
    if (data != nullptr) XFree(data);
    return got;
}

// An EWMH window manager runs when the root's check window exists and names itself.
bool ManagerRunning(Display* d, ::Window root) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    long child = 0;
    if (ReadLongs(d, root, check, XA_WINDOW, &child, 1) != 1) return false;
    // A manager that died leaves the property behind, naming a window that is gone.
    XSync(d, False);
    badWindow = false;
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(NoteError);
    long self = 0;
    const unsigned long n = ReadLongs(d, static_cast<::Window>(child), check, XA_WINDOW, &self, 1);
    XSync(d, False);
    XSetErrorHandler(previous);
    return !badWindow && n == 1 && self == child;
}

bool Supports(Display* d, ::Window root, Atom feature) {
    const Atom supported = XInternAtom(d, "_NET_SUPPORTED", True);
    if (supported == None) return false;
    long atoms[512];
    const unsigned long n = ReadLongs(d, root, supported, XA_ATOM, atoms, 512);
    for (unsigned long i = 0; i < n; i++)
        if (static_cast<Atom>(atoms[i]) == feature) return true;
    return false;
}

}  // namespace

bool QueryFrameExtents(SDL_Window* window, FrameExtents* extents) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* d = info.info.x11.display;
    const ::Window w = info.info.x11.window;
    const ::Window root = DefaultRootWindow(d);

    if (!ManagerRunning(d, root)) return false;
    const Atom request = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom frame = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    if (!Supports(d, root, request)) return false;

    XEvent event;
    ZeroMemory(&event, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = request;
    event.xclient.format = 32;
    XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(d);

    // Polled rather than waited for as an event: SDL owns this display's event stream.
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        XSync(d, False);
        long values[4];
        if (ReadLongs(d, w, frame, XA_CARDINAL, values, 4) == 4) {
            extents->left = static_cast<int>(values[0]);
            extents->right = static_cast<int>(values[1]);
            extents->top = static_cast<int>(values[2]);
            extents->bottom = static_cast<int>(values[3]);
            return true;
        }
        if (SDL_GetTicks() - start > kAnswerTimeoutMs) return false;
        SDL_Delay(1);
    }
}

bool SetWindowClass(SDL_Window* window, const char* className) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    XClassHint hint;
    hint.res_name = const_cast<char*>(className);
    hint.res_class = const_cast<char*>(className);
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    XFlush(info.info.x11.display);
    return true;
}

}  // namespace win32
