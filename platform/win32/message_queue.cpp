// USER32's per-thread message queue, fed by the window system's events (window_system.h).
// Implemented: PeekMessageA with window and range filters and PM_REMOVE / PM_NOREMOVE,
// PostMessageA, SendMessageA (same thread: a direct call), PostQuitMessage, TranslateMessage
// (WM_CHAR / WM_SYSCHAR from key-down messages), DispatchMessageA. Retrieval order is Win32's:
// messages sent to the thread's windows are delivered first, then posted messages, then WM_QUIT
// once no posted message waits, then input, then WM_PAINT for an invalid window.
// The window system's events are pumped by whichever thread started it (the one that made the windows);
// another thread's queue holds only what it posts itself. Cross-thread sends and posts to
// another thread's windows are not supported.
// Left out: GetMessage, timers, hooks, WM_PAINT regions (a window is valid or invalid).
// The functions that allocate or call a window procedure run through the guard (boundary.h):
// an exception ends the call with its documented failure (0, NULL, FALSE), the reason recorded.
#include <cstdlib>

#include "boundary.h"
#include "win32_state.h"
#include "window_system.h"

namespace win32 {

MessageRing::MessageRing(size_t capacity)
    : slots_(static_cast<QueuedMessage*>(std::calloc(capacity, sizeof(QueuedMessage)))),
      capacity_(slots_ != nullptr ? capacity : 0) {}

MessageRing::~MessageRing() { std::free(slots_); }

bool MessageRing::Push(const QueuedMessage& message) {
    if (size_ == capacity_) return false;
    slots_[(head_ + size_) % capacity_] = message;
    size_++;
    return true;
}

void MessageRing::RemoveAt(size_t i) {
    if (i >= size_) return;
    if (i == 0) {
        head_ = (head_ + 1) % capacity_;
    } else {
        // Rare (filtered peeks, dead windows): close the gap from behind.
        for (size_t j = i; j + 1 < size_; j++) At(j) = At(j + 1);
    }
    size_--;
}

namespace {

// Win32's default limit on posted messages per queue.
constexpr size_t kPostedCapacity = 10000;
// Input beyond this is dropped, as Win32 drops input into a full queue.
constexpr size_t kInputCapacity = 4096;
constexpr size_t kSentCapacity = 1024;

struct Queue {
    MessageRing sent{kSentCapacity};
    MessageRing posted{kPostedCapacity};
    MessageRing input{kInputCapacity};
    bool quit = false;
    int quitCode = 0;
    // The modifier state as of the last input message retrieved (what GetKeyState reports).
    unsigned modifiers = 0;
    // The last key-down retrieved and its character, for TranslateMessage.
    MSG lastKey = {};
    uint32_t lastKeyCharacter = 0;
    InputState inputState;
    POINT cursor = {0, 0};  // screen position of the pointer as last reported
    // The window whose size report, just applied, uncovered nothing (the same size, or
    // smaller each way): the repaint that comes with the report is not needed, as on Win32,
    // where a resize invalidates only what it uncovers. (The class styles CS_HREDRAW and
    // CS_VREDRAW, which ask for the whole window instead, are not honoured.)
    HWND uncoveredNothing = nullptr;
};

Queue& ThisQueue() {
    thread_local Queue queue;
    return queue;
}

bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

// Messages to a window that has since been destroyed are dropped, as Win32 drops them.
bool Stale(const MSG& msg) { return msg.hwnd != nullptr && WindowFromHandle(msg.hwnd) == nullptr; }

QueuedMessage Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const Queue& q) {
    QueuedMessage m;
    m.msg.hwnd = window;
    m.msg.message = message;
    m.msg.wParam = wParam;
    m.msg.lParam = lParam;
    m.msg.time = timeGetTime();
    m.msg.pt = q.cursor;
    m.modifiers = q.inputState.modifiers;
    m.character = 0;
    return m;
}

// Text arrives from the window system after the key press that made it: it replaces the guessed character of
// the last key-down still waiting for that window. Text for a key already retrieved is lost.
void AttachText(Queue& q, Window& w, const char* utf8) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(utf8);
    uint32_t c;
    if (s[0] < 0x80) {
        c = s[0];
    } else if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) {
        c = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
    } else {
        c = '?';  // beyond what an ANSI window's code page here holds
    }
    if (c > 0xFF) c = '?';
    const HWND handle = HandleOf(w);
    for (size_t i = q.input.Size(); i-- > 0;) {
        QueuedMessage& m = q.input.At(i);
        if (m.msg.hwnd != handle) continue;
        if (m.msg.message == WM_KEYDOWN || m.msg.message == WM_SYSKEYDOWN) {
            m.character = c;
            return;
        }
    }
}

