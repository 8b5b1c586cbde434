// Why the last platform call failed, as one line a user can read, and the optional trace of
// what the loaders mended or gave up on. Shared by the platform libraries (the window layer,
// the device and D3DX8); the program reaches the reason only through D3DXGetLastErrorText.
//
// The reason belongs to the calling thread, replaces the previous one, is cut at
// kMaxReasonLength bytes and never allocates, so recording it cannot fail. The trace is off
// unless the environment has VARNELLE_DEBUG=1; each trace line goes to stderr as one line.
#ifndef VARNELLE_DIAGNOSTICS_H
#define VARNELLE_DIAGNOSTICS_H

#include <cstddef>

#if defined(__GNUC__)
#define VARNELLE_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define VARNELLE_PRINTF(f, a)
#endif

namespace diagnostics {

constexpr size_t kMaxReasonLength = 511;

// Records the reason for the failure being returned (printf-style).
void SetFailure(const char* format, ...) VARNELLE_PRINTF(1, 2);
// Forgets the reason: called where a call that records one starts.
void ClearFailure();
// The last recorded reason, or "" when none is recorded.
const char* LastFailure();

// Why the thread's last window creation failed, or "" when it succeeded: CreateWindowExA ends
// with NoteWindowCreation, which keeps the last failure as that reason. The null handle goes on
// to the device, whose own calls replace the last failure before it says why it has no window.
void NoteWindowCreation(bool failed);
const char* WindowFailure();

// True when VARNELLE_DEBUG is "1" (read once).
bool TraceEnabled();
// Writes "varnelle: <text>" and a newline to stderr when the trace is enabled.
void Trace(const char* format, ...) VARNELLE_PRINTF(1, 2);

}  // namespace diagnostics

#endif
