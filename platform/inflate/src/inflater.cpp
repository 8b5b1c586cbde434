// The Inflater of the build's choice: our decoder (the web build, or VARNELLE_OWN_INFLATE=ON),
// its tables allocated once per Inflater, or zlib (Linux and Windows), one z_stream kept from
// call to call. VARNELLE_INFLATE_OWN says which.
#if VARNELLE_INFLATE_OWN
#include "own_state.h"
namespace backend = inflating::own_detail;
#else
#include "zlib_backend.h"
namespace backend = inflating::zlib_detail;
#endif

#include <new>

namespace inflating {

struct Inflater::State : backend::State {};

Inflater::Inflater() = default;
Inflater::~Inflater() = default;

Result Inflater::Raw(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history,
                     size_t capacity) {
    if (!state_) state_.reset(new (std::nothrow) State);
    if (!state_) return Result{failure::Status::OutOfMemory, false, 0, 0, backend::kNoMemory};
    return backend::Run(*state_, in, inSize, buffer, history, capacity, false);
}

Result Inflater::Zlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity) {
    if (!state_) state_.reset(new (std::nothrow) State);
    if (!state_) return Result{failure::Status::OutOfMemory, false, 0, 0, backend::kNoMemory};
    return backend::Run(*state_, in, inSize, out, 0, capacity, true);
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    return backend::Crc32(crc, data, size);
}

const char* Implementation() { return backend::kName; }

}  // namespace inflating
