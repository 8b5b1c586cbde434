// The window messages every window system's events become (window_system.h), made one way:
// SDL's events (sdl_events.cpp) and the page's (page.cpp) differ only in how they name things,
// a key by the row of kPhysicalKeys (keys.cpp) they find for it.
#include "window_system.h"

namespace win32 {
namespace {

// The MK_ key bits that go with mouse messages' wParam.
WPARAM MouseKeys(const InputState& state) {
    WPARAM keys = state.buttons;
    if (state.modifiers & kModShift) keys |= MK_SHIFT;
    if (state.modifiers & kModControl) keys |= MK_CONTROL;
    return keys;
}

}  // namespace

TranslatedMessage Translated(TranslatedMessage::Kind kind, UINT message, WPARAM wParam,
                             LPARAM lParam, unsigned modifiers) {
    return {kind, message, wParam, lParam, modifiers, 0};
}

LPARAM PointParam(int x, int y) {
    return MAKELPARAM(static_cast<int16_t>(x), static_cast<int16_t>(y));
}

size_t FocusMessages(bool gained, InputState& state, TranslatedMessage* out) {
    if (gained) {
        out[0] = Translated(TranslatedMessage::kSent, WM_ACTIVATEAPP, TRUE, 0);
        out[1] = Translated(TranslatedMessage::kSent, WM_ACTIVATE, WA_ACTIVE, 0);
        out[2] = Translated(TranslatedMessage::kSent, WM_SETFOCUS, 0, 0);
    } else {
        state.buttons = 0;
        out[0] = Translated(TranslatedMessage::kSent, WM_ACTIVATE, WA_INACTIVE, 0);
        out[1] = Translated(TranslatedMessage::kSent, WM_ACTIVATEAPP, FALSE, 0);
        out[2] = Translated(TranslatedMessage::kSent, WM_KILLFOCUS, 0, 0);
    }
    return 3;
}

TranslatedMessage KeyMessage(const PhysicalKey& key, bool down, bool repeat,
                             const InputState& state) {
    // Win32 makes key messages "system" ones while Alt is held, and F10 always.
    const bool alt = (state.modifiers & kModAlt) != 0;
    const bool system = alt || key.virtualKey == kVkF10 || key.virtualKey == kVkMenu;
    LPARAM lParam = 1 | (LPARAM(key.scanCode) << 16);
    if (key.extended) lParam |= kKeyExtended;
    if (alt) lParam |= kKeyAltDown;
    if (!down || repeat) lParam |= kKeyWasDown;
    if (!down) lParam |= kKeyReleased;
    const UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN)
                              : (system ? WM_SYSKEYUP : WM_KEYUP);
    TranslatedMessage made = Translated(TranslatedMessage::kInput, message, key.virtualKey, lParam,
                                        state.modifiers);
    if (down) made.character = CharacterOfKey(key.character, state.modifiers);
    return made;
}

TranslatedMessage MoveMessage(int x, int y, const InputState& state) {
    return Translated(TranslatedMessage::kInput, WM_MOUSEMOVE, MouseKeys(state), PointParam(x, y),
                      state.modifiers);
}

TranslatedMessage ButtonMessage(MouseButton button, bool down, int x, int y, InputState& state) {
    UINT message;
    WPARAM bit;
    switch (button) {
        case MouseButton::kLeft:
            message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            bit = MK_LBUTTON;
            break;
        case MouseButton::kMiddle:
            message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            bit = MK_MBUTTON;
            break;
        default:
            message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            bit = MK_RBUTTON;
            break;
    }
    // wParam says which buttons are down after this event, as on Win32.
    if (down)
        state.buttons |= bit;
    else
        state.buttons &= ~bit;
    return Translated(TranslatedMessage::kInput, message, MouseKeys(state), PointParam(x, y),
                      state.modifiers);
}

TranslatedMessage WheelMessage(int notches, const InputState& state) {
    const int16_t delta = static_cast<int16_t>(notches * 120);
    const WPARAM wParam = (MouseKeys(state) & 0xFFFF) |
                          (WPARAM(static_cast<uint16_t>(delta)) << 16);
    return Translated(TranslatedMessage::kInput, WM_MOUSEWHEEL, wParam, 0, state.modifiers);
}

}  // namespace win32
