// The edge of every function a program or a host calls in the platform layer (D3DX8 functions,
// COM methods, the Win32 stand-ins, process start-up). Their callers are C and COM code: a C++
// exception crossing into them ends the process. Each such function runs its body through
// Guarded, which turns whatever was thrown into the platform's failure value and records why
// (LastFailure), so a failed start names the cause.
//
// It is also where a failure the platform libraries report as a value (failure.h) becomes the
// caller's HRESULT: one table, StatusFor, for every cause and every kind of call, the causes
// of thrown exceptions included (Guarded), so that a cause reads the same whichever way it
// arrives.
#ifndef VARNELLE_DIAGNOSTICS_BOUNDARY_H
#define VARNELLE_DIAGNOSTICS_BOUNDARY_H

#include <windows.h>

#include <type_traits>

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

// What a call that returns nothing gives back when its body throws: nothing, the reason is
// recorded and the call returns.
struct NoResult {};
constexpr NoResult kNoResult{};

// The one way an entry point is written: its whole body is
//
//     return diagnostics::Guarded("IDirect3DDevice8::Clear", diagnostics::Call::Method, [&]() -> HRESULT {
//         ...
//     });
//
// named as the caller knows the call ("Interface::Method" for a COM method); only
// ClearFailure() may come before it, and where its result is kept instead of returned, only what
// records or reports the failure after it. It is body()
// when that returns; when it throws, the reason is recorded (RecordThrown) and the call fails
// with what onThrow says: for a Call, the HRESULT the table gives that kind of call for what was
// thrown; for kNoResult (a call that returns nothing) nothing; for anything else the value
// itself, the one the call fails with (0, FALSE, nullptr for the Win32 stand-ins).
// tests/guards checks that every entry point is written so, or is in its table of those that
// cannot throw.
template <class OnThrow, class Body>
auto Guarded(const char* call, OnThrow onThrow, Body&& body) noexcept -> decltype(body()) {
    using Result = decltype(body());
    try {
        return body();
    } catch (...) {
        if constexpr (std::is_same_v<OnThrow, Call>) {
            static_assert(std::is_same_v<Result, HRESULT>, "a kind of call fails with an HRESULT");
            return StatusFor(onThrow, RecordThrown(call));
        } else if constexpr (std::is_same_v<OnThrow, NoResult>) {
            static_assert(std::is_void_v<Result>, "kNoResult is for calls that return nothing");
            RecordThrown(call);
        } else {
            RecordThrown(call);
            return static_cast<Result>(onThrow);
        }
    }
}

}  // namespace diagnostics

#endif
