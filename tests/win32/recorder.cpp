// The recording window procedure and the window fixture shared by the Win32 tests.
#include "recorder.h"

#include <algorithm>

#include "sdl_window.h"
#include "win32_internal.h"
#include "win32_state.h"

namespace test {

// Every window of the class kClassName runs RecordingProcedure, which appends each message to one
// global recorder before answering it; tests set the recorder's fields to steer the answers and
// read the log back through Messages and Count. The fixture wraps a test in a fixed order: SetUp
// resets the recorder, registers the class and brings up video, Create makes the window kept in
// window_, and TearDown destroys it, empties the queue and unregisters the class. Nothing is kept
// per window, so nested windows share the same log.
Recorder recorder;
const char kClassName[] = "Quillfen";

std::vector<UINT> Recorder::Messages(std::initializer_list<UINT> wanted) const {
    std::vector<UINT> out;
    for (const Record& r : log)
        if (wanted.size() == 0 ||
            std::find(wanted.begin(), wanted.end(), r.message) != wanted.end())
            out.push_back(r.message);
    return out;
}

size_t Recorder::Count(UINT message) const {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const Record& r) {
        return r.message == message;
    }));
}

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Logged before the switch, so a message that is refused still shows up in the log.
    recorder.log.push_back({window, message, wParam, lParam});
    switch (message) {
        case WM_NCCREATE:
            if (!recorder.ncCreateResult) return FALSE;
            break;
        case WM_CREATE:
            recorder.created = *reinterpret_cast<const CREATESTRUCTA*>(lParam);
            if (recorder.nestedCreations > 0) {
                // Counted down before the call because CreateWindowExA re-enters this case.
                // Starting from 2, the outer window leaves 1, the first nested one leaves 0 and
                // the second makes none. Handles are stored as the calls return, so the innermost
                // window comes first in nested.
                recorder.nestedCreations--;
                recorder.nested.push_back(CreateWindowExA(0, kClassName, "nested",
                                                          WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL,
                                                          NULL, NULL, NULL));
            }
            return recorder.createResult;
        case WM_DESTROY:
            if (recorder.quitOnDestroy) PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void WindowTest::SetUp() {
    recorder = Recorder();
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_getenv("DISPLAY") == nullptr &&
        SDL_getenv("WAYLAND_DISPLAY") == nullptr)
        GTEST_SKIP() << "no display: run under xvfb-run";
    WNDCLASSEXA windowClass = {sizeof(WNDCLASSEXA),
                               CS_CLASSDC,
                               RecordingProcedure,
                               0,
                               0,
                               GetModuleHandleA(NULL),
                               NULL,
                               NULL,
                               NULL,
                               NULL,
                               kClassName,
                               NULL};
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    if (!win32::EnsureVideo(kClassName)) GTEST_SKIP() << "the display could not be opened";
}

void WindowTest::TearDown() {
    if (IsWindow(window_)) DestroyWindow(window_);
    // Takes out a WM_QUIT posted by WM_DESTROY, which would otherwise stay queued for the next
    // test in this process.
    Drain();
    UnregisterClassA(kClassName, GetModuleHandleA(NULL));
}

HWND WindowTest::Create() {
    window_ = CreateWindowExA(0, kClassName, "Quillfen 06: Varnelle", WS_OVERLAPPEDWINDOW, 100, 100,
                              300, 300, GetDesktopWindow(), NULL, GetModuleHandleA(NULL), NULL);
    return window_;
}

void WindowTest::ShowAndSettle(HWND window) {
    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    // The X server's answers to the map (focus, expose, configure) arrive over a few
    // round trips.
    const Uint32 start = SDL_GetTicks();
    // The unsigned difference stays right even when the tick counter wraps.
    while (SDL_GetTicks() - start < 150) {
        Drain();
        SDL_Delay(5);
    }
    recorder.log.clear();
}

std::vector<MSG> WindowTest::Drain(int rounds) {
    std::vector<MSG> removed;
    MSG msg;
    // The round limit is tested before the peek, so no message is removed without also being
    // returned and dispatched.
    for (int i = 0; i < rounds && PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE); i++) {
        removed.push_back(msg);
        DispatchMessageA(&msg);
    }
    return removed;
}

void WindowTest::Push(HWND window, SDL_Event event) {
    const Uint32 id = SDL_GetWindowID(win32::SdlWindowOf(window));
    switch (event.type) {
        case SDL_WINDOWEVENT: event.window.windowID = id; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: event.key.windowID = id; break;
        case SDL_TEXTINPUT: event.text.windowID = id; break;
        case SDL_MOUSEMOTION: event.motion.windowID = id; break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: event.button.windowID = id; break;
        case SDL_MOUSEWHEEL: event.wheel.windowID = id; break;
        default: break;
    }
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

}  // namespace test
