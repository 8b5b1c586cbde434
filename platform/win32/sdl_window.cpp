// The desktop's window system: each top-level window is an SDL window with an OpenGL surface,
// made hidden at the outer size asked less the frame the X11 window manager reports
// (x11_frame.cpp), and SDL's events are the queue's input (sdl_events.cpp translates them).
#include <SDL.h>

#include "diagnostics.h"
#include "sdl_events.h"
#include "sdl_window.h"
#include "window_system.h"

namespace win32 {
namespace {

// Whether the last key pressed gave a key-down, for the text SDL reports right after it.
bool keyGaveMessage = false;

}  // namespace

bool MakeNativeWindow(Window& w, const NativeWindowRequest& request) {
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (request.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (request.borderless) flags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* sdl = SDL_CreateWindow(
        request.title, request.defaultPosition ? SDL_WINDOWPOS_UNDEFINED : request.x,
        request.defaultPosition ? SDL_WINDOWPOS_UNDEFINED : request.y, request.width,
        request.height, flags);
    if (sdl == nullptr) {
        diagnostics::SetFailure("the window could not be made (%s)", SDL_GetError());
        return false;
    }
    w.native = sdl;
    if (request.defaultPosition) SDL_GetWindowPosition(sdl, &w.x, &w.y);
    SetWindowClass(sdl, request.className);
    FrameExtents frame;
    if (!request.borderless) QueryFrameExtents(sdl, &frame);
    w.frameLeft = frame.left;
    w.frameTop = frame.top;
    w.frameRight = frame.right;
    w.frameBottom = frame.bottom;
    return true;
}

void DestroyNativeWindow(Window& w) {
    SDL_DestroyWindow(SdlWindowOf(w));
    w.native = nullptr;
}

// Never mapped yet, so the resize only changes what the window manager will map.
void SetNativeClientSize(Window& w, int width, int height) {
    SDL_SetWindowSize(SdlWindowOf(w), width, height);
}
void ShowNativeWindow(Window& w) { SDL_ShowWindow(SdlWindowOf(w)); }
void HideNativeWindow(Window& w) { SDL_HideWindow(SdlWindowOf(w)); }
void MinimizeNativeWindow(Window& w) { SDL_MinimizeWindow(SdlWindowOf(w)); }
void MaximizeNativeWindow(Window& w) { SDL_MaximizeWindow(SdlWindowOf(w)); }
void RestoreNativeWindow(Window& w) { SDL_RestoreWindow(SdlWindowOf(w)); }
void RaiseNativeWindow(Window& w) { SDL_RaiseWindow(SdlWindowOf(w)); }

bool ScreenSize(int* width, int* height) {
    SDL_Rect bounds = {0, 0, 0, 0};
    const bool known = SDL_GetDisplayBounds(0, &bounds) == 0;
    *width = bounds.w;
    *height = bounds.h;
    return known;
}

void PumpNativeEvents() {
    if (!VideoRunning()) return;
    SDL_PumpEvents();
    SDL_Event events[32];
    int count;
    while ((count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
        for (int i = 0; i < count; i++) {
            const SDL_Event& e = events[i];
            Window* w = WindowFromNative(SDL_GetWindowFromID(SdlWindowIdOf(e)));
            if (e.type == SDL_TEXTINPUT) {
                if (w != nullptr && keyGaveMessage) QueueText(*w, e.text.text);
                continue;
            }
            TranslatedMessage out[kMaxMessagesPerEvent];
            const size_t n = TranslateSdlEvent(e, QueueInputState(), out);
            if (e.type == SDL_KEYDOWN) keyGaveMessage = n > 0;
            if (w == nullptr || w->destroying) continue;
            for (size_t k = 0; k < n; k++) QueueTranslated(*w, out[k]);
        }
    }
}

// SDL keeps the events until they are pumped; nothing needs the program to wait.
void IdleNativeEvents() {}

// The desktop's tests watch the window procedure itself.
void WatchDispatched(const MSG&) {}

}  // namespace win32
