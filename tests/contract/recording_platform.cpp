// The recording stand-in for the platform: USER32/KERNEL32 window and message calls, WINMM's
// clock, Direct3D 8 and the parts of D3DX8 the program uses, plus array new[]/delete[] so that
// the order in which the program frees its tables shows in the same log as its Release calls.
// Implements: every function and interface method the program calls, scripted results, names
// for objects and well-known addresses, reference counts that notice double releases and calls
// on released objects. Objects stay allocated until Reset() so such misuse is reported instead
// of crashing.
// Leaves out: messages sent from inside CreateWindowExA/ShowWindow/UpdateWindow, drawing, files.
// Methods the program has no use for record an error and return a failure status.
#include "tests/contract/recording_platform.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <new>

#include "app/main_window.h"
#include "scene/scene.h"

namespace recording {

// These handles are made-up addresses that are compared and printed but not dereferenced. They
// must stay distinct from one another, because Label() turns an address into a name by equality.
const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(uintptr_t{0x00400000});
const HWND kDesktop = reinterpret_cast<HWND>(uintptr_t{0x00010010});
const HWND kWindow = reinterpret_cast<HWND>(uintptr_t{0x00020020});
// Stored in the caller's slot when a texture load fails. If the program keeps that value instead
// of replacing it, the next SetTexture logs "poison" and the expected "NULL" doesn't match.
IDirect3DTexture8* const kPoisonTexture = reinterpret_cast<IDirect3DTexture8*>(
    uintptr_t{0xBAD0BAD0});

// Stands for one pass of the message loop on which nothing is posted: PeekMessageA takes it off
// the queue and, unless a quit is pending, returns FALSE.
Peek Empty() {
    Peek peek = {};
    peek.empty = true;
    return peek;
}

// Starts from a zeroed record, so the MSG fields that have no parameter here, such as the time and
// the cursor position, are zero when PeekMessageA copies it out.
Peek Message(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Peek peek = {};
    peek.empty = false;
    peek.msg.hwnd = window;
    peek.msg.message = message;
    peek.msg.wParam = wParam;
    peek.msg.lParam = lParam;
    return peek;
}

namespace {

struct Tracked {
    virtual ~Tracked() = default;
    std::string name;
    int references = 1;
    // Kept separately because a recording object has two bases: the interface pointer given to the
    // program need not equal the Tracked pointer to the same object.
    const void* address = nullptr;  // the object as the program sees it
};

// A copy of what a matrix helper wrote and where. The copy lets MatrixLabel() notice that the
// program altered the matrix before passing it on.
struct WrittenMatrix {
    const void* address;
    D3DMATRIX matrix;
    std::string label;
};

// Everything that lasts between calls, apart from the array table below. Reset() assigns or clears
// each member by hand, so a new member needs a line there too or it leaks from one test into the
// next.
struct State {
    Script script;
    std::vector<Call> log;
    std::vector<std::string> errors;
    std::vector<std::unique_ptr<Tracked>> objects;
    int texturesMade = 0;
    // The record most recently given to PeekMessageA, so that Label() can print it as "&msg" in
    // the Translate and Dispatch calls that follow.
    const MSG* msgRecord = nullptr;
    WNDPROC windowProcedure = nullptr;
    bool windowDestroyed = false;
    bool quitPending = false;
    int quitCode = 0;
    int peeksPastScript = 0;
    std::vector<WrittenMatrix> matrices;
    // Texture names the loader handed out, with their entry index.
    std::vector<std::pair<const char*, size_t>> entryNames;
};

// Never destroyed: array deletes may still arrive while the process shuts down.
State& state() {
    static State* const instance = new State;
    return *instance;
}

// Arrays from new[] since Reset(); plain storage because operator new[] may not allocate.
struct LiveArray {
    void* pointer;
    size_t size;
};
// Allocations beyond this many live arrays still succeed but go untracked: they set
// g_arraysOverflowed, and their delete leaves no line in the log.
const size_t kMaxArrays = 4096;
LiveArray g_arrays[kMaxArrays];
size_t g_arrayCount = 0;
// False until the first Reset(), so arrays allocated during static initialisation are neither
// counted nor logged. These globals have constant initial values and are therefore usable before
// any constructor has run.
bool g_trackArrays = false;
bool g_arraysOverflowed = false;

// The returned reference points into a vector and holds only until the next Record(), which may
// reallocate. Callers fill in the extra fields at once, before anything that could log again.
Call& Record(const std::string& text) {
    state().log.push_back(Call());
    state().log.back().text = text;
    return state().log.back();
}

// Collects instead of failing on the spot, so the program runs on and its later calls are logged
// too. ContractTest::TearDown expects the list to be empty.
void Error(const std::string& what) { state().errors.push_back(what); }

void Unsupported(const std::string& text) {
    Record(text);
    Error("unsupported call " + text);
}

// Declared apart from its definition because GCC does not take the attribute on a definition. With
// it the compiler checks the arguments against the format string as it does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // vsnprintf cuts a longer text to 511 characters and still terminates it. A call text that
    // grows past that would lose its end, and two calls differing only there would compare equal.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return text;
}

// %.9g round-trips every float, so equal texts mean equal bit patterns.
std::string Float(float value) { return Format("%.9g", (double)value); }

// Keeps a null pointer apart from an empty string: the first prints NULL, the second a pair of
// quotes.
std::string Quoted(const char* text) {
    if (text == nullptr) return "NULL";
    return std::string("\"") + text + "\"";
}

std::string Vector(const D3DXVECTOR3* v) {
    if (v == nullptr) return "NULL";
    return "(" + Float(v->x) + ", " + Float(v->y) + ", " + Float(v->z) + ")";
}

bool InRange(const void* p, const void* base, size_t count, size_t size, size_t* index) {
    if (base == nullptr) return false;
    // Works on integers because ordering pointers into unrelated objects is not defined in C++.
    // Only the start of an element counts: with 68-byte elements and a count of 3, base + 136
    // gives index 2, while base + 140 and base + 204 are rejected. The index is left alone on
    // failure.
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    if (at < start || at >= start + count * size || (at - start) % size != 0) return false;
    *index = (at - start) / size;
    return true;
}

// Names an address so that logs compare equal from run to run. The first match wins, and released
// objects keep their names because they stay in the list until Reset(). An address nobody knows,
// such as that of a local variable, becomes "ptr".
std::string Label(const void* p) {
    if (p == nullptr) return "NULL";
    if (p == kPoisonTexture) return "poison";
    for (const auto& object : state().objects)
        if (object->address == p) return object->name;
    if (p == kInstance) return "instance";
    if (p == kDesktop) return "desktop";
    if (p == state().script.createdWindow) return "window";
    if (p == &graphics.device) return "&graphics.device";
    if (p == &graphics.mesh) return "&graphics.mesh";
    if (p == &graphics.materialCount) return "&graphics.materialCount";
    size_t index = 0;
    // Uses the tables as they are at the time of the call. While a table pointer is null or the
    // count is zero nothing matches, and an address falls through to "ptr".
    if (InRange(p, graphics.materials, graphics.materialCount, sizeof(D3DMATERIAL8), &index))
        return Format("&materials[%zu]", index);
    if (InRange(p, graphics.textures, graphics.materialCount, sizeof(IDirect3DTexture8*), &index))
        return Format("&textures[%zu]", index);
    if (p == state().msgRecord) return "&msg";
    if (p == reinterpret_cast<const void*>(&HandleWindowMessage)) return "HandleWindowMessage";
    return "ptr";
}

// Prints the address label and then the contents, so a quit with code 0 reads "&msg{NULL, 0x0012,
// 0, 0}". A copy of the record would start with "ptr" instead, which shows that the program passed
// something else.
std::string MessageRecord(const MSG* msg) {
    if (msg == nullptr) return "NULL";
    return Label(msg) + Format("{%s, 0x%04X, %zu, %td}", Label(msg->hwnd).c_str(), msg->message,
                               (size_t)msg->wParam, (ptrdiff_t)msg->lParam);
}

// The name of a matrix the program passes on: the helper that wrote it, if it is unchanged.
std::string MatrixLabel(const D3DMATRIX* matrix) {
    const auto& written = state().matrices;
    // Searches from the newest entry back, since a stack address may be written by several helpers
    // in turn, or again on the next frame, and the last write is the one in force.
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
        if (it->address != matrix) continue;
        // Stops here instead of trying older entries: a modified matrix must not pass for the
        // result of an earlier helper that happened to use the same address.
        if (memcmp(&it->matrix, matrix, sizeof(D3DMATRIX)) != 0) return "ptr (changed)";
        return it->label;
    }
    return Label(matrix);
}

