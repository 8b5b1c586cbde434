// The message queue: retrieval order, WM_QUIT, dispatch, SDL events arriving as messages,
// activation and focus changed from either side, and the ways a window gets closed.
#include <SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "recorder.h"
#include "sdl_event_builders.h"
#include "win32_internal.h"

namespace {

using test::ButtonEvent;
using test::KeyEvent;
using test::MotionEvent;
using test::WheelEvent;
using test::recorder;
using test::Text;
using test::WindowEvent;
using test::WindowTest;
using Messages = std::vector<UINT>;

std::vector<UINT> MessagesOf(const std::vector<MSG>& msgs) {
    std::vector<UINT> out;
    for (const MSG& m : msgs) out.push_back(m.message);
    return out;
}

TEST_F(WindowTest, EmptyQueueReturnsZeroAtOnceAndLeavesMsgAlone) {
    ASSERT_NE(Create(), nullptr);
    Drain();
    MSG msg;
    msg.message = 0x1234;
    EXPECT_FALSE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, 0x1234u);
}

// Sent messages reach the procedure inside PeekMessageA before anything is returned; then
// posted messages in order; then input; WM_PAINT only when nothing else waits.
TEST_F(WindowTest, SentThenPostedThenInputThenPaint) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);

    Push(window, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b));
    Push(window, WindowEvent(SDL_WINDOWEVENT_EXPOSED));
    Push(window, WindowEvent(SDL_WINDOWEVENT_MOVED, 150, 160));
    ASSERT_TRUE(PostMessageA(window, WM_USER + 1, 1, 0));
    ASSERT_TRUE(PostMessageA(NULL, WM_USER + 2, 2, 0));

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
    // Other windows on a shared display may move the focus meanwhile: look at WM_MOVE only.
    ASSERT_EQ(recorder.Messages({WM_MOVE}), (Messages{WM_MOVE})) << "the sent message came first";
    for (const test::Record& r : recorder.log) {
        if (r.message == WM_MOVE) {
            EXPECT_EQ(r.lParam, MAKELPARAM(150, 160));
        }
    }
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.wParam, WPARAM(1));

    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 2));
    EXPECT_EQ(msg.hwnd, nullptr) << "a thread message";
    EXPECT_EQ(DispatchMessageA(&msg), 0);

    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(msg.wParam, WPARAM('B'));

    // WM_PAINT is not removed by PM_REMOVE: it comes back until the window is validated.
    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_PAINT));
    EXPECT_EQ(msg.hwnd, window);
    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_PAINT));
    DispatchMessageA(&msg);
    for (const MSG& m : Drain())
        EXPECT_EQ(m.message, UINT(WM_PAINT)) << "only a fresh expose may follow";
}

TEST_F(WindowTest, NoRemoveLeavesTheMessageAndFiltersSelect) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    Drain();
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(NULL, WM_USER + 2, 0, 0);
    PostMessageA(window, WM_USER + 3, 0, 0);

    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1));
    ASSERT_TRUE(PeekMessageA(&msg, NULL, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 3)) << "the range skips the first two";
    ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, UINT(WM_USER + 1)) << "a window filter skips thread messages";
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(MessagesOf(Drain()), (Messages{WM_USER + 2}));
}

// WM_QUIT waits for every posted message, goes to no window procedure, and comes once.
TEST_F(WindowTest, QuitComesAfterPostedMessagesOnly) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    Drain();
    PostQuitMessage(7);
    PostMessageA(window, WM_USER + 1, 0, 0);
    PostMessageA(NULL, WM_USER + 2, 0, 0);
    Push(window, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b));

    MSG msg;
    std::vector<MSG> seen;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        seen.push_back(msg);
        if (msg.message == WM_QUIT) {
            EXPECT_EQ(msg.hwnd, nullptr);
            EXPECT_EQ(msg.wParam, WPARAM(7));
        }
        recorder.log.clear();
        DispatchMessageA(&msg);
        if (msg.message == WM_QUIT) {
            EXPECT_TRUE(recorder.log.empty()) << "dispatched nowhere";
        }
    }
    // Input is not posted: the quit does not wait for it.
    EXPECT_EQ(MessagesOf(seen), (Messages{WM_USER + 1, WM_USER + 2, WM_QUIT, WM_KEYDOWN}));
}

