// The Win32 stand-ins and the process start-up when something throws inside them: memory
// refused while a class or a window is made, a window procedure that throws, a WinMain that
// throws. Each call returns its documented failure (0, NULL, FALSE; status 1 for the process)
// with the reason recorded, and leaves nothing half made.
#include <stdexcept>
#include <string>

#include "allocation_failure.h"
#include "diagnostics.h"
#include "recorder.h"
#include "win32_internal.h"

namespace {

using test::WindowTest;

// The whole text must match, so for "RegisterClassExA" only "out of memory in RegisterClassExA"
// passes. A message with a different call name or anything added fails.
bool IsOutOfMemory(const char* call) {
    return std::string(diagnostics::LastFailure()) == std::string("out of memory in ") + call;
}

TEST(Win32Boundary, RegisteringAClassWhileMemoryRunsOut) {
    WNDCLASSEXA c = {sizeof(WNDCLASSEXA),
                     0,
                     test::RecordingProcedure,
                     0,
                     0,
                     NULL,
                     NULL,
                     NULL,
                     NULL,
                     NULL,
                     "ALongEnoughClassNameToBeAllocated",
                     NULL};
    // Zero means no run has registered the class yet, so the first success has nothing to be
    // compared with.
    ATOM previous = 0;
    const long runs = testsupport::ForEachRefusedAllocation([&] {
        const ATOM atom = RegisterClassExA(&c);
        // Refusals are switched off as soon as the call returns, because the checks below build
        // strings and would themselves need memory.
        testsupport::FailAllocationAfter(-1);
        if (atom == 0) {
            EXPECT_TRUE(IsOutOfMemory("RegisterClassExA")) << diagnostics::LastFailure();
            // This leaves only the lambda. The class was not registered, so there is nothing to
            // undo before the next run.
            return;
        }
        // A refusal takes no atom: the next class gets the next one.
        if (previous != 0) {
            EXPECT_EQ(atom, previous + 1);
        }
        previous = atom;
        // Every run registers the same name, so a successful one has to give it back or the next
        // would meet a duplicate.
        EXPECT_TRUE(UnregisterClassA(c.lpszClassName, NULL));
    });
    EXPECT_GT(runs, 0);
}

TEST_F(WindowTest, CreatingAWindowWhileMemoryRunsOut) {
    test::recorder.log.reserve(100000);  // the recording procedure's own log takes nothing then
    // The first window starts the GL driver, whose one-time set-up is not ours to test (a
    // refusal there breaks the driver for the rest of the process): made once beforehand.
    const HWND first = Create();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(DestroyWindow(first));
    long made = 0;
    const long runs = testsupport::ForEachRefusedAllocation([&] {
        const HWND window = CreateWindowExA(0, test::kClassName,
                                            "A title long enough to be allocated",
                                            WS_OVERLAPPEDWINDOW, 100, 100, 300, 300, NULL, NULL,
                                            NULL, NULL);
        testsupport::FailAllocationAfter(-1);
        if (window == nullptr) {
            EXPECT_TRUE(IsOutOfMemory("CreateWindowExA")) << diagnostics::LastFailure();
            // A failed creation records its reason in two places, and both must hold the same
            // text.
            EXPECT_STREQ(diagnostics::WindowFailure(), diagnostics::LastFailure());
        } else {
            made++;
            // Destroying the window here also matters later: the class can only be unregistered at
            // the end when none of its windows remain.
            EXPECT_TRUE(DestroyWindow(window));
        }
    });
    EXPECT_GT(runs, 0);
    EXPECT_EQ(made, 1) << "only the run that refused nothing makes a window";
    // No window of the class was left behind by a failed creation.
    EXPECT_TRUE(UnregisterClassA(test::kClassName, NULL));
    // The class was unregistered just above, so it is registered again under the same name. A
    // nonzero atom shows the name was really free.
    WNDCLASSEXA again = {sizeof(WNDCLASSEXA),
                         CS_CLASSDC,
                         test::RecordingProcedure,
                         0,
                         0,
                         GetModuleHandleA(NULL),
                         NULL,
                         NULL,
                         NULL,
                         NULL,
                         test::kClassName,
                         NULL};
    EXPECT_NE(RegisterClassExA(&again), 0);
}

// Selects the one message on which Throwing throws. It is a global because a window procedure has
// no parameter through which a test could pass it.
UINT throwOn = 0;
LRESULT CALLBACK Throwing(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == throwOn) throw std::runtime_error("the procedure failed");
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, AProcedureThatThrowsEndsTheCallNotTheProcess) {
    WNDCLASSEXA c = {sizeof(WNDCLASSEXA), 0,   Throwing, 0, 0, NULL, NULL, NULL, NULL, NULL,
                     "Throwing",          NULL};
    ASSERT_NE(RegisterClassExA(&c), 0);
    // WM_CREATE is sent from inside CreateWindowExA, so the exception starts in the procedure
    // while that call is still running.
    throwOn = WM_CREATE;
    EXPECT_EQ(CreateWindowExA(0, "Throwing", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, NULL, NULL,
                              NULL, NULL),
              nullptr);
    EXPECT_STREQ(diagnostics::LastFailure(),
                 "an internal error in CreateWindowExA (the procedure failed)");
    EXPECT_TRUE(UnregisterClassA("Throwing", NULL))
        << "the window of the failed creation is still there";

    ASSERT_NE(RegisterClassExA(&c), 0);
    // This must change before the window is made: with WM_CREATE still selected the second
    // creation would fail like the first.
    throwOn = WM_USER;
    const HWND window = CreateWindowExA(0, "Throwing", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                        NULL, NULL, NULL, NULL);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_STREQ(diagnostics::LastFailure(),
                 "an internal error in SendMessageA (the procedure failed)");
    // The message is filled in by hand and never queued, so DispatchMessageA alone leads to the
    // procedure and its name is the one in the reason.
    MSG msg = {};
    msg.hwnd = window;
    msg.message = WM_USER;
    EXPECT_EQ(DispatchMessageA(&msg), 0);
    EXPECT_STREQ(diagnostics::LastFailure(),
                 "an internal error in DispatchMessageA (the procedure failed)");
    // The window outlives both exceptions. It goes before its class, and WM_USER being the
    // selected message lets the destruction messages through to DefWindowProcA.
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_TRUE(UnregisterClassA("Throwing", NULL));
    throwOn = 0;
}

