// Window classes, creation, showing, painting and destruction, seen from the window procedure,
// and the video they are made on.
#include <SDL.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "recorder.h"
#include "sdl_window.h"
#include "win32_internal.h"

namespace {

using test::recorder;
using test::WindowTest;
using Messages = std::vector<UINT>;

// Drives the Win32 layer through its public calls and checks three things against each other:
// return values, the message order in the shared recorder, and the state of the SDL window behind
// a handle. Plain TEST cases register classes of their own and deal with module handles, video
// start-up and the class registry. The TEST_F cases rely on WindowTest for a fresh recorder and a
// registered class, then follow a window from creation through showing to destruction. Many clear
// the log between steps, so each expected list covers one call only.
TEST(Module, InstanceAndDesktopHandlesAreFixed) {
    EXPECT_NE(GetModuleHandleA(NULL), nullptr);
    EXPECT_EQ(GetModuleHandleA(NULL), GetModuleHandleA(NULL));
    EXPECT_EQ(GetModuleHandleA("user32.dll"), nullptr);  // no such module here
    EXPECT_NE(GetDesktopWindow(), nullptr);
    EXPECT_EQ(GetDesktopWindow(), GetDesktopWindow());
    // The desktop is no window of ours to draw into.
    EXPECT_EQ(win32::SdlWindowOf(GetDesktopWindow()), nullptr);
    int width = 0, height = 0;
    EXPECT_FALSE(win32::ClientSize(GetDesktopWindow(), &width, &height));
    EXPECT_FALSE(win32::ClientSize(NULL, &width, &height));
}

// Without a window system named in the environment there is nothing a window could be shown
// on: creation fails, rather than SDL picking an invisible off-screen driver.
TEST(NoWindowSystem, CreationFails) {
    // The variables cleared below matter only when video starts, so a process that already has it
    // running could prove nothing here.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "needs a process of its own (ctest runs one per test)";
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = getenv(name);
        // The value is copied before unsetenv, since getenv's pointer need not stay valid
        // afterwards. The set flag keeps an unset variable apart from an empty one, so the restore
        // at the end does not create variables that were absent.
        saved.push_back({name, value ? value : "", value != nullptr});
        unsetenv(name);
    }
    WNDCLASSEXA c = {
        sizeof(WNDCLASSEXA), 0,   test::RecordingProcedure, 0, 0, NULL, NULL, NULL, NULL, NULL,
        "NoWindowSystem",    NULL};
    ASSERT_NE(RegisterClassExA(&c), 0);
    EXPECT_EQ(CreateWindowExA(0, "NoWindowSystem", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL,
                              NULL, NULL, NULL),
              nullptr);
    EXPECT_FALSE(win32::AcquireVideo());
    // A failed start must leave nothing behind: video is not initialized, and the empty log below
    // shows that creation gave up before sending the procedure its first message.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_TRUE(recorder.log.empty());
    UnregisterClassA("NoWindowSystem", NULL);
    for (const Saved& s : saved)
        if (s.set) setenv(s.name, s.value.c_str(), 1);
}

// Video runs while anything holds it: each AcquireVideo is undone by one ReleaseVideo, and the
// window layer's hold, taken by the first window, lasts past its windows to the end of the
// process (a window made next would otherwise start the display connection and GL again).
TEST(Video, RunsWhileAnyUserHoldsIt) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0)
        GTEST_SKIP() << "needs a process of its own (ctest runs one per test)";
    if (!win32::AcquireVideo()) GTEST_SKIP() << "no display: run under xvfb-run";
    // A second hold on top of the first. The holds go 1, 2, then 1 after the first release with
    // video still up, and 0 after the second, when it stops.
    ASSERT_TRUE(win32::AcquireVideo());
    win32::ReleaseVideo();
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "one user is left";
    win32::ReleaseVideo();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the last user is gone";

    WNDCLASSEXA c = {
        sizeof(WNDCLASSEXA), 0,   test::RecordingProcedure, 0, 0, NULL, NULL, NULL, NULL, NULL,
        "VideoUsers",        NULL};
    ASSERT_NE(RegisterClassExA(&c), 0);
    const HWND window = CreateWindowExA(0, "VideoUsers", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                        NULL, NULL, NULL, NULL);
    ASSERT_NE(window, nullptr);
    // The id is taken while the window lives, so the later check can ask SDL for it by number and
    // get null for a lost window, without touching a stale pointer.
    const Uint32 id = SDL_GetWindowID(win32::SdlWindowOf(window));
    ASSERT_TRUE(win32::AcquireVideo());
    win32::ReleaseVideo();
    EXPECT_NE(SDL_GetWindowFromID(id), nullptr) << "another user's going leaves the window";
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "held for windows to come";
    EXPECT_TRUE(UnregisterClassA("VideoUsers", NULL));
    // No fixture resets the recorder for a plain TEST, so this window's messages are removed by
    // hand.
    recorder.log.clear();
}

