// A window made as the program makes its main window (app/main_window.cpp: the class record, the
// style, the CreateWindowExA values, ShowWindow(SW_SHOWDEFAULT), UpdateWindow, then the
// PeekMessageA loop), whose procedure writes down every message it receives before handing it to
// DefWindowProcA, as the program's procedure does. The same source builds on our platform layer
// and, with MinGW, for Windows, where it runs under Wine: compare.py drives both alike and holds
// the two logs against each other.
//
// The log, "messages.log" in the current folder (in the web build, the page's in-memory file
// system, which compare_page.py reads through the page), one line each, flushed as it is
// written:
//   window HWND                        the handle CreateWindowExA returned
//   call DEPTH S|Q HWND MSG WPARAM LPARAM [FIELDS]
//                                      the procedure is called; DEPTH counts the procedure calls
//                                      it is inside (0: straight from the platform), S a sent
//                                      message, Q the one DispatchMessageA is delivering, the one
//                                      PeekMessageA took from the queue
//   ret DEPTH MSG RESULT               that call returns what DefWindowProcA returned (0 for
//                                      WM_DESTROY, which the procedure answers itself)
//   peek HWND MSG WPARAM LPARAM        what a PeekMessageA that found something removed
//   idle                               PeekMessageA found nothing, the first time since
//                                      something was logged
//   end                                the loop has taken WM_QUIT
// Numbers are hexadecimal. FIELDS spell out what a message's lParam points to, since a pointer
// says nothing across two runs: the WINDOWPOS of WM_WINDOWPOSCHANGING/CHANGED, the rectangle of
// WM_NCCALCSIZE, the size asked for in WM_CREATE and WM_NCCREATE.
// Where the program would draw a frame, the recorder sleeps a millisecond instead: it has no
// device, and an idle loop that spins would only load the machine the comparison runs on.
#include <windows.h>

#include <stdio.h>

#include <chrono>
#include <thread>

namespace {

const char kClassName[] = "Quillfen";
const char kWindowTitle[] = "Quillfen 06: Varnelle";

// Message numbers the recorder looks into, as the platform numbers them (not every header
// names them all).
constexpr UINT kCreate = 0x0001;
constexpr UINT kWindowPosChanging = 0x0046;
constexpr UINT kWindowPosChanged = 0x0047;
constexpr UINT kNcCreate = 0x0081;
constexpr UINT kNcCalcSize = 0x0083;

FILE* logFile = nullptr;
int depth = 0;
// The message DispatchMessageA is delivering, while it does.
const MSG* dispatching = nullptr;
// Nothing logged since the last "idle".
bool idle = false;

unsigned long long Hex(uintptr_t value) { return static_cast<unsigned long long>(value); }

void WriteFields(UINT message, WPARAM wParam, LPARAM lParam) {
    if (lParam == 0) return;
    switch (message) {
        case kWindowPosChanging:
        case kWindowPosChanged: {
            const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            fprintf(logFile, " flags=%x x=%d y=%d cx=%d cy=%d", pos->flags, pos->x, pos->y, pos->cx,
                    pos->cy);
            break;
        }
        case kNcCalcSize:
            if (wParam == 0) {
                const RECT* r = reinterpret_cast<const RECT*>(lParam);
                fprintf(logFile, " rect=%ld,%ld,%ld,%ld", static_cast<long>(r->left),
                        static_cast<long>(r->top), static_cast<long>(r->right),
                        static_cast<long>(r->bottom));
            }
            break;
        case kCreate:
        case kNcCreate: {
            const CREATESTRUCTA* c = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            fprintf(logFile, " cx=%d cy=%d style=%lx", c->cx, c->cy,
                    static_cast<unsigned long>(c->style));
            break;
        }
        default: break;
    }
}

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Delivered from the queue: the outermost call inside DispatchMessageA, with the very
    // message PeekMessageA returned.
    const bool queued = depth == 0 && dispatching != nullptr && dispatching->hwnd == window &&
                        dispatching->message == message && dispatching->wParam == wParam &&
                        dispatching->lParam == lParam;
    idle = false;
    if (logFile != nullptr) {
        fprintf(logFile, "call %d %c %llx %x %llx %llx", depth, queued ? 'Q' : 'S',
                Hex(reinterpret_cast<uintptr_t>(window)), message, Hex(wParam),
                Hex(static_cast<uintptr_t>(lParam)));
        WriteFields(message, wParam, lParam);
        fputc('\n', logFile);
        fflush(logFile);
    }
    const int myDepth = depth;
    depth++;
    LRESULT result;
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        result = 0;
    } else {
        result = DefWindowProcA(window, message, wParam, lParam);
    }
    depth--;
    if (logFile != nullptr) {
        fprintf(logFile, "ret %d %x %llx\n", myDepth, message, Hex(static_cast<uintptr_t>(result)));
        fflush(logFile);
    }
    return result;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    logFile = fopen("messages.log", "w");
    if (logFile == nullptr) return 1;

    WNDCLASSEXA windowClass = {
        sizeof(WNDCLASSEXA), CS_CLASSDC, RecordingProcedure, 0, 0, NULL, NULL, NULL, NULL, NULL,
        kClassName,          NULL};
    windowClass.hInstance = GetModuleHandleA(NULL);
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 100, 100, 300,
                                  300, GetDesktopWindow(), NULL, windowClass.hInstance, NULL);
    fprintf(logFile, "window %llx\n", Hex(reinterpret_cast<uintptr_t>(window)));
    fflush(logFile);
    if (window == NULL) return 1;

    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);

    MSG msg;
    ZeroMemory(&msg, sizeof(msg));
    while (msg.message != WM_QUIT) {
        if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            idle = false;
            fprintf(logFile, "peek %llx %x %llx %llx\n", Hex(reinterpret_cast<uintptr_t>(msg.hwnd)),
                    msg.message, Hex(msg.wParam), Hex(static_cast<uintptr_t>(msg.lParam)));
            fflush(logFile);
            TranslateMessage(&msg);
            dispatching = &msg;
            DispatchMessageA(&msg);
            dispatching = nullptr;
        } else {
            if (!idle) {
                fputs("idle\n", logFile);
                fflush(logFile);
            }
            idle = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    fputs("end\n", logFile);
    fclose(logFile);
    UnregisterClassA(kClassName, windowClass.hInstance);
    return 0;
}
