// Our DEFLATE decoder (raw and in the zlib wrapper), for builds without zlib. Table driven: a
// code is looked up with the next 10 bits (literals and lengths) or 8 bits (distances) of input,
// and the rare longer codes through a second table per 10- or 8-bit prefix, so each symbol
// costs one or two lookups rather than a walk bit by bit. The bit buffer holds at least 56 bits
// after a refill, enough for a whole length and distance with their extra bits.
//
// Where it stops, and which faults it sees, follow inflate.h: the same as zlib's inflate given
// the whole input and Z_FINISH, so that either can stand in for the other. Beyond the end of the
// input the buffer is filled with zeros that are counted apart (pad); a code that needed any of
// them means the input ran out.
#include "own_state.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace inflating {
namespace own_detail {
namespace {

constexpr unsigned kLitRoot = 10;
constexpr unsigned kDistRoot = 8;
constexpr unsigned kCodeLengthRoot = 7;
constexpr size_t kWindow = 32768;

// An entry is value << 16 | flags << 8 | bits to drop. Flags below 16 are a length or distance
// with that many extra bits; kSub's low four bits are the second table's index width, and its
// value that table's place in the same array.
constexpr uint32_t kLiteral = 0x10;
constexpr uint32_t kEnd = 0x20;
constexpr uint32_t kInvalid = 0x40;
constexpr uint32_t kSub = 0x80;

constexpr uint32_t Entry(uint32_t value, uint32_t flags) { return value << 16 | flags << 8; }

// Symbols 257..285: base length and extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Symbols 0..29: base distance and extra bits.
constexpr uint16_t kDistBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The code-length alphabet's lengths come in this order.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

// What each symbol decodes to, without its bit count. 286, 287, and distances 30 and 31 only
// have codes in fixed blocks, and decoding one is a fault.
struct SymbolEntries {
    uint32_t lit[288];
    uint32_t dist[32];
    uint32_t codeLength[19];
    SymbolEntries() {
        for (uint32_t s = 0; s < 256; ++s) lit[s] = Entry(s, kLiteral);
        lit[256] = Entry(0, kEnd);
        for (uint32_t s = 257; s < 286; ++s)
            lit[s] = Entry(kLengthBase[s - 257], kLengthExtra[s - 257]);
        lit[286] = lit[287] = Entry(0, kInvalid);
        for (uint32_t s = 0; s < 30; ++s) dist[s] = Entry(kDistBase[s], kDistExtra[s]);
        dist[30] = dist[31] = Entry(0, kInvalid);
        for (uint32_t s = 0; s < 19; ++s) codeLength[s] = Entry(s, 0);
    }
};
const SymbolEntries& Symbols() {
    static const SymbolEntries symbols;
    return symbols;
}

enum class Built { Ok, Oversubscribed, Incomplete };

// Builds the lookup table of a canonical code from its lengths (0 = symbol unused). A code
// that leaves part of its space unused is refused, except one single code of one bit when
// allowSingle (an encoder's one-symbol alphabet); the unused entries then decode as faults,
// as do all of an empty code's. Those need one bit, so that running out of input reads as
// running out rather than as a fault.
Built BuildTable(const uint8_t* lengths, unsigned n, const uint32_t* symbols, unsigned root,
                 uint32_t* table, size_t capacity, bool allowSingle) {
    unsigned count[16] = {};
    for (unsigned s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    unsigned maxLength = 0;
    for (unsigned l = 1; l < 16; ++l)
        if (count[l]) maxLength = l;
    int left = 1;
    for (unsigned l = 1; l < 16; ++l) {
        left = left * 2 - int(count[l]);
        if (left < 0) return Built::Oversubscribed;
    }
    if (left > 0 && maxLength != 0 && !(allowSingle && maxLength == 1)) return Built::Incomplete;

    const size_t rootSize = size_t(1) << root;
    const uint32_t invalid = Entry(0, kInvalid) | 1;
    for (size_t i = 0; i < rootSize; ++i) table[i] = invalid;
    if (maxLength == 0) return Built::Ok;

    uint32_t next[16];
    uint32_t code = 0;
    for (unsigned l = 1; l < 16; ++l) {
        code = (code + count[l - 1]) << 1;
        next[l] = code;
    }
    // Codes are sent from their top bit down and read from the buffer's low bit up, so the
    // tables are indexed by the code reversed.
    uint16_t reversed[288];
    uint8_t subBits[1024] = {};  // per root prefix: the widest code below it, less root
    for (unsigned s = 0; s < n; ++s) {
        const unsigned l = lengths[s];
        if (!l) continue;
        uint32_t c = next[l]++, r = 0;
        for (unsigned b = 0; b < l; ++b, c >>= 1) r = r << 1 | (c & 1);
        reversed[s] = uint16_t(r);
        if (l > root) {
            uint8_t& w = subBits[r & (rootSize - 1)];
            if (l - root > w) w = uint8_t(l - root);
        }
    }
    size_t used = rootSize;
    if (maxLength > root) {
        for (size_t prefix = 0; prefix < rootSize; ++prefix) {
            if (!subBits[prefix]) continue;
            const size_t size = size_t(1) << subBits[prefix];
            if (used + size > capacity)
                return Built::Oversubscribed;  // cannot happen for a complete code
            table[prefix] = Entry(uint32_t(used), kSub | subBits[prefix]) | root;
            used += size;
        }
    }
    for (unsigned s = 0; s < n; ++s) {
        const unsigned l = lengths[s];
        if (!l) continue;
        const uint32_t r = reversed[s];
        if (l <= root) {
            for (size_t i = r; i < rootSize; i += size_t(1) << l) table[i] = symbols[s] | l;
        } else {
            const uint32_t sub = table[r & (rootSize - 1)];
            uint32_t* t = table + (sub >> 16);
            const size_t size = size_t(1) << ((sub >> 8) & 15);
            for (size_t i = r >> root; i < size; i += size_t(1) << (l - root))
                t[i] = symbols[s] | (l - root);
        }
    }
    return Built::Ok;
}

uint64_t Load64(const uint8_t* p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
#else
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
#endif
}

struct BitReader {
    const uint8_t* start;
    const uint8_t* p;
    const uint8_t* end;
    uint64_t buf = 0;
    unsigned count = 0;  // bits in buf, pad included
    unsigned pad = 0;    // zero bits standing for input past the end

    BitReader(const uint8_t* in, size_t size) : start(in), p(in), end(in + size) {}

    void Refill() {
        if (end - p >= 8) {
            // Bits above count already hold these bytes or are zero, so or-ing them again is
            // harmless; p moves by the whole bytes that fitted.
            buf |= Load64(p) << count;
            p += (63 - count) >> 3;
            count |= 56;
        } else {
            while (count <= 55) {
                if (p < end)
                    buf |= uint64_t(*p++) << count;
                else
                    pad += 8;
                count += 8;
            }
        }
    }
    uint32_t Peek(unsigned n) const { return uint32_t(buf & ((uint64_t(1) << n) - 1)); }
    void Drop(unsigned n) {
        buf >>= n;
        count -= n;
    }
    bool Overran() const { return count < pad; }
    size_t ConsumedBits() const { return size_t(p - start) * 8 - (count - pad); }
    // The byte holding the last bit read.
    size_t LastByte() const {
        const size_t b = ConsumedBits();
        return b ? (b - 1) / 8 : 0;
    }
    // Back to whole bytes: drops the rest of the current byte and gives back the bytes the
    // buffer holds, so that stored data is copied straight from the input.
    void ToByteBoundary() {
        Drop(count & 7);
        p -= (count - pad) / 8;
        buf = 0;
        count = 0;
        pad = 0;
    }
};

struct Decoder {
    State& state;
    BitReader bits;
    uint8_t* const window;  // the oldest byte a distance may reach
    uint8_t* out;
    uint8_t* const outEnd;
    Result result;

    enum class Next { Go, Stop };

    Next Fail(failure::Status status, const char* reason, size_t offset) {
        result.status = status;
        result.reason = reason;
        result.offset = offset;
        return Next::Stop;
    }
    // Out of input with the output full reads as the output full: a caller that has all it
    // wants does not care what would have come next.
    Next InputEnded() {
        if (out == outEnd) return Full();
        return Fail(failure::Status::UnexpectedEnd, "the input ends inside the compressed data",
                    bits.end - bits.start);
    }
    Next Corrupt(const char* reason) {
        return Fail(failure::Status::Corrupt, reason, bits.LastByte());
    }
    Next Full() {
        result.offset = bits.Overran() ? size_t(bits.end - bits.start) : bits.ConsumedBits() / 8;
        return Next::Stop;
    }

    Next Stored() {
        bits.ToByteBoundary();
        if (bits.end - bits.p < 4) {
            bits.p = bits.end;
            return InputEnded();
        }
        const unsigned length = bits.p[0] | bits.p[1] << 8;
        const unsigned check = bits.p[2] | bits.p[3] << 8;
        bits.p += 4;
        if ((length ^ 0xffff) != check)
            return Corrupt("stored block length does not match its complement");
        const size_t room = size_t(outEnd - out), have = size_t(bits.end - bits.p);
        const size_t n = std::min<size_t>(length, std::min(room, have));
        std::memcpy(out, bits.p, n);
        out += n;
        bits.p += n;
        if (n < length) return n == room ? Full() : InputEnded();
        return Next::Go;
    }

    // The entry of the next symbol in a table with root-bit first level (the second level's
    // where the first points there), its bits dropped.
    uint32_t Symbol(const uint32_t* table, unsigned root) {
        uint32_t e = table[bits.Peek(root)];
        if (e & (kSub << 8)) {
            bits.Drop(root);
            e = table[(e >> 16) + bits.Peek((e >> 8) & 15)];
        }
        bits.Drop(e & 0xff);
        return e;
    }

    // One block's symbols with the tables in state.
    Next Codes() {
        const uint32_t* lit = state.lit;
        const uint32_t* dist = state.dist;
        for (;;) {
            bits.Refill();
            const uint32_t e = Symbol(lit, kLitRoot);
            if (bits.Overran()) return InputEnded();
            const uint32_t flags = (e >> 8) & 0xff;
            if (flags & kLiteral) {
                if (out == outEnd) return Full();
                *out++ = uint8_t(e >> 16);
                continue;
            }
            if (flags >= 16) {
                if (flags & kEnd) return Next::Go;
                return Corrupt("invalid literal/length code");
            }
            size_t length = (e >> 16) + bits.Peek(flags);
            bits.Drop(flags);
            const uint32_t d = Symbol(dist, kDistRoot);
            if (bits.Overran()) return InputEnded();
            const uint32_t dflags = (d >> 8) & 0xff;
            if (dflags & kInvalid) return Corrupt("invalid distance code");
            const size_t distance = (d >> 16) + bits.Peek(dflags);
            bits.Drop(dflags);
            if (bits.Overran()) return InputEnded();
            const size_t room = size_t(outEnd - out);
            if (room == 0) return Full();
            if (distance > size_t(out - window))
                return Corrupt("distance reaches back before the start of the data");
            const uint8_t* from = out - distance;
            const bool cut = length > room;
            if (cut) length = room;
            if (distance >= 8 && room >= length + 8) {
                // Eight bytes at a time may write up to seven past the match, into room that
                // the next symbols overwrite; the source is always behind what is written.
                uint8_t* to = out;
                const uint8_t* stop = out + length;
                do {
                    std::memcpy(to, from, 8);
                    to += 8;
                    from += 8;
                } while (to < stop);
            } else if (distance == 1) {
                std::memset(out, *from, length);
            } else {
                for (size_t i = 0; i < length; ++i) out[i] = from[i];
            }
            out += length;
            if (cut) return Full();
        }
    }

    Next FixedTables() {
        uint8_t lengths[288 + 32];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        std::memset(lengths + 288, 5, 32);
        BuildTable(lengths, 288, Symbols().lit, kLitRoot, state.lit, sizeof state.lit / 4, false);
        BuildTable(lengths + 288, 32, Symbols().dist, kDistRoot, state.dist, sizeof state.dist / 4,
                   false);
        return Next::Go;
    }

    Next DynamicTables() {
        bits.Refill();
        const unsigned litCount = 257 + bits.Peek(5);
        const unsigned distCount = 1 + (bits.Peek(10) >> 5);
        const unsigned lengthCount = 4 + (bits.Peek(14) >> 10);
        bits.Drop(14);
        if (bits.Overran()) return InputEnded();
        if (litCount > 286 || distCount > 30) return Corrupt("too many length or distance symbols");
        uint8_t codeLengths[19] = {};
        for (unsigned i = 0; i < lengthCount; ++i) {
            bits.Refill();
            codeLengths[kCodeLengthOrder[i]] = uint8_t(bits.Peek(3));
            bits.Drop(3);
            if (bits.Overran()) return InputEnded();
        }
        uint32_t codeTable[1 << kCodeLengthRoot];
        if (BuildTable(codeLengths, 19, Symbols().codeLength, kCodeLengthRoot, codeTable,
                       1 << kCodeLengthRoot, false) != Built::Ok)
            return Corrupt("invalid code lengths code");
        const unsigned total = litCount + distCount;
        uint8_t lengths[286 + 30];
        unsigned have = 0;
        while (have < total) {
            bits.Refill();
            const uint32_t e = codeTable[bits.Peek(kCodeLengthRoot)];
            bits.Drop(e & 0xff);
            if (bits.Overran()) return InputEnded();
            // An empty code-length code reads as lengths of zero, one bit each, and the missing
            // end-of-block code below refuses the block.
            const unsigned symbol = (e & (kInvalid << 8)) ? 0 : e >> 16;
            if (symbol < 16) {
                lengths[have++] = uint8_t(symbol);
                continue;
            }
            unsigned repeat, value = 0, extra;
            if (symbol == 16) {
                extra = 2, repeat = 3;
            } else if (symbol == 17) {
                extra = 3, repeat = 3;
            } else {
                extra = 7, repeat = 11;
            }
            repeat += bits.Peek(extra);
            bits.Drop(extra);
            if (bits.Overran()) return InputEnded();
            if (symbol == 16) {
                if (have == 0) return Corrupt("code length repeat with no length before it");
                value = lengths[have - 1];
            }
            if (have + repeat > total) return Corrupt("code length repeat past the last symbol");
            std::memset(lengths + have, int(value), repeat);
            have += repeat;
        }
        if (lengths[256] == 0) return Corrupt("no end-of-block code");
        if (BuildTable(lengths, litCount, Symbols().lit, kLitRoot, state.lit, sizeof state.lit / 4,
                       true) != Built::Ok)
            return Corrupt("invalid literal/length code lengths");
        if (BuildTable(lengths + litCount, distCount, Symbols().dist, kDistRoot, state.dist,
                       sizeof state.dist / 4, true) != Built::Ok)
            return Corrupt("invalid distance code lengths");
        return Next::Go;
    }

    // Every block up to the final one. True when the final block ended.
    bool Blocks() {
        for (;;) {
            bits.Refill();
            const unsigned header = bits.Peek(3);
            bits.Drop(3);
            if (bits.Overran()) return InputEnded(), false;
            Next next;
            switch (header >> 1) {
                case 0: next = Stored(); break;
                case 1:
                    next = FixedTables();
                    if (next == Next::Go) next = Codes();
                    break;
                case 2:
                    next = DynamicTables();
                    if (next == Next::Go) next = Codes();
                    break;
                default: next = Corrupt("invalid block type"); break;
            }
            if (next == Next::Stop) return false;
            if (header & 1) return true;
        }
    }
};

}  // namespace

Result Run(State& state, const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history,
           size_t capacity, bool zlib) {
    Decoder d{state,
              BitReader(in, inSize),
              buffer + history - std::min(history, kWindow),
              buffer + history,
              buffer + history + capacity,
              Result{}};
    if (zlib) {
        if (inSize < 2) return d.InputEnded(), d.result;
        const unsigned cmf = in[0], flg = in[1];
        if ((cmf << 8 | flg) % 31 != 0)
            return d.Fail(failure::Status::Corrupt, "zlib header check fails", 0), d.result;
        if ((cmf & 15) != 8)
            return d.Fail(failure::Status::Corrupt, "unknown compression method", 0), d.result;
        if ((cmf >> 4) > 7)
            return d.Fail(failure::Status::Corrupt, "window larger than 32 KiB", 0), d.result;
        if (flg & 0x20) {
            if (inSize < 6) return d.InputEnded(), d.result;
            return d.Fail(failure::Status::Corrupt, "stream needs a preset dictionary", 1),
                   d.result;
        }
        d.bits.p += 2;
    }
    const bool ended = d.Blocks();
    d.result.produced = size_t(d.out - (buffer + history));
    if (!ended) return d.result;
    if (zlib) {
        d.bits.ToByteBoundary();
        if (d.bits.end - d.bits.p < 4) {
            d.bits.p = d.bits.end;
            return d.InputEnded(), d.result;
        }
        const uint8_t* c = d.bits.p;
        const uint32_t expected = uint32_t(c[0]) << 24 | uint32_t(c[1]) << 16 |
                                  uint32_t(c[2]) << 8 | c[3];
        d.bits.p += 4;
        if (own::Adler32(1, buffer, d.result.produced) != expected)
            return d.Fail(failure::Status::Corrupt, "Adler-32 check of the data does not match",
                          c - in),
                   d.result;
    }
    d.result.ended = true;
    d.result.offset = d.bits.ConsumedBits() / 8 + (d.bits.ConsumedBits() % 8 != 0);
    return d.result;
}

}  // namespace own_detail

namespace own {

namespace {
// One call with tables of its own.
Result RunOnce(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history, size_t capacity,
               bool zlib) {
    std::unique_ptr<own_detail::State> state(new (std::nothrow) own_detail::State);
    if (!state)
        return Result{failure::Status::OutOfMemory, false, 0, 0,
                      "no memory for the decoder's tables"};
    return own_detail::Run(*state, in, inSize, buffer, history, capacity, zlib);
}
}  // namespace

Result Raw(const uint8_t* in, size_t inSize, uint8_t* buffer, size_t history, size_t capacity) {
    return RunOnce(in, inSize, buffer, history, capacity, false);
}

Result Zlib(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity) {
    return RunOnce(in, inSize, out, 0, capacity, true);
}

}  // namespace own
}  // namespace inflating