TEST(WindowClass, RegistryRules) {
    WNDCLASSEXA c = {
        sizeof(WNDCLASSEXA), 0,   test::RecordingProcedure, 0, 0, NULL, NULL, NULL, NULL, NULL,
        "RegistryRules",     NULL};
    const ATOM atom = RegisterClassExA(&c);
    EXPECT_NE(atom, 0);
    EXPECT_EQ(RegisterClassExA(&c), 0) << "registered twice";
    c.lpszClassName = "REGISTRYrules";
    EXPECT_EQ(RegisterClassExA(&c), 0) << "class names ignore case";

    struct Bad {
        const char* why;
        UINT cbSize;
        WNDPROC procedure;
        LPCSTR name;
    };
    // Each row spoils one field and takes the rest from a valid class. "Other" is not registered
    // here, so a 0 cannot come from a duplicate name.
    const Bad bad[] = {
        {"wrong size", sizeof(WNDCLASSEXA) - 4, test::RecordingProcedure, "Other"},
        {"no procedure", sizeof(WNDCLASSEXA), NULL, "Other"},
        {"no name", sizeof(WNDCLASSEXA), test::RecordingProcedure, NULL},
        {"empty name", sizeof(WNDCLASSEXA), test::RecordingProcedure, ""},
    };
    for (const Bad& b : bad) {
        WNDCLASSEXA w = c;
        w.cbSize = b.cbSize;
        w.lpfnWndProc = b.procedure;
        w.lpszClassName = b.name;
        EXPECT_EQ(RegisterClassExA(&w), 0) << b.why;
    }
    EXPECT_EQ(RegisterClassExA(NULL), 0);

    EXPECT_FALSE(UnregisterClassA("NeverRegistered", NULL));
    // By atom, as MAKEINTATOM passes it.
    EXPECT_TRUE(UnregisterClassA(reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(atom)), NULL));
    // The atom and the name lead to the same entry, so removal by atom has freed the name as well.
    EXPECT_FALSE(UnregisterClassA("RegistryRules", NULL));
    c.lpszClassName = "RegistryRules";
    EXPECT_NE(RegisterClassExA(&c), 0) << "the name is free again";
    EXPECT_TRUE(UnregisterClassA("registryrules", NULL));
}

