/*
 * Formats each failure reason into a fixed buffer owned by the calling thread, so one thread never
 * overwrites another's. A second buffer holds the copy taken when a window creation fails, which
 * later SetFailure and ClearFailure calls leave alone. Trace lines pass through a stack buffer to
 * stderr and touch neither.
 */
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace diagnostics {
namespace {

thread_local char gReason[kMaxReasonLength + 1];
thread_local char gWindowReason[kMaxReasonLength + 1];

void KeepOneLine(char* text) {
    // A reason is printed after a prefix on one line: a message that quotes input may carry
    // control characters, which would break it.
    for (char* c = text; *c != '\0'; c++)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) *c = ' ';
}

}  // namespace

void SetFailure(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut and still terminated: a 600-byte message keeps its first 511 bytes. No
    // argument may point into gReason (LastFailure returns it), as source and destination would
    // overlap.
    std::vsnprintf(gReason, sizeof gReason, format, arguments);
    va_end(arguments);
    KeepOneLine(gReason);
}

void ClearFailure() { gReason[0] = '\0'; }

const char* LastFailure() { return gReason; }

void NoteWindowCreation(bool failed) {
    if (failed)
        std::memcpy(gWindowReason, gReason, sizeof gReason);
    else
        gWindowReason[0] = '\0';
}

const char* WindowFailure() { return gWindowReason; }

bool TraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("VARNELLE_DEBUG");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void Trace(const char* format, ...) {
    if (!TraceEnabled()) return;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    KeepOneLine(line);
    std::fprintf(stderr, "varnelle: %s\n", line);
}

}  // namespace diagnostics
