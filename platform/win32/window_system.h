// What the window layer asks of the window system under it: SDL2 on the desktop
// (sdl_window.cpp, sdl_events.cpp), the page in a browser (page.cpp). window.cpp and
// message_queue.cpp are the same on both; each window system implements every function here.
#ifndef VARNELLE_WIN32_WINDOW_SYSTEM_H
#define VARNELLE_WIN32_WINDOW_SYSTEM_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "win32_state.h"

namespace win32 {

// One window message made from a window system's event. kPaint is not a message to queue: it
// marks the window invalid so that PeekMessageA produces WM_PAINT once nothing else waits.
// kPosted is queued as PostMessageA queues.
struct TranslatedMessage {
    enum Kind { kSent, kInput, kPaint, kPosted } kind;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    unsigned modifiers;
    uint32_t character;  // key-down only: what TranslateMessage makes of it, 0 for nothing
};

// Held buttons (MK_ bits) and modifiers (ModifierBits), kept up to date by the translation.
struct InputState {
    WPARAM buttons = 0;
    unsigned modifiers = 0;
};

constexpr size_t kMaxMessagesPerEvent = 3;

// The messages every window system's events become, made alike (translation.cpp).
TranslatedMessage Translated(TranslatedMessage::Kind kind, UINT message, WPARAM wParam,
                             LPARAM lParam, unsigned modifiers = 0);
// Client coordinates as lParam's two signed 16-bit halves.
LPARAM PointParam(int x, int y);
// Keyboard focus arrived (activation, then focus) or left (deactivation, then the focus goes;
// the buttons held are forgotten, since their release elsewhere is never reported): three
// messages in out.
size_t FocusMessages(bool gained, InputState& state, TranslatedMessage* out);

// A physical key: its virtual key and set-1 scan code, plus the extended-key flag.
struct KeyCodes {
    WPARAM virtualKey;
    unsigned scanCode;
    bool extended;
};
// WM_KEYDOWN / WM_KEYUP, or the WM_SYS ones while Alt is held (and for F10 and Alt itself),
// with the lParam bits Win32 gives them; state.modifiers as of this key.
TranslatedMessage KeyMessage(const KeyCodes& codes, bool down, bool repeat, const InputState& state);

enum class MouseButton { kLeft, kMiddle, kRight };
// WM_MOUSEMOVE at a client position, with the held buttons and modifiers in wParam.
TranslatedMessage MoveMessage(int x, int y, const InputState& state);
// A button pressed or released at a client position; state.buttons follows it.
TranslatedMessage ButtonMessage(MouseButton button, bool down, int x, int y, InputState& state);
// WM_MOUSEWHEEL, WHEEL_DELTA (120) a notch, positive away from the user. lParam carries the
// client position; the queue turns it into the screen position Win32 reports.
TranslatedMessage WheelMessage(int notches, const InputState& state);

// A top-level window as CreateWindowExA asks for it: outer size, frame included.
struct NativeWindowRequest {
    const char* title;
    const char* className;
    int x, y;
    bool defaultPosition;
    int width, height;
    bool resizable;
    bool borderless;
};

// Makes the hidden native window behind w: fills w's native fields, its frame, and its
// position when the default was asked. False, with the reason recorded, when none can be made.
bool MakeNativeWindow(Window& w, const NativeWindowRequest& request);
void DestroyNativeWindow(Window& w);
// Gives the native window this client size (before it is first shown).
void SetNativeClientSize(Window& w, int width, int height);
void ShowNativeWindow(Window& w);
void HideNativeWindow(Window& w);
void MinimizeNativeWindow(Window& w);
void MaximizeNativeWindow(Window& w);
void RestoreNativeWindow(Window& w);
void RaiseNativeWindow(Window& w);
// The size of the screen windows are placed on; false when it cannot be had.
bool ScreenSize(int* width, int* height);

// Moves the window system's waiting events into the calling thread's queue, through
// QueueTranslated and QueueText.
void PumpNativeEvents();
// Called when PeekMessageA finds nothing: a browser draws what the program drew and delivers
// events only while the program gives it control, so the page's window system waits there for
// its next animation frame. The desktop's returns at once.
void IdleNativeEvents();

// The queue's side (message_queue.cpp): what a window system's pump hands over.
void QueueTranslated(Window& w, const TranslatedMessage& message);
// Text typed, as UTF-8: it becomes the character of the last key-down still waiting for w.
void QueueText(Window& w, const char* utf8);
// The held buttons and modifiers, for the translation of the next event.
InputState& QueueInputState();

// The character a key press gives when no text event says otherwise, for a key named by its
// unshifted US-layout character ('a'..'z', '0'..'9', punctuation; '\r', '\t', '\b', 0x1B for
// Enter, Tab, Backspace and Escape): control characters for those and Ctrl+letter, ASCII for
// the rest; 0 for none.
uint32_t CharacterOfKey(uint32_t key, unsigned modifiers);

}  // namespace win32

#endif
