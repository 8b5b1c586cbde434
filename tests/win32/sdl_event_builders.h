// SDL events as the video driver would deliver them, for feeding the translation table and the
// message queue in tests.
#ifndef VARNELLE_TESTS_WIN32_SDL_EVENT_BUILDERS_H
#define VARNELLE_TESTS_WIN32_SDL_EVENT_BUILDERS_H

#include <SDL.h>

namespace test {

// Builds SDL events by value, zeroing each first so that a field the caller cannot set reads 0
// instead of leftover stack bytes. The window id stays 0 too, until WindowTest::Push stamps it.
// For keys and buttons the pressed state is derived from the event type, so the two agree.
inline SDL_Event WindowEvent(Uint8 id, Sint32 data1 = 0, Sint32 data2 = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

inline SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym,
                          Uint16 mod = KMOD_NONE, Uint8 repeat = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

// What SDL reports after a key press that types something.
inline SDL_Event Text(const char* utf8) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    // Copies into the event's own fixed array, so the caller's string need not outlive the call;
    // text too long for it is cut and still terminated.
    SDL_strlcpy(e.text.text, utf8, sizeof(e.text.text));
    return e;
}

inline SDL_Event MotionEvent(Sint32 x, Sint32 y, Uint32 buttons = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = buttons;
    return e;
}

inline SDL_Event ButtonEvent(Uint32 type, Uint8 button, Sint32 x, Sint32 y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event WheelEvent(Sint32 y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    // Vertical only: x stays 0. The direction is just recorded, and y keeps the sign it was given.
    e.wheel.y = y;
    e.wheel.direction = direction;
    return e;
}

}  // namespace test

#endif
