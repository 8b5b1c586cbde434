// Every row of the physical key table, pressed and released through SDL's event queue on a real
// window, as the program sees it: WM_KEYDOWN (WM_SYSKEYDOWN for Alt and F10), the character
// TranslateMessage posts for it, WM_KEYUP, with every lParam bit. tests/web walks the same table
// in the page; the two must agree key for key.
#include <SDL.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "recorder.h"
#include "sdl_event_builders.h"
#include "window_system.h"

namespace {

using test::KeyEvent;
using test::Text;
using test::recorder;
using test::WindowTest;

struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// lParam as Win32 gives it for a key pressed once, or released, without Alt.
LPARAM KeyParam(const win32::PhysicalKey& key, bool released) {
    LPARAM l = 1 | (LPARAM(key.scanCode) << 16);
    if (key.extended) l |= LPARAM(1) << 24;
    if (released) l |= (LPARAM(1) << 30) | (LPARAM(1) << 31);
    return l;
}

std::vector<Seen> Expected(const win32::PhysicalKey& key) {
    const bool system = key.virtualKey == win32::kVkMenu || key.virtualKey == win32::kVkF10;
    std::vector<Seen> expected = {
        {system ? UINT(WM_SYSKEYDOWN) : UINT(WM_KEYDOWN), key.virtualKey, KeyParam(key, false)}};
    if (key.character != 0) expected.push_back({WM_CHAR, key.character, KeyParam(key, false)});
    expected.push_back(
        {system ? UINT(WM_SYSKEYUP) : UINT(WM_KEYUP), key.virtualKey, KeyParam(key, true)});
    return expected;
}

TEST_F(WindowTest, EveryKeyOfTheTableGivesItsMessages) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    ASSERT_GE(win32::kPhysicalKeyCount, 98u);
    for (size_t i = 0; i < win32::kPhysicalKeyCount; i++) {
        const win32::PhysicalKey& key = win32::kPhysicalKeys[i];
        SCOPED_TRACE(key.code);
        // What SDL's keymap (the display's, US under Xvfb) says the key types must be the row's
        // character wherever SDL names one; the keypad's keys SDL names apart.
        const SDL_Scancode scancode = static_cast<SDL_Scancode>(key.usage);
        const SDL_Keycode sym = SDL_GetKeyFromScancode(scancode);
        if (sym >= 0x08 && sym <= 0x7E) {
            EXPECT_EQ(uint32_t(sym), key.character) << SDL_GetKeyName(sym);
        }
        recorder.log.clear();
        Push(window, KeyEvent(SDL_KEYDOWN, scancode, sym));
        Push(window, KeyEvent(SDL_KEYUP, scancode, sym));
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::vector<Seen> seen;
        for (const test::Record& r : recorder.log)
            if (r.message >= WM_KEYDOWN && r.message <= WM_SYSCHAR)
                seen.push_back({r.message, r.wParam, r.lParam});
        const std::vector<Seen> expected = Expected(key);
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t k = 0; k < seen.size(); k++) {
            EXPECT_EQ(seen[k].message, expected[k].message) << k;
            EXPECT_EQ(seen[k].wParam, expected[k].wParam) << k;
            EXPECT_EQ(seen[k].lParam, expected[k].lParam) << k;
        }
    }
}

// A key the table lacks gives no key message, and the text it types is no other key's: here
// the key between Z and Left Shift on a European keyboard, pressed while A's key-down waits.
TEST_F(WindowTest, TextOfAKeyWithoutARowIsDropped) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    Push(window, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a));
    Push(window, Text("a"));
    Push(window, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_NONUSBACKSLASH, SDLK_LESS));
    Push(window, Text("<"));
    MSG msg;
    std::vector<Seen> seen;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        if (msg.message >= WM_KEYDOWN && msg.message <= WM_SYSCHAR)
            seen.push_back({msg.message, msg.wParam, msg.lParam});
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, UINT(WM_KEYDOWN));
    EXPECT_EQ(seen[1].message, UINT(WM_CHAR));
    EXPECT_EQ(seen[1].wParam, WPARAM('a'));
}

}  // namespace
