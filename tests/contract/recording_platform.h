// A recording stand-in for the whole platform surface the program's own code calls: the Win32
// window and message functions, timeGetTime, Direct3DCreate8 with its Direct3D, device and
// texture objects, and the D3DX mesh loader, texture loader and matrix helpers.
// Every call lands in one ordered log, with its arguments written out as text (objects, handles
// and known addresses by name) plus copies of the records it was handed. What each call returns
// comes from a script the test fills in before the run.
// Left out: drawing, real files, real windows. The matrix helpers compute their matrices from
// the documented formulas only so that what the program passes on is realistic.
#ifndef VARNELLE_TESTS_CONTRACT_RECORDING_PLATFORM_H
#define VARNELLE_TESTS_CONTRACT_RECORDING_PLATFORM_H

#include <d3d8.h>
#include <d3dx8.h>
#include <windows.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

namespace recording {

// Handles the stand-in hands out; they are never dereferenced.
extern const HINSTANCE kInstance;
extern const HWND kDesktop;
extern const HWND kWindow;
// What a failed texture creation leaves in the caller's slot: the program may not rely on the
// platform leaving the slot alone.
extern IDirect3DTexture8* const kPoisonTexture;

// One PeekMessageA: either a message taken from the queue or an empty queue.
struct Peek {
    bool empty;
    MSG msg;
};
Peek Empty();
Peek Message(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

struct ScriptedMaterial {
    D3DMATERIAL8 material;
    const char* textureName;  // NULL: the material names no texture
};

// What the platform does during one run. Reset() restores these defaults: every step succeeds,
// the queue holds nothing (and PeekMessageA reports an error once the script runs out).
struct Script {
    HWND createdWindow = kWindow;  // NULL: window creation fails
    LRESULT defaultProcessingResult = 0x5EED;
    bool closeDestroysWindow = true;  // DefWindowProcA(WM_CLOSE) destroys the window
    std::deque<Peek> queue;           // what each PeekMessageA finds, in turn
    std::deque<DWORD> clock;          // timeGetTime values in turn; the last one repeats

    bool direct3dCreateFails = false;
    HRESULT displayModeStatus = D3D_OK;
    D3DDISPLAYMODE displayMode = {1024, 768, 60, D3DFMT_R5G6B5};
    HRESULT createDeviceStatus = D3D_OK;

    HRESULT loadMeshStatus = D3D_OK;
    std::vector<ScriptedMaterial> materials;
    std::set<std::string> unloadableTextures;  // names whose texture creation fails
    std::string lastErrorText;                 // what D3DXGetLastErrorText answers
};

struct Call {
    std::string text;  // "name(arguments)", the way the tests compare calls
    // Copies of what the call was handed or, for the matrix helpers, what they wrote.
    const void* address = nullptr;  // the record or matrix pointer the call got
    MSG msg = {};
    float arguments[4] = {};  // the matrix helpers' scalar arguments, in order
    D3DMATRIX matrix = {};
    D3DMATERIAL8 material = {};
    WNDCLASSEXA windowClass = {};
    D3DPRESENT_PARAMETERS presentParameters = {};
};

// Forgets the log, the objects and the script; starts tracking array allocations.
void Reset();
// Forgets the log only; objects, script and array tracking stay.
void ClearLog();
Script& script();
const std::vector<Call>& log();
// The texts of the log, in order.
std::vector<std::string> Texts();
// The texts of the calls whose text starts with one of the prefixes.
std::vector<std::string> Texts(const std::vector<std::string>& prefixes);
// Misuse the stand-in noticed: calls on released objects, releases past zero, null out
// pointers, a message loop that outran its script, unsupported calls.
const std::vector<std::string>& errors();
// Objects handed out and not yet released to zero, by name.
std::vector<std::string> LiveObjects();
// Arrays allocated with new[] since Reset() and not yet freed.
size_t LiveArrays();
// PostQuitMessage has been called and WM_QUIT not yet taken.
bool QuitPending();

}  // namespace recording

#endif