bool IsMouseMessage(UINT message) {
    switch (message) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
        case WM_MOUSEWHEEL: return true;
        default: return false;
    }
}

// Applies what a translated message says about the window to our bookkeeping and queues it,
// leaving out changes that are no changes (the window manager repeats what ShowWindow did).
void Apply(Queue& q, Window& w, const TranslatedMessage& t) {
    const HWND handle = HandleOf(w);
    QueuedMessage m = Make(handle, t.message, t.wParam, t.lParam, q);
    m.modifiers = t.modifiers;
    m.character = t.character;
    const bool uncoveredNothing = q.uncoveredNothing == handle;
    q.uncoveredNothing = nullptr;
    switch (t.message) {
        case WM_PAINT:
            if (uncoveredNothing) return;
            // The first exposure after a show is the show's own: already invalid, or painted
            // by UpdateWindow since, and no second WM_PAINT follows on Win32.
            if (w.exposedByShow) {
                w.exposedByShow = false;
                return;
            }
            if (w.visible) w.invalid = true;
            return;
        case WM_SIZE: {
            // A size report (lParam set) keeps the minimised / maximised state; a state report
            // (lParam 0) keeps the size. Either way the message says both, as Win32's does.
            if (t.lParam != 0) {
                const int width = LOWORD(t.lParam), height = HIWORD(t.lParam);
                if (width <= w.clientWidth && height <= w.clientHeight) q.uncoveredNothing = handle;
                if (width == w.clientWidth && height == w.clientHeight) return;
                NoteClientSize(w, width, height);
            } else {
                const bool minimized = t.wParam == SIZE_MINIMIZED;
                const bool maximized = t.wParam == SIZE_MAXIMIZED;
                if (minimized == w.minimized && maximized == w.maximized) {
                    q.uncoveredNothing = handle;
                    return;
                }
                const bool wasMinimized = w.minimized;
                w.minimized = minimized;
                w.maximized = maximized;
                // Into or out of minimised, the procedure is told as the system's frame tells
                // it: WM_SYSCOMMAND, whose default processing reports the change.
                if (minimized != wasMinimized) {
                    m.msg.message = WM_SYSCOMMAND;
                    m.msg.wParam = minimized ? SC_MINIMIZE : SC_RESTORE;
                    m.msg.lParam = 0;
                    break;
                }
            }
            m.msg.wParam = w.minimized ? SIZE_MINIMIZED
                                       : (w.maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
            m.msg.lParam = w.minimized ? 0 : MAKELPARAM(w.clientWidth, w.clientHeight);
            break;
        }
        case WM_MOVE: {
            const int x = static_cast<int16_t>(LOWORD(t.lParam));
            const int y = static_cast<int16_t>(HIWORD(t.lParam));
            if (x == w.x + w.frameLeft && y == w.y + w.frameTop) return;
            NoteClientPosition(w, x, y);
            break;
        }
        case WM_MOUSEWHEEL: m.msg.lParam = MAKELPARAM(q.cursor.x, q.cursor.y); break;
        default:
            // The other mouse messages carry the client position the pointer is at.
            if (IsMouseMessage(t.message)) {
                q.cursor = {w.x + w.frameLeft + static_cast<int16_t>(LOWORD(t.lParam)),
                            w.y + w.frameTop + static_cast<int16_t>(HIWORD(t.lParam))};
                m.msg.pt = q.cursor;
            }
            break;
    }
    if (t.kind == TranslatedMessage::kSent) {
        q.sent.Push(m);
        return;
    }
    if (t.kind == TranslatedMessage::kPosted) {
        q.posted.Push(m);
        return;
    }
    // Win32 keeps only the latest of consecutive pointer moves.
    if (m.msg.message == WM_MOUSEMOVE && q.input.Size() > 0) {
        QueuedMessage& last = q.input.At(q.input.Size() - 1);
        if (last.msg.message == WM_MOUSEMOVE && last.msg.hwnd == handle &&
            last.msg.wParam == m.msg.wParam) {
            last = m;
            return;
        }
    }
    q.input.Push(m);
}

// The window system's reports of activation, focus, size and place go through the window
// record, which
// sends what Win32 sends for the change (WM_NCACTIVATE too, and the focus from WM_ACTIVATE's
// default processing), and nothing when it changes nothing (the window manager's focus
// events repeat what ShowWindow did).
void DeliverSent(Queue& q) {
    while (q.sent.Size() > 0) {
        const QueuedMessage m = q.sent.At(0);
        q.sent.RemoveAt(0);
        Window* w = WindowFromHandle(m.msg.hwnd);
        if (w == nullptr) continue;
        switch (m.msg.message) {
            case WM_ACTIVATEAPP: break;  // part of the activation it goes with
            case WM_ACTIVATE: SetActive(*w, m.msg.wParam != WA_INACTIVE); break;
            // A new size or place goes through the position messages; minimising is told as
            // the size report alone.
            case WM_SIZE:
                if (m.msg.wParam == SIZE_MINIMIZED)
                    w->procedure(m.msg.hwnd, m.msg.message, m.msg.wParam, m.msg.lParam);
                else
                    ReportSized(*w);
                break;
            case WM_MOVE: ReportMoved(*w); break;
            case WM_SETFOCUS: SetFocused(*w, true); break;
            case WM_KILLFOCUS: SetFocused(*w, false); break;
            default: w->procedure(m.msg.hwnd, m.msg.message, m.msg.wParam, m.msg.lParam); break;
        }
    }
}

// What Win32 sends as a mouse message is taken from the queue: where the pointer is
// (WM_NCHITTEST, at the screen position), whether a click on an inactive window activates it
// (WM_MOUSEACTIVATE), and the cursor (WM_SETCURSOR); each says which part of the window was
// hit and which mouse message it is for. False when the window is gone meanwhile.
bool SendMouseTests(const MSG& msg) {
    Window* w = WindowFromHandle(msg.hwnd);
    if (w == nullptr) return false;
    const LRESULT hit = w->procedure(msg.hwnd, WM_NCHITTEST, 0, MAKELPARAM(msg.pt.x, msg.pt.y));
    if (WindowFromHandle(msg.hwnd) != w) return false;
    const LPARAM what = MAKELPARAM(static_cast<WORD>(hit), static_cast<WORD>(msg.message));
    const bool click = msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
                       msg.message == WM_MBUTTONDOWN;
    if (click && !w->activation.active()) {
        w->procedure(msg.hwnd, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(msg.hwnd), what);
        if (WindowFromHandle(msg.hwnd) != w) return false;
        SetActive(*w, true);
        if (WindowFromHandle(msg.hwnd) != w) return false;
    }
    w->procedure(msg.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(msg.hwnd), what);
    return WindowFromHandle(msg.hwnd) == w;
}

// The first waiting message of a ring that passes the filter, dropping stale ones on the way;
// the ring's size when there is none.
size_t FindWaiting(MessageRing& ring, HWND window, UINT filterMin, UINT filterMax) {
    size_t i = 0;
    while (i < ring.Size()) {
        const MSG& msg = ring.At(i).msg;
        if (Stale(msg)) {
            ring.RemoveAt(i);
            continue;
        }
        if (Matches(msg, window, filterMin, filterMax)) return i;
        i++;
    }
    return ring.Size();
}

}  // namespace

