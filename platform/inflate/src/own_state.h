// Our decoder's tables, kept by an Inflater from one call to the next, and its one entry point.
#ifndef VARNELLE_INFLATE_OWN_STATE_H
#define VARNELLE_INFLATE_OWN_STATE_H

#include <inflate/inflate.h>

namespace inflating {
namespace own_detail {

// A root table and the second-level tables behind it. The second levels of a complete code of
// at most 15 bits fit: at most 143 prefixes of literal/length codes longer than 10 bits with up
// to 32 entries each, at most 15 of distance codes longer than 8 bits with up to 128.
struct State {
    uint32_t lit[1024 + 143 * 32];
    uint32_t dist[256 + 15 * 128];
};

// The stream from in into buffer[history, history + capacity); zlib selects the wrapper.
Result Run(State& state, const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history,
           size_t capacity, bool zlib);

// What the Inflater says of this decoder when the build chose it (inflater.cpp).
constexpr const char* kName = "own";
constexpr const char* kNoMemory = "no memory for the decoder's tables";
using own::Crc32;

}  // namespace own_detail
}  // namespace inflating

#endif