TEST_F(WindowTest, DispatchWithoutAWindowDoesNothing) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    recorder.log.clear();
    MSG msg = {};
    msg.message = WM_USER;
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    msg.hwnd = GetDesktopWindow();
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_EQ(DispatchMessageA(NULL), 0);
    EXPECT_TRUE(recorder.log.empty());
    msg.hwnd = window;
    DispatchMessageA(&msg);
    EXPECT_EQ(recorder.Messages(), (Messages{WM_USER}));
}

TEST_F(WindowTest, MessagesForADestroyedWindowAreDropped) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    recorder.quitOnDestroy = false;
    PostMessageA(window, WM_USER, 0, 0);
    Push(window, KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b));
    MSG msg;
    // Pumped while the window lives, then it goes.
    ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_NOREMOVE));
    DestroyWindow(window);
    EXPECT_FALSE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
}

TEST_F(WindowTest, PostedQueueHasWin32sLimit) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    Drain();
    int posted = 0;
    while (posted < 20000 && PostMessageA(window, WM_USER, 0, 0)) posted++;
    EXPECT_EQ(posted, 10000);
    EXPECT_EQ(Drain(20000).size(), 10000u);
    EXPECT_TRUE(PostMessageA(window, WM_USER, 0, 0)) << "room again once drained";
}

TEST_F(WindowTest, TranslateMessagePostsTheCharacter) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        UINT charMessage;  // 0: none
        WPARAM character;
    };
    const Case cases[] = {
        {"plain letter", {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q)}, WM_CHAR, 'q'},
        {"shifted, no text event",
         {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, KMOD_LSHIFT)},
         WM_CHAR,
         'Q'},
        {"text from the layout wins",
         {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q), Text("\xC3\xA9")},
         WM_CHAR,
         0xE9},
        {"alt gives a system character",
         {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, KMOD_LALT)},
         WM_SYSCHAR,
         'q'},
        {"arrow gives none", {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT)}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const SDL_Event& e : c.events) Push(window, e);
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
        ASSERT_TRUE(msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN);
        EXPECT_TRUE(TranslateMessage(&msg));
        if (c.charMessage == 0) {
            EXPECT_FALSE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
            continue;
        }
        ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
        EXPECT_EQ(msg.message, c.charMessage);
        EXPECT_EQ(msg.wParam, c.character);
        EXPECT_EQ(msg.hwnd, window);
        Drain();
    }
    MSG up = {};
    up.message = WM_KEYUP;
    EXPECT_TRUE(TranslateMessage(&up)) << "key messages say yes even without a character";
    up.message = WM_USER;
    EXPECT_FALSE(TranslateMessage(&up));
}

// Each mouse message is hit-tested as it is taken from the queue: WM_NCHITTEST at its screen
// position, WM_SETCURSOR with the hit and the message, both sent before PeekMessageA returns;
// a click on an inactive window asks WM_MOUSEACTIVATE first and activates it. The right
// button's release is followed, from its default processing, by WM_CONTEXTMENU.
TEST_F(WindowTest, MouseMessagesAreHitTestedAsTheyAreTaken) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    struct Case {
        const char* what;
        SDL_Event event;
        UINT message;
        bool inactive;  // the window has lost the focus first
    };
    const Case cases[] = {
        {"move", MotionEvent(10, 20), WM_MOUSEMOVE, false},
        {"left up", ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20), WM_LBUTTONUP, false},
        {"right up", ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 10, 20), WM_RBUTTONUP, false},
        {"wheel", WheelEvent(1), WM_MOUSEWHEEL, false},
        {"click on an inactive window", ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 10, 20),
         WM_MBUTTONDOWN, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inactive) {
            Push(window, WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
            Drain();
        }
        recorder.log.clear();
        Push(window, c.event);
        MSG msg;
        ASSERT_TRUE(PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.message, c.message);
        // Other windows on a shared display may take the focus meanwhile (and so make a click
        // activate): only what the message itself brings is compared, and the activation a
        // click on an inactive window brings.
        if (c.inactive) {
            EXPECT_EQ(recorder.Messages(
                          {WM_NCHITTEST, WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETCURSOR}),
                      (Messages{WM_NCHITTEST, WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETCURSOR}));
        } else {
            EXPECT_EQ(recorder.Messages({WM_NCHITTEST, WM_SETCURSOR}),
                      (Messages{WM_NCHITTEST, WM_SETCURSOR}));
        }
        const LPARAM what = MAKELPARAM(HTCLIENT, c.message);
        for (const test::Record& r : recorder.log) {
            if (r.message == WM_NCHITTEST) {
                EXPECT_EQ(r.lParam, MAKELPARAM(msg.pt.x, msg.pt.y));
            }
            if (r.message == WM_SETCURSOR || r.message == WM_MOUSEACTIVATE) {
                EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(window));
                EXPECT_EQ(r.lParam, what);
            }
        }
        recorder.log.clear();
        DispatchMessageA(&msg);
        if (c.message == WM_RBUTTONUP) {
            EXPECT_EQ(recorder.Messages({WM_RBUTTONUP, WM_CONTEXTMENU}),
                      (Messages{WM_RBUTTONUP, WM_CONTEXTMENU}));
            for (const test::Record& r : recorder.log) {
                if (r.message == WM_CONTEXTMENU) {
                    EXPECT_EQ(r.wParam, reinterpret_cast<WPARAM>(window));
                    EXPECT_EQ(r.lParam, MAKELPARAM(msg.pt.x, msg.pt.y));
                }
            }
        }
        Drain();
    }
}