template <typename T>
T* Keep(T* object, const std::string& name, const void* address) {
    // Hands ownership to state().objects, which deletes the object at Reset(), not at its final
    // release. The address must already be converted to the interface type the program receives,
    // or Label() won't recognise it.
    object->name = name;
    object->address = address;
    state().objects.emplace_back(object);
    return object;
}

// Reports use after the count has reached zero. Most methods ignore the result and answer as
// usual; AddRef and Release return early, so that a dead object isn't revived and the count
// doesn't go below zero.
bool CheckLive(const Tracked& object, const char* method) {
    if (object.references > 0) return true;
    Error(object.name + "." + method + " after its final release");
    return false;
}

ULONG AddRefOf(Tracked& object) {
    Record(object.name + ".AddRef()");
    if (!CheckLive(object, "AddRef")) return 0;
    return (ULONG)++object.references;
}

// The call is logged before the check, so a double release shows in the log as well as in the
// errors. From one reference, the first call returns 0, and a second also returns 0 but adds an
// error.
ULONG ReleaseOf(Tracked& object) {
    Record(object.name + ".Release()");
    if (!CheckLive(object, "Release")) return 0;
    return (ULONG)--object.references;
}

struct RecordingTexture final : IDirect3DTexture8, Tracked {
    HRESULT QueryInterface(REFIID, void**) override {
        Unsupported(name + ".QueryInterface()");
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefOf(*this); }
    ULONG Release() override { return ReleaseOf(*this); }
    HRESULT GetDevice(IDirect3DDevice8**) override {
        Unsupported(name + ".GetDevice()");
        return E_NOTIMPL;
    }
    DWORD GetLevelCount() override {
        Unsupported(name + ".GetLevelCount()");
        return 0;
    }
    HRESULT GetLevelDesc(UINT, D3DSURFACE_DESC*) override {
        Unsupported(name + ".GetLevelDesc()");
        return E_NOTIMPL;
    }
    D3DRESOURCETYPE GetType() override {
        Unsupported(name + ".GetType()");
        return D3DRTYPE_TEXTURE;
    }
    HRESULT LockRect(UINT, D3DLOCKED_RECT*, const RECT*, DWORD) override {
        Unsupported(name + ".LockRect()");
        return E_NOTIMPL;
    }
    HRESULT UnlockRect(UINT) override {
        Unsupported(name + ".UnlockRect()");
        return E_NOTIMPL;
    }
};

