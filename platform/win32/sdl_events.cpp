// SDL events as Win32 window messages: which SDL event becomes which message, and whether
// Win32 would send it straight to the window procedure or queue it as input.
// Implemented: close requests, size, move, minimise/maximise/restore, expose, focus, keys (with
// set-1 scan codes and the Alt context bit), mouse motion, the three main buttons and the
// vertical wheel.
// Left out: double clicks, X buttons, horizontal wheel, non-client mouse messages, IME.
#include "sdl_events.h"

namespace win32 {
namespace {

const TranslatedMessage::Kind kSent = TranslatedMessage::kSent;
const TranslatedMessage::Kind kPaint = TranslatedMessage::kPaint;

size_t Close(const SDL_Event&, InputState&, TranslatedMessage* out) {
    out[0] = Translated(TranslatedMessage::kPosted, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 1;
}

size_t SizeChanged(const SDL_Event& e, InputState&, TranslatedMessage* out) {
    out[0] = Translated(kSent, WM_SIZE, SIZE_RESTORED, MAKELPARAM(e.window.data1, e.window.data2));
    out[1] = Translated(kPaint, WM_PAINT, 0, 0);
    return 2;
}

size_t Moved(const SDL_Event& e, InputState&, TranslatedMessage* out) {
    out[0] = Translated(kSent, WM_MOVE, 0, PointParam(e.window.data1, e.window.data2));
    return 1;
}

// The size kinds carry no size: the queue fills in the window's client size when it applies
// them, since SDL reports the state change apart from the size.
size_t Minimized(const SDL_Event&, InputState&, TranslatedMessage* out) {
    out[0] = Translated(kSent, WM_SIZE, SIZE_MINIMIZED, 0);
    return 1;
}

size_t Maximized(const SDL_Event&, InputState&, TranslatedMessage* out) {
    out[0] = Translated(kSent, WM_SIZE, SIZE_MAXIMIZED, 0);
    out[1] = Translated(kPaint, WM_PAINT, 0, 0);
    return 2;
}

size_t Restored(const SDL_Event&, InputState&, TranslatedMessage* out) {
    out[0] = Translated(kSent, WM_SIZE, SIZE_RESTORED, 0);
    out[1] = Translated(kPaint, WM_PAINT, 0, 0);
    return 2;
}

size_t Exposed(const SDL_Event&, InputState&, TranslatedMessage* out) {
    out[0] = Translated(kPaint, WM_PAINT, 0, 0);
    return 1;
}

size_t FocusGained(const SDL_Event&, InputState& state, TranslatedMessage* out) {
    return FocusMessages(true, state, out);
}

size_t FocusLost(const SDL_Event&, InputState& state, TranslatedMessage* out) {
    return FocusMessages(false, state, out);
}

size_t Key(const SDL_Event& e, InputState& state, TranslatedMessage* out) {
    const bool down = e.type == SDL_KEYDOWN;
    state.modifiers = ModifiersOf(e.key.keysym.mod);
    KeyCodes codes;
    if (!KeyCodesOf(e.key.keysym.scancode, &codes)) return 0;
    out[0] = KeyMessage(codes, down, e.key.repeat != 0, state);
    if (down) out[0].character = FallbackCharacter(e.key.keysym.sym, state.modifiers);
    return 1;
}

size_t Motion(const SDL_Event& e, InputState& state, TranslatedMessage* out) {
    state.buttons = 0;
    if (e.motion.state & SDL_BUTTON_LMASK) state.buttons |= MK_LBUTTON;
    if (e.motion.state & SDL_BUTTON_RMASK) state.buttons |= MK_RBUTTON;
    if (e.motion.state & SDL_BUTTON_MMASK) state.buttons |= MK_MBUTTON;
    out[0] = MoveMessage(e.motion.x, e.motion.y, state);
    return 1;
}

size_t Button(const SDL_Event& e, InputState& state, TranslatedMessage* out) {
    MouseButton button;
    switch (e.button.button) {
        case SDL_BUTTON_LEFT: button = MouseButton::kLeft; break;
        case SDL_BUTTON_RIGHT: button = MouseButton::kRight; break;
        case SDL_BUTTON_MIDDLE: button = MouseButton::kMiddle; break;
        default: return 0;
    }
    out[0] = ButtonMessage(button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y, state);
    return 1;
}

size_t Wheel(const SDL_Event& e, InputState& state, TranslatedMessage* out) {
    int notches = e.wheel.y;
    if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
    if (notches == 0) return 0;
    out[0] = WheelMessage(notches, state);
    return 1;
}

struct KeyRow {
    SDL_Scancode scancode;
    WPARAM virtualKey;
    unsigned scanCode;  // set 1
    bool extended;
};

// Physical keys: the US-layout key in that position names the virtual key.
const KeyRow kKeys[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, kVkReturn, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, kVkEscape, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, kVkBack, 0x0E, false},
    {SDL_SCANCODE_TAB, kVkTab, 0x0F, false},
    {SDL_SCANCODE_SPACE, kVkSpace, 0x39, false},
    {SDL_SCANCODE_MINUS, kVkOemMinus, 0x0C, false},
    {SDL_SCANCODE_EQUALS, kVkOemPlus, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, kVkOem4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, kVkOem6, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, kVkOem5, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, kVkOem1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, kVkOem7, 0x28, false},
    {SDL_SCANCODE_GRAVE, kVkOem3, 0x29, false},
    {SDL_SCANCODE_COMMA, kVkOemComma, 0x33, false},
    {SDL_SCANCODE_PERIOD, kVkOemPeriod, 0x34, false},
    {SDL_SCANCODE_SLASH, kVkOem2, 0x35, false},
    {SDL_SCANCODE_CAPSLOCK, kVkCapital, 0x3A, false},
    {SDL_SCANCODE_F1, kVkF1 + 0, 0x3B, false},
    {SDL_SCANCODE_F2, kVkF1 + 1, 0x3C, false},
    {SDL_SCANCODE_F3, kVkF1 + 2, 0x3D, false},
    {SDL_SCANCODE_F4, kVkF1 + 3, 0x3E, false},
    {SDL_SCANCODE_F5, kVkF1 + 4, 0x3F, false},
    {SDL_SCANCODE_F6, kVkF1 + 5, 0x40, false},
    {SDL_SCANCODE_F7, kVkF1 + 6, 0x41, false},
    {SDL_SCANCODE_F8, kVkF1 + 7, 0x42, false},
    {SDL_SCANCODE_F9, kVkF1 + 8, 0x43, false},
    {SDL_SCANCODE_F10, kVkF1 + 9, 0x44, false},
    {SDL_SCANCODE_F11, kVkF1 + 10, 0x57, false},
    {SDL_SCANCODE_F12, kVkF1 + 11, 0x58, false},
    {SDL_SCANCODE_PAUSE, kVkPause, 0x45, false},
    {SDL_SCANCODE_INSERT, kVkInsert, 0x52, true},
    {SDL_SCANCODE_HOME, kVkHome, 0x47, true},
    {SDL_SCANCODE_PAGEUP, kVkPrior, 0x49, true},
    {SDL_SCANCODE_DELETE, kVkDelete, 0x53, true},
    {SDL_SCANCODE_END, kVkEnd, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, kVkNext, 0x51, true},
    {SDL_SCANCODE_RIGHT, kVkRight, 0x4D, true},
    {SDL_SCANCODE_LEFT, kVkLeft, 0x4B, true},
    {SDL_SCANCODE_DOWN, kVkDown, 0x50, true},
    {SDL_SCANCODE_UP, kVkUp, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, kVkNumlock, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, kVkDivide, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, kVkMultiply, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, kVkSubtract, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, kVkAdd, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, kVkReturn, 0x1C, true},
    {SDL_SCANCODE_KP_1, kVkNumpad0 + 1, 0x4F, false},
    {SDL_SCANCODE_KP_2, kVkNumpad0 + 2, 0x50, false},
    {SDL_SCANCODE_KP_3, kVkNumpad0 + 3, 0x51, false},
    {SDL_SCANCODE_KP_4, kVkNumpad0 + 4, 0x4B, false},
    {SDL_SCANCODE_KP_5, kVkNumpad0 + 5, 0x4C, false},
    {SDL_SCANCODE_KP_6, kVkNumpad0 + 6, 0x4D, false},
    {SDL_SCANCODE_KP_7, kVkNumpad0 + 7, 0x47, false},
    {SDL_SCANCODE_KP_8, kVkNumpad0 + 8, 0x48, false},
    {SDL_SCANCODE_KP_9, kVkNumpad0 + 9, 0x49, false},
    {SDL_SCANCODE_KP_0, kVkNumpad0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, kVkDecimal, 0x53, false},
    {SDL_SCANCODE_LCTRL, kVkControl, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, kVkShift, 0x2A, false},
    {SDL_SCANCODE_LALT, kVkMenu, 0x38, false},
    {SDL_SCANCODE_RCTRL, kVkControl, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, kVkShift, 0x36, false},
    {SDL_SCANCODE_RALT, kVkMenu, 0x38, true},
};

}  // namespace

const EventRule kEventRules[] = {
    // The window manager's close button, Alt+F4 or window menu: WM_SYSCOMMAND SC_CLOSE, posted
    // as the system's own frame posts it; its default processing sends WM_CLOSE.
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_CLOSE, "close request", Close},
    // Any client size change, ours or the user's: WM_SIZE, and the window needs repainting.
    // (SIZE_RESTORED here is a placeholder: the queue reports the window's actual state.)
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_SIZE_CHANGED, "size changed", SizeChanged},
    // The client area moved: WM_MOVE with its new screen position.
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MOVED, "moved", Moved},
    // Minimised: WM_SIZE(SIZE_MINIMIZED) with a zero size.
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MINIMIZED, "minimized", Minimized},
    // Maximised: WM_SIZE(SIZE_MAXIMIZED).
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_MAXIMIZED, "maximized", Maximized},
    // Back from minimised or maximised: WM_SIZE(SIZE_RESTORED).
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_RESTORED, "restored", Restored},
    // Uncovered: the window is invalid, WM_PAINT follows once nothing else waits.
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED, "exposed", Exposed},
    // Keyboard focus arrived: activation, then focus.
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED, "focus gained", FocusGained},
    // Keyboard focus left: deactivation, then the focus goes.
    {SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST, "focus lost", FocusLost},
    // Key pressed: WM_KEYDOWN, or WM_SYSKEYDOWN with Alt held (and for F10 and Alt itself).
    {SDL_KEYDOWN, 0, "key down", Key},
    // Key released: WM_KEYUP, or WM_SYSKEYUP likewise.
    {SDL_KEYUP, 0, "key up", Key},
    // Pointer moved over the client area: WM_MOUSEMOVE with client coordinates.
    {SDL_MOUSEMOTION, 0, "mouse motion", Motion},
    // Left, right or middle button pressed: WM_xBUTTONDOWN.
    {SDL_MOUSEBUTTONDOWN, 0, "button down", Button},
    // Left, right or middle button released: WM_xBUTTONUP.
    {SDL_MOUSEBUTTONUP, 0, "button up", Button},
    // Vertical wheel: WM_MOUSEWHEEL, 120 per notch.
    {SDL_MOUSEWHEEL, 0, "wheel", Wheel},
};
const size_t kEventRuleCount = sizeof(kEventRules) / sizeof(kEventRules[0]);

