// libFuzzer entry holding our inflater against zlib's on the same bytes: both must stop at the
// same place for the same kind of cause, having written the same bytes, or the run aborts.
// The first three bytes choose the call: bit 0 of the first the zlib wrapper, bits 1-2 the
// dictionary before the output (none, 16 bytes, 32 KiB, 40 000 bytes), bits 3-4 and the next
// two bytes the output's size (up to 256 KiB). The rest is the stream.
#include <inflate/inflate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool zlib = data[0] & 1;
    static const size_t kHistories[4] = {0, 16, 32768, 40000};
    const size_t history = zlib ? 0 : kHistories[(data[0] >> 1) & 3];
    const size_t capacity = size_t((data[0] >> 3) & 3) << 16 | size_t(data[1]) | size_t(data[2]) << 8;
    const uint8_t* stream = data + 3;
    const size_t streamSize = size - 3;

    std::vector<uint8_t> ours(history + capacity + 1), theirs(history + capacity + 1);
    for (size_t i = 0; i < history; ++i) ours[i] = theirs[i] = uint8_t(i * 7 + (i >> 8));
    inflating::Result a, b;
    if (zlib) {
        a = inflating::own::Zlib(stream, streamSize, ours.data(), capacity);
        b = inflating::zlib::Zlib(stream, streamSize, theirs.data(), capacity);
    } else {
        a = inflating::own::Raw(stream, streamSize, ours.data(), history, capacity);
        b = inflating::zlib::Raw(stream, streamSize, theirs.data(), history, capacity);
    }
    Check(a.status == b.status);
    Check(a.ended == b.ended);
    Check(a.produced == b.produced);
    Check(a.produced <= capacity);
    Check(a.offset <= streamSize);
    Check(a.status == failure::Status::Ok || (a.reason != nullptr && a.reason[0] != 0));
    Check(std::memcmp(ours.data(), theirs.data(), history + a.produced) == 0);
    return 0;
}
