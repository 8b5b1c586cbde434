// Shared set-up for the contract tests; see contract_fixture.h.
#include "tests/contract/contract_fixture.h"

#include <stdio.h>
#include <unistd.h>

#include <windows.h>

namespace {

// Fills the stack below the caller with WM_QUIT words so that a record the program forgets to
// zero is very likely to read as a quit or as garbage rather than as zeros by luck.
__attribute__((noinline)) void PoisonStack() {
    // The stores go through volatile so the compiler can't drop them as writes to a dead array. At
    // 4 bytes a DWORD this covers 32 KiB of stack, which the next call made by the same caller
    // reuses.
    volatile DWORD words[8192];
    for (size_t i = 0; i < sizeof(words) / sizeof(words[0]); i++) words[i] = WM_QUIT;
}

// Points descriptor 2 itself at a temporary file, so output is caught however it gets to standard
// error. The constructor flushes before it switches, which keeps earlier text out of the capture.
class StandardErrorCapture {
public:
    StandardErrorCapture() : file_(tmpfile()), saved_(dup(2)) {
        fflush(stderr);
        dup2(fileno(file_), 2);
    }
    // Puts the saved descriptor back and closes both handles, so it has to be called exactly once
    // for each capture. The flush comes first, while descriptor 2 still leads to the file.
    std::string Finish() {
        fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::string text;
        rewind(file_);
        char chunk[256];
        size_t got;
        while ((got = fread(chunk, 1, sizeof(chunk), file_)) > 0) text.append(chunk, got);
        fclose(file_);
        return text;
    }

private:
    FILE* file_;
    int saved_;
};

}  // namespace

void ContractTest::SetUp() {
    // Overwrites the pointers without releasing what they point to; Reset() then destroys the
    // recorded objects themselves.
    graphics = {};
    recording::Reset();
}

void ContractTest::TearDown() {
    EXPECT_THAT(recording::errors(), ::testing::IsEmpty());
    graphics = {};
}

ContractTest::Run ContractTest::RunProgram() {
    StandardErrorCapture capture;
    PoisonStack();
    char commandLine[] = "--ignored argument";
    // Neither handle equals recording::kInstance, so a program that passes its argument on instead
    // of asking GetModuleHandleA is logged with "ptr" where "instance" is expected.
    const int status = WinMain(reinterpret_cast<HINSTANCE>(uintptr_t{0x7770000}),
                               reinterpret_cast<HINSTANCE>(uintptr_t{0x8880000}), commandLine,
                               SW_HIDE);
    Run run;
    run.exitStatus = status;
    run.standardError = capture.Finish();
    return run;
}

// ASSERT_* needs a function returning void, and a failure leaves this function but not the test
// that called it.
void ContractTest::StartScene() {
    ASSERT_EQ(StartGraphics(recording::kWindow), S_OK);
    ASSERT_EQ(LoadModel(), S_OK);
    ASSERT_THAT(recording::errors(), ::testing::IsEmpty());
    recording::ClearLog();
}

std::vector<std::string> Slice(const std::vector<std::string>& texts, const std::string& first,
                               const std::string& last) {
    auto starts = [](const std::string& text, const std::string& prefix) {
        return text.compare(0, prefix.size(), prefix) == 0;
    };
    for (size_t i = 0; i < texts.size(); i++) {
        if (!starts(texts[i], first)) continue;
        // The search for the end starts one past the match, so a text that fits both prefixes
        // doesn't end its own slice: "a" to "a" in {a1, b1, a2} gives all three.
        for (size_t j = i + 1; j < texts.size(); j++)
            if (starts(texts[j], last))
                return std::vector<std::string>(texts.begin() + i, texts.begin() + j + 1);
        return {};
    }
    return {};
}

// Empty when nothing matches, but also when the match is the last text.
std::vector<std::string> After(const std::vector<std::string>& texts, const std::string& after) {
    for (size_t i = 0; i < texts.size(); i++)
        if (texts[i].compare(0, after.size(), after) == 0)
            return std::vector<std::string>(texts.begin() + i + 1, texts.end());
    return {};
}

D3DMATERIAL8 DistinctMaterial(float seed) {
    // Left uninitialised because the 17 pointers below cover every float of the record. The step
    // of 1/32 is exact in binary; seed 0.1 runs up to about 0.6.
    D3DMATERIAL8 m;
    float* fields[] = {&m.Diffuse.r,  &m.Diffuse.g,  &m.Diffuse.b,  &m.Diffuse.a,  &m.Ambient.r,
                       &m.Ambient.g,  &m.Ambient.b,  &m.Ambient.a,  &m.Specular.r, &m.Specular.g,
                       &m.Specular.b, &m.Specular.a, &m.Emissive.r, &m.Emissive.g, &m.Emissive.b,
                       &m.Emissive.a, &m.Power};
    float value = seed;
    for (float* field : fields) {
        *field = value;
        value += 0.03125f;
    }
    return m;
}

bool SameBits(const void* a, const void* b, size_t size) { return memcmp(a, b, size) == 0; }

// Comparing bits tells 0.0f (0) from -0.0f (0x80000000), which == treats as equal.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

std::string ExpectedCreateDevice(HWND focus, int backBufferFormat) {
    // Everything zero but the format of the current mode, discard, windowed, a D16 depth buffer.
    return std::string("direct3d.CreateDevice(0, 1, ") + (focus != NULL ? "window" : "NULL") +
           ", 0x20, {0, 0, " + std::to_string(backBufferFormat) +
           ", 0, 0, 1, NULL, 1, 1, 80, 0, 0, 0}, &graphics.device)";
}

const char kExpectedLoadMesh[] =
    "D3DXLoadMeshFromX(\"Tiger.x\", 0x110, device, NULL, ptr, &graphics.materialCount, "
    "&graphics.mesh)";

// Has 11 fixed lines plus three for each texture, so two textures give 17. Any change to a Format
// string in the recording platform must be repeated here, since texts are compared whole.
std::vector<std::string> ExpectedFrame(const std::string& angle,
                                       const std::vector<std::string>& textures) {
    std::vector<std::string> frame = {
        "device.Clear(0, NULL, 3, 0xFF0000FF, 1, 0)",
        "device.BeginScene()",
        "timeGetTime()",
        "D3DXMatrixRotationY(out, " + angle + ")",
        "device.SetTransform(256, D3DXMatrixRotationY's matrix)",
        "D3DXMatrixLookAtLH(out, (0, 3, -5), (0, 0, 0), (0, 1, 0))",
        "device.SetTransform(2, D3DXMatrixLookAtLH's matrix)",
        "D3DXMatrixPerspectiveFovLH(out, 0.785398185, 1, 1, 100)",
        "device.SetTransform(3, D3DXMatrixPerspectiveFovLH's matrix)",
    };
    for (size_t i = 0; i < textures.size(); i++) {
        frame.push_back("device.SetMaterial(&materials[" + std::to_string(i) + "])");
        frame.push_back("device.SetTexture(0, " + textures[i] + ")");
        frame.push_back("mesh.DrawSubset(" + std::to_string(i) + ")");
    }
    frame.push_back("device.EndScene()");
    frame.push_back("device.Present(NULL, NULL, NULL, NULL)");
    return frame;
}