size_t TranslateSdlEvent(const SDL_Event& event, InputState& state, TranslatedMessage* out) {
    const Uint8 windowEvent = event.type == SDL_WINDOWEVENT ? event.window.event : 0;
    for (size_t i = 0; i < kEventRuleCount; i++) {
        if (kEventRules[i].type == event.type && kEventRules[i].windowEvent == windowEvent)
            return kEventRules[i].translate(event, state, out);
    }
    return 0;
}

uint32_t SdlWindowIdOf(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT: return event.window.windowID;
        case SDL_KEYDOWN:
        case SDL_KEYUP: return event.key.windowID;
        case SDL_TEXTINPUT: return event.text.windowID;
        case SDL_MOUSEMOTION: return event.motion.windowID;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return event.button.windowID;
        case SDL_MOUSEWHEEL: return event.wheel.windowID;
        default: return 0;
    }
}

bool KeyCodesOf(SDL_Scancode scancode, KeyCodes* codes) {
    for (const KeyRow& row : kKeys) {
        if (row.scancode == scancode) {
            *codes = {row.virtualKey, row.scanCode, row.extended};
            return true;
        }
    }
    return false;
}

unsigned ModifiersOf(Uint16 sdlModifiers) {
    unsigned bits = 0;
    if (sdlModifiers & KMOD_SHIFT) bits |= kModShift;
    if (sdlModifiers & KMOD_CTRL) bits |= kModControl;
    if (sdlModifiers & KMOD_ALT) bits |= kModAlt;
    if (sdlModifiers & KMOD_CAPS) bits |= kModCaps;
    return bits;
}

uint32_t FallbackCharacter(SDL_Keycode key, unsigned modifiers) {
    // SDL names printable keys by their US-layout character, and Enter, Tab, Backspace and
    // Escape by their control characters; the keypad's Enter is the one to map.
    if (key == SDLK_KP_ENTER) key = SDLK_RETURN;
    if (key < 0 || key > 0x7E) return 0;
    return CharacterOfKey(static_cast<uint32_t>(key), modifiers);
}

}  // namespace win32