// ReturningWinMain is passed as a plain function pointer, so it leaves what it received in these
// globals for the test to read.
int receivedShow = 0;
std::string receivedCommandLine;
int WINAPI ReturningWinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int show) {
    EXPECT_NE(instance, nullptr);
    receivedShow = show;
    receivedCommandLine = commandLine;
    // Neither 0 nor 1, so the result cannot be mistaken for ordinary success or for the status of
    // a failed start.
    return 5;
}
int WINAPI ThrowingWinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    throw std::runtime_error("the program failed");
}
int WINAPI OutOfMemoryWinMain(HINSTANCE, HINSTANCE, LPSTR, int) { throw std::bad_alloc(); }

TEST(ProcessStart, WinMainsResultIsTheStatusAndWhatItThrowsAFailedStart) {
    char name[] = "/usr/games/varnelle";
    char first[] = "a", second[] = "b";
    char* argv[] = {name, first, second, nullptr};
    // The program name is not part of the command line: the remaining two arguments arrive joined
    // by one space, as "a b".
    EXPECT_EQ(win32::RunProcess(3, argv, ReturningWinMain), 5);
    EXPECT_EQ(receivedCommandLine, "a b");
    EXPECT_EQ(receivedShow, SW_SHOWDEFAULT);

    struct Case {
        win32::WinMainFunction winMain;
        const char* line;
    } cases[] = {
        {ThrowingWinMain, "varnelle: an internal error in WinMain (the program failed)\n"},
        {OutOfMemoryWinMain, "varnelle: out of memory in WinMain\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        // With a count of 1 only the program name is passed, although the array still holds the
        // other arguments.
        const int status = win32::RunProcess(1, argv, c.winMain);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 1);
        // The comparison is exact, so stderr must hold this single line, newline included, and
        // nothing else.
        EXPECT_EQ(err, c.line);
    }
}

}  // namespace
