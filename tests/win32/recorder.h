// The one test double of the Win32 tests: a window procedure that records every message and
// hands it to DefWindowProcA, plus a fixture that makes a window of it when a display exists.
#ifndef VARNELLE_TESTS_WIN32_RECORDER_H
#define VARNELLE_TESTS_WIN32_RECORDER_H

#include <SDL.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

namespace test {

struct Record {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Recorder {
    std::vector<Record> log;
    bool quitOnDestroy = true;  // what the program's own procedure does
    LRESULT createResult = 0;   // WM_CREATE's answer
    BOOL ncCreateResult = TRUE;
    CREATESTRUCTA created = {};  // copied from WM_CREATE
    int nestedCreations = 0;     // windows WM_CREATE makes in turn, each making the next
    std::vector<HWND> nested;

    // The messages recorded, in order, optionally only those in wanted.
    std::vector<UINT> Messages(std::initializer_list<UINT> wanted = {}) const;
    size_t Count(UINT message) const;
};

extern Recorder recorder;

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

extern const char kClassName[];

// Registers the recording class once per test; skips the test when there is no display.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A 300x300 overlapped window at (100, 100), hidden. Its creation messages are in the log.
    HWND Create();
    // Shows the window and processes messages until the display has settled, then clears the
    // log.
    void ShowAndSettle(HWND window);
    // Peeks and dispatches everything waiting, WM_QUIT included; returns what was removed.
    std::vector<MSG> Drain(int rounds = 1000);
    // Pushes an SDL event aimed at the window's SDL window.
    void Push(HWND window, SDL_Event event);

    HWND window_ = nullptr;
};

}  // namespace test

#endif
