// USER32 windows on the window system (window_system.h): the class registry, creation and destruction of top-level windows,
// showing, painting state and the window rectangles, plus what the Direct3D stand-in reads
// (win32_internal.h).
// Implemented: RegisterClassExA/UnregisterClassA (by name, case-insensitive, or by atom),
// CreateWindowExA for top-level windows (a hidden native window with an OpenGL surface, outer
// size as asked: the client area is that less the frame the window manager reports), the creation
// and show message sequences (showing, hiding and the window manager's moves and resizes told
// through WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED, activation with WM_NCACTIVATE),
// DestroyWindow, ShowWindow, UpdateWindow, IsWindow, IsWindowVisible, GetClientRect,
// GetWindowRect, GetDesktopWindow. The window manager's minimising and restoring reach the
// procedure as WM_SYSCOMMAND SC_MINIMIZE and SC_RESTORE, as the system's frame sends them.
// Left out: child windows (CreateWindowExA fails for WS_CHILD), menus, extended styles, class
// and window extra bytes. The frame is the window manager's, so a procedure's own answer to
// WM_NCCALCSIZE is not honoured; WM_GETMINMAXINFO's tracking limits clamp the creation size
// only. The window system names every window after its class (on the desktop, its X11
// WM_CLASS). With no window system to start (EnsureVideo), CreateWindowExA fails. Windows belong
// to the thread that made them; the registry itself is not locked, so windows are made and
// destroyed on one thread (as this program does).
// A window's activation and focus are kept in its record alone (win32_state.h's Activation):
// ShowWindow and DestroyWindow here, and the queue for the window manager's reports, go through it.
// Why a creation failed is recorded at once as the call's reason (diagnostics.h), where the
// device later finds it.
// The functions that allocate or call a window procedure run through the guard (boundary.h):
// an exception ends the call with its documented failure (0, NULL, FALSE), the reason recorded.
#include <string.h>
#include <strings.h>

#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "boundary.h"
#include "diagnostics.h"
#include "win32_internal.h"
#include "win32_state.h"
#include "window_system.h"