TEST_F(WindowTest, ConsecutivePointerMovesCoalesce) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    for (int i = 0; i < 50; i++) Push(window, MotionEvent(i, 2 * i));
    // Other tests' windows on the shared display come and go over this one: the expose each
    // leaves behind may add a WM_PAINT at any moment (it comes last, once nothing else waits).
    std::vector<MSG> got = Drain();
    if (!got.empty() && got.back().message == WM_PAINT) got.pop_back();
    ASSERT_EQ(MessagesOf(got), (Messages{WM_MOUSEMOVE}));
    EXPECT_EQ(got[0].lParam, MAKELPARAM(49, 98));
    RECT outer;
    GetWindowRect(window, &outer);
    EXPECT_GE(got[0].pt.x, outer.left + 49) << "pt is the screen position";
}

// Every way of closing ends with exactly one WM_DESTROY and then WM_QUIT: the window manager's
// close request, Alt+F4 seen by the program, both at once, and WM_SYSCOMMAND SC_CLOSE.
TEST_F(WindowTest, EveryCloseDestroysOnceAndQuits) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        bool sysCommand;
    };
    const Case cases[] = {
        {"close request", {WindowEvent(SDL_WINDOWEVENT_CLOSE)}, false},
        {"alt+F4", {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT)}, false},
        {"alt+F4 and the manager's request",
         {KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT),
          WindowEvent(SDL_WINDOWEVENT_CLOSE)},
         false},
        {"two requests",
         {WindowEvent(SDL_WINDOWEVENT_CLOSE), WindowEvent(SDL_WINDOWEVENT_CLOSE)},
         false},
        {"system menu close", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HWND window = Create();
        ASSERT_NE(window, nullptr);
        ShowAndSettle(window);
        for (const SDL_Event& e : c.events) Push(window, e);
        if (c.sysCommand) PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        MSG msg = {};
        for (int i = 0; i < 1000 && msg.message != WM_QUIT; i++) {
            if (!PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
                SDL_Delay(1);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        EXPECT_EQ(msg.message, UINT(WM_QUIT));
        EXPECT_EQ(recorder.Count(WM_CLOSE), 1u);
        EXPECT_EQ(recorder.Count(WM_DESTROY), 1u);
        EXPECT_EQ(recorder.Count(WM_NCDESTROY), 1u);
        EXPECT_FALSE(IsWindow(window));
        EXPECT_TRUE(Drain().empty());
        recorder.log.clear();
    }
}

// The window manager's size and state reports, one after another: each WM_SIZE says the
// current state and size together, and repeats of what is known say nothing.
TEST_F(WindowTest, SizeAndStateReportsFromTheOutside) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    struct Step {
        const char* what;
        SDL_Event event;
        bool sendsSize;
        WPARAM kind;
        int width, height;  // the WM_SIZE's, and the client size afterwards (0 x 0 minimised)
    };
    const Step steps[] = {
        {"resize", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 410, 220), true, SIZE_RESTORED, 410,
         220},
        {"same size again", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 410, 220), false, 0, 410,
         220},
        {"minimise", WindowEvent(SDL_WINDOWEVENT_MINIMIZED), true, SIZE_MINIMIZED, 0, 0},
        {"a size report while minimised", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 300, 200), true,
         SIZE_MINIMIZED, 0, 0},
        {"restore", WindowEvent(SDL_WINDOWEVENT_RESTORED), true, SIZE_RESTORED, 300, 200},
        {"restore again", WindowEvent(SDL_WINDOWEVENT_RESTORED), false, 0, 300, 200},
        {"maximise", WindowEvent(SDL_WINDOWEVENT_MAXIMIZED), true, SIZE_MAXIMIZED, 300, 200},
        {"maximised size", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 580), true,
         SIZE_MAXIMIZED, 800, 580},
        {"back", WindowEvent(SDL_WINDOWEVENT_RESTORED), true, SIZE_RESTORED, 800, 580},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        recorder.log.clear();
        Push(window, step.event);
        Drain();
        const std::vector<UINT> sizes = recorder.Messages({WM_SIZE});
        ASSERT_EQ(sizes.size(), step.sendsSize ? 1u : 0u);
        int width = -1, height = -1;
        ASSERT_TRUE(win32::ClientSize(window, &width, &height));
        EXPECT_EQ(width, step.width);
        EXPECT_EQ(height, step.height);
        if (!step.sendsSize) continue;
        for (const test::Record& r : recorder.log) {
            if (r.message != WM_SIZE) continue;
            EXPECT_EQ(r.wParam, step.kind);
            EXPECT_EQ(r.lParam, MAKELPARAM(step.width, step.height));
        }
    }
}

