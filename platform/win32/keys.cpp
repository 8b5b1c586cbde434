// The physical keys Win32 key messages are made for, one row each, for every window system:
// a window system finds the row by its own name of the key (the desktop by SDL's scancode, which
// is the USB usage; the page by KeyboardEvent.code) and KeyMessage makes the rest alike. A key
// added here is a key on every window system. A key without a row gives no key message.
// The virtual key is the US-layout key's in that place, whatever the layout, as the scan code
// is; the character is the US layout's too, unshifted, used when no text event names one. The
// keypad's keys are taken as with Num Lock on (digits and the decimal point, not the arrows).
// Rows in set-1 scan code order; each is {code, usage, virtual key, scan code, extended,
// character} on one line (tests/web reads them from here).
#include <string.h>

#include "window_system.h"

namespace win32 {

const PhysicalKey kPhysicalKeys[] = {
    // The main block, row by row from the top.
    {"Escape", 0x29, kVkEscape, 0x01, false, 0x1B},
    {"Digit1", 0x1E, '1', 0x02, false, '1'},
    {"Digit2", 0x1F, '2', 0x03, false, '2'},
    {"Digit3", 0x20, '3', 0x04, false, '3'},
    {"Digit4", 0x21, '4', 0x05, false, '4'},
    {"Digit5", 0x22, '5', 0x06, false, '5'},
    {"Digit6", 0x23, '6', 0x07, false, '6'},
    {"Digit7", 0x24, '7', 0x08, false, '7'},
    {"Digit8", 0x25, '8', 0x09, false, '8'},
    {"Digit9", 0x26, '9', 0x0A, false, '9'},
    {"Digit0", 0x27, '0', 0x0B, false, '0'},
    {"Minus", 0x2D, kVkOemMinus, 0x0C, false, '-'},
    {"Equal", 0x2E, kVkOemPlus, 0x0D, false, '='},
    {"Backspace", 0x2A, kVkBack, 0x0E, false, '\b'},
    {"Tab", 0x2B, kVkTab, 0x0F, false, '\t'},
    {"KeyQ", 0x14, 'Q', 0x10, false, 'q'},
    {"KeyW", 0x1A, 'W', 0x11, false, 'w'},
    {"KeyE", 0x08, 'E', 0x12, false, 'e'},
    {"KeyR", 0x15, 'R', 0x13, false, 'r'},
    {"KeyT", 0x17, 'T', 0x14, false, 't'},
    {"KeyY", 0x1C, 'Y', 0x15, false, 'y'},
    {"KeyU", 0x18, 'U', 0x16, false, 'u'},
    {"KeyI", 0x0C, 'I', 0x17, false, 'i'},
    {"KeyO", 0x12, 'O', 0x18, false, 'o'},
    {"KeyP", 0x13, 'P', 0x19, false, 'p'},
    {"BracketLeft", 0x2F, kVkOem4, 0x1A, false, '['},
    {"BracketRight", 0x30, kVkOem6, 0x1B, false, ']'},
    {"Enter", 0x28, kVkReturn, 0x1C, false, '\r'},
    {"ControlLeft", 0xE0, kVkControl, 0x1D, false, 0},
    {"KeyA", 0x04, 'A', 0x1E, false, 'a'},
    {"KeyS", 0x16, 'S', 0x1F, false, 's'},
    {"KeyD", 0x07, 'D', 0x20, false, 'd'},
    {"KeyF", 0x09, 'F', 0x21, false, 'f'},
    {"KeyG", 0x0A, 'G', 0x22, false, 'g'},
    {"KeyH", 0x0B, 'H', 0x23, false, 'h'},
    {"KeyJ", 0x0D, 'J', 0x24, false, 'j'},
    {"KeyK", 0x0E, 'K', 0x25, false, 'k'},
    {"KeyL", 0x0F, 'L', 0x26, false, 'l'},
    {"Semicolon", 0x33, kVkOem1, 0x27, false, ';'},
    {"Quote", 0x34, kVkOem7, 0x28, false, '\''},
    {"Backquote", 0x35, kVkOem3, 0x29, false, '`'},
    {"ShiftLeft", 0xE1, kVkShift, 0x2A, false, 0},
    {"Backslash", 0x31, kVkOem5, 0x2B, false, '\\'},
    {"KeyZ", 0x1D, 'Z', 0x2C, false, 'z'},
    {"KeyX", 0x1B, 'X', 0x2D, false, 'x'},
    {"KeyC", 0x06, 'C', 0x2E, false, 'c'},
    {"KeyV", 0x19, 'V', 0x2F, false, 'v'},
    {"KeyB", 0x05, 'B', 0x30, false, 'b'},
    {"KeyN", 0x11, 'N', 0x31, false, 'n'},
    {"KeyM", 0x10, 'M', 0x32, false, 'm'},
    {"Comma", 0x36, kVkOemComma, 0x33, false, ','},
    {"Period", 0x37, kVkOemPeriod, 0x34, false, '.'},
    {"Slash", 0x38, kVkOem2, 0x35, false, '/'},
    {"ShiftRight", 0xE5, kVkShift, 0x36, false, 0},
    {"AltLeft", 0xE2, kVkMenu, 0x38, false, 0},
    {"Space", 0x2C, kVkSpace, 0x39, false, ' '},
    {"CapsLock", 0x39, kVkCapital, 0x3A, false, 0},
    // The function keys; F10 makes system key messages, Alt+F4 closes the window.
    {"F1", 0x3A, kVkF1, 0x3B, false, 0},
    {"F2", 0x3B, kVkF1 + 1, 0x3C, false, 0},
    {"F3", 0x3C, kVkF1 + 2, 0x3D, false, 0},
    {"F4", 0x3D, kVkF4, 0x3E, false, 0},
    {"F5", 0x3E, kVkF1 + 4, 0x3F, false, 0},
    {"F6", 0x3F, kVkF1 + 5, 0x40, false, 0},
    {"F7", 0x40, kVkF1 + 6, 0x41, false, 0},
    {"F8", 0x41, kVkF1 + 7, 0x42, false, 0},
    {"F9", 0x42, kVkF1 + 8, 0x43, false, 0},
    {"F10", 0x43, kVkF10, 0x44, false, 0},
    {"Pause", 0x48, kVkPause, 0x45, false, 0},
    {"NumLock", 0x53, kVkNumlock, 0x45, true, 0},
    {"F11", 0x44, kVkF1 + 10, 0x57, false, 0},
    {"F12", 0x45, kVkF1 + 11, 0x58, false, 0},
    // The keypad, with Num Lock on. Its Enter and / are the extended forms of Enter and /.
    {"NumpadMultiply", 0x55, kVkMultiply, 0x37, false, '*'},
    {"Numpad7", 0x5F, kVkNumpad0 + 7, 0x47, false, '7'},
    {"Numpad8", 0x60, kVkNumpad0 + 8, 0x48, false, '8'},
    {"Numpad9", 0x61, kVkNumpad0 + 9, 0x49, false, '9'},
    {"NumpadSubtract", 0x56, kVkSubtract, 0x4A, false, '-'},
    {"Numpad4", 0x5C, kVkNumpad0 + 4, 0x4B, false, '4'},
    {"Numpad5", 0x5D, kVkNumpad0 + 5, 0x4C, false, '5'},
    {"Numpad6", 0x5E, kVkNumpad0 + 6, 0x4D, false, '6'},
    {"NumpadAdd", 0x57, kVkAdd, 0x4E, false, '+'},
    {"Numpad1", 0x59, kVkNumpad0 + 1, 0x4F, false, '1'},
    {"Numpad2", 0x5A, kVkNumpad0 + 2, 0x50, false, '2'},
    {"Numpad3", 0x5B, kVkNumpad0 + 3, 0x51, false, '3'},
    {"Numpad0", 0x62, kVkNumpad0, 0x52, false, '0'},
    {"NumpadDecimal", 0x63, kVkDecimal, 0x53, false, '.'},
    {"NumpadEnter", 0x58, kVkReturn, 0x1C, true, '\r'},
    {"NumpadDivide", 0x54, kVkDivide, 0x35, true, '/'},
    // The right-hand modifiers and the navigation block: extended keys (Right Shift is not).
    {"ControlRight", 0xE4, kVkControl, 0x1D, true, 0},
    {"AltRight", 0xE6, kVkMenu, 0x38, true, 0},
    {"Home", 0x4A, kVkHome, 0x47, true, 0},
    {"ArrowUp", 0x52, kVkUp, 0x48, true, 0},
    {"PageUp", 0x4B, kVkPrior, 0x49, true, 0},
    {"ArrowLeft", 0x50, kVkLeft, 0x4B, true, 0},
    {"ArrowRight", 0x4F, kVkRight, 0x4D, true, 0},
    {"End", 0x4D, kVkEnd, 0x4F, true, 0},
    {"ArrowDown", 0x51, kVkDown, 0x50, true, 0},
    {"PageDown", 0x4E, kVkNext, 0x51, true, 0},
    {"Insert", 0x49, kVkInsert, 0x52, true, 0},
    {"Delete", 0x4C, kVkDelete, 0x53, true, 0},
};
const size_t kPhysicalKeyCount = sizeof(kPhysicalKeys) / sizeof(kPhysicalKeys[0]);

const PhysicalKey* KeyWithUsage(unsigned usage) {
    for (const PhysicalKey& key : kPhysicalKeys)
        if (key.usage == usage) return &key;
    return nullptr;
}

const PhysicalKey* KeyWithCode(const char* code) {
    for (const PhysicalKey& key : kPhysicalKeys)
        if (strcmp(key.code, code) == 0) return &key;
    return nullptr;
}

}  // namespace win32
