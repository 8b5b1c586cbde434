// The build's choice is zlib (Linux and Windows): one z_stream kept from call to call.
#include "zlib_backend.h"

namespace inflating {

struct Inflater::State : zlib_detail::Stream {};

Inflater::Inflater() = default;
// Must follow the definition of State above, which unique_ptr needs in order to delete it.
Inflater::~Inflater() = default;

Result Inflater::Raw(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history, size_t capacity) {
    // Raw and Zlib share this one state, so calls of both kinds may alternate on an Inflater
    // without a second allocation.
    if (!state_) state_.reset(new (std::nothrow) State);
    if (!state_) return Result{failure::Status::OutOfMemory, false, 0, 0, "no memory for zlib's state"};
    return zlib_detail::Run(*state_, in, inSize, buffer, history, capacity, false);
}

Result Inflater::Zlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity) {
    if (!state_) state_.reset(new (std::nothrow) State);
    if (!state_) return Result{failure::Status::OutOfMemory, false, 0, 0, "no memory for zlib's state"};
    // The final argument selects the zlib wrapper, and the 0 means that no earlier output precedes
    // out.
    return zlib_detail::Run(*state_, in, inSize, out, 0, capacity, true);
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) { return zlib::Crc32(crc, data, size); }

const char* Implementation() { return "zlib"; }

}  // namespace inflating
