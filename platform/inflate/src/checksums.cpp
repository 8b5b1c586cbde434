// CRC-32 (the reflected polynomial 0xEDB88320 of PNG and zlib) eight bytes at a time through
// eight tables, and Adler-32 with its sums reduced only as often as they could overflow.
#include <inflate/inflate.h>

namespace inflating {
namespace {

struct CrcTables {
    uint32_t t[8][256];
    CrcTables() {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // t[k][n]: the CRC of byte n followed by k zero bytes.
        for (uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k) t[k][n] = t[0][t[k - 1][n] & 0xff] ^ (t[k - 1][n] >> 8);
    }
};
const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

}  // namespace

namespace own {

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
    const auto& t = Tables().t;
    uint32_t c = ~crc;
    for (; size >= 8; size -= 8, data += 8) {
        const uint32_t lo = c ^ (uint32_t(data[0]) | uint32_t(data[1]) << 8 |
                                 uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
        c = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
            t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
    }
    for (; size > 0; --size, ++data) c = t[0][(c ^ *data) & 0xff] ^ (c >> 8);
    return ~c;
}

uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t size) {
    constexpr uint32_t kBase = 65521;
    // The most bytes after which b, starting below kBase, still fits in 32 bits.
    constexpr size_t kRun = 5552;
    uint32_t a = adler & 0xffff, b = adler >> 16;
    while (size > 0) {
        size_t n = size < kRun ? size : kRun;
        size -= n;
        for (; n >= 4; n -= 4, data += 4) {
            a += data[0], b += a;
            a += data[1], b += a;
            a += data[2], b += a;
            a += data[3], b += a;
        }
        for (; n > 0; --n, ++data) a += *data, b += a;
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

}  // namespace own
}  // namespace inflating
