/* A small X11 helper for the end-to-end tests, for what the stock X tools cannot do reliably:
 *   x11_probe watch-maps SECONDS   report every window mapped anywhere on the display within
 *                                  SECONDS ("ready" once watching, then "mapped 0xID ..."
 *                                  lines as report_map writes them; ends early on end of
 *                                  standard input)
 *   x11_probe close 0xID           ask a window to close as a window manager's close button
 *                                  does: a WM_DELETE_WINDOW client message
 *   x11_probe geometry 0xID        print "client X Y W H" and "outer X Y W H" (the top-level
 *                                  frame window holding it; the same as the client without a
 *                                  window manager)
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int ignore_errors(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

/* One "mapped" line: the window, and whether it is where a user could see it when the map was
 * seen: "on-screen" when it is viewable and overlaps the screen, "off-screen" when viewable
 * but wholly outside it (such as a 1x1 helper window at -1,-1), "hidden" when an ancestor is
 * unmapped, "gone" when it was destroyed before it could be looked at; then its size and
 * place, and "override-redirect" for a window no window manager would manage (menus, helper
 * windows).
 * The look comes after the map, late on a loaded machine: the window may be destroyed between
 * the two requests that look at it (its place is then unknown, so it is "gone", never a window
 * at 0,0), and by then it may be gone altogether; override-redirect is taken from the map event
 * itself, so a gone window still says whether a window manager would have managed it. */
static void report_map(Display* d, Window w, Bool override_redirect) {
    XWindowAttributes a;
    const char* where = "gone";
    int x = 0, y = 0;
    a.width = a.height = 0;
    Window child;
    if (!XGetWindowAttributes(d, w, &a)) {
        /* destroyed before it could be looked at */
    } else if (a.map_state != IsViewable) {
        where = "hidden";
    } else if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) {
        /* destroyed between the two looks */
        x = y = 0;
    } else {
        const int sw = DisplayWidth(d, DefaultScreen(d)), sh = DisplayHeight(d, DefaultScreen(d));
        const int inside = x < sw && y < sh && x + a.width > 0 && y + a.height > 0;
        where = inside ? "on-screen" : "off-screen";
    }
    printf("mapped 0x%lx %s %dx%d%+d%+d%s\n", (unsigned long)w, where, a.width, a.height, x, y,
           override_redirect ? " override-redirect" : "");
}

/* Selects structure events on a window and all its descendants, so maps deep inside window
 * manager frames are seen too. New windows are added as they are created. */
static void watch_tree(Display* d, Window w) {
    XSelectInput(d, w, SubstructureNotifyMask);
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; i++) watch_tree(d, children[i]);
        if (children != NULL) XFree(children);
    }
}

static int watch_maps(Display* d, double seconds) {
    XSetErrorHandler(ignore_errors);
    watch_tree(d, DefaultRootWindow(d));
    XSync(d, False);
    printf("ready\n");
    fflush(stdout);
    const double end = now_seconds() + seconds;
    int fd = ConnectionNumber(d);
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == CreateNotify) {
                XSelectInput(d, e.xcreatewindow.window, SubstructureNotifyMask);
            } else if (e.type == MapNotify) {
                report_map(d, e.xmap.window, e.xmap.override_redirect);
                fflush(stdout);
            }
        }
        double left = end - now_seconds();
        if (left <= 0) return 0;
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
        int n = poll(fds, 2, (int)(left * 1000) + 1);
        if (n > 0 && (fds[1].revents & (POLLIN | POLLHUP))) {
            char buffer[64];
            if (read(0, buffer, sizeof buffer) <= 0) {
                /* Last look before stopping: anything already sent. */
                XSync(d, False);
                while (XPending(d)) {
                    XEvent e;
                    XNextEvent(d, &e);
                    if (e.type == MapNotify) report_map(d, e.xmap.window, e.xmap.override_redirect);
                }
                fflush(stdout);
                return 0;
            }
        }
    }
}

static int close_window(Display* d, Window w) {
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
    return 0;
}

static int geometry(Display* d, Window w) {
    Window root = DefaultRootWindow(d), child;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 1;
    int x, y;
    XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child);
    printf("client %d %d %d %d\n", x, y, a.width, a.height);
    /* Climb to the child of the root: the window manager's frame, or the window itself. */
    Window top = w;
    for (;;) {
        Window r, parent, *children = NULL;
        unsigned int count;
        if (!XQueryTree(d, top, &r, &parent, &children, &count)) return 1;
        if (children != NULL) XFree(children);
        if (parent == r) break;
        top = parent;
    }
    XWindowAttributes t;
    if (!XGetWindowAttributes(d, top, &t)) return 1;
    XTranslateCoordinates(d, top, root, 0, 0, &x, &y, &child);
    /* The frame's own border lies outside its geometry. */
    printf("outer %d %d %d %d\n", x - t.border_width, y - t.border_width,
           t.width + 2 * t.border_width, t.height + 2 * t.border_width);
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: x11_probe watch-maps SECONDS | close 0xID | geometry 0xID\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "x11_probe: cannot open display\n");
        return 2;
    }
    int status = 2;
    if (strcmp(argv[1], "watch-maps") == 0)
        status = watch_maps(d, atof(argv[2]));
    else if (strcmp(argv[1], "close") == 0)
        status = close_window(d, (Window)strtoul(argv[2], NULL, 0));
    else if (strcmp(argv[1], "geometry") == 0)
        status = geometry(d, (Window)strtoul(argv[2], NULL, 0));
    XCloseDisplay(d);
    return status;
}
