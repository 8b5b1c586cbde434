// The window system in a browser: the page. The top-level window is the page's one canvas
// ("#canvas"), its client area the canvas's drawing buffer, its title the page's title. Input
// and focus come from the page's events; the page's close button (it stands in for the
// system menu's Close) and leaving the page post WM_SYSCOMMAND SC_CLOSE, as the desktop's
// window manager's close request does, so a procedure that handles the system command sees
// it here too. There is no frame: as on the desktop without a window manager, the window's
// client area is its whole outer size.
// The browser runs its event handlers, and shows what was drawn, only while the program gives
// it control: PeekMessageA finding nothing waits here for the next animation frame (Asyncify
// suspends the program meanwhile). Event handlers run while the program is suspended; they
// only record the event, and the queue's pump translates it on the program's own stack.
// Left out: a second top-level window (the page has one canvas), minimising and maximising
// (a page has neither), IME composition, mouse capture outside the canvas.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <string.h>

#include <vector>

#include "diagnostics.h"
#include "window_system.h"

namespace win32 {
namespace {

// The canvas's selector is also the window's native record (Window::native), the surface the
// device makes its WebGL 2 context on.
char canvasSelector[] = "#canvas";
const char kCloseButton[] = "#close";

// An event as the page reported it, kept until the queue's next pump.
struct PageEvent {
    enum Kind { kKey, kText, kMouseMove, kButton, kWheel, kFocus, kClose } kind;
    bool down = false;    // key or button pressed; for kFocus, focus gained
    bool repeat = false;  // key held down
    unsigned modifiers = 0;
    int x = 0, y = 0;    // client coordinates
    int button = 0;      // DOM numbering: 0 left, 1 middle, 2 right
    double deltaY = 0;   // wheel, positive towards the user
    char text[8] = {};   // kText: the character, as UTF-8
    char code[32] = {};  // kKey: the DOM code naming the physical key
};

std::vector<PageEvent> pending;
Window* canvasWindow = nullptr;  // the window that has the canvas, or null
bool handlersInstalled = false;

unsigned ModifiersOf(EM_BOOL shift, EM_BOOL control, EM_BOOL alt) {
    unsigned bits = 0;
    if (shift) bits |= kModShift;
    if (control) bits |= kModControl;
    if (alt) bits |= kModAlt;
    return bits;
}

// The page's event as window messages, as sdl_events.cpp does for SDL's.
size_t Translate(const PageEvent& e, InputState& state, TranslatedMessage* out) {
    switch (e.kind) {
        case PageEvent::kClose:
            out[0] = Translated(TranslatedMessage::kPosted, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 1;
        case PageEvent::kFocus: return FocusMessages(e.down, state, out);
        case PageEvent::kKey: {
            state.modifiers = (state.modifiers & kModCaps) | e.modifiers;
            const PhysicalKey* key = KeyWithCode(e.code);
            if (key == nullptr) return 0;
            out[0] = KeyMessage(*key, e.down, e.repeat, state);
            return 1;
        }
        case PageEvent::kMouseMove: out[0] = MoveMessage(e.x, e.y, state); return 1;
        case PageEvent::kButton: {
            MouseButton button;
            switch (e.button) {
                case 0: button = MouseButton::kLeft; break;
                case 1: button = MouseButton::kMiddle; break;
                case 2: button = MouseButton::kRight; break;
                default: return 0;
            }
            out[0] = ButtonMessage(button, e.down, e.x, e.y, state);
            return 1;
        }
        case PageEvent::kWheel:
            // The page scrolls by pixels, lines or pages: only the direction is taken, a notch
            // per event.
            if (e.deltaY == 0) return 0;
            out[0] = WheelMessage(e.deltaY < 0 ? 1 : -1, state);
            return 1;
        case PageEvent::kText: return 0;
    }
    return 0;
}

// Recording never throws out of an event handler: an event that finds no memory is dropped,
// as input into a full queue is.
void Record(const PageEvent& e) {
    try {
        pending.push_back(e);
    } catch (...) {
    }
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* key, void*) {
    PageEvent e;
    e.kind = PageEvent::kKey;
    e.down = type == EMSCRIPTEN_EVENT_KEYDOWN;
    e.repeat = key->repeat != 0;
    e.modifiers = ModifiersOf(key->shiftKey, key->ctrlKey, key->altKey);
    strncpy(e.code, key->code, sizeof e.code - 1);
    Record(e);
    // A printable key's text follows its key-down, as the desktop's text events do; only
    // characters an ANSI window holds (Latin-1) are taken.
    if (e.down && !key->ctrlKey && !key->metaKey) {
        const unsigned char* k = reinterpret_cast<const unsigned char*>(key->key);
        const size_t length = strlen(key->key);
        const bool one = (length == 1 && k[0] >= 0x20 && k[0] < 0x7F) ||
                         (length == 2 && (k[0] & 0xE0) == 0xC0);
        if (one) {
            PageEvent text;
            text.kind = PageEvent::kText;
            memcpy(text.text, key->key, length);
            Record(text);
        }
    }
    return EM_FALSE;  // the page's own keys (reload, tab between controls) keep working
}

EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* mouse, void*) {
    PageEvent e;
    e.kind = type == EMSCRIPTEN_EVENT_MOUSEMOVE ? PageEvent::kMouseMove : PageEvent::kButton;
    e.down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    e.modifiers = ModifiersOf(mouse->shiftKey, mouse->ctrlKey, mouse->altKey);
    e.x = static_cast<int>(mouse->targetX);
    e.y = static_cast<int>(mouse->targetY);
    e.button = mouse->button;
    Record(e);
    return EM_FALSE;
}

EM_BOOL OnWheel(int, const EmscriptenWheelEvent* wheel, void*) {
    PageEvent e;
    e.kind = PageEvent::kWheel;
    e.deltaY = wheel->deltaY;
    Record(e);
    return EM_TRUE;  // the wheel turns the model's window, not the page
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    PageEvent e;
    e.kind = PageEvent::kFocus;
    e.down = type == EMSCRIPTEN_EVENT_FOCUS;
    Record(e);
    return EM_FALSE;
}

// The close reaches the program even when the page is going away and no animation frame
// will come: the wait for one ends at once.
EM_JS(void, WakeFromFrameWait, (), {
    if (Module["varnelleWake"]) Module["varnelleWake"]();
});

void RecordClose() {
    PageEvent e;
    e.kind = PageEvent::kClose;
    Record(e);
    WakeFromFrameWait();
}

EM_BOOL OnCloseButton(int, const EmscriptenMouseEvent*, void*) {
    RecordClose();
    return EM_TRUE;
}

const char* OnLeavingPage(int, const void*, void*) {
    RecordClose();
    return nullptr;  // no question asked of the user
}

void InstallHandlers() {
    if (handlersInstalled) return;
    handlersInstalled = true;
    const char* page = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(page, nullptr, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(page, nullptr, EM_TRUE, OnKey);
    // The page's own focus only, not captured on its way to an element: the focus moving
    // between the page's elements (the canvas, the close button) leaves the page, and so the
    // window, active.
    emscripten_set_focus_callback(page, nullptr, EM_FALSE, OnFocus);
    emscripten_set_blur_callback(page, nullptr, EM_FALSE, OnFocus);
    emscripten_set_mousemove_callback(canvasSelector, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousedown_callback(canvasSelector, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(canvasSelector, nullptr, EM_TRUE, OnMouse);
    emscripten_set_wheel_callback(canvasSelector, nullptr, EM_TRUE, OnWheel);
    emscripten_set_click_callback(kCloseButton, nullptr, EM_TRUE, OnCloseButton);
    emscripten_set_beforeunload_callback(nullptr, OnLeavingPage);
}

EM_JS(void, SetCanvasVisible, (int visible), {
    var canvas = document.querySelector("#canvas");
    if (canvas) canvas.style.visibility = visible ? "visible" : "hidden";
});

// A keyboard message the program is handed, for the page's script when it asks to see them.
// lParam goes as the unsigned 32 bits Win32 has.
EM_JS(void, TellPageOfKeyMessage, (unsigned message, unsigned wParam, unsigned lParam), {
    if (Module["varnelleMessage"]) Module["varnelleMessage"](message, wParam, lParam >>> 0);
});

EM_JS(int, PageHasCanvas, (), { return document.querySelector("#canvas") ? 1 : 0; });

// Resolves at the next animation frame, or at once when the page asks for the program (a
// close); the program is suspended meanwhile.
EM_ASYNC_JS(void, WaitForAnimationFrame, (), {
    await new Promise(function(resolve) {
        var frame = requestAnimationFrame(function() {
            Module["varnelleWake"] = null;
            resolve();
        });
        Module["varnelleWake"] = function() {
            cancelAnimationFrame(frame);
            Module["varnelleWake"] = null;
            resolve();
        };
    });
});

}  // namespace

bool MakeNativeWindow(Window& w, const NativeWindowRequest& request) {
    if (canvasWindow != nullptr && canvasWindow->alive) {
        diagnostics::SetFailure("the page has one canvas, and another window has it");
        return false;
    }
    if (!PageHasCanvas()) {
        diagnostics::SetFailure("the page has no canvas (an element \"%s\") to draw into",
                                canvasSelector);
        return false;
    }
    InstallHandlers();
    emscripten_set_window_title(request.title);
    SetCanvasVisible(0);
    if (request.defaultPosition) w.x = w.y = 0;
    w.frameLeft = w.frameTop = w.frameRight = w.frameBottom = 0;
    w.native = canvasSelector;
    canvasWindow = &w;
    return true;
}

void DestroyNativeWindow(Window& w) {
    if (canvasWindow != &w) return;
    SetCanvasVisible(0);
    w.native = nullptr;
    canvasWindow = nullptr;
    pending.clear();
}

void SetNativeClientSize(Window& w, int width, int height) {
    if (canvasWindow != &w) return;
    emscripten_set_canvas_element_size(canvasSelector, width, height);
    emscripten_set_element_css_size(canvasSelector, width, height);
}

void ShowNativeWindow(Window& w) {
    if (canvasWindow == &w) SetCanvasVisible(1);
}

void HideNativeWindow(Window& w) {
    if (canvasWindow == &w) SetCanvasVisible(0);
}

// A page cannot be minimised or maximised by its program: the window stays as it is, and the
// window record says what was asked.
void MinimizeNativeWindow(Window&) {}
void MaximizeNativeWindow(Window&) {}
void RestoreNativeWindow(Window&) {}
void RaiseNativeWindow(Window&) {}

bool ScreenSize(int* width, int* height) {
    emscripten_get_screen_size(width, height);
    return *width > 0 && *height > 0;
}

void PumpNativeEvents() {
    if (pending.empty()) return;
    // Handlers may record more while the window procedure runs below (it cannot suspend, so
    // they cannot): take the list as it is now.
    std::vector<PageEvent> events;
    events.swap(pending);
    bool keyGaveMessage = false;  // the key-down a text event follows (OnKey records it first)
    for (const PageEvent& e : events) {
        Window* w = canvasWindow;
        if (w == nullptr || !w->alive || w->destroying) break;
        if (e.kind == PageEvent::kText) {
            if (keyGaveMessage) QueueText(*w, e.text);
            continue;
        }
        TranslatedMessage out[kMaxMessagesPerEvent];
        const size_t n = Translate(e, QueueInputState(), out);
        if (e.kind == PageEvent::kKey) keyGaveMessage = n > 0;
        for (size_t k = 0; k < n; k++) QueueTranslated(*w, out[k]);
    }
}

void IdleNativeEvents() { WaitForAnimationFrame(); }

void WatchDispatched(const MSG& msg) {
    if (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSCHAR)
        TellPageOfKeyMessage(msg.message, msg.wParam, msg.lParam);
}

// The page is always there: nothing starts or stops, so no reference needs counting.
bool AcquireVideo() { return true; }
void ReleaseVideo() {}
bool VideoRunning() { return true; }
bool EnsureVideo(const char*) { return true; }
void EndVideo() {}

}  // namespace win32
