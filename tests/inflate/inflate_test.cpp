// Our inflater against zlib's on the same streams (what every encoder setting of zlib makes, and
// every cut of them), refusals of streams no encoder makes, and the two checksums.
#include <inflate/inflate.h>

#include "samples.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using failure::Status;
using samples::BitWriter;
using samples::Bytes;
using samples::Kind;

// Both decoders on one stream into a buffer of `capacity` (after `history` dictionary bytes).
struct Both {
    inflating::Result own, zlib;
    Bytes ownOut, zlibOut;  // the bytes each produced
};

Both Inflate(const Bytes& stream, size_t capacity, bool zlibWrapper, const Bytes& history = {}) {
    Both b;
    Bytes bufOwn(history), bufZlib(history);
    bufOwn.resize(history.size() + capacity +
                  1);  // + 1: data() of an empty output is still a pointer
    bufZlib.resize(history.size() + capacity + 1);
    if (zlibWrapper) {
        b.own = inflating::own::Zlib(stream.data(), stream.size(), bufOwn.data(), capacity);
        b.zlib = inflating::zlib::Zlib(stream.data(), stream.size(), bufZlib.data(), capacity);
    } else {
        b.own = inflating::own::Raw(stream.data(), stream.size(), bufOwn.data(), history.size(),
                                    capacity);
        b.zlib = inflating::zlib::Raw(stream.data(), stream.size(), bufZlib.data(), history.size(),
                                      capacity);
    }
    // Where ours stopped is a byte of the input (the fuzzer's first finding: not so when the
    // input ran out with the output full).
    EXPECT_LE(b.own.offset, stream.size());
    b.ownOut.assign(bufOwn.begin() + long(history.size()),
                    bufOwn.begin() + long(history.size() + b.own.produced));
    b.zlibOut.assign(bufZlib.begin() + long(history.size()),
                     bufZlib.begin() + long(history.size() + b.zlib.produced));
    return b;
}

// The two agree on where they stopped, why, and what they wrote.
void ExpectSame(const Both& b, const std::string& what) {
    EXPECT_EQ(b.own.status, b.zlib.status)
        << what << ": ours " << b.own.reason << ", zlib " << b.zlib.reason;
    EXPECT_EQ(b.own.ended, b.zlib.ended) << what;
    EXPECT_EQ(b.own.produced, b.zlib.produced) << what;
    EXPECT_TRUE(b.ownOut == b.zlibOut) << what << ": the bytes differ";
}

void ExpectInflatesTo(const Bytes& stream, const Bytes& data, bool zlibWrapper,
                      const std::string& what, const Bytes& history = {}) {
    const Both b = Inflate(stream, data.size(), zlibWrapper, history);
    EXPECT_EQ(b.own.status, Status::Ok)
        << what << ": " << b.own.reason << " at byte " << b.own.offset;
    EXPECT_TRUE(b.own.ended) << what;
    EXPECT_EQ(b.own.produced, data.size()) << what;
    EXPECT_TRUE(b.ownOut == data) << what << ": the bytes differ";
    ExpectSame(b, what);
}

const struct {
    int strategy;
    const char* name;
} kStrategies[] = {
    {Z_DEFAULT_STRATEGY, "default"},
    {Z_FILTERED, "filtered"},
    {Z_HUFFMAN_ONLY, "huffman_only"},
    {Z_RLE, "rle"},
    {Z_FIXED, "fixed"},
};

const Kind kKinds[] = {Kind::Random, Kind::Runs, Kind::Text, Kind::Records, Kind::Window};

TEST(InflateAgainstZlib, EveryLevelStrategyAndKindOfData) {
    for (Kind kind : kKinds) {
        const Bytes data = samples::Make(kind, kind == Kind::Window ? 70000 : 45000);
        for (int level = 0; level <= 9; ++level) {
            for (const auto& s : kStrategies) {
                if (level == 0 && s.strategy != Z_DEFAULT_STRATEGY) continue;  // all stored alike
                for (bool wrapper : {false, true}) {
                    const std::string what = std::string(samples::KindName(kind)) + " level " +
                                             std::to_string(level) + " " + s.name +
                                             (wrapper ? " zlib" : " raw");
                    ExpectInflatesTo(samples::Deflate(data, level, s.strategy, wrapper ? 15 : -15),
                                     data, wrapper, what);
                }
            }
        }
    }
}

