// What a failure becomes at the edge of a call (boundary.h): the HRESULT of each cause for each
// kind of call, in one table, and the recorded reason of each kind of exception the platform
// layer can meet. Only what() strings are quoted: they are already built, so recording them
// takes no memory.
#include "boundary.h"

#include <d3dx8.h>

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "diagnostics.h"

namespace diagnostics {
namespace {

using failure::Status;

struct Row {
    Status status;
    HRESULT mesh;     // D3DXLoadMeshFromX
    HRESULT texture;  // D3DXCreateTextureFromFileA
    HRESULT method;   // a COM method
};

// Input the loaders refuse is D3DXERR_INVALIDDATA, whatever was wrong with it; a method has no
// input of that kind, so the same causes there are the caller's (D3DERR_INVALIDCALL).
constexpr HRESULT kData = D3DXERR_INVALIDDATA, kCall = D3DERR_INVALIDCALL;

constexpr Row kRows[] = {
    {Status::Ok, D3D_OK, D3D_OK, D3D_OK},
    {Status::UnexpectedEnd, kData, kData, kCall},
    {Status::UnknownFormat, kData, kData, kCall},
    {Status::Unsupported, kData, kData, kCall},
    {Status::Corrupt, kData, kData, kCall},
    // A file past a bound (the device's caps among them) is refused as data, not as memory:
    // nothing was allocated for it.
    {Status::TooLarge, kData, kData, kCall},
    {Status::NestingTooDeep, kData, kData, kCall},
    {Status::IndexOutOfRange, kData, kData, kCall},
    {Status::EmptyScene, kData, kData, kCall},
    {Status::BadCall, kCall, kCall, kCall},
    // The texture loader gives INVALIDDATA for a file it cannot find or read, as the
    // platform's does; the mesh loader NOTFOUND.
    {Status::FileNotFound, D3DERR_NOTFOUND, kData, kCall},
    {Status::FileUnreadable, D3DERR_NOTFOUND, kData, kCall},
    // Zeros stood in for what was cut off: what was made from them is not the file.
    {Status::FileChanged, kData, kData, kCall},
    {Status::InconsistentMesh, D3DXERR_INVALIDMESH, kData, kCall},
    {Status::OutOfMemory, E_OUTOFMEMORY, E_OUTOFMEMORY, E_OUTOFMEMORY},
    // Neither the file nor the caller is at fault, and the device gave no code of its own.
    {Status::DeviceMismatch, E_FAIL, E_FAIL, E_FAIL},
    // An exception of ours: the loaders call the input bad, as it is what made the code fail.
    {Status::Internal, kData, kData, kCall},
};

constexpr bool InStatusOrder() {
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; i++)
        if (size_t(kRows[i].status) != i) return false;
    return size_t(kRows[sizeof kRows / sizeof kRows[0] - 1].status) == size_t(Status::Internal);
}
static_assert(InStatusOrder(), "one row per status, in the enum's order");

}  // namespace

HRESULT StatusFor(Call call, Status status) {
    const size_t i = size_t(status);
    if (i >= sizeof kRows / sizeof kRows[0]) return call == Call::Method ? kCall : kData;
    const Row& row = kRows[i];
    switch (call) {
        case Call::MeshLoader: return row.mesh;
        case Call::TextureLoader: return row.texture;
        case Call::Method: return row.method;
    }
    return kCall;
}

HRESULT Refuse(Call call, const failure::Failure& why, const char* subject) {
    if (subject != nullptr)
        SetFailure("%s: %s", subject, why.message.c_str());
    else
        SetFailure("%s", why.message.c_str());
    return StatusFor(call, why.status);
}

HRESULT Refuse(Call call, Status status, const char* format, ...) {
    char reason[kMaxReasonLength + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    SetFailure("%s", reason);
    return StatusFor(call, status);
}

Status RecordThrown(const char* call) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        SetFailure("out of memory in %s", call);
        return Status::OutOfMemory;
    } catch (const std::length_error& e) {
        // The standard containers' refusal of a size past what they can hold: nothing could
        // have allocated it either.
        SetFailure("out of memory in %s: a size too large to allocate (%s)", call, e.what());
        return Status::OutOfMemory;
    } catch (const std::system_error& e) {
        SetFailure("the system refused a resource in %s (%s, error %d)", call, e.what(),
                   e.code().value());
    } catch (const std::exception& e) {
        SetFailure("an internal error in %s (%s)", call, e.what());
    } catch (...) {
        SetFailure("an internal error in %s (an exception of unknown type)", call);
    }
    return Status::Internal;
}

}  // namespace diagnostics
