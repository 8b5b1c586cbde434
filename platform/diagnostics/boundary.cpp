// What a caught exception becomes in the recorded reason (boundary.h): one row per kind the
// platform layer can meet. Only what() strings are quoted: they are already built, so
// recording them takes no memory.
#include "boundary.h"

#include <exception>
#include <new>
#include <stdexcept>
#include <system_error>

#include "diagnostics.h"

namespace diagnostics {

Thrown RecordThrown(const char* call) noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        SetFailure("out of memory in %s", call);
        return Thrown::OutOfMemory;
    } catch (const std::length_error& e) {
        // The standard containers' refusal of a size past what they can hold: nothing could
        // have allocated it either.
        SetFailure("out of memory in %s: a size too large to allocate (%s)", call, e.what());
        return Thrown::OutOfMemory;
    } catch (const std::system_error& e) {
        SetFailure("the system refused a resource in %s (%s, error %d)", call, e.what(), e.code().value());
    } catch (const std::exception& e) {
        SetFailure("an internal error in %s (%s)", call, e.what());
    } catch (...) {
        SetFailure("an internal error in %s (an exception of unknown type)", call);
    }
    return Thrown::Other;
}

}  // namespace diagnostics