void QueueTranslated(Window& w, const TranslatedMessage& message) {
    Apply(ThisQueue(), w, message);
}

void QueueText(Window& w, const char* utf8) { AttachText(ThisQueue(), w, utf8); }

InputState& QueueInputState() { return ThisQueue().inputState; }

uint32_t CharacterOfKey(uint32_t key, unsigned modifiers) {
    switch (key) {
        case '\r':
        case '\t':
        case '\b':
        case 0x1B: return key;
        default: break;
    }
    if (key < 0x20 || key > 0x7E) return 0;
    const bool shift = (modifiers & kModShift) != 0;
    if (key >= 'a' && key <= 'z') {
        if (modifiers & kModControl) return static_cast<uint32_t>(key - 'a' + 1);
        const bool upper = shift != ((modifiers & kModCaps) != 0);
        return static_cast<uint32_t>(upper ? key - 'a' + 'A' : key);
    }
    if (modifiers & kModControl) return 0;
    if (!shift) return static_cast<uint32_t>(key);
    static const char kUnshifted[] = "`1234567890-=[]\\;',./";
    static const char kShifted[] = "~!@#$%^&*()_+{}|:\"<>?";
    for (size_t i = 0; kUnshifted[i] != '\0'; i++)
        if (static_cast<unsigned char>(kUnshifted[i]) == key)
            return static_cast<uint32_t>(static_cast<unsigned char>(kShifted[i]));
    return static_cast<uint32_t>(key);
}

}  // namespace win32

