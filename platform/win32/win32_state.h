// The state shared by the files of our Win32 stand-in: window classes, windows and the
// per-thread message queue. Handles are slot numbers with a generation count, so a destroyed
// window's handle is recognised as dead instead of pointing at freed memory.
#ifndef VARNELLE_WIN32_STATE_H
#define VARNELLE_WIN32_STATE_H

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace win32 {

// Virtual-key codes (the values of the Win32 headers' VK_ names) that the stand-in produces.
enum VirtualKey : WPARAM {
    kVkBack = 0x08,
    kVkTab = 0x09,
    kVkReturn = 0x0D,
    kVkShift = 0x10,
    kVkControl = 0x11,
    kVkMenu = 0x12,  // Alt
    kVkPause = 0x13,
    kVkCapital = 0x14,
    kVkEscape = 0x1B,
    kVkSpace = 0x20,
    kVkPrior = 0x21,
    kVkNext = 0x22,
    kVkEnd = 0x23,
    kVkHome = 0x24,
    kVkLeft = 0x25,
    kVkUp = 0x26,
    kVkRight = 0x27,
    kVkDown = 0x28,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkNumpad0 = 0x60,
    kVkMultiply = 0x6A,
    kVkAdd = 0x6B,
    kVkSubtract = 0x6D,
    kVkDecimal = 0x6E,
    kVkDivide = 0x6F,
    kVkF1 = 0x70,
    kVkF4 = 0x73,
    kVkF10 = 0x79,
    kVkNumlock = 0x90,
    kVkOem1 = 0xBA,  // ;:
    kVkOemPlus = 0xBB,
    kVkOemComma = 0xBC,
    kVkOemMinus = 0xBD,
    kVkOemPeriod = 0xBE,
    kVkOem2 = 0xBF,  // /?
    kVkOem3 = 0xC0,  // `~
    kVkOem4 = 0xDB,  // [{
    kVkOem5 = 0xDC,  // backslash |
    kVkOem6 = 0xDD,  // ]}
    kVkOem7 = 0xDE,  // '"
};

// Bits of a key message's lParam.
constexpr LPARAM kKeyExtended = LPARAM(1) << 24;
constexpr LPARAM kKeyAltDown = LPARAM(1) << 29;
constexpr LPARAM kKeyWasDown = LPARAM(1) << 30;
constexpr LPARAM kKeyReleased = LPARAM(1) << 31;

// Modifier state recorded with each input message, as GetKeyState would report it once that
// message has been retrieved.
enum ModifierBits : unsigned {
    kModShift = 1,
    kModControl = 2,
    kModAlt = 4,
    kModCaps = 8,
};

// Whether a window is active, its application active, and the window focused, as its procedure
// has been told: the window record is the one place that keeps this. Whoever sees a change
// reports each message here before it goes: ShowWindow and DestroyWindow, which send at once,
// and the queue, for what the window manager reports. A message that tells the procedure
// nothing new is not sent (the window manager's own focus events repeat what ShowWindow did).
class Activation {
public:
    // Records what WM_ACTIVATEAPP, WM_ACTIVATE, WM_SETFOCUS or WM_KILLFOCUS with this wParam
    // says; false when it changes nothing, and for any other message.
    bool Report(UINT message, WPARAM wParam);
    bool active() const { return active_; }
    bool focused() const { return focused_; }

private:
    bool active_ = false;     // WM_ACTIVATE(WA_ACTIVE) sent, no WA_INACTIVE since
    bool appActive_ = false;  // likewise for WM_ACTIVATEAPP
    bool focused_ = false;    // WM_SETFOCUS sent, no WM_KILLFOCUS since
};

struct Window {
    uint32_t slot = 0;        // index in the window table, fixed for the table's life
    uint32_t generation = 0;  // bumped on destruction; 0 never names a live window
    bool alive = false;
    bool destroying = false;  // between WM_DESTROY and the slot's release
    bool visible = false;
    bool invalid = false;        // part of the window needs painting
    bool exposedByShow = false;  // shown, the window system's first exposure report not yet in
    bool minimized = false;
    bool iconic = false;  // the procedure has been told the window is minimised
    bool maximized = false;
    Activation activation;
    WNDPROC procedure = nullptr;
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    // The window system's own record of the native window (window_system.h), null while there
    // is none; nothing but the window system looks into it.
    void* native = nullptr;
    // The outer rectangle's top-left on the screen, and the client area's size and offset
    // from it (the frame: left, top, right, bottom).
    int x = 0, y = 0;
    int clientWidth = 0, clientHeight = 0;
    int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
};

// The window behind a handle, or null for a null, dead or foreign handle.
Window* WindowFromHandle(HWND handle);
HWND HandleOf(const Window& window);

// A message as queued, with the modifier state it was produced under and, for key-down
// messages, the character TranslateMessage makes of it (0 for none).
struct QueuedMessage {
    MSG msg;
    unsigned modifiers;
    uint32_t character;
};

// A fixed-capacity FIFO reserved when the queue is first used: queuing and removing never
// allocate, so a frame loop that peeks every frame costs no heap traffic.
class MessageRing {
public:
    explicit MessageRing(size_t capacity);
    ~MessageRing();
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    bool Push(const QueuedMessage& message);  // false when full
    size_t Size() const { return size_; }
    size_t Capacity() const { return capacity_; }
    // i counts from the oldest entry.
    QueuedMessage& At(size_t i) { return slots_[(head_ + i) % capacity_]; }
    void RemoveAt(size_t i);
    void Clear() { head_ = size_ = 0; }

private:
    QueuedMessage* slots_;
    size_t capacity_;
    size_t head_ = 0;
    size_t size_ = 0;
};

// The first visible window that needs painting, or null.
Window* FirstInvalidWindow();

// Activation (WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE) and focus (WM_SETFOCUS,
// WM_KILLFOCUS) as Win32 sends them, each only when the window's Activation changes (window.cpp).
void SetActive(Window& window, bool active);
void SetFocused(Window& window, bool focused);
// WM_SIZE and WM_MOVE with what the record holds.
void SendSize(Window& window);
void SendMove(Window& window);
// What WM_GETMINMAXINFO offers before the procedure changes it.
void DefaultLimits(const Window& window, MINMAXINFO* limits);
// The window manager moved or resized the window, already noted in the record: the position
// messages SetWindowPos sends for it.
void ReportMoved(Window& window);
void ReportSized(Window& window);
// The window manager minimised the window, or restored it from minimised, as the record says:
// the position messages WM_SYSCOMMAND SC_MINIMIZE or SC_RESTORE's default processing sends.
void ReportIconic(Window& window, bool iconic);

// Window bookkeeping the event translation updates as the outside world changes the window.
void NoteClientSize(Window& window, int width, int height);
void NoteClientPosition(Window& window, int x, int y);

}  // namespace win32

#endif