TEST_F(WindowTest, CreationSendsItsMessagesAndLeavesTheWindowHidden) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    // With no filter, Messages returns the whole log, so an extra message fails this as surely as
    // a missing one.
    EXPECT_EQ(recorder.Messages(),
              (Messages{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE}));
    // The handle is already final in the first message, before CreateWindowExA has returned it.
    for (const test::Record& r : recorder.log) EXPECT_EQ(r.window, window);
    EXPECT_EQ(recorder.created.cx, 300);
    EXPECT_EQ(recorder.created.cy, 300);
    EXPECT_EQ(recorder.created.x, 100);
    EXPECT_EQ(recorder.created.y, 100);
    EXPECT_STREQ(recorder.created.lpszName, "Quillfen 06: Varnelle");

    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));
    SDL_Window* sdl = win32::SdlWindowOf(window);
    ASSERT_NE(sdl, nullptr);
    const Uint32 flags = SDL_GetWindowFlags(sdl);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE) << "WS_OVERLAPPEDWINDOW has a sizing frame";
    EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Quillfen 06: Varnelle");

    // The outer rectangle is what was asked for; the client area is that less the frame
    // (the whole of it when no window manager draws one).
    RECT outer, client;
    ASSERT_TRUE(GetWindowRect(window, &outer));
    ASSERT_TRUE(GetClientRect(window, &client));
    // Edges, not sizes: a 300 x 300 window at (100, 100) ends at 100 + 300 = 400 on both axes.
    EXPECT_EQ(outer.left, 100);
    EXPECT_EQ(outer.top, 100);
    EXPECT_EQ(outer.right, 400);
    EXPECT_EQ(outer.bottom, 400);
    EXPECT_EQ(client.left, 0);
    EXPECT_EQ(client.top, 0);
    // Only an upper bound, as the frame's thickness depends on the window manager. The variable
    // tested at the end tightens it to exactly 300 for runs known to have no frame.
    EXPECT_LE(client.right, 300);
    EXPECT_LE(client.bottom, 300);
    int width = 0, height = 0;
    ASSERT_TRUE(win32::ClientSize(window, &width, &height));
    EXPECT_EQ(width, client.right);
    EXPECT_EQ(height, client.bottom);
    int sdlWidth = 0, sdlHeight = 0;
    SDL_GetWindowSize(sdl, &sdlWidth, &sdlHeight);
    EXPECT_EQ(sdlWidth, width);
    EXPECT_EQ(sdlHeight, height);
    if (SDL_getenv("VARNELLE_EXPECT_NO_FRAME") != nullptr) {
        EXPECT_EQ(width, 300);
        EXPECT_EQ(height, 300);
    }
}

TEST_F(WindowTest, CreationFailures) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, NULL, NULL,
                              NULL, NULL),
              nullptr);
    EXPECT_EQ(CreateWindowExA(0, test::kClassName, "", WS_CHILD, 0, 0, 10, 10, GetDesktopWindow(),
                              NULL, NULL, NULL),
              nullptr)
        << "child windows are not supported";
    // Both requests are turned down before any message is sent, unlike the refusals below, which
    // come from the procedure itself.
    EXPECT_TRUE(recorder.log.empty());

    // A procedure refusing WM_CREATE gets the window destroyed again; refusing WM_NCCREATE
    // ends it before WM_CREATE.
    struct Refusal {
        const char* what;
        BOOL ncCreate;
        LRESULT create;
        Messages expected;
    };
    // The two lists differ after WM_NCCREATE: a window refused there gets WM_NCDESTROY alone,
    // while one refused at WM_CREATE goes through WM_DESTROY first.
    const Refusal refusals[] = {
        {"WM_CREATE -1",
         TRUE,
         -1,
         {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
        {"WM_NCCREATE FALSE", FALSE, 0, {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCDESTROY}},
    };
    for (const Refusal& r : refusals) {
        recorder.log.clear();
        recorder.ncCreateResult = r.ncCreate;
        recorder.createResult = r.create;
        // The WM_CREATE refusal reaches WM_DESTROY, which would otherwise post WM_QUIT in the
        // middle of the loop.
        recorder.quitOnDestroy = false;
        EXPECT_EQ(Create(), nullptr) << r.what;
        EXPECT_EQ(recorder.Messages(), r.expected) << r.what;
        // Create returned null, so the log is the one place the dead window's handle can be read
        // from.
        EXPECT_FALSE(IsWindow(recorder.log.front().window)) << r.what;
    }
}

TEST_F(WindowTest, ShowSendsActivationFocusSizeAndMoveThenUpdatePaints) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    RECT client;
    GetClientRect(window, &client);
    // Drops the creation messages, so that the indexes used below count from WM_SHOWWINDOW.
    recorder.log.clear();

    // ShowWindow returns whether the window was visible before, not whether the call worked, hence
    // false here and true for the repeat at the end.
    EXPECT_FALSE(ShowWindow(window, SW_SHOWDEFAULT)) << "it was hidden";
    // Focus comes from WM_ACTIVATE's default processing; the frame and background are drawn
    // before the position machinery reports the window shown; then its first size and place.
    EXPECT_EQ(recorder.Messages(),
              (Messages{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE,
                        WM_ACTIVATE, WM_SETFOCUS, WM_NCPAINT, WM_ERASEBKGND, WM_WINDOWPOSCHANGED,
                        WM_SIZE, WM_MOVE}));
    const test::Record& shown = recorder.log[0];
    EXPECT_EQ(shown.wParam, WPARAM(TRUE));
    // Counting from WM_SHOWWINDOW at 0, WM_SIZE is the tenth message, at index 9.
    const test::Record& size = recorder.log[9];
    EXPECT_EQ(size.wParam, WPARAM(SIZE_RESTORED));
    // Width goes in the low word and height in the high one: a 300 x 300 client area packs to
    // 0x012C012C.
    EXPECT_EQ(size.lParam, MAKELPARAM(client.right, client.bottom));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_FALSE(SDL_GetWindowFlags(win32::SdlWindowOf(window)) & SDL_WINDOW_HIDDEN);

    recorder.log.clear();
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_EQ(recorder.Messages(), (Messages{WM_PAINT})) << "sent straight to the procedure";
    recorder.log.clear();
    // With nothing left to paint the call still returns true but sends no WM_PAINT.
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_TRUE(recorder.log.empty()) << "DefWindowProc validated the window";

    recorder.log.clear();
    EXPECT_TRUE(ShowWindow(window, SW_SHOWDEFAULT)) << "already visible";
    EXPECT_EQ(recorder.Count(WM_SHOWWINDOW), 0u);
}

