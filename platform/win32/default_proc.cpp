// USER32's default window procedure, for the messages this stand-in produces.
// Implemented: WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; Alt+F4
// (WM_SYSKEYDOWN of F4 with Alt held) posts WM_SYSCOMMAND SC_CLOSE; the release of Alt or F10
// pressed alone sends WM_SYSCOMMAND SC_KEYMENU, which does nothing more; SC_MINIMIZE and
// SC_RESTORE (WM_QUERYOPEN agreeing) send the position messages of the change; WM_PAINT validates the
// window; WM_NCCREATE agrees to creation; WM_NCCALCSIZE makes the outer rectangle the client
// rectangle by taking off the window manager's frame; WM_WINDOWPOSCHANGING asks for the size
// limits of a new size (WM_GETMINMAXINFO); WM_WINDOWPOSCHANGED sends WM_MOVE and WM_SIZE for
// the client area's changes; WM_ACTIVATE gives an activated window
// the focus; WM_NCACTIVATE agrees to the change; WM_NCHITTEST finds every point of the window
// in its client area (the frame is the window manager's, so no point of ours is on it);
// WM_MOUSEACTIVATE asks for activation; the right button's release sends WM_CONTEXTMENU with
// the screen position. Everything else returns 0 (WM_SETCURSOR: no cursor set, since the
// class has none; WM_ERASEBKGND: nothing erased).
// Left out: erasing with the class brush (the program registers none), window menus and moving
// or sizing by keyboard (the window manager does those), the other system commands.
// The functions that allocate or call a window procedure run through the guard (boundary.h):
// an exception ends the call with its documented failure (0, NULL, FALSE), the reason recorded.
#include "boundary.h"
#include "win32_state.h"

namespace {

// The key (VK_MENU or VK_F10) whose release opens the menu, as the thread's last key press;
// 0 for none.
thread_local WPARAM menuKey = 0;

}  // namespace

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return diagnostics::Guarded("DefWindowProcA", LRESULT(0), [&]() -> LRESULT {
        win32::Window* w = win32::WindowFromHandle(window);
        if (w == nullptr) return 0;
        switch (message) {
            case WM_NCCREATE: return TRUE;
            case WM_NCCALCSIZE:
                // With wParam TRUE the first of NCCALCSIZE_PARAMS's rectangles is the one.
                if (lParam != 0) {
                    RECT* rect = reinterpret_cast<RECT*>(lParam);
                    rect->left += w->frameLeft;
                    rect->top += w->frameTop;
                    rect->right -= w->frameRight;
                    rect->bottom -= w->frameBottom;
                    if (rect->right < rect->left) rect->right = rect->left;
                    if (rect->bottom < rect->top) rect->bottom = rect->top;
                }
                return 0;
            case WM_CLOSE: DestroyWindow(window); return 0;
            case WM_SYSCOMMAND:
                // The low four bits are Win32's own.
                // SC_KEYMENU opens nothing: there is no menu bar, and the window menu is the
                // window manager's.
                switch (wParam & 0xFFF0) {
                    case SC_CLOSE: SendMessageA(window, WM_CLOSE, 0, 0); break;
                    // The window manager minimises and restores the window itself and the queue
                    // turns its report into these: what is left is to tell the procedure.
                    case SC_MINIMIZE:
                        if (!w->minimized)
                            ShowWindow(window, SW_MINIMIZE);
                        else if (!w->iconic)
                            win32::ReportIconic(*w, true);
                        break;
                    case SC_RESTORE:
                        // A window kept minimised by its answer to WM_QUERYOPEN is not held
                        // there: the window manager has already restored it.
                        if (w->iconic && !w->minimized) {
                            if (SendMessageA(window, WM_QUERYOPEN, 0, 0) &&
                                win32::WindowFromHandle(window) == w)
                                win32::ReportIconic(*w, false);
                        } else if (w->minimized || w->maximized) {
                            ShowWindow(window, SW_RESTORE);
                        }
                        break;
                    default: break;
                }
                return 0;
            case WM_QUERYOPEN: return TRUE;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                // Alt or F10 pressed on its own asks for the menu on its release; any other key
                // in between takes that back. Repeats change nothing.
                if ((lParam & win32::kKeyWasDown) == 0)
                    menuKey = wParam == win32::kVkMenu || wParam == win32::kVkF10 ? wParam : 0;
                // Posted, as Win32 posts it: the key message is handled to its end first.
                if (message == WM_SYSKEYDOWN && wParam == win32::kVkF4 &&
                    (lParam & win32::kKeyAltDown) != 0)
                    PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                return 0;
            case WM_KEYUP:
            case WM_SYSKEYUP:
                if (wParam == menuKey && menuKey != 0) {
                    menuKey = 0;
                    SendMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
                }
                return 0;
            case WM_PAINT: w->invalid = false; return 0;
            case WM_ACTIVATE:
                // Not while minimised (the high word): Win32 leaves the focus alone then.
                if (LOWORD(wParam) != WA_INACTIVE && HIWORD(wParam) == 0)
                    win32::SetFocused(*w, true);
                return 0;
            case WM_NCACTIVATE: return TRUE;
            case WM_WINDOWPOSCHANGING: {
                // The limits are asked for a new size; the window manager has the last word on
                // the size, so they are not applied.
                const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
                if (pos != nullptr && (pos->flags & SWP_NOSIZE) == 0) {
                    MINMAXINFO limits;
                    win32::DefaultLimits(*w, &limits);
                    SendMessageA(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
                }
                return 0;
            }
            case WM_WINDOWPOSCHANGED: {
                const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
                if (pos == nullptr) return 0;
                if ((pos->flags & SWP_NOCLIENTMOVE) == 0) win32::SendMove(*w);
                if ((pos->flags & SWP_NOCLIENTSIZE) == 0 && win32::WindowFromHandle(window) == w)
                    win32::SendSize(*w);
                return 0;
            }
            case WM_NCHITTEST: return HTCLIENT;
            case WM_MOUSEACTIVATE: return MA_ACTIVATE;
            case WM_RBUTTONUP: {
                const LPARAM screen =
                    MAKELPARAM(w->x + w->frameLeft + static_cast<int16_t>(LOWORD(lParam)),
                               w->y + w->frameTop + static_cast<int16_t>(HIWORD(lParam)));
                SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), screen);
                return 0;
            }
            default: return 0;
        }
    });
}
