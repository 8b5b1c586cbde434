// Inputs for the inflater's tests: data of several kinds, deflated by zlib in every way it can
// be asked to, and a bit writer for streams no encoder would make.
#ifndef VARNELLE_TESTS_INFLATE_SAMPLES_H
#define VARNELLE_TESTS_INFLATE_SAMPLES_H

#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace samples {

using Bytes = std::vector<uint8_t>;

// Kinds of data that drive an encoder into different codes: no repeats at all, long runs
// (length 258 at distance 1), words of text (short matches, skewed literals), records of
// numbers (matches at fixed strides), and blocks repeated exactly 32 KiB apart (the longest
// distance there is).
enum class Kind { Random, Runs, Text, Records, Window };

inline const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Random: return "random";
        case Kind::Runs: return "runs";
        case Kind::Text: return "text";
        case Kind::Records: return "records";
        case Kind::Window: return "window";
    }
    return "?";
}

inline Bytes Make(Kind kind, size_t size, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    static const char* const words[] = {"the ",    "mesh ",    "frame ",  "of ",       "vertex ",
                                        "normal ", "texture ", "and ",    "{ ",        "} ",
                                        "0.5; ",   "1.0; ",    "\n",      "Material ", "Tiger ",
                                        "skin ",   "face ",    "-0.25, ", "index ",    "xof "};
    switch (kind) {
        case Kind::Random:
            while (out.size() < size) out.push_back(uint8_t(rng()));
            break;
        case Kind::Runs:
            while (out.size() < size) {
                const uint8_t value = uint8_t(rng() % 4);
                for (size_t n = 1 + rng() % 700; n > 0 && out.size() < size; --n)
                    out.push_back(value);
            }
            break;
        case Kind::Text:
            while (out.size() < size) {
                const std::string w = words[rng() % (sizeof words / sizeof *words)];
                for (char c : w)
                    if (out.size() < size) out.push_back(uint8_t(c));
            }
            break;
        case Kind::Records:
            for (uint32_t i = 0; out.size() < size; ++i) {
                const float f[3] = {float(i % 97) * 0.25f, float(i / 97) * 0.5f, 1.0f};
                const uint8_t* b = reinterpret_cast<const uint8_t*>(f);
                for (size_t k = 0; k < sizeof f && out.size() < size; ++k) out.push_back(b[k]);
            }
            break;
        case Kind::Window: {
            Bytes block(32768);
            for (auto& b : block) b = uint8_t(rng());
            while (out.size() < size) out.push_back(block[out.size() % block.size()]);
            break;
        }
    }
    return out;
}

struct Deflated {
    Bytes bytes;
    std::string how;
};

// zlib's deflate of data at a level and strategy. windowBits negative: raw DEFLATE. The
// dictionary primes a raw stream; flushEvery > 0 ends a block (and writes an empty stored
// block) every so many input bytes.
inline Bytes Deflate(const Bytes& data, int level, int strategy, int windowBits, int memLevel = 8,
                     const Bytes& dictionary = {}, size_t flushEvery = 0,
                     int flush = Z_SYNC_FLUSH) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, memLevel, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    if (!dictionary.empty() &&
        deflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size())) != Z_OK)
        throw std::runtime_error("deflateSetDictionary failed");
    Bytes out(deflateBound(&z, uLong(data.size())) + 64 +
              (flushEvery ? data.size() / flushEvery * 16 : 0));
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    size_t at = 0;
    do {
        const size_t n = flushEvery ? std::min(flushEvery, data.size() - at) : data.size() - at;
        z.next_in = const_cast<Bytef*>(data.data() + at);
        z.avail_in = uInt(n);
        at += n;
        const int rc = deflate(&z, at == data.size() ? Z_FINISH : flush);
        if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    } while (at < data.size());
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Writes bits as DEFLATE does: fields from their low bit, Huffman codes from their top bit.
class BitWriter {
public:
    BitWriter& Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
        return *this;
    }
    BitWriter& Code(uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
        return *this;
    }
    // A symbol of the fixed literal/length code, and a fixed distance code.
    BitWriter& Fixed(unsigned symbol) {
        if (symbol < 144) return Code(0x30 + symbol, 8);
        if (symbol < 256) return Code(0x190 + symbol - 144, 9);
        if (symbol < 280) return Code(symbol - 256, 7);
        return Code(0xc0 + symbol - 280, 8);
    }
    BitWriter& FixedDistance(unsigned symbol) { return Code(symbol, 5); }
    BitWriter& Byte(uint8_t b) {
        Align();
        bytes_.push_back(b);
        return *this;
    }
    BitWriter& Align() {
        while (used_ != 0) Bit(0);
        return *this;
    }
    Bytes Done() {
        Align();
        return bytes_;
    }

private:
    void Bit(uint32_t bit) {
        if (used_ == 0) bytes_.push_back(0);
        bytes_.back() |= uint8_t(bit << used_);
        used_ = (used_ + 1) & 7;
    }
    Bytes bytes_;
    int used_ = 0;
};

// Canonical codes for lengths (0 = no code), as an encoder assigns them.
inline std::vector<uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
    std::vector<uint32_t> codes(lengths.size());
    uint32_t code = 0;
    for (int l = 1; l <= 15; ++l) {
        for (size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] == l) codes[s] = code++;
        code <<= 1;
    }
    return codes;
}

}  // namespace samples

#endif
