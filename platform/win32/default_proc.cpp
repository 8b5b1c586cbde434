// USER32's default window procedure, for the messages this stand-in produces.
// Implemented: WM_CLOSE destroys the window; WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE; Alt+F4
// (WM_SYSKEYDOWN of F4 with Alt held) sends WM_SYSCOMMAND SC_CLOSE; WM_PAINT validates the
// window; WM_NCCREATE agrees to creation; WM_NCCALCSIZE makes the outer rectangle the client
// rectangle by taking off the window manager's frame. Everything else returns 0.
// Left out: erasing with the class brush (the program registers none), window menus and moving
// or sizing by keyboard (the window manager does those), the other system commands.
// The functions that allocate or call a window procedure run through the guard (boundary.h):
// an exception ends the call with its documented failure (0, NULL, FALSE), the reason recorded.
#include "boundary.h"
#include "win32_state.h"

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return diagnostics::Guarded("DefWindowProcA", LRESULT(0), [&]() -> LRESULT {
        win32::Window* w = win32::WindowFromHandle(window);
        if (w == nullptr) return 0;
        switch (message) {
            case WM_NCCREATE: return TRUE;
            case WM_NCCALCSIZE:
                if (wParam == FALSE && lParam != 0) {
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
                if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
                return 0;
            case WM_SYSKEYDOWN:
                if (wParam == win32::kVkF4 && (lParam & win32::kKeyAltDown) != 0)
                    SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
                return 0;
            case WM_PAINT: w->invalid = false; return 0;
            default: return 0;
        }
    });
}
