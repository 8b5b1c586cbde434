// The window system under the window layer, and everything it provides: its lifetime, the
// native windows behind top-level windows, its events, and the surface a device draws into.
// One file set implements it per window system, and CMake (CMakeLists.txt) picks the set:
//   - SDL2 on the desktop: sdl_window.cpp (windows, the pump), sdl_events.cpp (SDL events as
//     window messages), video.cpp (SDL video's lifetime), x11_frame.cpp (the window manager's
//     frame), with sdl_window.h and sdl_events.h for what only that set and its tests share;
//   - the page in a browser: page.cpp (the canvas, the page's events, the lifetime),
//     page_startup.cpp (main, telling the page the program ended).
// The shared files (window.cpp, message_queue.cpp, default_proc.cpp, translation.cpp, keys.cpp)
// never ask which one they run on: they call what is declared here, and each window system
// keeps its own record of a window behind Window::native, which no shared file looks into.
// The second half of this header is what the shared files offer the window systems in turn:
// the messages made alike from every window system's events, the one table of physical keys,
// and the queue's side of the pump.
#ifndef VARNELLE_WIN32_WINDOW_SYSTEM_H
#define VARNELLE_WIN32_WINDOW_SYSTEM_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "win32_state.h"

namespace win32 {

// ---- What each window system provides -------------------------------------------------------

// Its lifetime. Users take a reference and give it back, and the window system runs while any
// is held: the window layer takes one with its first window and keeps it to the end of the
// process, each IDirect3D8 object one for its life. On the desktop it starts on the window
// system the environment names (DISPLAY, else WAYLAND_DISPLAY, unless SDL_VIDEODRIVER chooses
// one), never on SDL's invisible off-screen fallback, without SDL's signal handlers; the page
// is always there. AcquireVideo is false, with the reason recorded (diagnostics.h) and no
// reference taken, when there is no window system; each true is undone by one ReleaseVideo.
bool AcquireVideo();
void ReleaseVideo();
// Ends it whatever is still held (the window layer's reference, an IDirect3D8 object a program
// never released): process start-up runs it at exit.
void EndVideo();
// Takes the window layer's reference on first use, naming the desktop's X11 window class when
// this starts the window system. False when there is no display, with the reason recorded.
bool EnsureVideo(const char* className);
// Whether anything holds it: the queue pumps events only then.
bool VideoRunning();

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

// Makes the hidden native window behind w: sets w.native, w's frame, and its position when the
// default was asked. False, with the reason recorded, when none can be made.
bool MakeNativeWindow(Window& w, const NativeWindowRequest& request);
// Lets the native window go; w.native is null afterwards.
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
// DispatchMessageA shows each message it hands to a window procedure here first. The page
// tells its script of the keyboard ones (Module.varnelleMessage, when the script has set it:
// how the page's tests see what a key became); the desktop's does nothing.
void WatchDispatched(const MSG& msg);

// ---- For the device -------------------------------------------------------------------------

// What a device draws into behind a live top-level window: its w.native, which is the SDL_Window
// on the desktop (every one made with SDL_WINDOW_OPENGL) and the CSS selector of the canvas
// ("#canvas", a char string) in the page. Null for a null, destroyed or unknown handle, the
// desktop window included.
void* NativeSurfaceOf(HWND window);

// ---- What the shared files offer the window systems -----------------------------------------

// The window whose native record is native, or null (null included).
Window* WindowFromNative(const void* native);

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

// A physical key, one row of kPhysicalKeys (keys.cpp): how each window system names it, and
// what Win32 makes of it. The virtual key is the one of the US-layout key in that place.
struct PhysicalKey {
    const char* code;  // its UI Events name, the one the page's KeyboardEvent.code carries
    uint16_t usage;    // its USB HID usage (keyboard page), which SDL's scancodes are
    WPARAM virtualKey;
    uint8_t scanCode;    // set 1
    bool extended;       // lParam bit 24
    uint32_t character;  // what it types, unshifted, when no text event says otherwise; 0 none
};
extern const PhysicalKey kPhysicalKeys[];
extern const size_t kPhysicalKeyCount;
// The row for a window system's own name of a key; null for keys the table lacks.
const PhysicalKey* KeyWithUsage(unsigned usage);
const PhysicalKey* KeyWithCode(const char* code);

// WM_KEYDOWN / WM_KEYUP, or the WM_SYS ones while Alt is held (and for F10 and Alt itself),
// with the lParam bits Win32 gives them, and for a key-down the character TranslateMessage
// makes of it unless a text event follows; state.modifiers as of this key.
TranslatedMessage KeyMessage(const PhysicalKey& key, bool down, bool repeat,
                             const InputState& state);

enum class MouseButton { kLeft, kMiddle, kRight };
// WM_MOUSEMOVE at a client position, with the held buttons and modifiers in wParam.
TranslatedMessage MoveMessage(int x, int y, const InputState& state);
// A button pressed or released at a client position; state.buttons follows it.
TranslatedMessage ButtonMessage(MouseButton button, bool down, int x, int y, InputState& state);
// WM_MOUSEWHEEL, WHEEL_DELTA (120) a notch, positive away from the user. lParam carries the
// client position; the queue turns it into the screen position Win32 reports.
TranslatedMessage WheelMessage(int notches, const InputState& state);

// The queue's side (message_queue.cpp): what a window system's pump hands over.
void QueueTranslated(Window& w, const TranslatedMessage& message);
// Text typed, as UTF-8: it becomes the character of the last key-down still waiting for w. A
// window system hands it over only when the key press it came with gave a key-down: the text of
// a key the table lacks would otherwise become an earlier key's character.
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
