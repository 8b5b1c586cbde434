// The window system in a browser: the page. The top-level window is the page's one canvas
// ("#canvas"), its client area the canvas's drawing buffer, its title the page's title. Input
// and focus come from the page's events; the page's close button (it stands in for the
// system menu's Close) and leaving the page send WM_CLOSE, as the desktop's window manager
// does. There is no frame: as on the desktop without a window manager, the window's client
// area is its whole outer size.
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
#include "win32_internal.h"
#include "win32_state.h"
#include "window_system.h"

namespace win32 {
namespace {

const char kCanvas[] = "#canvas";
const char kCloseButton[] = "#close";

// An event as the page reported it, kept until the queue's next pump.
struct PageEvent {
    enum Kind { kKey, kText, kMouseMove, kButton, kWheel, kFocus, kClose } kind;
    bool down = false;      // key or button pressed; for kFocus, focus gained
    bool repeat = false;    // key held down
    unsigned modifiers = 0;
    int x = 0, y = 0;       // client coordinates
    int button = 0;         // DOM numbering: 0 left, 1 middle, 2 right
    double deltaY = 0;      // wheel, positive towards the user
    char text[8] = {};      // kText: the character, as UTF-8
    char code[32] = {};     // kKey: the DOM code naming the physical key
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

// The DOM's key codes name physical keys by the US-layout key in that place, as the virtual
// keys do.
struct PageKey {
    const char* code;
    WPARAM virtualKey;
    unsigned scanCode;  // set 1
    bool extended;
    uint32_t character;  // what the key gives with no text event, unshifted
};

const PageKey kPageKeys[] = {
    {"Escape", kVkEscape, 0x01, false, 0x1B},
    {"Digit1", '1', 0x02, false, '1'}, {"Digit2", '2', 0x03, false, '2'},
    {"Digit3", '3', 0x04, false, '3'}, {"Digit4", '4', 0x05, false, '4'},
    {"Digit5", '5', 0x06, false, '5'}, {"Digit6", '6', 0x07, false, '6'},
    {"Digit7", '7', 0x08, false, '7'}, {"Digit8", '8', 0x09, false, '8'},
    {"Digit9", '9', 0x0A, false, '9'}, {"Digit0", '0', 0x0B, false, '0'},
    {"Minus", kVkOemMinus, 0x0C, false, '-'}, {"Equal", kVkOemPlus, 0x0D, false, '='},
    {"Backspace", kVkBack, 0x0E, false, '\b'}, {"Tab", kVkTab, 0x0F, false, '\t'},
    {"KeyQ", 'Q', 0x10, false, 'q'}, {"KeyW", 'W', 0x11, false, 'w'},
    {"KeyE", 'E', 0x12, false, 'e'}, {"KeyR", 'R', 0x13, false, 'r'},
    {"KeyT", 'T', 0x14, false, 't'}, {"KeyY", 'Y', 0x15, false, 'y'},
    {"KeyU", 'U', 0x16, false, 'u'}, {"KeyI", 'I', 0x17, false, 'i'},
    {"KeyO", 'O', 0x18, false, 'o'}, {"KeyP", 'P', 0x19, false, 'p'},
    {"BracketLeft", kVkOem4, 0x1A, false, '['}, {"BracketRight", kVkOem6, 0x1B, false, ']'},
    {"Enter", kVkReturn, 0x1C, false, '\r'}, {"ControlLeft", kVkControl, 0x1D, false, 0},
    {"KeyA", 'A', 0x1E, false, 'a'}, {"KeyS", 'S', 0x1F, false, 's'},
    {"KeyD", 'D', 0x20, false, 'd'}, {"KeyF", 'F', 0x21, false, 'f'},
    {"KeyG", 'G', 0x22, false, 'g'}, {"KeyH", 'H', 0x23, false, 'h'},
    {"KeyJ", 'J', 0x24, false, 'j'}, {"KeyK", 'K', 0x25, false, 'k'},
    {"KeyL", 'L', 0x26, false, 'l'}, {"Semicolon", kVkOem1, 0x27, false, ';'},
    {"Quote", kVkOem7, 0x28, false, '\''}, {"Backquote", kVkOem3, 0x29, false, '`'},
    {"ShiftLeft", kVkShift, 0x2A, false, 0}, {"Backslash", kVkOem5, 0x2B, false, '\\'},
    {"KeyZ", 'Z', 0x2C, false, 'z'}, {"KeyX", 'X', 0x2D, false, 'x'},
    {"KeyC", 'C', 0x2E, false, 'c'}, {"KeyV", 'V', 0x2F, false, 'v'},
    {"KeyB", 'B', 0x30, false, 'b'}, {"KeyN", 'N', 0x31, false, 'n'},
    {"KeyM", 'M', 0x32, false, 'm'}, {"Comma", kVkOemComma, 0x33, false, ','},
    {"Period", kVkOemPeriod, 0x34, false, '.'}, {"Slash", kVkOem2, 0x35, false, '/'},
    {"ShiftRight", kVkShift, 0x36, false, 0}, {"NumpadMultiply", kVkMultiply, 0x37, false, '*'},
    {"AltLeft", kVkMenu, 0x38, false, 0}, {"Space", kVkSpace, 0x39, false, ' '},
    {"CapsLock", kVkCapital, 0x3A, false, 0},
    {"F1", kVkF1, 0x3B, false, 0}, {"F2", kVkF1 + 1, 0x3C, false, 0},
    {"F3", kVkF1 + 2, 0x3D, false, 0}, {"F4", kVkF4, 0x3E, false, 0},
    {"F5", kVkF1 + 4, 0x3F, false, 0}, {"F6", kVkF1 + 5, 0x40, false, 0},
    {"F7", kVkF1 + 6, 0x41, false, 0}, {"F8", kVkF1 + 7, 0x42, false, 0},
    {"F9", kVkF1 + 8, 0x43, false, 0}, {"F10", kVkF10, 0x44, false, 0},
    {"F11", kVkF1 + 10, 0x57, false, 0}, {"F12", kVkF1 + 11, 0x58, false, 0},
    {"NumpadSubtract", kVkSubtract, 0x4A, false, '-'}, {"NumpadAdd", kVkAdd, 0x4E, false, '+'},
    {"NumpadDecimal", kVkDecimal, 0x53, false, '.'}, {"NumpadEnter", kVkReturn, 0x1C, true, '\r'},
    {"ControlRight", kVkControl, 0x1D, true, 0}, {"NumpadDivide", kVkDivide, 0x35, true, '/'},
    {"AltRight", kVkMenu, 0x38, true, 0}, {"Home", kVkHome, 0x47, true, 0},
    {"ArrowUp", kVkUp, 0x48, true, 0}, {"PageUp", kVkPrior, 0x49, true, 0},
    {"ArrowLeft", kVkLeft, 0x4B, true, 0}, {"ArrowRight", kVkRight, 0x4D, true, 0},
    {"End", kVkEnd, 0x4F, true, 0}, {"ArrowDown", kVkDown, 0x50, true, 0},
    {"PageDown", kVkNext, 0x51, true, 0}, {"Insert", kVkInsert, 0x52, true, 0},
    {"Delete", kVkDelete, 0x53, true, 0}, {"Pause", kVkPause, 0x45, false, 0},
};

const PageKey* KeyOf(const char* code) {
    for (const PageKey& key : kPageKeys)
        if (strcmp(key.code, code) == 0) return &key;
    return nullptr;
}

// The page's event as window messages, as sdl_events.cpp does for SDL's.
size_t Translate(const PageEvent& e, InputState& state, TranslatedMessage* out) {
    switch (e.kind) {
        case PageEvent::kClose:
            out[0] = Translated(TranslatedMessage::kSent, WM_CLOSE, 0, 0);
            return 1;
        case PageEvent::kFocus: return FocusMessages(e.down, state, out);
        case PageEvent::kKey: {
            state.modifiers = (state.modifiers & kModCaps) | e.modifiers;
            const PageKey* key = KeyOf(e.code);
            if (key == nullptr) return 0;
            out[0] = KeyMessage({key->virtualKey, key->scanCode, key->extended}, e.down, e.repeat, state);
            if (e.down && key->character != 0)
                out[0].character = CharacterOfKey(key->character, state.modifiers);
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
    emscripten_set_focus_callback(page, nullptr, EM_TRUE, OnFocus);
    emscripten_set_blur_callback(page, nullptr, EM_TRUE, OnFocus);
    emscripten_set_mousemove_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_wheel_callback(kCanvas, nullptr, EM_TRUE, OnWheel);
    emscripten_set_click_callback(kCloseButton, nullptr, EM_TRUE, OnCloseButton);
    emscripten_set_beforeunload_callback(nullptr, OnLeavingPage);
}

EM_JS(void, SetCanvasVisible, (int visible), {
    var canvas = document.querySelector("#canvas");
    if (canvas) canvas.style.visibility = visible ? "visible" : "hidden";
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
        diagnostics::SetFailure("the page has no canvas (an element \"%s\") to draw into", kCanvas);
        return false;
    }
    InstallHandlers();
    emscripten_set_window_title(request.title);
    SetCanvasVisible(0);
    if (request.defaultPosition) w.x = w.y = 0;
    w.frameLeft = w.frameTop = w.frameRight = w.frameBottom = 0;
    canvasWindow = &w;
    return true;
}

void DestroyNativeWindow(Window& w) {
    if (canvasWindow != &w) return;
    SetCanvasVisible(0);
    canvasWindow = nullptr;
    pending.clear();
}

void SetNativeClientSize(Window& w, int width, int height) {
    if (canvasWindow != &w) return;
    emscripten_set_canvas_element_size(kCanvas, width, height);
    emscripten_set_element_css_size(kCanvas, width, height);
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

const char* CanvasOf(HWND handle) {
    Window* w = WindowFromHandle(handle);
    return w != nullptr && w == canvasWindow ? kCanvas : nullptr;
}

void PumpNativeEvents() {
    if (pending.empty()) return;
    // Handlers may record more while the window procedure runs below (it cannot suspend, so
    // they cannot): take the list as it is now.
    std::vector<PageEvent> events;
    events.swap(pending);
    for (const PageEvent& e : events) {
        Window* w = canvasWindow;
        if (w == nullptr || !w->alive || w->destroying) break;
        if (e.kind == PageEvent::kText) {
            QueueText(*w, e.text);
            continue;
        }
        TranslatedMessage out[kMaxMessagesPerEvent];
        const size_t n = Translate(e, QueueInputState(), out);
        for (size_t k = 0; k < n; k++) QueueTranslated(*w, out[k]);
    }
}

void IdleNativeEvents() { WaitForAnimationFrame(); }

// The page is always there: nothing starts or stops, so no reference needs counting.
bool AcquireVideo() { return true; }
void ReleaseVideo() {}
bool VideoRunning() { return true; }
bool EnsureVideo(const char*) { return true; }
void EndVideo() {}

}  // namespace win32
