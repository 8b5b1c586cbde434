// The application shell against the recording platform: the order and values of WinMain's calls
// in a normal run and in each failed start, the message loop, the exit status and standard
// error, and the window procedure.
#include <algorithm>
#include <functional>

#include "app/main_window.h"
#include "tests/contract/contract_fixture.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Two materials built from different seed values, so that runs with both can tell one from the
// other.
const D3DMATERIAL8 kStriped = DistinctMaterial(0.25f);
const D3DMATERIAL8 kPlain = DistinctMaterial(0.5f);

// The first list is taken by value, so appending to it leaves shared constants such as
// kWindowSetUp unchanged for the next test.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The calls that come before any Direct3D call, in successful and failed starts alike. The first
// class field is computed with sizeof because the size of WNDCLASSEXA depends on the pointer width
// of the build.
const std::vector<std::string> kWindowSetUp = {
    "GetModuleHandleA(NULL)",
    "RegisterClassExA({" + std::to_string(sizeof(WNDCLASSEXA)) +
        ", 0x40, HandleWindowMessage, 0, 0, instance, NULL, NULL, NULL, NULL, \"Quillfen\", "
        "NULL})",
    "GetDesktopWindow()",
    "CreateWindowExA(0, \"Quillfen\", \"Quillfen 06: Varnelle\", 0x00CF0000, 100, 100, 300, 300, "
    "desktop, NULL, instance, NULL)",
};

// A device start in which every step succeeds, with the back buffer format of the script's default
// display mode. A test that changes that mode cannot use this list.
const std::vector<std::string> kDeviceStart = {
    "Direct3DCreate8(120)",
    "direct3d.GetAdapterDisplayMode(0, ptr)",
    ExpectedCreateDevice(recording::kWindow, D3DFMT_R5G6B5),
    "device.SetRenderState(7, 0x1)",
    "device.SetRenderState(139, 0xFFFFFFFF)",
};

// The last call of a run, after the graphics objects are gone. Failed starts expect it too,
// because the class was registered before the failure.
const std::string kUnregister = "UnregisterClassA(\"Quillfen\", instance)";

}  // namespace

TEST_F(ContractTest, NormalRunCallsThePlatformInOrder) {
    recording::script().materials = {{kStriped, "tiger.bmp"}, {kPlain, NULL}};
    // One empty pass gives exactly one frame, and the quit message then ends the loop.
    recording::script().queue = {recording::Empty(), recording::Message(NULL, WM_QUIT, 0)};
    // The clock is in milliseconds, so 2000 becomes the "2" seconds handed to ExpectedFrame below.
    recording::script().clock = {2000};

    const Run run = RunProgram();

    std::vector<std::string> expected = Concat(kWindowSetUp, kDeviceStart);
    // ShowWindow comes only after the model has loaded, so a start that fails earlier never puts a
    // window on the screen.
    expected = Concat(expected, {
                                    kExpectedLoadMesh,
                                    "buffer.GetBufferPointer()",
                                    "D3DXCreateTextureFromFileA(device, "
                                    "entries[0].pTextureFilename, &textures[0])",
                                    "D3DXCreateTextureFromFileA(device, NULL, &textures[1])",
                                    "buffer.Release()",
                                    "ShowWindow(window, 10)",
                                    "UpdateWindow(window)",
                                    "PeekMessageA(&msg, NULL, 0, 0, 1)",
                                });
    // One texture entry per material in table order. The second material names no texture, so NULL
    // must be set for it; otherwise texture1 would stay bound while it is drawn.
    expected = Concat(expected, ExpectedFrame("2", {"texture1", "NULL"}));
    // WM_QUIT (0x0012) is itself translated and dispatched before the loop ends. It carries no
    // window, so no DefWindowProcA call follows the dispatch. The clean-up then starts with the
    // material table and ends with the window class.
    expected = Concat(expected, {
                                    "PeekMessageA(&msg, NULL, 0, 0, 1)",
                                    "TranslateMessage(&msg{NULL, 0x0012, 0, 0})",
                                    "DispatchMessageA(&msg{NULL, 0x0012, 0, 0})",
                                    "delete[] materials",
                                    "texture1.Release()",
                                    "delete[] textures",
                                    "mesh.Release()",
                                    "device.Release()",
                                    "direct3d.Release()",
                                    kUnregister,
                                });
    EXPECT_THAT(recording::Texts(), ElementsAreArray(expected));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_THAT(recording::LiveObjects(), IsEmpty());
    EXPECT_EQ(recording::LiveArrays(), 0u);

    // The message record was zeroed as a whole before the first peek.
    for (const recording::Call& call : recording::log()) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. Only the first peek is examined, because later ones may find the record still
        // filled by an earlier message.
        if (call.text.rfind("PeekMessageA", 0) != 0) continue;
        const MSG zero = {};
        EXPECT_TRUE(SameBits(&call.msg, &zero, sizeof(MSG)));
        break;
    }
}