// Activation and focus change from both sides: the window manager's focus reports, and
// ShowWindow and DestroyWindow. Whichever side sees a change, the procedure is told once, and a
// report of what it was told already tells it nothing.
TEST_F(WindowTest, ActivationAndFocusAreToldOnceWhoeverSeesTheChange) {
    using Told = std::vector<std::pair<UINT, WPARAM>>;
    const Told gains = {{WM_ACTIVATEAPP, TRUE}, {WM_ACTIVATE, WA_ACTIVE}, {WM_SETFOCUS, 0}};
    const Told loses = {{WM_ACTIVATE, WA_INACTIVE}, {WM_ACTIVATEAPP, FALSE}, {WM_KILLFOCUS, 0}};
    enum Action { kFocusGained, kFocusLost, kHide, kDestroy };
    struct Step {
        Action action;
        Told told;
    };
    struct Script {
        const char* what;
        std::vector<Step> steps;  // each from a shown window without activation or focus
    };
    const Script scripts[] = {
        {"the manager's reports, then destroyed while active",
         {{kFocusGained, gains},
          {kFocusGained, {}},
          {kFocusLost, loses},
          {kFocusLost, {}},
          {kFocusGained, gains},
          {kDestroy, loses}}},
        {"destroyed after the manager took the focus away",
         {{kFocusGained, gains}, {kFocusLost, loses}, {kDestroy, {}}}},
        {"hidden, then the manager's report of it",
         {{kFocusGained, gains}, {kHide, loses}, {kFocusLost, {}}, {kDestroy, {}}}},
    };
    recorder.quitOnDestroy = false;
    for (const Script& script : scripts) {
        SCOPED_TRACE(script.what);
        const HWND window = Create();
        ASSERT_NE(window, nullptr);
        // Whether the window keeps what ShowWindow gave it depends on the X server's own focus
        // events while it settles; the manager's report of a loss makes the start the same.
        ShowAndSettle(window);
        Push(window, WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
        Drain();
        for (size_t i = 0; i < script.steps.size(); i++) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step& step = script.steps[i];
            recorder.log.clear();
            switch (step.action) {
                case kFocusGained: Push(window, WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)); break;
                case kFocusLost: Push(window, WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)); break;
                case kHide: ShowWindow(window, SW_HIDE); break;
                case kDestroy: ASSERT_TRUE(DestroyWindow(window)); break;
            }
            Drain();
            Told told;
            for (const test::Record& r : recorder.log)
                if (r.message == WM_ACTIVATEAPP || r.message == WM_ACTIVATE ||
                    r.message == WM_SETFOCUS || r.message == WM_KILLFOCUS)
                    told.push_back({r.message, r.wParam});
            EXPECT_EQ(told, step.told);
        }
    }
}

// A resized window is painted again, once nothing else waits.
TEST_F(WindowTest, ResizeInvalidates) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    Push(window, WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 410, 220));
    PostMessageA(window, WM_USER, 0, 0);
    EXPECT_EQ(MessagesOf(Drain()), (Messages{WM_USER, WM_PAINT}));
}

}  // namespace