// Small windows (a zlib header saying so), small and large hash memory (more, smaller blocks
// with memLevel 1), and flushes that end blocks mid-stream: empty stored blocks (sync, full),
// empty fixed blocks (partial), block ends alone (Z_BLOCK), on data that mixes stored and coded
// blocks.
TEST(InflateAgainstZlib, WindowsMemoryLevelsAndFlushes) {
    Bytes mixed = samples::Make(Kind::Random, 20000, 2);
    for (Kind kind : {Kind::Text, Kind::Runs, Kind::Records}) {
        const Bytes part = samples::Make(kind, 25000, 3);
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    for (int windowBits = 9; windowBits <= 15; ++windowBits)
        ExpectInflatesTo(samples::Deflate(mixed, 6, Z_DEFAULT_STRATEGY, windowBits), mixed, true,
                         "window bits " + std::to_string(windowBits));
    for (int memLevel : {1, 9})
        for (int level : {1, 6, 9})
            ExpectInflatesTo(
                samples::Deflate(mixed, level, Z_DEFAULT_STRATEGY, -15, memLevel), mixed, false,
                "memLevel " + std::to_string(memLevel) + " level " + std::to_string(level));
    const struct {
        int flush;
        const char* name;
    } flushes[] = {{Z_SYNC_FLUSH, "sync"},
                   {Z_FULL_FLUSH, "full"},
                   {Z_PARTIAL_FLUSH, "partial"},
                   {Z_BLOCK, "block"}};
    for (const auto& f : flushes)
        for (size_t every : {size_t(1), size_t(777), size_t(32768)}) {
            const Bytes data = every == 1 ? Bytes(mixed.begin(), mixed.begin() + 3000) : mixed;
            ExpectInflatesTo(
                samples::Deflate(data, 6, Z_DEFAULT_STRATEGY, -15, 8, {}, every, f.flush), data,
                false, std::string(f.name) + " flush every " + std::to_string(every));
        }
}

// Lengths that put the end of the data at the edges that matter: none, one byte, one short of a
// match's longest and one past, and around the 32 KiB window and the 64 KiB a stored block holds.
TEST(InflateAgainstZlib, LengthsAroundBlockAndWindowEdges) {
    for (size_t size : {0, 1, 2, 257, 258, 259, 32767, 32768, 32769, 65535, 65536, 65537, 98305})
        for (Kind kind : {Kind::Runs, Kind::Window, Kind::Random})
            for (int level : {0, 1, 9}) {
                const Bytes data = samples::Make(kind, size, uint32_t(size));
                ExpectInflatesTo(samples::Deflate(data, level, Z_DEFAULT_STRATEGY, -15), data,
                                 false,
                                 std::string(samples::KindName(kind)) + " size " +
                                     std::to_string(size) + " level " + std::to_string(level));
            }
}

// A preset dictionary, as MSZIP blocks have the blocks before them: matches reach into it from
// the first byte, and one longer than 32 KiB only lends its last 32 KiB.
TEST(InflateAgainstZlib, PresetDictionaries) {
    const Bytes text = samples::Make(Kind::Text, 60000, 5);
    for (size_t dictSize : {1, 300, 32767, 32768, 40000}) {
        const Bytes dictionary(text.begin(), text.begin() + long(dictSize));
        const Bytes data(text.begin() + long(dictSize), text.begin() + long(dictSize) + 20000);
        for (int level : {1, 9}) {
            const Bytes stream = samples::Deflate(data, level, Z_DEFAULT_STRATEGY, -15, 8,
                                                  dictionary);
            const std::string what = "dictionary " + std::to_string(dictSize) + " level " +
                                     std::to_string(level);
            ExpectInflatesTo(stream, data, false, what, dictionary);
            // Without its dictionary the same stream reaches back before the start (one byte
            // of dictionary is not worth a match to the encoder).
            const Both alone = Inflate(stream, data.size(), false);
            if (dictSize > 1) {
                EXPECT_EQ(alone.own.status, Status::Corrupt) << what;
            }
            ExpectSame(alone, what + " without it");
        }
    }
}

// Asked for fewer bytes than the stream holds, both stop at the same byte, with what follows
// read only as far as needs no output; asked for more, both report the stream's end short of it.
TEST(InflateAgainstZlib, OutputSmallerOrLargerThanTheStream) {
    for (Kind kind : {Kind::Text, Kind::Runs, Kind::Random})
        for (int level : {0, 1, 9})
            for (bool wrapper : {false, true}) {
                const Bytes data = samples::Make(kind, 40000, 7);
                const Bytes stream = samples::Deflate(data, level, Z_DEFAULT_STRATEGY,
                                                      wrapper ? 15 : -15);
                for (size_t capacity : {size_t(0), size_t(1), size_t(258), size_t(32768),
                                        data.size() - 1, data.size() + 1, data.size() + 100000}) {
                    const std::string what = std::string(samples::KindName(kind)) + " level " +
                                             std::to_string(level) + (wrapper ? " zlib" : " raw") +
                                             " capacity " + std::to_string(capacity);
                    const Both b = Inflate(stream, capacity, wrapper);
                    ExpectSame(b, what);
                    const size_t expected = std::min(capacity, data.size());
                    EXPECT_EQ(b.own.produced, expected) << what;
                    EXPECT_TRUE(std::equal(b.ownOut.begin(), b.ownOut.end(), data.begin())) << what;
                    EXPECT_EQ(b.own.ended, capacity >= data.size()) << what;
                }
            }
}

// Every cut of streams with stored, fixed and dynamic blocks: both say the input ran out
// having written the same bytes, or, once every byte is written (a cut in the last block's end
// code or in the zlib check), that the output is full.
TEST(InflateAgainstZlib, EveryTruncatedPrefix) {
    const Bytes data = samples::Make(Kind::Text, 1500, 11);
    const struct {
        int level, strategy;
        const char* name;
    } encodings[] = {{0, Z_DEFAULT_STRATEGY, "stored"},
                     {6, Z_FIXED, "fixed"},
                     {9, Z_DEFAULT_STRATEGY, "dynamic"},
                     {6, Z_HUFFMAN_ONLY, "huffman_only"}};
    for (const auto& e : encodings)
        for (bool wrapper : {false, true}) {
            const Bytes stream = samples::Deflate(data, e.level, e.strategy, wrapper ? 15 : -15);
            for (size_t cut = 0; cut < stream.size(); ++cut) {
                const Bytes prefix(stream.begin(), stream.begin() + long(cut));
                const std::string what = std::string(e.name) + (wrapper ? " zlib" : " raw") +
                                         " cut at " + std::to_string(cut);
                const Both b = Inflate(prefix, data.size(), wrapper);
                EXPECT_EQ(b.own.status,
                          b.own.produced == data.size() ? Status::Ok : Status::UnexpectedEnd)
                    << what << ": " << b.own.reason;
                EXPECT_FALSE(b.own.ended) << what;
                ExpectSame(b, what);
            }
        }
}

// One Inflater, as the MSZIP reader keeps one: each call starts afresh whatever came before.
TEST(Inflater, KeepsNothingFromOneCallToTheNext) {
    const Bytes a = samples::Make(Kind::Text, 30000, 1), b = samples::Make(Kind::Records, 30000, 2);
    inflating::Inflater inflater;
    const Bytes rawA = samples::Deflate(a, 9, Z_DEFAULT_STRATEGY, -15),
                zlibB = samples::Deflate(b, 9, Z_DEFAULT_STRATEGY, 15);
    for (int round = 0; round < 2; ++round) {
        Bytes out(a.size());
        inflating::Result r = inflater.Raw(rawA.data(), rawA.size(), out.data(), 0, out.size());
        EXPECT_TRUE(r.status == Status::Ok && r.ended && out == a)
            << inflating::Implementation() << ": " << r.reason;
        out.assign(b.size(), 0);
        r = inflater.Zlib(zlibB.data(), zlibB.size(), out.data(), out.size());
        EXPECT_TRUE(r.status == Status::Ok && r.ended && out == b)
            << inflating::Implementation() << ": " << r.reason;
        // A corrupt stream between two good ones.
        const Bytes bad = {0x07};
        r = inflater.Raw(bad.data(), bad.size(), out.data(), 0, out.size());
        EXPECT_EQ(r.status, Status::Corrupt);
    }
}

// Code-length symbols written with a complete code-length code over all 19 symbols (0..12 in
// four bits, 13..18 in five).
struct LengthSymbol {
    unsigned symbol, extra;
};
BitWriter DynamicHeader(BitWriter w, bool final, unsigned litCount, unsigned distCount,
                        const std::vector<LengthSymbol>& symbols) {
    static const unsigned order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
    std::vector<int> clLengths(19);
    for (int s = 0; s < 19; ++s) clLengths[s] = s < 13 ? 4 : 5;
    const std::vector<uint32_t> codes = samples::CanonicalCodes(clLengths);
    w.Bits(final, 1).Bits(2, 2).Bits(litCount - 257, 5).Bits(distCount - 1, 5).Bits(19 - 4, 4);
    for (unsigned s : order) w.Bits(unsigned(clLengths[s]), 3);
    for (const LengthSymbol& l : symbols) {
        w.Code(codes[l.symbol], clLengths[l.symbol]);
        if (l.symbol == 16) w.Bits(l.extra, 2);
        if (l.symbol == 17) w.Bits(l.extra, 3);
        if (l.symbol == 18) w.Bits(l.extra, 7);
    }
    return w;
}
// Lengths written one symbol each.
std::vector<LengthSymbol> Plain(const std::vector<int>& lengths) {
    std::vector<LengthSymbol> out;
    for (int l : lengths) out.push_back({unsigned(l), 0});
    return out;
}
// 257 literal/length lengths: the given symbols at their lengths, every other one unused.
std::vector<int> LitLengths(std::initializer_list<std::pair<unsigned, int>> used,
                            unsigned count = 257) {
    std::vector<int> lengths(count, 0);
    for (const auto& u : used) lengths[u.first] = u.second;
    return lengths;
}
std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct BadStream {
    const char* name;
    Bytes bytes;
    bool zlibWrapper;
    size_t history;  // dictionary bytes before the output
    Status status;
    const char* reason;  // in our decoder's words
    long offset;         // where ours places the fault; -1: not checked
};

std::vector<BadStream> BadStreams() {
    // Literals 'a' (2 bits), end of block (2), length 3 (symbol 257, 2 bits), 'b' (2): codes
    // 00 'a', 01 'b', 10 end, 11 length 3, in canonical order of symbol.
    const std::vector<int> fourLits = LitLengths({{'a', 2}, {'b', 2}, {256, 2}, {257, 2}}, 258);
    auto header = [](const std::vector<int>& lit, const std::vector<int>& dist) {
        return DynamicHeader(BitWriter(), true, unsigned(lit.size()), unsigned(dist.size()),
                             Plain(Join(lit, dist)));
    };
    const uint8_t z0 = 0x78,
                  z1 = 0x9c;  // a valid zlib header: deflate, 32 KiB window, no dictionary
    std::vector<BadStream> bad = {
        {"block type 3", BitWriter().Bits(1, 1).Bits(3, 2).Done(), false, 0, Status::Corrupt,
         "invalid block type", 0},
        {"block type 3 after a stored block",
         BitWriter()
             .Bits(0, 1)
             .Bits(0, 2)
             .Byte(3)
             .Byte(0)
             .Byte(0xfc)
             .Byte(0xff)
             .Byte('x')
             .Byte('y')
             .Byte('z')
             .Bits(1, 1)
             .Bits(3, 2)
             .Done(),
         false, 0, Status::Corrupt, "invalid block type", 8},
        {"stored length not matching its complement",
         BitWriter().Bits(1, 1).Bits(0, 2).Byte(5).Byte(0).Byte(0).Byte(0).Done(), false, 0,
         Status::Corrupt, "does not match its complement", 4},
        {"stored block longer than the input",
         BitWriter().Bits(1, 1).Bits(0, 2).Byte(5).Byte(0).Byte(0xfa).Byte(0xff).Byte('x').Done(),
         false, 0, Status::UnexpectedEnd, "input ends", 6},
        {"nothing at all", {}, false, 0, Status::UnexpectedEnd, "input ends", 0},
        {"286 literal/length symbols plus one",
         BitWriter().Bits(1, 1).Bits(2, 2).Bits(30, 5).Bits(0, 5).Bits(0, 4).Bits(0, 24).Done(),
         false, 0, Status::Corrupt, "too many length or distance symbols", 2},
        {"31 distance symbols",
         BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(30, 5).Bits(0, 4).Bits(0, 24).Done(),
         false, 0, Status::Corrupt, "too many length or distance symbols", 2},
        {"code-length code oversubscribed",
         BitWriter()
             .Bits(1, 1)
             .Bits(2, 2)
             .Bits(0, 5)
             .Bits(0, 5)
             .Bits(0, 4)
             .Bits(1, 3)
             .Bits(1, 3)
             .Bits(1, 3)
             .Bits(0, 3)
             .Bits(0, 16)
             .Done(),
         false, 0, Status::Corrupt, "invalid code lengths code", -1},
        {"code-length code incomplete",
         BitWriter()
             .Bits(1, 1)
             .Bits(2, 2)
             .Bits(0, 5)
             .Bits(0, 5)
             .Bits(0, 4)
             .Bits(2, 3)
             .Bits(2, 3)
             .Bits(2, 3)
             .Bits(0, 3)
             .Bits(0, 16)
             .Done(),
         false, 0, Status::Corrupt, "invalid code lengths code", -1},
        {"repeat of the previous length first",
         DynamicHeader(BitWriter(), true, 257, 1, {{16, 0}}).Bits(0, 16).Done(), false, 0,
         Status::Corrupt, "no length before it", -1},
        {"repeat past the last symbol",
         DynamicHeader(BitWriter(), true, 257, 1, {{18, 127}, {18, 127}, {1, 0}})
             .Bits(0, 16)
             .Done(),
         false, 0, Status::Corrupt, "past the last symbol", -1},
        {"no end-of-block code",
         header(LitLengths({{'a', 1}, {'b', 1}}), {1, 1}).Bits(0, 16).Done(), false, 0,
         Status::Corrupt, "no end-of-block code", -1},
        {"literal/length code oversubscribed",
         header(LitLengths({{'a', 1}, {'b', 1}, {256, 1}}), {1, 1}).Bits(0, 16).Done(), false, 0,
         Status::Corrupt, "invalid literal/length code lengths", -1},
        {"literal/length code incomplete",
         header(LitLengths({{'a', 2}, {'b', 2}, {256, 2}}), {1, 1}).Bits(0, 16).Done(), false, 0,
         Status::Corrupt, "invalid literal/length code lengths", -1},
        {"distance code oversubscribed", header(fourLits, {1, 1, 1}).Bits(0, 16).Done(), false, 0,
         Status::Corrupt, "invalid distance code lengths", -1},
        {"distance code incomplete beyond one code", header(fourLits, {2, 2, 2}).Bits(0, 16).Done(),
         false, 0, Status::Corrupt, "invalid distance code lengths", -1},
        // One distance code of one bit is allowed (an encoder's lone distance); the other bit is not a code.
        {"the code missing from a lone distance code",
         header(fourLits, {1}).Code(0, 2).Code(3, 2).Code(1, 1).Code(2, 2).Done(), false, 0,
         Status::Corrupt, "invalid distance code", -1},
        {"a distance with no distance codes at all",
         header(fourLits, {0}).Code(0, 2).Code(3, 2).Code(0, 1).Code(2, 2).Done(), false, 0,
         Status::Corrupt, "invalid distance code", -1},
        {"fixed literal/length 286", BitWriter().Bits(1, 1).Bits(1, 2).Fixed(286).Fixed(256).Done(),
         false, 0, Status::Corrupt, "invalid literal/length code", 1},
        {"fixed literal/length 287",
         BitWriter().Bits(1, 1).Bits(1, 2).Fixed('a').Fixed(287).Fixed(256).Done(), false, 0,
         Status::Corrupt, "invalid literal/length code", 2},
        {"fixed distance 30",
         BitWriter()
             .Bits(1, 1)
             .Bits(1, 2)
             .Fixed('a')
             .Fixed(257)
             .FixedDistance(30)
             .Fixed(256)
             .Done(),
         false, 0, Status::Corrupt, "invalid distance code", -1},
        {"fixed distance 31",
         BitWriter()
             .Bits(1, 1)
             .Bits(1, 2)
             .Fixed('a')
             .Fixed(257)
             .FixedDistance(31)
             .Fixed(256)
             .Done(),
         false, 0, Status::Corrupt, "invalid distance code", -1},
        {"distance before the first byte",
         BitWriter().Bits(1, 1).Bits(1, 2).Fixed('a').Fixed(257).FixedDistance(1).Fixed(256).Done(),
         false, 0, Status::Corrupt, "reaches back before the start", 2},
        {"distance before the dictionary",
         BitWriter().Bits(1, 1).Bits(1, 2).Fixed(257).FixedDistance(4).Bits(0, 1).Fixed(256).Done(),
         false, 4, Status::Corrupt, "reaches back before the start", -1},
        {"dynamic block cut inside its header", BitWriter().Bits(1, 1).Bits(2, 2).Bits(0, 5).Done(),
         false, 0, Status::UnexpectedEnd, "input ends", -1},
        {"fixed block without its end",
         BitWriter().Bits(1, 1).Bits(1, 2).Fixed('a').Fixed('b').Done(), false, 0,
         Status::UnexpectedEnd, "input ends", -1},
        {"zlib header check",
         {0x78, 0x9d, 0x03, 0x00},
         true,
         0,
         Status::Corrupt,
         "header check",
         0},
        {"zlib method 7",
         {0x77, 0x85, 0x03, 0x00},
         true,
         0,
         Status::Corrupt,
         "unknown compression method",
         0},
        {"zlib 64 KiB window",
         {0x88, 0x98, 0x03, 0x00},
         true,
         0,
         Status::Corrupt,
         "window larger than 32 KiB",
         0},
        {"zlib preset dictionary",
         {0x78, 0xbb, 0, 0, 0, 1, 0x03, 0x00},
         true,
         0,
         Status::Corrupt,
         "preset dictionary",
         -1},
        {"zlib header alone", {z0}, true, 0, Status::UnexpectedEnd, "input ends", -1},
        {"zlib without its check",
         {z0, z1, 0x4b, 0x04, 0x00},
         true,
         0,
         Status::UnexpectedEnd,
         "input ends",
         -1},
        // "a", with the check of "b".
        {"zlib check of other data",
         {z0, z1, 0x4b, 0x04, 0x00, 0x00, 0x63, 0x00, 0x63},
         true,
         0,
         Status::Corrupt,
         "Adler-32",
         5},
    };
    return bad;
}

TEST(Inflate, RefusesMalformedStreamsWithTheirReason) {
    for (const BadStream& bad : BadStreams()) {
        const Bytes history(bad.history, 'h');
        const Both b = Inflate(bad.bytes, 16, bad.zlibWrapper, history);
        EXPECT_EQ(b.own.status, bad.status) << bad.name << ": " << b.own.reason;
        EXPECT_NE(std::string(b.own.reason).find(bad.reason), std::string::npos)
            << bad.name << ": " << b.own.reason;
        if (bad.offset >= 0) {
            EXPECT_EQ(b.own.offset, size_t(bad.offset)) << bad.name;
        }
        EXPECT_LE(b.own.offset, bad.bytes.size()) << bad.name;
        // zlib refuses each for the same kind of cause.
        EXPECT_EQ(b.zlib.status, bad.status) << bad.name << ": zlib says " << b.zlib.reason;
    }
}

// The fixtures the table above is written with make what they claim when nothing is wrong.
TEST(Inflate, TheBadStreamsWritersMakeGoodStreamsToo) {
    const std::vector<int> fourLits = LitLengths({{'a', 2}, {'b', 2}, {256, 2}, {257, 2}}, 258);
    const Bytes dynamic = DynamicHeader(BitWriter(), true, 258, 2, Plain(Join(fourLits, {0, 1})))
                              .Code(0, 2)
                              .Code(1, 2)
                              .Code(3, 2)
                              .Code(0, 1)
                              .Code(2, 2)
                              .Done();  // a b, copy 3 from 2 back
    const Bytes fixed = BitWriter()
                            .Bits(1, 1)
                            .Bits(1, 2)
                            .Fixed('a')
                            .Fixed('b')
                            .Fixed(257)
                            .FixedDistance(1)
                            .Fixed(256)
                            .Done();
    for (const Bytes& s : {dynamic, fixed}) {
        const Both b = Inflate(s, 5, false);
        EXPECT_EQ(b.own.status, Status::Ok) << b.own.reason;
        EXPECT_TRUE(b.own.ended);
        EXPECT_EQ(std::string(b.ownOut.begin(), b.ownOut.end()), "ababa");
        ExpectSame(b, "fixture");
    }
    // "a" in the zlib wrapper, its check as zlib computes it.
    Bytes zlibGood = {0x78, 0x9c, 0x4b, 0x04, 0x00, 0, 0, 0, 0};
    const uint32_t check = uint32_t(adler32(1, reinterpret_cast<const Bytef*>("a"), 1));
    for (int i = 0; i < 4; ++i) zlibGood[5 + i] = uint8_t(check >> (24 - 8 * i));
    const Both z = Inflate(zlibGood, 1, true);
    EXPECT_EQ(z.own.status, Status::Ok) << z.own.reason;
    EXPECT_TRUE(z.own.ended);
    EXPECT_EQ(std::string(z.ownOut.begin(), z.ownOut.end()), "a");
}

TEST(Checksums, MatchZlibsAtEveryLengthAndAlignment) {
    const Bytes data = samples::Make(Kind::Random, 300000, 13);
    const Bytes ones(1 << 20, 0xff);  // the largest sums Adler-32 can meet
    for (size_t start = 0; start < 8; ++start)
        for (size_t size :
             {0, 1, 3, 7, 8, 9, 15, 16, 63, 64, 65, 5551, 5552, 5553, 100003, 299990}) {
            const uint8_t* p = data.data() + start;
            EXPECT_EQ(inflating::own::Crc32(0, p, size), uint32_t(crc32(0, p, uInt(size))))
                << start << "+" << size;
            EXPECT_EQ(inflating::own::Adler32(1, p, size), uint32_t(adler32(1, p, uInt(size))))
                << start << "+" << size;
            EXPECT_EQ(inflating::Crc32(0, p, size), uint32_t(crc32(0, p, uInt(size))))
                << start << "+" << size;
        }
    EXPECT_EQ(inflating::own::Adler32(1, ones.data(), ones.size()),
              uint32_t(adler32(1, ones.data(), uInt(ones.size()))));
    // Carried on from a value so far, as PNG's chunk CRCs and zlib's running check are.
    const uint32_t crcHead = inflating::own::Crc32(0, data.data(), 1001);
    EXPECT_EQ(inflating::own::Crc32(crcHead, data.data() + 1001, 5000),
              uint32_t(crc32(0, data.data(), 6001)));
    const uint32_t adlerHead = inflating::own::Adler32(1, ones.data(), 7000);
    EXPECT_EQ(inflating::own::Adler32(adlerHead, ones.data(), 9000),
              uint32_t(adler32(1, ones.data(), 16000)));
}

}  // namespace
