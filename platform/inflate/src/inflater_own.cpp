// The build's choice is our decoder (the web build, or VARNELLE_OWN_INFLATE=ON): its tables
// allocated once per Inflater.
#include "own_state.h"

#include <new>

namespace inflating {

// Deriving from the decoder's state lets *state_ bind directly to the State& that Run takes.
struct Inflater::State : own_detail::State {};

Inflater::Inflater() = default;
// Defaulted here rather than in the header because unique_ptr can delete State only where the type
// is complete.
Inflater::~Inflater() = default;

Result Inflater::Raw(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history, size_t capacity) {
    // Allocated on first use and kept. After a failure state_ stays null, so the next call tries
    // again.
    if (!state_) state_.reset(new (std::nothrow) State);
    if (!state_) return Result{failure::Status::OutOfMemory, false, 0, 0, "no memory for the decoder's tables"};
    return own_detail::Run(*state_, in, inSize, buffer, history, capacity, false);
}

Result Inflater::Zlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity) {
    if (!state_) state_.reset(new (std::nothrow) State);
    if (!state_) return Result{failure::Status::OutOfMemory, false, 0, 0, "no memory for the decoder's tables"};
    // No history: distances may reach back only to out itself.
    return own_detail::Run(*state_, in, inSize, out, 0, capacity, true);
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) { return own::Crc32(crc, data, size); }

const char* Implementation() { return "own"; }

}  // namespace inflating
