// Inflating DEFLATE data (raw, or in the zlib wrapper) and the CRC-32 of PNG chunks: what the
// MSZIP X-file reader and the PNG decoder need, behind one interface with two implementations
// chosen when the build is configured. Linux and Windows use zlib; the web build, where there is
// no zlib, uses our own decoder (src/own_inflate.cpp), as does any build configured with
// VARNELLE_OWN_INFLATE=ON. Both are also there by name (own::, zlib:: below) in a build that has
// zlib, so that tests, the fuzzer and the benchmark can hold one against the other.
//
// Both implementations stop at the same point on the same bytes: decoding goes on until the
// stream ends, until a byte must be written with the output already full, until the input runs
// out, or until the data is found bad, whichever comes first. So a stream longer than what the
// caller expects is read as far as the caller wants it and no further, and the bytes after the
// output is full are only looked at as far as writing nothing lets them be (block headers, a
// length's distance code, the zlib check value).
//
// Leaves out: streaming over several input buffers (every user has its whole input in memory),
// preset dictionaries in the zlib wrapper (PNG forbids them: refused as corrupt).
#ifndef VARNELLE_INFLATE_INFLATE_H
#define VARNELLE_INFLATE_INFLATE_H

#include <failure.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace inflating {

// What one call did. status is Ok when the stream ended or the output filled up (the input
// running out once it is full included), UnexpectedEnd when the input ran out before either,
// Corrupt when the data is not valid DEFLATE (or zlib), OutOfMemory when the decoder's state
// could not be allocated, TooLarge or Internal when zlib cannot take the call. These are the
// causes the X-file parser and the image decoders report in, so they pass them on as they are.
// Bytes of the output past `produced` are left undefined.
struct Result {
    failure::Status status = failure::Status::Ok;
    bool ended = false;   // the final block was read (and, in the zlib wrapper, its check matched)
    size_t produced = 0;  // bytes written to the output
    size_t offset = 0;    // input byte at which decoding stopped or the data is at fault
    const char* reason = "";  // why it stopped when status is not Ok; static text
};

// Keeps a decoder's state (and its allocation) from one call to the next, as the MSZIP reader
// inflates many blocks in a row. Not for several threads at once; one per thread is cheap.
class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Raw DEFLATE from in[0, inSize) into buffer[history, history + capacity). The `history`
    // bytes before the output are the stream's preset dictionary: distances may reach back into
    // the last 32 KiB of them, as MSZIP blocks reach into the blocks before.
    Result Raw(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history, size_t capacity);

    // The zlib wrapper: header, DEFLATE data, Adler-32 of the output, into out[0, capacity).
    Result Zlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity);

    struct State;

private:
    std::unique_ptr<State> state_;
};

// CRC-32 as PNG and zlib define it; crc is the value so far (0 to start).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);

// "zlib" or "own": which implementation this build chose.
const char* Implementation();

// Our decoder, in every build, whichever one the build chose (the inflate_own library).
namespace own {
Result Raw(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history, size_t capacity);
Result Zlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity);
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size);  // 1 to start
}  // namespace own

// zlib under the same contract, in builds that have zlib (the inflate_zlib library).
namespace zlib {
Result Raw(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history, size_t capacity);
Result Zlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity);
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size);
}  // namespace zlib

}  // namespace inflating

#endif
