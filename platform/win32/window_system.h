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
struct TranslatedMessage {
    enum Kind { kSent, kInput, kPaint } kind;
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
