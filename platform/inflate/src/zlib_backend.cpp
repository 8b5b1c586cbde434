// zlib's inflate given the whole input and Z_FINISH, its outcome read as inflate.h describes.
#include "zlib_backend.h"

#include <algorithm>
#include <climits>

namespace inflating {
namespace zlib_detail {

Stream::~Stream() {
    // windowBits is nonzero only after inflateInit2 succeeded, so a stream that was never made, or
    // whose making failed, is not ended.
    if (windowBits != 0) inflateEnd(&z);
}

Result Run(Stream& stream, const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history,
           size_t capacity, bool zlib) {
    Result r;
    // A negative value makes zlib expect bare DEFLATE, with no header or checksum; 15 is the full
    // 32 KiB window.
    const int windowBits = zlib ? 15 : -15;
    if (stream.windowBits != windowBits) {
        if (stream.windowBits != 0) inflateEnd(&stream.z);
        stream.z = z_stream{};
        // Cleared before the attempt, so that after a failure the next call starts afresh and the
        // destructor has nothing to end.
        stream.windowBits = 0;
        if (inflateInit2(&stream.z, windowBits) != Z_OK) {
            r.status = failure::Status::OutOfMemory;
            r.reason = "zlib could not start";
            return r;
        }
        stream.windowBits = windowBits;
    } else if (inflateReset(&stream.z) != Z_OK) {
        r.status = failure::Status::Internal;
        r.reason = "zlib could not be reset";
        return r;
    }
    z_stream& z = stream.z;
    // DEFLATE reaches back at most 32768 bytes, so only the tail of the history counts: with
    // history 100000 the dictionary starts at buffer + 67232. It has to be set after the reset,
    // which forgets the previous window.
    const size_t dictionary = std::min<size_t>(history, 32768);
    if (!zlib && dictionary > 0 &&
        inflateSetDictionary(&z, buffer + history - dictionary, uInt(dictionary)) != Z_OK) {
        r.status = failure::Status::Internal;
        r.reason = "zlib refused the dictionary";
        return r;
    }
    // The users' inputs and outputs are far below 4 GiB; uInt cannot say more.
    if (inSize > UINT_MAX || capacity > UINT_MAX) {
        r.status = failure::Status::TooLarge;
        r.reason = "more than 4 GiB at once";
        return r;
    }
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(inSize);
    z.next_out = buffer + history;
    z.avail_out = uInt(capacity);
    const int rc = inflate(&z, Z_FINISH);
    // Both counts are taken before the outcome is judged, so a failed call also reports how far it
    // got.
    r.produced = capacity - z.avail_out;
    r.offset = inSize - z.avail_in;
    switch (rc) {
        case Z_STREAM_END: r.ended = true; break;
        case Z_OK:
        case Z_BUF_ERROR:
            // Z_FINISH: it stopped because the output is full or the input ran out.
            if (z.avail_out != 0) {
                r.status = failure::Status::UnexpectedEnd;
                r.reason = "the input ends inside the compressed data";
            }
            // With the output full, status stays as it was and ended is not set, even if the input
            // ran out too.
            break;
        case Z_NEED_DICT:
            r.status = failure::Status::Corrupt;
            r.reason = "stream needs a preset dictionary";
            break;
        case Z_MEM_ERROR:
            r.status = failure::Status::OutOfMemory;
            r.reason = "zlib ran out of memory";
            break;
        default:
            r.status = failure::Status::Corrupt;
            // zlib's messages are string constants, so the text outlives the stream.
            r.reason = z.msg ? z.msg : "invalid compressed data";
            break;
    }
    return r;
}

}  // namespace zlib_detail

namespace zlib {

Result Raw(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history, size_t capacity) {
    zlib_detail::Stream stream;
    return zlib_detail::Run(stream, in, inSize, buffer, history, capacity, false);
}

Result Zlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity) {
    zlib_detail::Stream stream;
    return zlib_detail::Run(stream, in, inSize, out, 0, capacity, true);
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    while (size > 0) {
        // uInt can be narrower than size_t, so large data goes in pieces, each continuing the last
        // crc: 2.5 GiB takes 1, 1 and 0.5 GiB.
        const uInt n = uInt(std::min<size_t>(size, 1u << 30));
        crc = uint32_t(::crc32(crc, data, n));
        data += n, size -= n;
    }
    return crc;
}

}  // namespace zlib
}  // namespace inflating
