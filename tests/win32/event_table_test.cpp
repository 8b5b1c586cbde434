// The SDL event -> window message table, row by row, without a display.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sdl_event_builders.h"
#include "sdl_events.h"

namespace {

using test::ButtonEvent;
using test::KeyEvent;
using test::MotionEvent;
using test::WheelEvent;
using test::WindowEvent;

using win32::TranslatedMessage;

// One message a translation should yield. The rows in Cases() fill it by position, so moving a
// field changes what they mean. TranslatesEachCase compares it field by field with what
// TranslateSdlEvent wrote.
struct Expected {
    TranslatedMessage::Kind kind;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // The character that goes with a key-down: 'a' for plain A, 3 for Ctrl+C, '1' for keypad 1. It
    // is 0 for releases, for keys that type nothing, and for messages that are not from the
    // keyboard.
    uint32_t character;
};

// Short names to keep the rows readable. kPosted has none because only the close row uses it.
constexpr TranslatedMessage::Kind kSent = TranslatedMessage::kSent;
constexpr TranslatedMessage::Kind kInput = TranslatedMessage::kInput;
constexpr TranslatedMessage::Kind kPaint = TranslatedMessage::kPaint;

// Builds a key message's lParam by hand, so the expected bits don't come from the code under test.
// The low word is a repeat count of 1, the scan code starts at bit 16 and the flags sit above it.
// KeyParam(0x4B, true), the left arrow, gives 0x014B0001.
LPARAM KeyParam(unsigned scanCode, bool extended = false, bool alt = false, bool wasDown = false,
                bool released = false) {
    LPARAM l = 1 | (LPARAM(scanCode) << 16);
    // The 1 is cast before it is shifted, so the shift is done in LPARAM's type and not in int.
    if (extended) l |= LPARAM(1) << 24;
    if (alt) l |= LPARAM(1) << 29;
    // The previous-state bit is not implied by released: a key-up row must pass true for both.
    // Releasing A is KeyParam(0x1E, false, false, true, true), with low 32 bits 0xC01E0001.
    if (wasDown) l |= LPARAM(1) << 30;
    if (released) l |= LPARAM(1) << 31;
    return l;
}

// Packs a wheel message's wParam: MK_ flags in the low word, the signed distance in the high word.
WPARAM WheelParam(int delta, WPARAM keys = 0) {
    // Going through uint16_t keeps a negative delta to its 16 bits; otherwise sign extension could
    // set bits above the high word. For -240 with MK_LBUTTON, the delta becomes 0xFF10 and the
    // result is 0xFF100001.
    return keys | (WPARAM(static_cast<uint16_t>(static_cast<int16_t>(delta))) << 16);
}

// One row: the input state beforehand, the event, and the messages it must give. An empty expected
// list means that the event gives no message at all.
struct Case {
    const char* name;
    // Buttons and modifiers held before the event arrives. The test works on a copy, so no row
    // depends on the one before it.
    win32::InputState before;
    SDL_Event event;
    // Order counts, since the comparison is by index: losing the focus must give WM_ACTIVATE, then
    // WM_ACTIVATEAPP, then WM_KILLFOCUS.
    std::vector<Expected> expected;
};

// Builds the rows afresh on each call. Two tests read them: one checks the translations, the other
// checks that each rule's event type and window event occur here, so a new rule needs a row in
// this list.
std::vector<Case> Cases() {
    const win32::InputState none;
    // A button already held must show up in the next button's message: right down with left held
    // expects MK_LBUTTON | MK_RBUTTON. Its own release must drop it, so left up expects a wParam
    // of 0.
    win32::InputState leftHeld;
    leftHeld.buttons = MK_LBUTTON;
    win32::InputState controlHeld;
    // The state keeps modifiers as win32::kMod flags, while mouse messages carry MK_ flags. The
    // motion row that starts from this state checks the conversion to MK_CONTROL.
    controlHeld.modifiers = win32::kModControl;
    return {
        // Posted, as the system's frame posts it; DefWindowProc turns it into WM_CLOSE.
        {"close",
         none,
         WindowEvent(SDL_WINDOWEVENT_CLOSE),
         {{win32::TranslatedMessage::kPosted, WM_SYSCOMMAND, SC_CLOSE, 0, 0}}},
        {"size",
         none,
         WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240),
         {{kSent, WM_SIZE, SIZE_RESTORED, MAKELPARAM(320, 240), 0}, {kPaint, WM_PAINT, 0, 0, 0}}},
        {"move",
         none,
         WindowEvent(SDL_WINDOWEVENT_MOVED, 101, 120),
         {{kSent, WM_MOVE, 0, MAKELPARAM(101, 120), 0}}},
        {"move off the left of the screen",
         none,
         WindowEvent(SDL_WINDOWEVENT_MOVED, -5, -7),
         {{kSent, WM_MOVE, 0, MAKELPARAM(0xFFFB, 0xFFF9), 0}}},
        {"minimize",
         none,
         WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
         {{kSent, WM_SIZE, SIZE_MINIMIZED, 0, 0}}},
        {"maximize",
         none,
         WindowEvent(SDL_WINDOWEVENT_MAXIMIZED),
         {{kSent, WM_SIZE, SIZE_MAXIMIZED, 0, 0}, {kPaint, WM_PAINT, 0, 0, 0}}},
        {"restore",
         none,
         WindowEvent(SDL_WINDOWEVENT_RESTORED),
         {{kSent, WM_SIZE, SIZE_RESTORED, 0, 0}, {kPaint, WM_PAINT, 0, 0, 0}}},
        {"expose", none, WindowEvent(SDL_WINDOWEVENT_EXPOSED), {{kPaint, WM_PAINT, 0, 0, 0}}},
        {"focus gained",
         none,
         WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED),
         {{kSent, WM_ACTIVATEAPP, TRUE, 0, 0},
          {kSent, WM_ACTIVATE, WA_ACTIVE, 0, 0},
          {kSent, WM_SETFOCUS, 0, 0, 0}}},
        {"focus lost",
         none,
         WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST),
         {{kSent, WM_ACTIVATE, WA_INACTIVE, 0, 0},
          {kSent, WM_ACTIVATEAPP, FALSE, 0, 0},
          {kSent, WM_KILLFOCUS, 0, 0, 0}}},
        {"window shown: ShowWindow already said so", none, WindowEvent(SDL_WINDOWEVENT_SHOWN), {}},
        {"letter",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a),
         {{kInput, WM_KEYDOWN, 'A', KeyParam(0x1E), 'a'}}},
        {"shifted letter",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT),
         {{kInput, WM_KEYDOWN, 'A', KeyParam(0x1E), 'A'}}},
        {"caps lock and shift cancel",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT | KMOD_CAPS),
         {{kInput, WM_KEYDOWN, 'A', KeyParam(0x1E), 'a'}}},
        {"control letter",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL),
         {{kInput, WM_KEYDOWN, 'C', KeyParam(0x2E), 3}}},
        {"shifted digit",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_2, SDLK_2, KMOD_RSHIFT),
         {{kInput, WM_KEYDOWN, '2', KeyParam(0x03), '@'}}},
        {"enter",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN),
         {{kInput, WM_KEYDOWN, 0x0D, KeyParam(0x1C), '\r'}}},
        {"auto-repeat",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_NONE, 1),
         {{kInput, WM_KEYDOWN, 'A', KeyParam(0x1E, false, false, true), 'a'}}},
        {"release",
         none,
         KeyEvent(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a),
         {{kInput, WM_KEYUP, 'A', KeyParam(0x1E, false, false, true, true), 0}}},
        {"extended key",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT),
         {{kInput, WM_KEYDOWN, 0x25, KeyParam(0x4B, true), 0}}},
        {"alt+F4",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT),
         {{kInput, WM_SYSKEYDOWN, 0x73, KeyParam(0x3E, false, true), 0}}},
        {"alt released with alt",
         none,
         KeyEvent(SDL_KEYUP, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT),
         {{kInput, WM_SYSKEYUP, 0x12, KeyParam(0x38, false, true, true, true), 0}}},
        {"F10 is a system key",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F10, SDLK_F10),
         {{kInput, WM_SYSKEYDOWN, 0x79, KeyParam(0x44), 0}}},
        {"keypad digit",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_1, SDLK_KP_1),
         {{kInput, WM_KEYDOWN, 0x61, KeyParam(0x4F), '1'}}},
        {"keypad zero",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_0, SDLK_KP_0),
         {{kInput, WM_KEYDOWN, 0x60, KeyParam(0x52), '0'}}},
        {"keypad operator",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY),
         {{kInput, WM_KEYDOWN, 0x6A, KeyParam(0x37), '*'}}},
        {"keypad enter is the extended enter",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER),
         {{kInput, WM_KEYDOWN, 0x0D, KeyParam(0x1C, true), '\r'}}},
        {"right control is extended, right shift is not",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RCTRL, SDLK_RCTRL),
         {{kInput, WM_KEYDOWN, 0x11, KeyParam(0x1D, true), 0}}},
        {"right shift",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT),
         {{kInput, WM_KEYDOWN, 0x10, KeyParam(0x36), 0}}},
        {"key without a virtual key",
         none,
         KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_APPLICATION, SDLK_APPLICATION),
         {}},
        {"motion",
         none,
         MotionEvent(10, 20, 0),
         {{kInput, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20), 0}}},
        {"drag",
         none,
         MotionEvent(10, 20, SDL_BUTTON_LMASK | SDL_BUTTON_RMASK),
         {{kInput, WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(10, 20), 0}}},
        {"motion with control held",
         controlHeld,
         MotionEvent(1, 2, 0),
         {{kInput, WM_MOUSEMOVE, MK_CONTROL, MAKELPARAM(1, 2), 0}}},
        {"left down",
         none,
         ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6),
         {{kInput, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6), 0}}},
        {"right down with left held",
         leftHeld,
         ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 6),
         {{kInput, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(5, 6), 0}}},
        {"middle down",
         none,
         ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 0, 0),
         {{kInput, WM_MBUTTONDOWN, MK_MBUTTON, 0, 0}}},
        {"left up",
         leftHeld,
         ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 7, 8),
         {{kInput, WM_LBUTTONUP, 0, MAKELPARAM(7, 8), 0}}},
        {"right up",
         none,
         ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 7, 8),
         {{kInput, WM_RBUTTONUP, 0, MAKELPARAM(7, 8), 0}}},
        {"middle up",
         none,
         ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 7, 8),
         {{kInput, WM_MBUTTONUP, 0, MAKELPARAM(7, 8), 0}}},
        {"side button", none, ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 7, 8), {}},
        {"wheel away", none, WheelEvent(1), {{kInput, WM_MOUSEWHEEL, WheelParam(120), 0, 0}}},
        {"wheel towards, left held",
         leftHeld,
         WheelEvent(-2),
         {{kInput, WM_MOUSEWHEEL, WheelParam(-240, MK_LBUTTON), 0, 0}}},
        {"flipped wheel",
         none,
         WheelEvent(1, SDL_MOUSEWHEEL_FLIPPED),
         {{kInput, WM_MOUSEWHEEL, WheelParam(-120), 0, 0}}},
        {"horizontal wheel only", none, WheelEvent(0), {}},
    };
}