// Holds the material table the way D3DX lays it out. The entries point into the strings in names,
// so that vector must not change once the entries are filled.
struct RecordingBuffer final : ID3DXBuffer, Tracked {
    std::vector<std::string> names;
    std::vector<D3DXMATERIAL> entries;

    HRESULT QueryInterface(REFIID, void**) override {
        Unsupported("buffer.QueryInterface()");
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefOf(*this); }
    ULONG Release() override { return ReleaseOf(*this); }
    LPVOID GetBufferPointer() override {
        Record("buffer.GetBufferPointer()");
        CheckLive(*this, "GetBufferPointer");
        // Still returns the table after the final release; the misuse is reported by the line
        // above, and the memory stays valid until Reset().
        return entries.data();
    }
    DWORD GetBufferSize() override {
        Record("buffer.GetBufferSize()");
        CheckLive(*this, "GetBufferSize");
        return (DWORD)(entries.size() * sizeof(D3DXMATERIAL));
    }
};

struct RecordingMesh final : ID3DXMesh, Tracked {
    HRESULT QueryInterface(REFIID, void**) override {
        Unsupported("mesh.QueryInterface()");
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefOf(*this); }
    ULONG Release() override { return ReleaseOf(*this); }
    HRESULT DrawSubset(DWORD subset) override {
        // The subset number is logged as given, with no range check, so a wrong one is noticed
        // when the log is compared.
        Record(Format("mesh.DrawSubset(%u)", subset));
        CheckLive(*this, "DrawSubset");
        return D3D_OK;
    }
    DWORD GetNumFaces() override {
        Unsupported("mesh.GetNumFaces()");
        return 0;
    }
    DWORD GetNumVertices() override {
        Unsupported("mesh.GetNumVertices()");
        return 0;
    }
    DWORD GetFVF() override {
        Unsupported("mesh.GetFVF()");
        return 0;
    }
    DWORD GetOptions() override {
        Unsupported("mesh.GetOptions()");
        return 0;
    }
    HRESULT GetDevice(IDirect3DDevice8**) override {
        Unsupported("mesh.GetDevice()");
        return E_NOTIMPL;
    }
};

// Keeps no device state: each supported call is logged, checked for liveness and answered with
// success. SetTexture takes no reference on the texture, so LiveObjects() reflects the references
// the program itself holds.
struct RecordingDevice final : IDirect3DDevice8, Tracked {
    HRESULT QueryInterface(REFIID, void**) override {
        Unsupported("device.QueryInterface()");
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefOf(*this); }
    ULONG Release() override { return ReleaseOf(*this); }
    HRESULT SetRenderState(D3DRENDERSTATETYPE renderState, DWORD value) override {
        Record(Format("device.SetRenderState(%d, 0x%X)", (int)renderState, value));
        CheckLive(*this, "SetRenderState");
        return D3D_OK;
    }
    HRESULT GetRenderState(D3DRENDERSTATETYPE renderState, DWORD*) override {
        Unsupported(Format("device.GetRenderState(%d)", (int)renderState));
        return E_NOTIMPL;
    }
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                  DWORD stencil) override {
        Record(Format("device.Clear(%u, %s, %u, 0x%08X, %s, %u)", count, Label(rects).c_str(),
                      flags, color, Float(z).c_str(), stencil));
        CheckLive(*this, "Clear");
        return D3D_OK;
    }
    HRESULT BeginScene() override {
        Record("device.BeginScene()");
        CheckLive(*this, "BeginScene");
        return D3D_OK;
    }
    HRESULT EndScene() override {
        Record("device.EndScene()");
        CheckLive(*this, "EndScene");
        return D3D_OK;
    }
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE transform, const D3DMATRIX* matrix) override {
        Call& call = Record(
            Format("device.SetTransform(%d, %s)", (int)transform, MatrixLabel(matrix).c_str()));
        call.address = matrix;
        // Copies the values now, because the matrix usually belongs to the caller's frame and is
        // gone by the time a test looks at the log.
        if (matrix != nullptr) call.matrix = *matrix;
        CheckLive(*this, "SetTransform");
        return matrix != nullptr ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE transform, D3DMATRIX*) override {
        Unsupported(Format("device.GetTransform(%d)", (int)transform));
        return E_NOTIMPL;
    }
    HRESULT SetMaterial(const D3DMATERIAL8* material) override {
        Call& call = Record("device.SetMaterial(" + Label(material) + ")");
        call.address = material;
        // The copy lets a test compare the material bit by bit, while the address behind the label
        // shows which table entry was passed.
        if (material != nullptr) call.material = *material;
        CheckLive(*this, "SetMaterial");
        return material != nullptr ? D3D_OK : D3DERR_INVALIDCALL;
    }
    HRESULT GetMaterial(D3DMATERIAL8*) override {
        Unsupported("device.GetMaterial()");
        return E_NOTIMPL;
    }
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override {
        // The label is looked up by the base interface's address, which for this
        // single-inheritance interface is the same one Keep() stored.
        Record(Format("device.SetTexture(%u, %s)", stage,
                      Label(static_cast<const void*>(texture)).c_str()));
        CheckLive(*this, "SetTexture");
        return D3D_OK;
    }
    HRESULT GetViewport(D3DVIEWPORT8*) override {
        Unsupported("device.GetViewport()");
        return E_NOTIMPL;
    }
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override {
        Record("device.Present(" + Label(sourceRect) + ", " + Label(destRect) + ", " +
               Label(destWindowOverride) + ", " + Label(dirtyRegion) + ")");
        CheckLive(*this, "Present");
        return D3D_OK;
    }
    // What the D3DX library calls on the device; the program itself calls none of these.
    HRESULT GetDirect3D(IDirect3D8**) override {
        Unsupported("device.GetDirect3D()");
        return E_NOTIMPL;
    }
    HRESULT GetDeviceCaps(D3DCAPS8*) override {
        Unsupported("device.GetDeviceCaps()");
        return E_NOTIMPL;
    }
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
                          IDirect3DTexture8**) override {
        Unsupported("device.CreateTexture()");
        return E_NOTIMPL;
    }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8**) override {
        Unsupported("device.CreateVertexBuffer()");
        return E_NOTIMPL;
    }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer8**) override {
        Unsupported("device.CreateIndexBuffer()");
        return E_NOTIMPL;
    }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer8*, UINT) override {
        Unsupported("device.SetStreamSource()");
        return E_NOTIMPL;
    }
    HRESULT SetIndices(IDirect3DIndexBuffer8*, UINT) override {
        Unsupported("device.SetIndices()");
        return E_NOTIMPL;
    }
    HRESULT SetVertexShader(DWORD) override {
        Unsupported("device.SetVertexShader()");
        return E_NOTIMPL;
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, UINT, UINT, UINT, UINT) override {
        Unsupported("device.DrawIndexedPrimitive()");
        return E_NOTIMPL;
    }
};

