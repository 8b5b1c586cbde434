// The edge of every function a program or a host calls in the platform layer (D3DX8 functions,
// COM methods, the Win32 stand-ins, process start-up). Their callers are C and COM code: a C++
// exception crossing into them ends the process. Each such function runs its body through
// Guard, which turns whatever was thrown into the platform's failure value and records why
// (LastFailure), so a failed start names the cause.
#ifndef VARNELLE_DIAGNOSTICS_BOUNDARY_H
#define VARNELLE_DIAGNOSTICS_BOUNDARY_H

namespace diagnostics {

enum class Thrown {
    OutOfMemory,  // std::bad_alloc, or std::length_error: a size too large to allocate
    Other,
};

// Called inside a catch block: records the reason for the exception being handled, naming the
// call it ended, and says whether it was a lack of memory. Never allocates, never throws.
Thrown RecordThrown(const char* call) noexcept;

// body() when it returns; when it throws, outOfMemory or otherwise (as RecordThrown says),
// with the reason recorded.
template <class Result, class Body>
Result Guard(const char* call, Result outOfMemory, Result otherwise, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return RecordThrown(call) == Thrown::OutOfMemory ? outOfMemory : otherwise;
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
