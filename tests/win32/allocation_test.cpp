// The frame loop peeks every frame: once warmed up, queuing and retrieving messages must not
// touch the heap (C++ allocations are counted, allocation_failure.h; the rings themselves come
// from one calloc each when the queue is first used).
#include "allocation_failure.h"
#include "recorder.h"

namespace {

using test::WindowTest;

SDL_Event KeyDown() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_B;
    e.key.keysym.sym = SDLK_b;
    return e;
}

TEST_F(WindowTest, SteadyStateMessagingDoesNotAllocate) {
    const HWND window = Create();
    ASSERT_NE(window, nullptr);
    ShowAndSettle(window);
    // The recorder's log would allocate as it grows: give it room first.
    test::recorder.log.reserve(100000);
    auto frame = [&](int i) {
        PostMessageA(window, WM_USER, static_cast<WPARAM>(i), 0);
        if (i % 4 == 0) Push(window, KeyDown());
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    };
    for (int i = 0; i < 100; i++) frame(i);
    const long before = testsupport::AllocationCount();
    for (int i = 0; i < 5000; i++) frame(i);
    EXPECT_EQ(testsupport::AllocationCount() - before, 0) << "C++ allocations in 5000 frames";
    EXPECT_GE(test::recorder.Count(WM_USER), 5000u) << "the frames did carry messages";
    EXPECT_GE(test::recorder.Count(WM_CHAR), 1000u);
}

}  // namespace