TEST(SdlEventTable, TranslatesEachCase) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        // TranslateSdlEvent updates the state it is given, and the row is const, so it gets a
        // copy.
        win32::InputState state = c.before;
        TranslatedMessage out[win32::kMaxMessagesPerEvent];
        const size_t n = win32::TranslateSdlEvent(c.event, state, out);
        // This has to be an ASSERT: the loop below indexes c.expected up to n, and would read past
        // its end if more messages came out than the row lists. A mismatch ends the whole test, so
        // later rows are not tried.
        ASSERT_EQ(n, c.expected.size());
        for (size_t i = 0; i < n; i++) {
            EXPECT_EQ(out[i].kind, c.expected[i].kind) << i;
            EXPECT_EQ(out[i].message, c.expected[i].message) << i;
            EXPECT_EQ(out[i].wParam, c.expected[i].wParam) << i;
            EXPECT_EQ(out[i].lParam, c.expected[i].lParam) << i;
            EXPECT_EQ(out[i].character, c.expected[i].character) << i;
        }
    }
}

// Every row of the table is tried above, so a row added without a case shows up here.
TEST(SdlEventTable, EveryRowHasACase) {
    // Event type paired with window event, the same pair that identifies a rule below.
    std::set<std::pair<Uint32, Uint8>> tried;
    // SDL_Event is a union, so window.event is read only when the type is SDL_WINDOWEVENT. Other
    // types are stored with 0, and a rule for them matches only if its windowEvent is 0 too.
    for (const Case& c : Cases())
        tried.insert(
            {c.event.type, c.event.type == SDL_WINDOWEVENT ? c.event.window.event : Uint8(0)});
    for (size_t i = 0; i < win32::kEventRuleCount; i++) {
        const win32::EventRule& rule = win32::kEventRules[i];
        // Works from rules to cases: a case that matches no rule is not reported. Coverage is per
        // kind of event, so one SDL_KEYDOWN case satisfies a key-down rule whichever key it
        // presses.
        EXPECT_TRUE(tried.count({rule.type, rule.windowEvent})) << rule.what;
    }
}

