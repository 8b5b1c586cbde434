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

// SDL's scancodes are the keys' USB usages, the table's own numbering.
size_t Key(const SDL_Event& e, InputState& state, TranslatedMessage* out) {
    state.modifiers = ModifiersOf(e.key.keysym.mod);
    const PhysicalKey* key = KeyWithUsage(e.key.keysym.scancode);
    if (key == nullptr) return 0;
    out[0] = KeyMessage(*key, e.type == SDL_KEYDOWN, e.key.repeat != 0, state);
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

unsigned ModifiersOf(Uint16 sdlModifiers) {
    unsigned bits = 0;
    if (sdlModifiers & KMOD_SHIFT) bits |= kModShift;
    if (sdlModifiers & KMOD_CTRL) bits |= kModControl;
    if (sdlModifiers & KMOD_ALT) bits |= kModAlt;
    if (sdlModifiers & KMOD_CAPS) bits |= kModCaps;
    return bits;
}

}  // namespace win32