using win32::Queue;
using win32::QueuedMessage;

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
    const BOOL found = diagnostics::Guarded("PeekMessageA", FALSE, [&]() -> BOOL {
        if (msg == nullptr) return FALSE;
        Queue& q = win32::ThisQueue();
        win32::PumpNativeEvents();
        win32::DeliverSent(q);
        const bool remove = (removeMsg & PM_REMOVE) != 0;

        size_t i = win32::FindWaiting(q.posted, window, filterMin, filterMax);
        if (i < q.posted.Size()) {
            *msg = q.posted.At(i).msg;
            if (remove) q.posted.RemoveAt(i);
            return TRUE;
        }

        if (q.quit && q.posted.Size() == 0 &&
            ((filterMin == 0 && filterMax == 0) ||
             (WM_QUIT >= filterMin && WM_QUIT <= filterMax))) {
            QueuedMessage m = win32::Make(nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, q);
            *msg = m.msg;
            if (remove) q.quit = false;
            return TRUE;
        }

        i = win32::FindWaiting(q.input, window, filterMin, filterMax);
        if (i < q.input.Size()) {
            const QueuedMessage m = q.input.At(i);
            *msg = m.msg;
            if (remove) {
                q.modifiers = m.modifiers;
                if (m.msg.message == WM_KEYDOWN || m.msg.message == WM_SYSKEYDOWN) {
                    q.lastKey = m.msg;
                    q.lastKeyCharacter = m.character;
                }
                q.input.RemoveAt(i);
                // Taken off the queue first: what the procedure does with these may peek again.
                if (win32::IsMouseMessage(m.msg.message) && !win32::SendMouseTests(m.msg)) {
                    // Destroyed by its procedure: the message goes with the window.
                    *msg = m.msg;
                    msg->hwnd = nullptr;
                    msg->message = WM_NULL;
                }
            }
            return TRUE;
        }

        if ((filterMin == 0 && filterMax == 0) ||
            (WM_PAINT >= filterMin && WM_PAINT <= filterMax)) {
            win32::Window* painted = nullptr;
            if (window != nullptr) {
                win32::Window* w = win32::WindowFromHandle(window);
                if (w != nullptr && w->visible && w->invalid) painted = w;
            } else {
                painted = win32::FirstInvalidWindow();
            }
            if (painted != nullptr) {
                // WM_PAINT stays until the window is validated, PM_REMOVE or not.
                *msg = win32::Make(win32::HandleOf(*painted), WM_PAINT, 0, 0, q).msg;
                return TRUE;
            }
        }
        return FALSE;
    });
    // Nothing waits: the window system may need control to show the frame just drawn and to
    // deliver the next events. Outside the guard: in a browser this suspends the program.
    if (!found) win32::IdleNativeEvents();
    return found;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window != nullptr && win32::WindowFromHandle(window) == nullptr) return FALSE;
    Queue& q = win32::ThisQueue();
    return q.posted.Push(win32::Make(window, message, wParam, lParam, q)) ? TRUE : FALSE;
}

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return diagnostics::Guarded("SendMessageA", LRESULT(0), [&]() -> LRESULT {
        win32::Window* w = win32::WindowFromHandle(window);
        if (w == nullptr) return 0;
        return w->procedure(window, message, wParam, lParam);
    });
}

void WINAPI PostQuitMessage(int exitCode) {
    // The thread's queue may be made here, on its first use.
    return diagnostics::Guarded("PostQuitMessage", diagnostics::kNoResult, [&] {
        Queue& q = win32::ThisQueue();
        q.quit = true;
        q.quitCode = exitCode;
    });
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (msg == nullptr) return FALSE;
    const UINT m = msg->message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN) return m == WM_KEYUP || m == WM_SYSKEYUP;
    Queue& q = win32::ThisQueue();
    uint32_t character = 0;
    if (msg->hwnd == q.lastKey.hwnd && msg->wParam == q.lastKey.wParam &&
        msg->lParam == q.lastKey.lParam && msg->time == q.lastKey.time && m == q.lastKey.message) {
        character = q.lastKeyCharacter;
    } else if (msg->wParam >= 'A' && msg->wParam <= 'Z') {
        // A key message the queue did not hand out: make do with the virtual key.
        character = win32::CharacterOfKey(static_cast<uint32_t>(msg->wParam - 'A' + 'a'),
                                          q.modifiers);
    } else if (msg->wParam >= '0' && msg->wParam <= '9') {
        character = win32::CharacterOfKey(static_cast<uint32_t>(msg->wParam), q.modifiers);
    } else if (msg->wParam == win32::kVkReturn || msg->wParam == win32::kVkSpace ||
               msg->wParam == win32::kVkBack || msg->wParam == win32::kVkTab ||
               msg->wParam == win32::kVkEscape) {
        character = msg->wParam;
    }
    if (character != 0) {
        const UINT charMessage = m == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        q.posted.Push(win32::Make(msg->hwnd, charMessage, character, msg->lParam, q));
    }
    return TRUE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    return diagnostics::Guarded("DispatchMessageA", LRESULT(0), [&]() -> LRESULT {
        if (msg == nullptr) return 0;
        win32::Window* w = win32::WindowFromHandle(msg->hwnd);
        if (w == nullptr) return 0;
        win32::WatchDispatched(*msg);
        return w->procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    });
}