std::string PresentParameters(const D3DPRESENT_PARAMETERS* p) {
    if (p == nullptr) return "NULL";
    // Prints every field in the order of the structure, so a field the program forgot to zero
    // shows up in the text. ExpectedCreateDevice spells out this layout and has to change with it.
    return Format("{%u, %u, %d, %u, %d, %d, %s, %d, %d, %d, %u, %u, %u}", p->BackBufferWidth,
                  p->BackBufferHeight, (int)p->BackBufferFormat, p->BackBufferCount,
                  (int)p->MultiSampleType, (int)p->SwapEffect, Label(p->hDeviceWindow).c_str(),
                  p->Windowed, p->EnableAutoDepthStencil, (int)p->AutoDepthStencilFormat, p->Flags,
                  p->FullScreen_RefreshRateInHz, p->FullScreen_PresentationInterval);
}

struct RecordingDirect3D final : IDirect3D8, Tracked {
    HRESULT QueryInterface(REFIID, void**) override {
        Unsupported("direct3d.QueryInterface()");
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return AddRefOf(*this); }
    ULONG Release() override { return ReleaseOf(*this); }
    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        Record(Format("direct3d.GetAdapterDisplayMode(%u, %s)", adapter, Label(mode).c_str()));
        CheckLive(*this, "GetAdapterDisplayMode");
        if (mode == nullptr) {
            Error("GetAdapterDisplayMode without a record");
            return D3DERR_INVALIDCALL;
        }
        // The mode is written only on success. On a scripted failure the caller's record keeps
        // what it held, so a program that reads it anyway works with its own leftovers.
        const HRESULT status = state().script.displayModeStatus;
        if (SUCCEEDED(status)) *mode = state().script.displayMode;
        return status;
    }
    HRESULT CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                              D3DFORMAT) override {
        Unsupported("direct3d.CheckDeviceFormat()");
        return E_NOTIMPL;
    }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice8** device) override {
        Call& call = Record(Format("direct3d.CreateDevice(%u, %d, %s, 0x%X, %s, %s)", adapter,
                                   (int)deviceType, Label(focusWindow).c_str(), behaviorFlags,
                                   PresentParameters(parameters).c_str(), Label(device).c_str()));
        // Taken before the null checks below, so even a rejected call leaves its parameters in the
        // log entry.
        if (parameters != nullptr) call.presentParameters = *parameters;
        CheckLive(*this, "CreateDevice");
        if (parameters == nullptr || device == nullptr) {
            Error("CreateDevice without parameters or an out pointer");
            return D3DERR_INVALIDCALL;
        }
        const HRESULT status = state().script.createDeviceStatus;
        // On a scripted failure the out pointer is not touched and no object is made, so nothing
        // is left for the program to release.
        if (SUCCEEDED(status)) {
            RecordingDevice* made = new RecordingDevice;
            *device = Keep(made, "device", static_cast<IDirect3DDevice8*>(made));
        }
        return status;
    }
};

}  // namespace

void Reset() {
    State& s = state();
    s.script = Script();
    s.log.clear();
    s.errors.clear();
    s.objects.clear();
    s.texturesMade = 0;
    s.msgRecord = nullptr;
    s.windowProcedure = nullptr;
    s.windowDestroyed = false;
    s.quitPending = false;
    s.quitCode = 0;
    s.peeksPastScript = 0;
    s.matrices.clear();
    s.entryNames.clear();
    // Forgets arrays that are still allocated without freeing them. Deleting one later frees it as
    // usual but writes nothing to the log of the new test.
    g_arrayCount = 0;
    g_arraysOverflowed = false;
    g_trackArrays = true;
}