namespace win32 {
namespace {

struct WindowClass {
    ATOM atom;
    std::string name;
    HINSTANCE instance;
    WNDPROC procedure;
    UINT style;
};

// First atom handed out, as Win32 numbers registered (string) atoms from 0xC000.
constexpr ATOM kFirstAtom = 0xC000;
// Client size Win32 picks for CW_USEDEFAULT, in spirit: something usable.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Handle layout: generation in the high bits, slot + 1 in the low 12.
constexpr uintptr_t kSlotBits = 12;
constexpr uintptr_t kSlotMask = (uintptr_t(1) << kSlotBits) - 1;
constexpr size_t kMaxWindows = kSlotMask - 1;
// Decodes as slot 15 with generation 0, which no live window has.
const HWND kDesktopWindow = reinterpret_cast<HWND>(uintptr_t(0x10));

std::vector<WindowClass> classes;
// A deque, so a window stays where it is while its procedure makes further windows.
std::deque<Window> windows;
ATOM nextAtom = kFirstAtom;

bool IsAtomName(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

WindowClass* FindClass(LPCSTR name) {
    if (name == nullptr) return nullptr;
    for (WindowClass& c : classes) {
        if (IsAtomName(name) ? c.atom == reinterpret_cast<uintptr_t>(name)
                             : strcasecmp(c.name.c_str(), name) == 0)
            return &c;
    }
    return nullptr;
}

Window* NewSlot() {
    for (Window& w : windows)
        if (!w.alive) return &w;
    if (windows.size() >= kMaxWindows) return nullptr;
    windows.emplace_back();
    windows.back().slot = static_cast<uint32_t>(windows.size() - 1);
    return &windows.back();
}

void ReleaseSlot(Window& w) {
    const uint32_t generation = w.generation;
    const uint32_t slot = w.slot;
    w = Window();
    w.slot = slot;
    // Generation 0 is never live; skip it on wrap.
    w.generation = (generation + 1) & 0xFFFFF;
    if (w.generation == 0) w.generation = 1;
}

LRESULT Send(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
    return w.procedure(HandleOf(w), message, wParam, lParam);
}

}  // namespace

// Sends the messages Win32 sends when a window gains or loses activation, each only when the
// window's record says it changes something: WM_ACTIVATEAPP around the rest (first when the
// application gains, last when it loses), WM_NCACTIVATE before WM_ACTIVATE so the frame is
// redrawn in its new state first. Focus is not set here: WM_ACTIVATE's default processing
// gives the window the focus, so a procedure that answers WM_ACTIVATE itself decides.
void SetActive(Window& w, bool active) {
    const WPARAM state = active ? WA_ACTIVE : WA_INACTIVE;
    // Recorded before anything is sent, so that a procedure reacting to WM_ACTIVATEAPP already
    // finds the window in its new state.
    if (!w.activation.Report(WM_ACTIVATE, state)) return;
    const HWND handle = HandleOf(w);
    if (active && w.activation.Report(WM_ACTIVATEAPP, TRUE)) {
        Send(w, WM_ACTIVATEAPP, TRUE, 0);
        if (!IsWindow(handle)) return;
    }
    // A minimised window is activated with its minimised state in WM_ACTIVATE's high word
    // (its default processing then leaves the focus alone) and its caption left inactive.
    Send(w, WM_NCACTIVATE, active && !w.iconic ? TRUE : FALSE, 0);
    if (!IsWindow(handle)) return;
    Send(w, WM_ACTIVATE, MAKELPARAM(state, w.iconic ? 1 : 0), 0);
    if (!active && IsWindow(handle) && w.activation.Report(WM_ACTIVATEAPP, FALSE))
        Send(w, WM_ACTIVATEAPP, FALSE, 0);
}

void SetFocused(Window& w, bool focused) {
    const UINT message = focused ? WM_SETFOCUS : WM_KILLFOCUS;
    if (w.activation.Report(message, 0)) Send(w, message, 0, 0);
}

namespace {

// WM_WINDOWPOSCHANGING with what the position machinery was asked (nothing of the place or
// size where flags say they stay), WM_WINDOWPOSCHANGED with where the window is then.
// Showing and hiding go through it as SetWindowPos calls, as on Win32; the window manager's
// own moves and resizes are reported by the queue.
bool SendWindowPos(Window& w, UINT message, UINT flags) {
    const HWND handle = HandleOf(w);
    WINDOWPOS pos = {handle,
                     nullptr,
                     w.x,
                     w.y,
                     w.frameLeft + w.clientWidth + w.frameRight,
                     w.frameTop + w.clientHeight + w.frameBottom,
                     flags};
    if (message == WM_WINDOWPOSCHANGING) {
        if (flags & SWP_NOMOVE) pos.x = pos.y = 0;
        if (flags & SWP_NOSIZE) pos.cx = pos.cy = 0;
    }
    Send(w, message, 0, reinterpret_cast<LPARAM>(&pos));
    return WindowFromHandle(handle) == &w;
}

// What Win32's SetWindowPos adds to WM_WINDOWPOSCHANGED when neither the client area's place
// nor its size changed.
constexpr UINT kUnchangedClient = SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE;
constexpr UINT kShowFlags = SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE;
constexpr UINT kHideFlags = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOSIZE |
                            SWP_NOMOVE;

// Hides a visible window as ShowWindow(SW_HIDE) and DestroyWindow do: the position messages
// around the native window's hiding; false when the procedure destroyed the window meanwhile.
bool Hide(Window& w) {
    if (!SendWindowPos(w, WM_WINDOWPOSCHANGING, kHideFlags)) return false;
    HideNativeWindow(w);
    w.visible = false;
    return SendWindowPos(w, WM_WINDOWPOSCHANGED, kHideFlags | kUnchangedClient);
}

// What the window manager changed, told as SetWindowPos tells it: the position messages, the
// frame recalculated and repainted for a new size, and WM_SIZE or WM_MOVE from
// WM_WINDOWPOSCHANGED's default processing. The record already holds the new place and size.
void ReportPlacement(Window& w, bool sized, bool moved) {
    const UINT flags = SWP_NOACTIVATE | SWP_NOZORDER | (sized ? 0 : SWP_NOSIZE) |
                       (moved ? 0 : SWP_NOMOVE);
    if (!SendWindowPos(w, WM_WINDOWPOSCHANGING, flags)) return;
    if (sized) {
        const RECT outer = {w.x, w.y, w.x + w.frameLeft + w.clientWidth + w.frameRight,
                            w.y + w.frameTop + w.clientHeight + w.frameBottom};
        WINDOWPOS pos = {
            HandleOf(w), nullptr, w.x, w.y, outer.right - outer.left, outer.bottom - outer.top,
            flags};
        NCCALCSIZE_PARAMS params = {{outer, outer, outer}, &pos};
        const HWND handle = HandleOf(w);
        Send(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        if (WindowFromHandle(handle) != &w) return;
        Send(w, WM_NCPAINT, 1, 0);
        if (WindowFromHandle(handle) != &w) return;
    }
    SendWindowPos(w, WM_WINDOWPOSCHANGED,
                  flags | (sized ? 0 : SWP_NOCLIENTSIZE) | (moved ? 0 : SWP_NOCLIENTMOVE));
}

// The refusals CreateWindowExA finds before it makes anything.
HWND Refuse(const char* reason) {
    diagnostics::SetFailure("%s", reason);
    return nullptr;
}

}  // namespace

void SendSize(Window& w) {
    const WPARAM kind = w.minimized ? SIZE_MINIMIZED
                                    : (w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
    Send(w, WM_SIZE, kind, w.minimized ? 0 : MAKELPARAM(w.clientWidth, w.clientHeight));
}

void SendMove(Window& w) { Send(w, WM_MOVE, 0, MAKELPARAM(w.x + w.frameLeft, w.y + w.frameTop)); }

void DefaultLimits(const Window& w, MINMAXINFO* limits) {
    const int frameWidth = w.frameLeft + w.frameRight;
    const int frameHeight = w.frameTop + w.frameBottom;
    ZeroMemory(limits, sizeof(*limits));
    int screenWidth = 0, screenHeight = 0;
    ScreenSize(&screenWidth, &screenHeight);
    limits->ptMaxSize = {screenWidth + frameWidth, screenHeight + frameHeight};
    limits->ptMaxPosition = {-w.frameLeft, -w.frameTop};
    limits->ptMinTrackSize = {frameWidth + 1, frameHeight + 1};
    limits->ptMaxTrackSize = {screenWidth + frameWidth + 16, screenHeight + frameHeight + 16};
}

void ReportIconic(Window& w, bool iconic) {
    w.iconic = iconic;
    const HWND handle = HandleOf(w);
    // What ShowWindow asks SetWindowPos for a minimise or a restore, and what it reports done.
    const UINT common = SWP_STATECHANGED | SWP_NOCOPYBITS | SWP_FRAMECHANGED;
    const UINT asked = iconic ? common | SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOZORDER : common;
    const UINT done = iconic ? common | SWP_NOACTIVATE | SWP_NOZORDER : common | SWP_NOZORDER;
    if (!SendWindowPos(w, WM_WINDOWPOSCHANGING, asked)) return;
    const RECT outer = {w.x, w.y, w.x + w.frameLeft + w.clientWidth + w.frameRight,
                        w.y + w.frameTop + w.clientHeight + w.frameBottom};
    WINDOWPOS pos = {handle, nullptr, w.x, w.y, outer.right - outer.left, outer.bottom - outer.top,
                     asked};
    NCCALCSIZE_PARAMS params = {{outer, outer, outer}, &pos};
    Send(w, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
    if (WindowFromHandle(handle) != &w) return;
    if (!iconic) {
        // Back on the screen: its frame and background are drawn again.
        Send(w, WM_NCPAINT, 1, 0);
        if (WindowFromHandle(handle) != &w) return;
        Send(w, WM_ERASEBKGND, 0, 0);
        if (WindowFromHandle(handle) != &w) return;
    }
    if (!SendWindowPos(w, WM_WINDOWPOSCHANGED, done)) return;
    // An active window restored is told so again, no longer minimised.
    if (!iconic && w.activation.active()) Send(w, WM_ACTIVATE, WA_ACTIVE, 0);
}

void ReportMoved(Window& w) { ReportPlacement(w, false, true); }
void ReportSized(Window& w) { ReportPlacement(w, true, false); }

Window* WindowFromHandle(HWND handle) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    const uintptr_t slot = value & kSlotMask;
    if (slot == 0 || slot > windows.size()) return nullptr;
    Window& w = windows[slot - 1];
    if (!w.alive || w.generation != (value >> kSlotBits)) return nullptr;
    return &w;
}

HWND HandleOf(const Window& window) {
    const uintptr_t slot = uintptr_t(window.slot) + 1;
    return reinterpret_cast<HWND>((uintptr_t(window.generation) << kSlotBits) | slot);
}

Window* WindowFromNative(const void* native) {
    if (native == nullptr) return nullptr;
    for (Window& w : windows)
        if (w.alive && w.native == native) return &w;
    return nullptr;
}

void* NativeSurfaceOf(HWND handle) {
    Window* w = WindowFromHandle(handle);
    return w != nullptr ? w->native : nullptr;
}

Window* FirstInvalidWindow() {
    for (Window& w : windows)
        if (w.alive && w.visible && w.invalid) return &w;
    return nullptr;
}

bool Activation::Report(UINT message, WPARAM wParam) {
    bool* state;
    bool value;
    switch (message) {
        case WM_ACTIVATEAPP:
            state = &appActive_;
            value = wParam != FALSE;
            break;
        case WM_ACTIVATE:
            state = &active_;
            value = wParam != WA_INACTIVE;
            break;
        case WM_SETFOCUS:
            state = &focused_;
            value = true;
            break;
        case WM_KILLFOCUS:
            state = &focused_;
            value = false;
            break;
        default: return false;
    }
    if (*state == value) return false;
    *state = value;
    return true;
}

void NoteClientSize(Window& w, int width, int height) {
    w.clientWidth = width;
    w.clientHeight = height;
}

void NoteClientPosition(Window& w, int x, int y) {
    w.x = x - w.frameLeft;
    w.y = y - w.frameTop;
}

bool ClientSize(HWND handle, int* width, int* height) {
    Window* w = WindowFromHandle(handle);
    if (w == nullptr) return false;
    *width = w->minimized ? 0 : w->clientWidth;
    *height = w->minimized ? 0 : w->clientHeight;
    return true;
}

}  // namespace win32

using win32::Window;
using win32::WindowFromHandle;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* windowClass) {
    return diagnostics::Guarded("RegisterClassExA", ATOM(0), [&]() -> ATOM {
        if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
            windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
            win32::IsAtomName(windowClass->lpszClassName) || windowClass->lpszClassName[0] == '\0')
            return 0;
        if (win32::FindClass(windowClass->lpszClassName) != nullptr) return 0;
        if (win32::nextAtom == 0) return 0;  // atom space used up
        const ATOM atom = win32::nextAtom;
        win32::classes.push_back({atom, windowClass->lpszClassName, windowClass->hInstance,
                                  windowClass->lpfnWndProc, windowClass->style});
        win32::nextAtom++;  // only once the class is in: running out of memory takes no atom
        return atom;
    });
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE) {
    return diagnostics::Guarded("UnregisterClassA", FALSE, [&]() -> BOOL {
        win32::WindowClass* c = win32::FindClass(className);
        if (c == nullptr) return FALSE;
        // Win32 refuses while windows of the class exist.
        for (const Window& w : win32::windows)
            if (w.alive && strcasecmp(w.className.c_str(), c->name.c_str()) == 0) return FALSE;
        win32::classes.erase(win32::classes.begin() + (c - win32::classes.data()));
        return TRUE;
    });
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    diagnostics::ClearFailure();
    const HWND made = diagnostics::Guarded("CreateWindowExA", HWND(nullptr), [&]() -> HWND {
        win32::WindowClass* c = win32::FindClass(className);
        if (c == nullptr) return win32::Refuse("the window class is not registered");
        if ((style & WS_CHILD) != 0) return win32::Refuse("child windows are not supported");
        if (parent != nullptr && parent != win32::kDesktopWindow)
            return win32::Refuse("owned windows are not supported");
        if (!win32::EnsureVideo(c->name.c_str())) return nullptr;
        Window* w = win32::NewSlot();
        if (w == nullptr) return win32::Refuse("too many windows");

        const bool defaultPosition = x == CW_USEDEFAULT;
        const bool defaultSize = width == CW_USEDEFAULT;
        if (defaultSize) {
            width = win32::kDefaultWidth;
            height = win32::kDefaultHeight;
        }
        const char* title = windowName != nullptr ? windowName : "";
        // What the window keeps is copied before the native window exists, so that running out
        // of memory leaves nothing half made.
        std::string keptClassName = c->name, keptTitle = title;
        win32::NativeWindowRequest request;
        request.title = title;
        request.className = c->name.c_str();
        request.x = x;
        request.y = y;
        request.defaultPosition = defaultPosition;
        request.width = width > 0 ? width : 1;
        request.height = height > 0 ? height : 1;
        request.resizable = (style & WS_THICKFRAME) != 0;
        request.borderless = (style & WS_CAPTION) == 0 && (style & WS_THICKFRAME) == 0;
        w->x = x;
        w->y = y;
        if (!win32::MakeNativeWindow(*w, request)) return nullptr;

        w->alive = true;
        if (w->generation == 0) w->generation = 1;
        // A window procedure that throws during creation ends the call (the guard returns
        // null), and nobody holds the window's handle: it goes with the call.
        struct UndoOnThrow {
            Window* window;
            HWND handle;
            int pending = std::uncaught_exceptions();
            ~UndoOnThrow() {
                if (std::uncaught_exceptions() == pending || WindowFromHandle(handle) != window)
                    return;
                win32::DestroyNativeWindow(*window);
                win32::ReleaseSlot(*window);
            }
        } undo{w, win32::HandleOf(*w)};
        w->procedure = c->procedure;
        w->className = std::move(keptClassName);
        w->title = std::move(keptTitle);
        w->style = style;
        w->exStyle = exStyle;
        const int frameWidth = w->frameLeft + w->frameRight;
        const int frameHeight = w->frameTop + w->frameBottom;

        const HWND handle = win32::HandleOf(*w);
        MINMAXINFO limits;
        win32::DefaultLimits(*w, &limits);
        w->procedure(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
        if (WindowFromHandle(handle) != w) return nullptr;  // destroyed by its own procedure
        if (width < limits.ptMinTrackSize.x) width = limits.ptMinTrackSize.x;
        if (height < limits.ptMinTrackSize.y) height = limits.ptMinTrackSize.y;
        if (width > limits.ptMaxTrackSize.x) width = limits.ptMaxTrackSize.x;
        if (height > limits.ptMaxTrackSize.y) height = limits.ptMaxTrackSize.y;

        // Never mapped yet, so the resize only changes what the window manager will map.
        win32::NoteClientSize(*w, width - frameWidth > 0 ? width - frameWidth : 1,
                              height - frameHeight > 0 ? height - frameHeight : 1);
        win32::SetNativeClientSize(*w, w->clientWidth, w->clientHeight);

        CREATESTRUCTA create;
        create.lpCreateParams = param;
        create.hInstance = instance;
        create.hMenu = menu;
        create.hwndParent = parent;
        create.cy = height;
        create.cx = width;
        create.y = w->y;
        create.x = w->x;
        create.style = static_cast<LONG>(style);
        create.lpszName = windowName;
        create.lpszClass = className;
        create.dwExStyle = exStyle;
        const LPARAM createParam = reinterpret_cast<LPARAM>(&create);

        if (!win32::Send(*w, WM_NCCREATE, 0, createParam)) {
            if (WindowFromHandle(handle) == w) {
                win32::Send(*w, WM_NCDESTROY, 0, 0);
                win32::DestroyNativeWindow(*w);
                win32::ReleaseSlot(*w);
            }
            return nullptr;
        }
        if (WindowFromHandle(handle) != w) return nullptr;

        RECT rect = {w->x, w->y, w->x + width, w->y + height};
        win32::Send(*w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rect));
        if (WindowFromHandle(handle) != w) return nullptr;

        if (win32::Send(*w, WM_CREATE, 0, createParam) == -1) {
            DestroyWindow(handle);
            return nullptr;
        }
        if (WindowFromHandle(handle) != w) return nullptr;

        if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
        return handle;
    });
    // The device reports why there is no window to draw into.
    diagnostics::NoteWindowCreation(made == nullptr);
    return made;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    return diagnostics::Guarded("DestroyWindow", FALSE, [&]() -> BOOL {
        Window* w = WindowFromHandle(handle);
        if (w == nullptr || w->destroying) return FALSE;
        w->destroying = true;
        // A window going away first hides and gives up activation and focus, as on Win32. Its
        // procedure is still told all of it, even if it tries to destroy the window again.
        if (w->visible) win32::Hide(*w);
        if (w->activation.active()) win32::SetActive(*w, false);
        if (w->activation.focused()) win32::SetFocused(*w, false);
        win32::Send(*w, WM_DESTROY, 0, 0);
        win32::Send(*w, WM_NCDESTROY, 0, 0);
        win32::DestroyNativeWindow(*w);
        win32::ReleaseSlot(*w);
        return TRUE;
    });
}

BOOL WINAPI IsWindow(HWND handle) { return WindowFromHandle(handle) != nullptr ? TRUE : FALSE; }

BOOL WINAPI IsWindowVisible(HWND handle) {
    Window* w = WindowFromHandle(handle);
    return w != nullptr && w->visible ? TRUE : FALSE;
}

HWND WINAPI GetDesktopWindow(void) { return win32::kDesktopWindow; }

BOOL WINAPI ShowWindow(HWND handle, int command) {
    return diagnostics::Guarded("ShowWindow", FALSE, [&]() -> BOOL {
        Window* w = WindowFromHandle(handle);
        if (w == nullptr) return FALSE;
        const BOOL wasVisible = w->visible ? TRUE : FALSE;

        if (command == SW_HIDE) {
            if (!w->visible) return wasVisible;
            win32::Send(*w, WM_SHOWWINDOW, FALSE, 0);
            if (WindowFromHandle(handle) != w || !win32::Hide(*w)) return wasVisible;
            if (w->activation.active()) win32::SetActive(*w, false);
            if (w->activation.focused() && WindowFromHandle(handle) == w)
                win32::SetFocused(*w, false);
            return wasVisible;
        }

        const bool activate = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA &&
                              command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
        const bool minimize = command == SW_SHOWMINIMIZED || command == SW_MINIMIZE ||
                              command == SW_SHOWMINNOACTIVE;
        const bool maximize = command == SW_SHOWMAXIMIZED;
        const bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL ||
                             command == SW_SHOWDEFAULT;

        if (!w->visible) {
            win32::Send(*w, WM_SHOWWINDOW, TRUE, 0);
            if (WindowFromHandle(handle) != w) return wasVisible;
            const UINT flags = win32::kShowFlags | (activate && !minimize ? 0 : SWP_NOACTIVATE);
            if (!win32::SendWindowPos(*w, WM_WINDOWPOSCHANGING, flags)) return wasVisible;
            w->visible = true;
            w->invalid = true;
            // The window system reports the exposure of this first mapping too; this show
            // has already made the whole window invalid, so that report brings no new paint.
            w->exposedByShow = true;
            win32::ShowNativeWindow(*w);
            if (minimize) {
                win32::MinimizeNativeWindow(*w);
                w->minimized = true;
            } else if (maximize) {
                win32::MaximizeNativeWindow(*w);
            }
            if (activate && !minimize) {
                win32::SetActive(*w, true);
                if (WindowFromHandle(handle) != w) return wasVisible;
            }
            // The frame and the background are drawn as the window appears, before the
            // position machinery reports it shown; the client area waits for WM_PAINT. There
            // is no GDI under this layer, so WM_ERASEBKGND comes with no device context.
            win32::Send(*w, WM_NCPAINT, 1, 0);
            if (WindowFromHandle(handle) != w) return wasVisible;
            win32::Send(*w, WM_ERASEBKGND, 0, 0);
            if (WindowFromHandle(handle) != w) return wasVisible;
            if (!win32::SendWindowPos(*w, WM_WINDOWPOSCHANGED,
                                      flags | SWP_NOZORDER | win32::kUnchangedClient))
                return wasVisible;
            // A window never sized before is told its size and place once, from ShowWindow.
            win32::SendSize(*w);
            if (WindowFromHandle(handle) == w) win32::SendMove(*w);
            return wasVisible;
        }

        // Already visible: only the minimised / maximised state can change. The window manager
        // reports the outcome, and WM_SIZE follows from that report.
        if (minimize && !w->minimized) win32::MinimizeNativeWindow(*w);
        if (maximize && !w->maximized) win32::MaximizeNativeWindow(*w);
        if (restore && (w->minimized || w->maximized)) win32::RestoreNativeWindow(*w);
        if (activate && !minimize) win32::RaiseNativeWindow(*w);
        return wasVisible;
    });
}

BOOL WINAPI UpdateWindow(HWND handle) {
    return diagnostics::Guarded("UpdateWindow", FALSE, [&]() -> BOOL {
        Window* w = WindowFromHandle(handle);
        if (w == nullptr) return FALSE;
        if (w->visible && w->invalid) win32::Send(*w, WM_PAINT, 0, 0);
        return TRUE;
    });
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
    int width = 0, height = 0;
    if (rect == nullptr || !win32::ClientSize(handle, &width, &height)) return FALSE;
    *rect = {0, 0, width, height};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
    Window* w = WindowFromHandle(handle);
    if (rect == nullptr || w == nullptr) return FALSE;
    *rect = {w->x, w->y, w->x + w->frameLeft + w->clientWidth + w->frameRight,
             w->y + w->frameTop + w->clientHeight + w->frameBottom};
    return TRUE;
}