// Buttons pressed and released through the table are what later motion reports.
TEST(SdlEventTable, TracksButtonsAcrossEvents) {
    // One state is passed through all the calls, unlike in the table test, because what carries
    // over between events is the point here.
    win32::InputState state;
    TranslatedMessage out[win32::kMaxMessagesPerEvent];
    win32::TranslateSdlEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 0, 0), state, out);
    win32::TranslateSdlEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT),
                             state, out);
    // The wheel event is built without buttons or modifiers, so both flags expected next can only
    // come from the state left by the two calls before.
    win32::TranslateSdlEvent(WheelEvent(1), state, out);
    // Each call writes from out[0] again, so this is the wheel's message and not the button's. The
    // value is 120 in the high word with MK_RBUTTON | MK_SHIFT below it, 0x00780006.
    EXPECT_EQ(out[0].wParam, WheelParam(120, MK_RBUTTON | MK_SHIFT));
    win32::TranslateSdlEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0), state, out);
    win32::TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), state, out);
    // Checked after both the release and the loss of focus: no button may still count as held.
    EXPECT_EQ(state.buttons, 0u);
}

// No two rows of the key table are one physical key, by any of its names or by what Win32
// makes of it.
TEST(KeyTable, RowsAreDistinct) {
    // The extended flag has to be part of the key: Enter and keypad Enter share virtual key 0x0D
    // and scan code 0x1C, and differ only in that flag.
    std::set<std::tuple<WPARAM, unsigned, bool>> codes;
    // Usages are numbered like SDL scancodes, which is why KeyWithUsage can be given
    // SDL_SCANCODE_APPLICATION below.
    std::set<unsigned> usages;
    std::set<std::string> names;
    for (size_t i = 0; i < win32::kPhysicalKeyCount; i++) {
        const win32::PhysicalKey& key = win32::kPhysicalKeys[i];
        SCOPED_TRACE(key.code);
        // insert().second is false when the value is already in the set, so a duplicate fails at
        // the later of the two rows, named by the trace.
        EXPECT_TRUE(codes.insert({key.virtualKey, key.scanCode, key.extended}).second);
        EXPECT_TRUE(usages.insert(key.usage).second);
        EXPECT_TRUE(names.insert(key.code).second);
        // Compares addresses: the lookup must return this very row of kPhysicalKeys, not a copy or
        // another row with equal contents.
        EXPECT_EQ(win32::KeyWithUsage(key.usage), &key);
        EXPECT_EQ(win32::KeyWithCode(key.code), &key);
    }
    // A key without a row is looked up as null, by usage and by code alike. It is the same key for
    // which the event table expects no messages.
    EXPECT_EQ(win32::KeyWithUsage(SDL_SCANCODE_APPLICATION), nullptr);
    EXPECT_EQ(win32::KeyWithCode("ContextMenu"), nullptr);
}

}  // namespace
