// The edge of every function a program or a host calls in the platform layer (D3DX8 functions,
// COM methods, the Win32 stand-ins, process start-up). Their callers are C and COM code: a C++
// exception crossing into them ends the process. Each such function runs its body through
// Guard, which turns whatever was thrown into the platform's failure value and records why
// (LastFailure), so a failed start names the cause.
//
// It is also where a failure the platform libraries report as a value (failure.h) becomes the
// caller's HRESULT: one table, StatusFor, for every cause and every kind of call, the causes
// of thrown exceptions included (GuardCall), so that a cause reads the same whichever way it
// arrives.
#ifndef VARNELLE_DIAGNOSTICS_BOUNDARY_H
#define VARNELLE_DIAGNOSTICS_BOUNDARY_H

#include <windows.h>

#include "diagnostics.h"
#include "failure.h"

namespace diagnostics {

// The kinds of call whose HRESULTs differ for the same cause.
enum class Call {
    MeshLoader,     // D3DXLoadMeshFromX
    TextureLoader,  // D3DXCreateTextureFromFileA
    Method,         // a COM method of ours (the device's, the mesh's)
};

// The HRESULT a call of that kind returns for the cause (the table in boundary.cpp).
HRESULT StatusFor(Call call, failure::Status status);

// Records "<subject>: <message>" (the message alone when subject is null) as the reason and
// returns the failure's status for that kind of call.
HRESULT Refuse(Call call, const failure::Failure& why, const char* subject = nullptr);
// Records the reason (printf-style) and returns the status for that kind of call.
HRESULT Refuse(Call call, failure::Status status, const char* format, ...) VARNELLE_PRINTF(3, 4);

// Called inside a catch block: records the reason for the exception being handled, naming the
// call it ended, and says what it was: OutOfMemory (std::bad_alloc, or std::length_error: a
// size too large to allocate) or Internal. Never allocates, never throws.
failure::Status RecordThrown(const char* call) noexcept;

// body() when it returns; when it throws, outOfMemory or otherwise (as RecordThrown says),
// with the reason recorded. For calls whose failure is not an HRESULT (the Win32 stand-ins).
template <class Result, class Body>
Result Guard(const char* call, Result outOfMemory, Result otherwise, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return RecordThrown(call) == failure::Status::OutOfMemory ? outOfMemory : otherwise;
    }
}

// body() when it returns; when it throws, the status the table gives that kind of call for
// what was thrown, with the reason recorded.
template <class Body>
HRESULT GuardCall(const char* name, Call call, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return StatusFor(call, RecordThrown(name));
    }
}

// For calls that return nothing, and so cannot say they failed: the reason is recorded and the
// call returns.
template <class Body>
void GuardVoid(const char* call, Body&& body) noexcept {
    try {
        body();
    } catch (...) {
        RecordThrown(call);
    }
}

}  // namespace diagnostics

#endif