TEST_F(ContractTest, ExitStatusIsZeroWhateverTheQuitCodeCarries) {
    // The codes include 7, all bits set and the largest positive 32-bit value, so that passing the
    // code on, even cut down to an int, would show as a status other than 0.
    for (const WPARAM code : {WPARAM{0}, WPARAM{7}, ~WPARAM{0}, WPARAM{0x7FFFFFFF}}) {
        SCOPED_TRACE(code);
        recording::Reset();
        graphics = {};
        recording::script().materials = {{kPlain, NULL}};
        // The quit is the very first message, so the loop ends before any empty pass. That is why
        // no device.Clear is expected below.
        recording::script().queue = {recording::Message(NULL, WM_QUIT, code)};

        const Run run = RunProgram();

        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardError, "");
        EXPECT_THAT(recording::Texts({"device.Clear"}), IsEmpty());
        EXPECT_THAT(recording::LiveObjects(), IsEmpty());
        EXPECT_THAT(recording::errors(), IsEmpty());
    }
}

TEST_F(ContractTest, LoopDrawsOneFrameForEachEmptyPassAndNoneWhileMessagesWait) {
    recording::script().materials = {{kPlain, "skin.png"}};
    // Seven peeks in all: two messages, two empty passes, a paint message, one more empty pass and
    // the quit. Only the three empty passes draw, so three frames are expected, and the paint
    // message itself draws nothing.
    recording::script().queue = {
        recording::Message(recording::kWindow, WM_KEYDOWN, 'A', 0x1E0001),
        recording::Message(NULL, WM_USER + 1, 5, 6),  // a thread message: no window
        recording::Empty(),
        recording::Empty(),
        recording::Message(recording::kWindow, WM_PAINT),
        recording::Empty(),
        recording::Message(NULL, WM_QUIT, 3),
    };

    const Run run = RunProgram();

    // The filter keeps each frame's first and last call and drops the drawing between them. The
    // delete[] entries are kept to show that nothing more is peeked or drawn once clean-up has
    // begun.
    const std::vector<std::string> loop = recording::Texts(
        {"PeekMessageA", "TranslateMessage", "DispatchMessageA", "DefWindowProcA", "device.Clear",
         "device.Present", "delete[]"});
    const std::string peek = "PeekMessageA(&msg, NULL, 0, 0, 1)";
    const std::string frameStart = "device.Clear(0, NULL, 3, 0xFF0000FF, 1, 0)";
    const std::string frameEnd = "device.Present(NULL, NULL, NULL, NULL)";
    // The numbers are the decimal forms of the queued values: 'A' is 65 and 0x1E0001 is 1966081.
    // The message 0x0401 is WM_USER + 1 without a window, so its dispatch reaches no window
    // procedure and no DefWindowProcA line follows it.
    const std::vector<std::string> expected = {
        peek,
        "TranslateMessage(&msg{window, 0x0100, 65, 1966081})",
        "DispatchMessageA(&msg{window, 0x0100, 65, 1966081})",
        "DefWindowProcA(window, 0x0100, 65, 1966081)",
        peek,
        "TranslateMessage(&msg{NULL, 0x0401, 5, 6})",
        "DispatchMessageA(&msg{NULL, 0x0401, 5, 6})",
        peek,
        frameStart,
        frameEnd,
        peek,
        frameStart,
        frameEnd,
        peek,
        "TranslateMessage(&msg{window, 0x000F, 0, 0})",
        "DispatchMessageA(&msg{window, 0x000F, 0, 0})",
        "DefWindowProcA(window, 0x000F, 0, 0)",
        peek,
        frameStart,
        frameEnd,
        peek,
        "TranslateMessage(&msg{NULL, 0x0012, 3, 0})",
        "DispatchMessageA(&msg{NULL, 0x0012, 3, 0})",
        "delete[] materials",
        "delete[] textures",
    };
    EXPECT_THAT(loop, ElementsAreArray(expected));
    EXPECT_EQ(run.exitStatus, 0);

    // Translate and dispatch get the very record the peek filled.
    const void* record = nullptr;
    for (const recording::Call& call : recording::log()) {
        if (call.text.rfind("TranslateMessage", 0) != 0 &&
            call.text.rfind("DispatchMessage", 0) != 0)
            continue;
        // The first translate or dispatch call sets the address to compare with, and each later
        // one must use the same. A copy of the message passed to either function would have
        // another address and fail.
        if (record == nullptr) record = call.address;
        EXPECT_EQ(call.address, record) << call.text;
    }
}