// Drops only the call texts and their copied arguments. The script, the errors, the live objects
// and the remembered matrices stay, so calls made after this are still named correctly.
void ClearLog() { state().log.clear(); }

Script& script() { return state().script; }
const std::vector<Call>& log() { return state().log; }

std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const Call& call : state().log) texts.push_back(call.text);
    return texts;
}

// Keeps the order of the log, not that of the prefixes.
std::vector<std::string> Texts(const std::vector<std::string>& prefixes) {
    std::vector<std::string> texts;
    for (const Call& call : state().log)
        for (const std::string& prefix : prefixes)
            if (call.text.compare(0, prefix.size(), prefix) == 0) {
                texts.push_back(call.text);
                // A call that fits several prefixes is listed once: with "device." and
                // "device.Clear" a Clear still appears a single time.
                break;
            }
    return texts;
}

const std::vector<std::string>& errors() {
    // The overflow becomes an error text here because operator new[], where it is noticed, may not
    // allocate. Clearing the flag first keeps a second call from adding the message again.
    if (g_arraysOverflowed) {
        g_arraysOverflowed = false;
        Error("too many arrays to track");
    }
    return state().errors;
}

std::vector<std::string> LiveObjects() {
    std::vector<std::string> live;
    // Names come in order of creation. An object counts as live until its references reach zero,
    // even though its memory lasts longer.
    for (const auto& object : state().objects)
        if (object->references > 0) live.push_back(object->name);
    return live;
}

size_t LiveArrays() { return g_arrayCount; }

bool QuitPending() { return state().quitPending; }

namespace {

void RecordArrayDelete(void* pointer) {
    const char* name = "array";
    // The name depends on graphics still holding the pointer at the moment of the delete. A
    // program that clears the field first is logged with "delete[] array", and so is any array
    // that is not one of the two tables.
    if (pointer == graphics.materials) name = "materials";
    if (pointer == static_cast<void*>(graphics.textures)) name = "textures";
    Record(std::string("delete[] ") + name);
}

}  // namespace
}  // namespace recording

using recording::Call;
using recording::Error;
using recording::Format;
using recording::Label;
using recording::Quoted;
using recording::Record;
using recording::state;

// Array new/delete: malloc-backed so that the sanitizers still see every block.
void* operator new[](std::size_t size) {
    // malloc(0) may return null, which would look like running out of memory; asking for one byte
    // gives even an empty array a unique address.
    void* pointer = malloc(size != 0 ? size : 1);
    if (pointer == nullptr) throw std::bad_alloc();
    if (recording::g_trackArrays) {
        if (recording::g_arrayCount < recording::kMaxArrays)
            recording::g_arrays[recording::g_arrayCount++] = {pointer, size};
        else
            recording::g_arraysOverflowed = true;
    }
    return pointer;
}

void operator delete[](void* pointer) noexcept {
    // Deleting null is allowed and leaves no trace in the log.
    if (pointer != nullptr && recording::g_trackArrays) {
        for (size_t i = 0; i < recording::g_arrayCount; i++) {
            if (recording::g_arrays[i].pointer != pointer) continue;
            // Fills the gap with the last entry, so removal needs no shifting but the table loses
            // its order: deleting A from {A, B, C} leaves {C, B}.
            recording::g_arrays[i] = recording::g_arrays[--recording::g_arrayCount];
            // Runs after the entry is gone and before the free below, while the pointer may still
            // be compared with the fields of graphics.
            recording::RecordArrayDelete(pointer);
            break;
        }
    }
    free(pointer);
}

// The compiler may pick the sized form for a delete expression; forwarding it means both forms are
// logged and counted the same way.
void operator delete[](void* pointer, std::size_t) noexcept { operator delete[](pointer); }

// KERNEL32

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    Record("GetModuleHandleA(" + Quoted(moduleName) + ")");
    // A null name asks for the program's own module, the one case answered here.
    if (moduleName != nullptr) {
        Error("GetModuleHandleA for a named module");
        return NULL;
    }
    return recording::kInstance;
}

// USER32

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* c) {
    if (c == nullptr) {
        Record("RegisterClassExA(NULL)");
        Error("RegisterClassExA without a record");
        return 0;
    }
    Call& call = Record(Format(
        "RegisterClassExA({%u, 0x%X, %s, %d, %d, %s, %s, %s, %s, %s, %s, %s})", c->cbSize, c->style,
        Label(reinterpret_cast<const void*>(c->lpfnWndProc)).c_str(), c->cbClsExtra, c->cbWndExtra,
        Label(c->hInstance).c_str(), Label(c->hIcon).c_str(), Label(c->hCursor).c_str(),
        Label(c->hbrBackground).c_str(), Quoted(c->lpszMenuName).c_str(),
        Quoted(c->lpszClassName).c_str(), Label(c->hIconSm).c_str()));
    call.windowClass = *c;
    // Remembered so that DispatchMessageA and DefWindowProcA can call the program back.
    // Registering again replaces it, and UnregisterClassA leaves it in place.
    state().windowProcedure = c->lpfnWndProc;
    // Any non-zero atom tells the program that the registration worked.
    return 0xC001;
}

