// libFuzzer entry holding our inflater against zlib's on the same bytes: both must stop at the
// same place for the same kind of cause, having written the same bytes, or the run aborts.
// The first byte chooses the call: bit 0 the zlib wrapper, bits 1-2 the dictionary before the
// output (none, 16 bytes, 32 KiB, 40 000 bytes; raw only), bits 3-4 with the next two bytes
// the output's size (up to 256 KiB). Bit 7 asks for a stream made here rather than given: the
// rest of the input is then data that zlib deflates (level and strategy from the fourth byte,
// with the dictionary), one byte of it changed (where and how from the fifth to seventh), so
// that faults land deep inside streams an encoder really makes. Otherwise the rest is the
// stream itself.
#include <inflate/inflate.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// zlib's deflate of data, primed with the dictionary when raw; empty when zlib refuses.
std::vector<uint8_t> Deflate(const uint8_t* data, size_t size, int level, int strategy, bool zlib,
                             const uint8_t* dictionary, size_t dictionarySize) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, zlib ? 15 : -15, 8, strategy) != Z_OK) return {};
    if (dictionarySize && deflateSetDictionary(&z, dictionary, uInt(dictionarySize)) != Z_OK) {
        deflateEnd(&z);
        return {};
    }
    std::vector<uint8_t> out(deflateBound(&z, uLong(size)) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) return {};
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const bool zlib = data[0] & 1;
    const bool encode = data[0] & 0x80;
    static const size_t kHistories[4] = {0, 16, 32768, 40000};
    const size_t history = zlib ? 0 : kHistories[(data[0] >> 1) & 3];
    const size_t capacity = size_t((data[0] >> 3) & 3) << 16 | size_t(data[1]) |
                            size_t(data[2]) << 8;

    std::vector<uint8_t> ours(history + capacity + 1), theirs(history + capacity + 1);
    for (size_t i = 0; i < history; ++i) ours[i] = theirs[i] = uint8_t(i * 7 + (i >> 8));

    std::vector<uint8_t> made;
    const uint8_t* stream = data + 3;
    size_t streamSize = size - 3;
    if (encode) {
        if (size < 7) return 0;
        static const int kStrategies[5] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE,
                                           Z_FIXED};
        const int level = data[3] % 10, strategy = kStrategies[(data[3] / 10) % 5];
        const size_t dictionary = std::min<size_t>(history, 32768);
        made = Deflate(data + 7, size - 7, level, strategy, zlib,
                       ours.data() + history - dictionary, dictionary);
        if (made.empty()) return 0;
        const size_t at = size_t(data[4] | data[5] << 8) % made.size();
        made[at] ^= data[6];
        stream = made.data();
        streamSize = made.size();
    }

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