TEST_F(ContractTest, ClosingTheWindowPostsTheQuitAndEndsTheRun) {
    recording::script().materials = {{kPlain, NULL}};
    // No WM_QUIT is scripted here; it has to come from the window procedure's own PostQuitMessage.
    // The last empty pass is never reached, because the pending quit is taken first, so no second
    // frame is drawn.
    recording::script().queue = {recording::Empty(),
                                 recording::Message(recording::kWindow, WM_CLOSE),
                                 recording::Empty()};

    const Run run = RunProgram();

    // The close message goes to default processing, which destroys the window while the same
    // dispatch is still running. The procedure answers the destroy message with PostQuitMessage
    // alone and passes the following 0x0082 (WM_NCDESTROY) on. The next peek then delivers the
    // quit with code 0, and the normal clean-up follows.
    const std::vector<std::string> expected = {
        "PeekMessageA(&msg, NULL, 0, 0, 1)",
        "TranslateMessage(&msg{window, 0x0010, 0, 0})",
        "DispatchMessageA(&msg{window, 0x0010, 0, 0})",
        "DefWindowProcA(window, 0x0010, 0, 0)",
        "[default processing destroys the window]",
        "PostQuitMessage(0)",
        "DefWindowProcA(window, 0x0082, 0, 0)",
        "PeekMessageA(&msg, NULL, 0, 0, 1)",
        "TranslateMessage(&msg{NULL, 0x0012, 0, 0})",
        "DispatchMessageA(&msg{NULL, 0x0012, 0, 0})",
        "delete[] materials",
        "delete[] textures",
        "mesh.Release()",
        "device.Release()",
        "direct3d.Release()",
        kUnregister,
    };
    // The comparison starts after the one frame drawn by the first empty pass, so an extra frame
    // after the close would break it.
    EXPECT_THAT(After(recording::Texts(), "device.Present"), ElementsAreArray(expected));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardError, "");
    EXPECT_THAT(recording::LiveObjects(), IsEmpty());
    EXPECT_EQ(recording::LiveArrays(), 0u);
}

// Each failed start: what follows the window's creation, and what the user is told.
struct FailedStart {
    const char* name;
    std::function<void(recording::Script&)> arrange;
    // Begins with the call after CreateWindowExA, which is itself checked as part of kWindowSetUp.
    std::vector<std::string> afterWindow;
    const char* standardError;
};