TEST_F(WindowTest, DestroySendsDestroyThenNcDestroyOnce) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    EXPECT_TRUE(DestroyWindow(window));
    // Filtered, because destroying a visible window may send other messages too; the next check
    // pins WM_NCDESTROY as the very last.
    EXPECT_EQ(recorder.Messages({WM_DESTROY, WM_NCDESTROY}), (Messages{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_EQ(recorder.log.back().message, UINT(WM_NCDESTROY));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(win32::SdlWindowOf(window), nullptr);
    int width, height;
    EXPECT_FALSE(win32::ClientSize(window, &width, &height));
    EXPECT_FALSE(DestroyWindow(window));
    // Sending to a dead handle returns 0, and the count below shows that the procedure was not
    // reached.
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(recorder.Count(WM_USER), 0u);

    // A new window does not inherit the dead one's handle.
    const HWND next = Create();
    ASSERT_NE(next, nullptr);
    // Were the handle reused, code still holding the old one would silently act on the new window.
    EXPECT_NE(next, window);
    EXPECT_FALSE(IsWindow(window));
}

// Windows made while another is still being created must not disturb it.
TEST_F(WindowTest, ProcedureMayCreateWindowsDuringCreation) {
    // Each nested window makes the next inside its own WM_CREATE, so 40 creations are open below
    // the outer one, which finishes last. Its entry has to survive all the additions made
    // meanwhile.
    recorder.nestedCreations = 40;
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(recorder.nested.size(), 40u);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_NE(win32::SdlWindowOf(window), nullptr);
    RECT outer;
    ASSERT_TRUE(GetWindowRect(window, &outer));
    // The nested windows are 100 wide, so 300 shows that the outer window kept its own record.
    EXPECT_EQ(outer.right - outer.left, 300);
    for (HWND n : recorder.nested) {
        EXPECT_TRUE(IsWindow(n));
        EXPECT_NE(n, window);
    }
    // Stops the 40 destructions from each asking for WM_QUIT. They are done here because TearDown
    // destroys window_ alone, and a class with windows left cannot be unregistered.
    recorder.quitOnDestroy = false;
    for (HWND n : recorder.nested) EXPECT_TRUE(DestroyWindow(n));
}

TEST_F(WindowTest, ClassCannotGoWhileItHasWindows) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(UnregisterClassA(test::kClassName, GetModuleHandleA(NULL)));
    DestroyWindow(window);
    // The same call as before now succeeds, with the window's end as the only change. TearDown
    // tries once more and ignores the result.
    EXPECT_TRUE(UnregisterClassA(test::kClassName, GetModuleHandleA(NULL)));
}

}  // namespace