BOOL WINAPI UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    Record("UnregisterClassA(" + Quoted(className) + ", " + Label(instance) + ")");
    return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    Record(Format("CreateWindowExA(%u, %s, %s, 0x%08X, %d, %d, %d, %d, %s, %s, %s, %s)", exStyle,
                  Quoted(className).c_str(), Quoted(windowName).c_str(), style, x, y, width, height,
                  Label(parent).c_str(), Label(menu).c_str(), Label(instance).c_str(),
                  Label(param).c_str()));
    // The handle comes from the script, so a test can make creation fail by scripting a null one.
    // No object is tracked for the window.
    return state().script.createdWindow;
}

HWND WINAPI GetDesktopWindow(void) {
    Record("GetDesktopWindow()");
    return recording::kDesktop;
}

BOOL WINAPI ShowWindow(HWND window, int command) {
    Record(Format("ShowWindow(%s, %d)", Label(window).c_str(), command));
    return FALSE;  // it was hidden
}

BOOL WINAPI UpdateWindow(HWND window) {
    Record("UpdateWindow(" + Label(window) + ")");
    return TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND window, UINT filterMin, UINT filterMax, UINT removeMsg) {
    recording::State& s = state();
    // Set before the call is formatted, so that the very first PeekMessageA already prints its
    // record as "&msg".
    s.msgRecord = msg;
    Call& call = Record(Format("PeekMessageA(%s, %s, %u, %u, %u)", Label(msg).c_str(),
                               Label(window).c_str(), filterMin, filterMax, removeMsg));
    if (msg == nullptr) {
        Error("PeekMessageA without a record");
        return FALSE;
    }
    call.msg = *msg;  // what the record held before the call

    std::deque<recording::Peek>& queue = s.script.queue;
    // A scripted message goes out even while a quit is pending, just as posted messages come
    // before WM_QUIT on the real platform. It is taken off the queue whatever removeMsg says; that
    // argument is only logged.
    if (!queue.empty() && !queue.front().empty) {
        *msg = queue.front().msg;
        queue.pop_front();
        return TRUE;
    }
    const bool scripted = !queue.empty();
    if (scripted) queue.pop_front();  // nothing posted waits on this pass
    // Take the queue {message, Empty()}. If handling the message posts quit code 5, the second
    // peek uses up the empty pass and returns WM_QUIT with wParam 5. If it doesn't, the second
    // peek returns FALSE and a third one outruns the script.
    if (!s.quitPending && scripted) return FALSE;
    if (!s.quitPending) {
        // Out of script: end the run rather than spin, and say so. A loop that does not stop
        // even at a quit would hang the test, so it ends the process instead.
        Error("the message loop outran its script");
        // The first 1000 peeks past the script are answered with WM_QUIT and code 0, each adding
        // an error; the next one ends the process.
        if (++s.peeksPastScript > 1000) {
            fprintf(stderr, "recording platform: the message loop ignores WM_QUIT\n");
            abort();
        }
        s.quitCode = 0;
    }
    // A quit is delivered once. A loop that goes on peeking afterwards counts as outrunning its
    // script when the queue is empty.
    s.quitPending = false;
    // Clears the window handle too, so if the program dispatches the quit message it reaches no
    // window procedure.
    ZeroMemory(msg, sizeof(MSG));
    msg->message = WM_QUIT;
    msg->wParam = (WPARAM)(intptr_t)s.quitCode;
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
    // Logs the contents as well as the address, which shows whether the program altered the
    // message between peeking and translating. No character messages are generated.
    Call& call = Record("TranslateMessage(" + recording::MessageRecord(msg) + ")");
    call.address = msg;
    if (msg != nullptr) call.msg = *msg;
    return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    Call& call = Record("DispatchMessageA(" + recording::MessageRecord(msg) + ")");
    call.address = msg;
    if (msg == nullptr) return 0;
    // Has to be copied before the window procedure runs: the procedure may make calls that are
    // logged, and the reference into the log may then no longer be valid.
    call.msg = *msg;
    const recording::State& s = state();
    // Only messages for the live main window reach its procedure; thread messages and WM_QUIT
    // have no window.
    if (msg->hwnd == NULL || msg->hwnd != s.script.createdWindow || s.windowDestroyed ||
        s.windowProcedure == nullptr)
        return 0;
    return s.windowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Record(Format("DefWindowProcA(%s, 0x%04X, %zu, %td)", Label(window).c_str(), message,
                  (size_t)wParam, (ptrdiff_t)lParam));
    recording::State& s = state();
    if (message == WM_CLOSE && s.script.closeDestroysWindow && window == s.script.createdWindow &&
        window != NULL && !s.windowDestroyed) {
        Record("[default processing destroys the window]");
        // Set before the callbacks, so a WM_CLOSE that the procedure passes back here while it is
        // being destroyed doesn't start a second destruction. From here on DispatchMessageA no
        // longer calls the procedure either.
        s.windowDestroyed = true;
        if (s.windowProcedure != nullptr) {
            // Called directly, in the platform's order, without a DispatchMessageA line in the
            // log. If the procedure answers WM_DESTROY with PostQuitMessage, the quit is pending
            // by the time the WM_CLOSE dispatch returns.
            s.windowProcedure(window, WM_DESTROY, 0, 0);
            s.windowProcedure(window, WM_NCDESTROY, 0, 0);
        }
        return 0;
    }
    return s.script.defaultProcessingResult;
}