TEST_F(ContractTest, FailedStartsNeverShowTheWindowAndReleaseWhatExists) {
    // The text when the platform gives no reason: the line ends right after the sentence. When
    // there is a reason, a colon, a space and the reason come before the line break, as two rows
    // below spell out.
    const char* const kNoDevice = "varnelle: no Direct3D device could be created\n";
    const char* const kNoModel = "varnelle: the model \"Tiger.x\" could not be loaded\n";
    // The reason is asked for in each failed start, even when no D3DX function has failed, and
    // before the objects are released.
    const char* const kReason = "D3DXGetLastErrorText()";
    const std::vector<FailedStart> cases = {
        {"no Direct3D object",
         [](recording::Script& s) { s.direct3dCreateFails = true; },
         {"Direct3DCreate8(120)", kReason, kUnregister},
         kNoDevice},
        {"no display mode",
         [](recording::Script& s) { s.displayModeStatus = D3DERR_NOTAVAILABLE; },
         {"Direct3DCreate8(120)", "direct3d.GetAdapterDisplayMode(0, ptr)", kReason,
          "direct3d.Release()", kUnregister},
         kNoDevice},
        {"no device",
         [](recording::Script& s) { s.createDeviceStatus = D3DERR_INVALIDCALL; },
         {"Direct3DCreate8(120)", "direct3d.GetAdapterDisplayMode(0, ptr)",
          ExpectedCreateDevice(recording::kWindow, D3DFMT_R5G6B5), kReason, "direct3d.Release()",
          kUnregister},
         kNoDevice},
        {"no device, with the platform's reason",
         [](recording::Script& s) {
             // The same kind of failure as in the row above, now with an error text, so that only
             // the message to the user differs.
             s.createDeviceStatus = D3DERR_NOTAVAILABLE;
             s.lastErrorText = "no OpenGL 3.3 core context could be made (GLX is missing)";
         },
         {"Direct3DCreate8(120)", "direct3d.GetAdapterDisplayMode(0, ptr)",
          ExpectedCreateDevice(recording::kWindow, D3DFMT_R5G6B5), kReason, "direct3d.Release()",
          kUnregister},
         "varnelle: no Direct3D device could be created: no OpenGL 3.3 core context could be "
         "made (GLX is missing)\n"},
        {"no window, so no device",
         [](recording::Script& s) {
             // A missing window does not stop the start by itself: the program still creates
             // Direct3D and asks for a device with a NULL window. The failure comes from the
             // device status, which is why both fields are set and the user is told about the
             // device.
             s.createdWindow = NULL;
             s.createDeviceStatus = D3DERR_INVALIDCALL;
         },
         {"Direct3DCreate8(120)", "direct3d.GetAdapterDisplayMode(0, ptr)",
          ExpectedCreateDevice(NULL, D3DFMT_R5G6B5), kReason, "direct3d.Release()", kUnregister},
         kNoDevice},
        {"no model", [](recording::Script& s) { s.loadMeshStatus = D3DXERR_INVALIDDATA; },
         Concat(kDeviceStart, {kExpectedLoadMesh, kReason, "device.Release()", "direct3d.Release()",
                               kUnregister}),
         kNoModel},
        {"no model, with the loader's reason",
         [](recording::Script& s) {
             // The loader fails although the script holds a material with a texture name. No
             // texture call may appear, and the device made earlier must still be released.
             s.loadMeshStatus = D3DXERR_INVALIDDATA;
             s.lastErrorText = "line 7, column 3: face 2 names vertex 9 of 8";
         },
         Concat(kDeviceStart, {kExpectedLoadMesh, kReason, "device.Release()", "direct3d.Release()",
                               kUnregister}),
         "varnelle: the model \"Tiger.x\" could not be loaded: line 7, column 3: face 2 names "
         "vertex 9 of 8\n"},
    };
    for (const FailedStart& c : cases) {
        SCOPED_TRACE(c.name);
        recording::Reset();
        graphics = {};
        // Set before arrange runs, so that a row may replace it.
        recording::script().materials = {{kPlain, "skin.png"}};
        c.arrange(recording::script());

        const Run run = RunProgram();

        const std::vector<std::string> texts = recording::Texts();
        // Taking the smaller of 4 and the log's length keeps the range inside the vector when a
        // run stops early. The comparison then fails with a readable difference and does not read
        // past the end.
        EXPECT_THAT(std::vector<std::string>(texts.begin(),
                                             texts.begin() + std::min<size_t>(4, texts.size())),
                    ElementsAreArray(kWindowSetUp));
        // The match is exact, so a ShowWindow, UpdateWindow or PeekMessageA call after the failure
        // would fail the row.
        EXPECT_THAT(After(texts, "CreateWindowExA"), ElementsAreArray(c.afterWindow));
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.standardError, c.standardError);
        EXPECT_THAT(recording::LiveObjects(), IsEmpty());
        EXPECT_EQ(recording::LiveArrays(), 0u);
        // The program's own record must be clear of the tables as well, as a second release would
        // otherwise meet stale pointers.
        EXPECT_EQ(graphics.materials, nullptr);
        EXPECT_EQ(graphics.textures, nullptr);
        EXPECT_THAT(recording::errors(), IsEmpty());
    }
}

