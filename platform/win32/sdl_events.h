// The translation of SDL events into window messages, as a table the message queue and its
// tests share. Translation is a pure function of the event and a little input state (buttons
// and modifiers held), so every row can be tried without a display.
#ifndef VARNELLE_WIN32_SDL_EVENTS_H
#define VARNELLE_WIN32_SDL_EVENTS_H

#include <SDL.h>

#include <cstddef>

#include "win32_state.h"
#include "window_system.h"

namespace win32 {

struct EventRule {
    Uint32 type;
    Uint8 windowEvent;  // the SDL_WindowEventID for SDL_WINDOWEVENT rows, else 0
    const char* what;
    // Fills out[] (at most kMaxMessagesPerEvent) and returns how many; 0 drops the event.
    size_t (*translate)(const SDL_Event& event, InputState& state, TranslatedMessage* out);
};

extern const EventRule kEventRules[];
extern const size_t kEventRuleCount;

// Looks the event up in kEventRules and translates it; events without a row give nothing.
size_t TranslateSdlEvent(const SDL_Event& event, InputState& state, TranslatedMessage* out);

// The SDL window an event is about, or 0 for none.
uint32_t SdlWindowIdOf(const SDL_Event& event);

// The modifier bits for an SDL modifier state.
unsigned ModifiersOf(Uint16 sdlModifiers);

}  // namespace win32

#endif