void WINAPI PostQuitMessage(int exitCode) {
    Record(Format("PostQuitMessage(%d)", exitCode));
    // Only marks the quit as pending; PeekMessageA turns it into a WM_QUIT once no scripted
    // message is in front. A second call replaces the exit code.
    state().quitPending = true;
    state().quitCode = exitCode;
}

// WINMM

DWORD WINAPI timeGetTime(void) {
    Record("timeGetTime()");
    std::deque<DWORD>& clock = state().script.clock;
    if (clock.empty()) return 0;
    const DWORD now = clock.front();
    // The last value stays and repeats: {1000, 3000} gives 1000, 3000, 3000 and so on. An empty
    // script reads as 0.
    if (clock.size() > 1) clock.pop_front();
    return now;
}

// Direct3D 8

IDirect3D8* WINAPI Direct3DCreate8(UINT sdkVersion) {
    Record(Format("Direct3DCreate8(%u)", sdkVersion));
    if (state().script.direct3dCreateFails) return nullptr;
    recording::RecordingDirect3D* made = new recording::RecordingDirect3D;
    return recording::Keep(made, "direct3d", static_cast<IDirect3D8*>(made));
}

// D3DX8: matrices, from the documented formulas (row vectors, left-handed).

namespace {

// Prints a fixed word for any non-null destination, so the expected text doesn't depend on where
// the program keeps its matrices.
std::string OutLabel(const void* out) { return out != nullptr ? "out" : "NULL"; }

void KeepMatrix(const D3DXMATRIX* out, const char* helper) {
    // Expects the helper's own entry to be the last in the log, so nothing may be recorded between
    // the helper's Record() and this call. The saved copy is what MatrixLabel() compares with
    // later.
    Call& call = state().log.back();
    call.address = out;
    call.matrix = *out;
    state().matrices.push_back({out, *out, std::string(helper) + "'s matrix"});
}

void Identity(D3DXMATRIX* m) {
    // The cast to the plain base structure is there because D3DXMATRIX has constructors, and
    // compilers warn about a memset on such a type.
    memset(static_cast<D3DMATRIX*>(m), 0, sizeof(D3DMATRIX));
    m->_11 = m->_22 = m->_33 = m->_44 = 1.0f;
}

// The vector must not have zero length, since each component is divided by it. For the camera this
// means that eye and target differ and that up is not parallel to the view direction.
D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    const float length = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    return D3DXVECTOR3(v.x / length, v.y / length, v.z / length);
}

// The order of the arguments matters: swapping them negates the result, which would mirror the
// camera's axes.
D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    Call& call = Record("D3DXMatrixRotationY(" + OutLabel(out) + ", " + recording::Float(angle) +
                        ")");
    call.address = out;
    call.arguments[0] = angle;
    if (out == nullptr) {
        Error("D3DXMatrixRotationY without an out matrix");
        return nullptr;
    }
    Identity(out);
    // With row vectors the third row is where +z ends up: (sin a, 0, cos a). At angle 0 the matrix
    // is the identity, and at a quarter turn +z points along +x.
    out->_11 = cosf(angle);
    out->_13 = -sinf(angle);
    out->_31 = sinf(angle);
    out->_33 = cosf(angle);
    KeepMatrix(out, "D3DXMatrixRotationY");
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                      const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    Record("D3DXMatrixLookAtLH(" + OutLabel(out) + ", " + recording::Vector(eye) + ", " +
           recording::Vector(at) + ", " + recording::Vector(up) + ")");
    if (out == nullptr || eye == nullptr || at == nullptr || up == nullptr) {
        Error("D3DXMatrixLookAtLH with a null argument");
        return out;
    }
    // For eye (0, 3, -5), target (0, 0, 0), up (0, 1, 0) and r = sqrt(34), z is (0, -3/r, 5/r), x
    // is (1, 0, 0) and y is (0, 5/r, 3/r). The axes become the columns of the matrix.
    const D3DXVECTOR3 z = Normalized(D3DXVECTOR3(at->x - eye->x, at->y - eye->y, at->z - eye->z));
    const D3DXVECTOR3 x = Normalized(Cross(*up, z));
    const D3DXVECTOR3 y = Cross(z, x);
    Identity(out);
    out->_11 = x.x, out->_12 = y.x, out->_13 = z.x;
    out->_21 = x.y, out->_22 = y.y, out->_23 = z.y;
    out->_31 = x.z, out->_32 = y.z, out->_33 = z.z;
    // Moves the eye to the origin of the view. In the same example the first two entries are 0 and
    // the third is 9/r + 25/r = r, so the target lies at distance r along +z.
    out->_41 = -Dot(x, *eye), out->_42 = -Dot(y, *eye), out->_43 = -Dot(z, *eye);
    KeepMatrix(out, "D3DXMatrixLookAtLH");
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn,
                                              float zf) {
    Call& call = Record("D3DXMatrixPerspectiveFovLH(" + OutLabel(out) + ", " +
                        recording::Float(fovy) + ", " + recording::Float(aspect) + ", " +
                        recording::Float(zn) + ", " + recording::Float(zf) + ")");
    call.arguments[0] = fovy;
    call.arguments[1] = aspect;
    call.arguments[2] = zn;
    call.arguments[3] = zf;
    if (out == nullptr) {
        Error("D3DXMatrixPerspectiveFovLH without an out matrix");
        return nullptr;
    }
    // The angle is the full vertical field of view, hence the half. For pi/4 the scale is 1 /
    // tan(pi/8), about 2.414.
    const float yScale = 1.0f / tanf(fovy / 2.0f);
    memset(static_cast<D3DMATRIX*>(out), 0, sizeof(D3DMATRIX));
    out->_11 = yScale / aspect;
    out->_22 = yScale;
    // Together with _43 this maps depth zn to 0 and zf to 1 after the division by w. For 1 and
    // 100, z = 100 gives (10000 - 100) / 99 = 100, and w is also 100.
    out->_33 = zf / (zf - zn);
    out->_34 = 1.0f;
    out->_43 = -zn * zf / (zf - zn);
    KeepMatrix(out, "D3DXMatrixPerspectiveFovLH");
    return out;
}