// One message for the window procedure. The defaultResult is used twice: the script makes
// DefWindowProcA return it, and the procedure must return the same value.
struct ProcedureCase {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT defaultResult;
    const char* expectedCall;
};

TEST_F(ContractTest, WindowProcedurePassesEverythingButDestroyToDefaultProcessing) {
    // The results vary, with -3, 11 and 42 among them, so a procedure that returned a constant
    // could not pass. The parameters are checked as decimal text: MAKELPARAM(284, 261) is 261 *
    // 65536 + 284 = 17105180. The last row has all bits of WPARAM set, and its text is the 64-bit
    // value, so a parameter cut to 32 bits would show.
    const std::vector<ProcedureCase> cases = {
        // Creation and showing: a procedure that swallowed these would leave the window
        // half made (WM_NCCREATE must give default processing's TRUE, or creation fails).
        {WM_NCCREATE, 0, 0, TRUE, "DefWindowProcA(window, 0x0081, 0, 0)"},
        {WM_CREATE, 0, 0, 0, "DefWindowProcA(window, 0x0001, 0, 0)"},
        {WM_SHOWWINDOW, TRUE, 0, 0, "DefWindowProcA(window, 0x0018, 1, 0)"},
        {WM_SIZE, 0, MAKELPARAM(284, 261), 0, "DefWindowProcA(window, 0x0005, 0, 17105180)"},
        {WM_PAINT, 0, 0, 0, "DefWindowProcA(window, 0x000F, 0, 0)"},
        {WM_KEYDOWN, 'Q', 0x100001, 0x5EED, "DefWindowProcA(window, 0x0100, 81, 1048577)"},
        {WM_CLOSE, 0, 0, -3, "DefWindowProcA(window, 0x0010, 0, 0)"},
        {WM_NCDESTROY, 0, 0, 1, "DefWindowProcA(window, 0x0082, 0, 0)"},
        {WM_QUIT, 9, 0, 11, "DefWindowProcA(window, 0x0012, 9, 0)"},
        {WM_USER + 7, ~WPARAM{0}, -1, 42,
         "DefWindowProcA(window, 0x0407, 18446744073709551615, -1)"},
    };
    for (const ProcedureCase& c : cases) {
        SCOPED_TRACE(c.expectedCall);
        recording::Reset();
        // With the default setting, WM_CLOSE would destroy the window inside default processing
        // and log further calls. Switching that off leaves one call per row, so all rows can share
        // one check.
        recording::script().closeDestroysWindow = false;
        recording::script().defaultProcessingResult = c.defaultResult;

        // The procedure is called directly, without WinMain or a message loop, so the log holds
        // only what the procedure itself does.
        const LRESULT result = HandleWindowMessage(recording::kWindow, c.message, c.wParam,
                                                   c.lParam);

        EXPECT_EQ(result, c.defaultResult);
        EXPECT_THAT(recording::Texts(), ElementsAreArray({std::string(c.expectedCall)}));
        // Neither WM_CLOSE nor a WM_QUIT handed straight to the procedure may post a quit; only
        // WM_DESTROY does, as checked below.
        EXPECT_FALSE(recording::QuitPending());
        EXPECT_THAT(recording::errors(), IsEmpty());
    }

    recording::Reset();
    // Reset has put the default processing result back to 0x5EED, so the 0 must come from the
    // procedure itself. The parameters 4 and 5 must not leak into the result or the quit code.
    EXPECT_EQ(HandleWindowMessage(recording::kWindow, WM_DESTROY, 4, 5), 0);
    // The quit is the only call: WM_DESTROY is handled completely and not passed on to
    // DefWindowProcA.
    EXPECT_THAT(recording::Texts(), ElementsAreArray({"PostQuitMessage(0)"}));
    EXPECT_TRUE(recording::QuitPending());
}
