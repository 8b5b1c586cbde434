// zlib behind the same contract as our decoder (inflate.h): one z_stream, reset for each call.
#ifndef VARNELLE_INFLATE_ZLIB_BACKEND_H
#define VARNELLE_INFLATE_ZLIB_BACKEND_H

#include <inflate/inflate.h>

#include <zlib.h>

namespace inflating {
namespace zlib_detail {

// A z_stream made for raw DEFLATE or for the zlib wrapper, ended with its owner.
struct Stream {
    z_stream z{};
    int windowBits = 0;  // what it was made with; 0 while it is not made
    ~Stream();
};

Result Run(Stream& stream, const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history,
           size_t capacity, bool zlib);

// What the Inflater says of zlib when the build chose it (inflater.cpp).
using State = Stream;
constexpr const char* kName = "zlib";
constexpr const char* kNoMemory = "no memory for zlib's state";
using zlib::Crc32;

}  // namespace zlib_detail
}  // namespace inflating

#endif