// D3DX8: loaders

HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR filename, DWORD options, IDirect3DDevice8* device,
                                 ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                                 DWORD* materialCount, ID3DXMesh** mesh) {
    Record(Format("D3DXLoadMeshFromX(%s, 0x%X, %s, %s, %s, %s, %s)", Quoted(filename).c_str(),
                  options, Label(device).c_str(), Label(adjacency).c_str(),
                  Label(materials).c_str(), Label(materialCount).c_str(), Label(mesh).c_str()));
    if (mesh == nullptr) {
        Error("D3DXLoadMeshFromX without a mesh out pointer");
        return D3DERR_INVALIDCALL;
    }
    // Reports the request but goes on with the load; the adjacency pointer itself is not written.
    if (adjacency != nullptr) Error("D3DXLoadMeshFromX: adjacency is not produced here");
    const recording::Script& script = state().script;
    // A scripted failure returns before any out parameter is written, so the program finds there
    // whatever it stored itself.
    if (FAILED(script.loadMeshStatus)) return script.loadMeshStatus;

    if (materials != nullptr) {
        recording::RecordingBuffer* buffer = new recording::RecordingBuffer;
        recording::Keep(buffer, "buffer", static_cast<ID3DXBuffer*>(buffer));
        // The strings are all in place before the loop below takes their addresses. Adding one
        // later could move the others, and short strings carry their characters with them.
        for (const recording::ScriptedMaterial& m : script.materials)
            buffer->names.push_back(m.textureName != nullptr ? m.textureName : "");
        buffer->entries.reserve(script.materials.size() + 1);  // never a null data()
        for (size_t i = 0; i < script.materials.size(); i++) {
            D3DXMATERIAL entry;
            entry.MatD3D = script.materials[i].material;
            // A material without a texture gets a null pointer, while one scripted with an empty
            // name gets a pointer to an empty string, so a test can cover both cases.
            entry.pTextureFilename = script.materials[i].textureName != nullptr
                                         ? &buffer->names[i][0]
                                         : nullptr;
            buffer->entries.push_back(entry);
            if (entry.pTextureFilename != nullptr)
                state().entryNames.push_back({entry.pTextureFilename, i});
        }
        *materials = buffer;
    }
    // Written even when the model has no materials, in which case the count is 0 and the buffer
    // still exists and must be released.
    if (materialCount != nullptr) *materialCount = (DWORD)script.materials.size();
    recording::RecordingMesh* made = new recording::RecordingMesh;
    *mesh = recording::Keep(made, "mesh", static_cast<ID3DXMesh*>(made));
    // Returns the scripted status itself, which may be a success code other than S_OK.
    return script.loadMeshStatus;
}

HRESULT WINAPI D3DXCreateTextureFromFileA(IDirect3DDevice8* device, LPCSTR srcFile,
                                          IDirect3DTexture8** texture) {
    std::string name = Quoted(srcFile);
    // Compares pointers, not characters. The program's use of the loader's own string is logged as
    // "entries[i].pTextureFilename", while a copy with the same text is logged in quotes.
    for (const auto& entry : state().entryNames)
        if (entry.first == srcFile) name = Format("entries[%zu].pTextureFilename", entry.second);
    Record("D3DXCreateTextureFromFileA(" + Label(device) + ", " + name + ", " + Label(texture) +
           ")");
    if (texture == nullptr) {
        Error("D3DXCreateTextureFromFileA without an out pointer");
        return D3DERR_INVALIDCALL;
    }
    // The null test comes first, so the lookup isn't made with a null name.
    if (srcFile == nullptr || state().script.unloadableTextures.count(srcFile) != 0) {
        *texture = recording::kPoisonTexture;
        return D3DXERR_INVALIDDATA;
    }
    // Numbers count successful loads only: loading a.png, an unloadable gone.png and then d.png
    // gives texture1, a failure and texture2.
    recording::RecordingTexture* made = new recording::RecordingTexture;
    *texture = recording::Keep(made, Format("texture%d", ++state().texturesMade),
                               static_cast<IDirect3DTexture8*>(made));
    return D3D_OK;
}

LPCSTR WINAPI D3DXGetLastErrorText(void) {
    Record("D3DXGetLastErrorText()");
    // The pointer belongs to the script and holds until the test changes the text or calls
    // Reset().
    return state().script.lastErrorText.c_str();
}
