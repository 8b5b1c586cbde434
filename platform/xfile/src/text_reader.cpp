// The text encoding's reader (text_reader.h): whitespace, comments, separators, numbers,
// strings, names, GUIDs and brace matching. Numbers take a fast exact path (a mantissa below
// 2^24 and a power of ten up to 10^10 are both exact floats, so one IEEE operation rounds
// correctly) and fall back to std::from_chars otherwise.
//
// Large arrays are parsed on several threads: one quick pass finds where every thread's share
// of tokens starts (tokens are runs of non-separator bytes, so no number needs parsing), then
// the threads parse their shares straight into place. Anything unusual in the scanned extent
// (a brace, a string, a malformed number) sends the whole array back to the one-thread path,
// which reports errors exactly as it always does.
#include "text_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <string>

namespace xfile {
namespace detail {

namespace {

enum : uint8_t { kSpace = 1, kSep = 2, kDigit = 4, kNameStart = 8, kName = 16, kNumChar = 32 };

constexpr bool IsStructure(int i) {
    for (const char* s = "{};,\"<>#/"; *s; ++s)
        if (*s == i) return true;
    return false;
}

struct CharTable {
    uint8_t c[256];
    constexpr CharTable() : c() {
        for (int i = 0; i < 256; ++i) {
            uint8_t v = 0;
            if (i == ' ' || i == '\t' || i == '\r' || i == '\n' || i == '\f' || i == '\v' || i == 0)
                v |= kSpace;
            if (i == ',' || i == ';') v |= kSep;
            if (i >= '0' && i <= '9') v |= kDigit | kName | kNumChar;
            if ((i >= 'a' && i <= 'z') || (i >= 'A' && i <= 'Z') || i == '_' || i >= 0x80)
                v |= kNameStart | kName;
            if (i == '-' || i == '.' || i == '+') v |= kName | kNumChar;
            if (i == 'e' || i == 'E') v |= kNumChar;
            // Anything else printable that is not structure may appear inside a name.
            if (i > ' ' && i < 0x7f && !(v & (kDigit | kNameStart)) && !IsStructure(i)) v |= kName;
            c[i] = v;
        }
    }
};
constexpr CharTable kChars;

inline uint8_t Cls(char ch) { return kChars.c[uint8_t(ch)]; }

constexpr float kPow10f[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

}  // namespace

// Parses a float at p (no leading separators). On success advances p.
static bool ParseFloatAt(const char*& p, const char* end, float* out) {
    const char* s = p;
    bool neg = false;
    if (s < end && (*s == '-' || *s == '+')) {
        neg = *s == '-';
        ++s;
    }
    const char* numStart = s;
    uint64_t m = 0;
    int sig = 0;
    int exp10 = 0;
    bool any = false, exact = true;
    while (s < end && unsigned(*s - '0') < 10) {
        any = true;
        if (sig < 19) {
            m = m * 10 + unsigned(*s - '0');
            if (m) ++sig;
        } else {
            if (exp10 < 1000000)
                ++exp10;  // digits past the 19th only scale; keep the count bounded
            exact = false;
        }
        ++s;
    }
    if (s < end && *s == '.') {
        ++s;
        while (s < end && unsigned(*s - '0') < 10) {
            any = true;
            if (sig < 19) {
                m = m * 10 + unsigned(*s - '0');
                if (m) ++sig;
                if (exp10 > -1000000) --exp10;
            } else {
                exact = false;
            }
            ++s;
        }
    }
    if (!any) return false;
    // Microsoft C runtimes print non-finite values as 1.#INF00, 1.#QNAN0, -1.#IND00; some
    // exporters wrote those into files. Read them as infinity and NaN rather than refuse the file.
    if (s < end && *s == '#' && s[-1] == '.') {
        const char* w = s + 1;
        while (w < end && ((*w >= 'A' && *w <= 'Z') || (*w >= '0' && *w <= '9'))) ++w;
        std::string_view word(s + 1, size_t(w - s - 1));
        if (word.substr(0, 3) == "INF" || word.substr(0, 4) == "QNAN" ||
            word.substr(0, 4) == "SNAN" || word.substr(0, 3) == "IND") {
            float f = word[0] == 'I' && word[1] == 'N' && word[2] == 'F'
                          ? std::numeric_limits<float>::infinity()
                          : std::numeric_limits<float>::quiet_NaN();
            *out = neg ? -f : f;
            p = w;
            return true;
        }
        return false;
    }
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char* e = s + 1;
        bool eneg = false;
        if (e < end && (*e == '-' || *e == '+')) {
            eneg = *e == '-';
            ++e;
        }
        if (e >= end || unsigned(*e - '0') >= 10) return false;
        int ev = 0;
        while (e < end && unsigned(*e - '0') < 10) {
            if (ev < 100000) ev = ev * 10 + (*e - '0');
            ++e;
        }
        exp10 += eneg ? -ev : ev;
        s = e;
    }
    // The token must end here: "12abc" is not a number.
    if (s < end && (Cls(*s) & (kName | kNumChar))) return false;
    float f;
    if (exact && m < (1u << 24) && exp10 >= -10 && exp10 <= 10) {
        f = float(m);
        f = exp10 < 0 ? f / kPow10f[-exp10] : f * kPow10f[exp10];
    } else {
#if defined(__cpp_lib_to_chars)
        auto r = std::from_chars(numStart, s, f);
        if (r.ec == std::errc::result_out_of_range) {
            // Overflow or underflow: what strtof gives (infinity or zero).
            f = (exp10 > 0) ? std::numeric_limits<float>::infinity() : 0.0f;
        } else if (r.ec != std::errc() || r.ptr != s) {
            return false;
        }
#else
        // A standard library without floating-point from_chars (the web build's): strtof,
        // correctly rounded as well, on a terminated copy of the token. Its decimal point is
        // the C locale's, which such a build never changes.
        const std::string token(numStart, s);
        char* stop = nullptr;
        errno = 0;
        f = std::strtof(token.c_str(), &stop);
        if (stop != token.c_str() + token.size()) return false;
        if (errno == ERANGE) f = (exp10 > 0) ? std::numeric_limits<float>::infinity() : 0.0f;
#endif
    }
    *out = neg ? -f : f;
    p = s;
    return true;
}

static bool ParseUIntAt(const char*& p, const char* end, uint32_t* out) {
    const char* s = p;
    if (s < end && *s == '+') ++s;
    if (s >= end || unsigned(*s - '0') >= 10) return false;
    uint64_t v = 0;
    while (s < end && unsigned(*s - '0') < 10) {
        v = v * 10 + unsigned(*s - '0');
        if (v > 0xffffffffull) return false;
        ++s;
    }
    if (s < end && (Cls(*s) & (kName | kNumChar))) return false;
    *out = uint32_t(v);
    p = s;
    return true;
}

// Past characters of the classes given and comments.
void TextReader::Skip(unsigned classes) {
    for (;;) {
        while (p_ < end_ && (Cls(*p_) & classes)) ++p_;
        if (p_ >= end_) return;
        if (*p_ == '#' || (*p_ == '/' && p_ + 1 < end_ && p_[1] == '/')) {
            const void* nl = std::memchr(p_, '\n', size_t(end_ - p_));
            p_ = nl ? static_cast<const char*>(nl) + 1 : end_;
            continue;
        }
        return;
    }
}

void TextReader::SkipWs() { Skip(kSpace); }

void TextReader::SkipSeps() { Skip(kSpace | kSep); }

bool TextReader::ReadNameToken(std::string_view* name) {
    const char* s = p_;
    while (p_ < end_ && (Cls(*p_) & kName)) ++p_;
    if (p_ == s) return Fail(Status::Corrupt, p_, "expected a name");
    *name = std::string_view(s, size_t(p_ - s));
    return true;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// <xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx>, p_ at '<'.
bool TextReader::ReadGuidToken(Guid* guid) {
    const char* at = p_;
    static const int kGroups[5] = {8, 4, 4, 4, 12};
    const char* s = p_ + 1;
    uint8_t bytes[16];
    int nb = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0) {
            if (s >= end_ || *s != '-') return Fail(Status::Corrupt, at, "malformed GUID");
            ++s;
        }
        for (int i = 0; i < kGroups[g]; i += 2) {
            if (end_ - s < 2) return Fail(Status::UnexpectedEnd, s, "input ends inside a GUID");
            int hi = HexValue(s[0]), lo = HexValue(s[1]);
            if (hi < 0 || lo < 0) return Fail(Status::Corrupt, at, "malformed GUID");
            bytes[nb++] = uint8_t(hi * 16 + lo);
            s += 2;
        }
    }
    if (s >= end_ || *s != '>') return Fail(Status::Corrupt, at, "malformed GUID");
    p_ = s + 1;
    guid->data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
                  bytes[3];
    guid->data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid->data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(guid->data4, bytes + 8, 8);
    return true;
}

Sym TextReader::NextStructural(std::string_view* name) {
    SkipSeps();
    last_ = p_;
    if (p_ >= end_) return Sym::End;
    char c = *p_;
    if (c == '{') {
        ++p_;
        return Sym::Open;
    }
    if (c == '}') {
        ++p_;
        return Sym::Close;
    }
    if (Cls(c) & kNameStart) {
        const char* at = p_;
        if (!ReadNameToken(name)) return Sym::Bad;
        if (IEquals(*name, "template")) {
            // template Name { <GUID> members [restrictions] }
            SkipWs();
            std::string_view tname;
            if (!ReadNameToken(&tname)) return Sym::Bad;
            SkipWs();
            if (p_ >= end_)
                return Fail(Status::UnexpectedEnd, p_, "input ends in a template"), Sym::Bad;
            if (*p_ != '{')
                return Fail(Status::Corrupt, p_, "expected '{' after template name"), Sym::Bad;
            ++p_;
            if (!SkipBody()) return Sym::Bad;
            (void)at;
            return Sym::Template;
        }
        return Sym::Name;
    }
    if (c == '<') {
        Fail(Status::Corrupt, p_, "unexpected GUID");
        return Sym::Bad;
    }
    if (c == '>') {
        Fail(Status::Corrupt, p_, "unexpected '>'");
        return Sym::Bad;
    }
    return Sym::Data;
}

bool TextReader::ReadObjectHeader(std::string_view* name, Guid* guid, bool* hasGuid) {
    *hasGuid = false;
    *name = std::string_view();
    SkipWs();
    if (p_ < end_ && *p_ != '{' && (Cls(*p_) & kName)) {
        if (!ReadNameToken(name)) return false;
        SkipWs();
    }
    if (p_ >= end_) return Fail(Status::UnexpectedEnd, p_, "input ends before an object's '{'");
    if (*p_ != '{') return Fail(Status::Corrupt, p_, "expected '{'");
    ++p_;
    SkipWs();
    if (p_ < end_ && *p_ == '<') {
        if (!ReadGuidToken(guid)) return false;
        *hasGuid = true;
    }
    return true;
}

bool TextReader::ReadReferenceBody(std::string_view* name, Guid* guid, bool* hasGuid) {
    *hasGuid = false;
    *name = std::string_view();
    SkipSeps();
    if (p_ < end_ && (Cls(*p_) & kName)) {
        if (!ReadNameToken(name)) return false;
        SkipSeps();
    }
    if (p_ < end_ && *p_ == '<') {
        if (!ReadGuidToken(guid)) return false;
        *hasGuid = true;
        SkipSeps();
    }
    if (p_ >= end_) return Fail(Status::UnexpectedEnd, p_, "input ends inside a reference");
    if (*p_ != '}') return Fail(Status::Corrupt, p_, "expected '}' to close a reference");
    ++p_;
    if (name->empty() && !*hasGuid) return Fail(Status::Corrupt, p_ - 1, "empty reference");
    return true;
}

bool TextReader::SkipBody() {
    const char* open = p_ - 1;
    size_t depth = 1;
    while (p_ < end_) {
        char c = *p_;
        if (c == '{') {
            ++depth;
            ++p_;
        } else if (c == '}') {
            ++p_;
            if (--depth == 0) return true;
        } else if (c == '"') {
            const void* q = std::memchr(p_ + 1, '"', size_t(end_ - p_ - 1));
            if (!q) break;
            p_ = static_cast<const char*>(q) + 1;
        } else if (c == '#' || (c == '/' && p_ + 1 < end_ && p_[1] == '/')) {
            const void* nl = std::memchr(p_, '\n', size_t(end_ - p_));
            p_ = nl ? static_cast<const char*>(nl) + 1 : end_;
        } else {
            ++p_;
        }
    }
    return Fail(Status::UnexpectedEnd, open, "input ends before this object's closing '}'");
}

bool TextReader::SkipDataToken() {
    SkipSeps();
    if (p_ >= end_) return Fail(Status::UnexpectedEnd, p_, "input ends");
    if (*p_ == '"') {
        std::string tmp;
        return ReadString(&tmp);
    }
    const char* s = p_;
    while (p_ < end_ && (Cls(*p_) & (kName | kNumChar))) ++p_;
    if (p_ == s) return Fail(Status::Corrupt, p_, "unexpected character");
    return true;
}

bool TextReader::ReadUInt(uint32_t* v) {
    SkipSeps();
    last_ = p_;
    if (p_ >= end_)
        return Fail(Status::UnexpectedEnd, p_, "input ends where an integer was expected");
    if (!ParseUIntAt(p_, end_, v)) return Fail(Status::Corrupt, p_, "expected an integer");
    return true;
}

bool TextReader::ReadFloat(float* v) {
    SkipSeps();
    if (p_ >= end_)
        return Fail(Status::UnexpectedEnd, p_, "input ends where a number was expected");
    if (!ParseFloatAt(p_, end_, v)) return Fail(Status::Corrupt, p_, "expected a number");
    return true;
}

// n numbers: on the workers when there are enough of them and they take them, else one at a
// time on this thread.
template <class T>
bool TextReader::ReadNumbers(T* out, size_t n, bool (TextReader::*parallel)(T*, size_t, bool*),
                             bool (TextReader::*one)(T*)) {
    if (threads_ > 1 && n >= minParallel_) {
        bool done = false;
        if (!(this->*parallel)(out, n, &done)) return false;
        if (done) return true;
    }
    for (size_t i = 0; i < n; ++i)
        if (!(this->*one)(out + i)) return false;
    return true;
}

bool TextReader::ReadFloats(float* out, size_t n) {
    return ReadNumbers(out, n, &TextReader::ReadFloatsParallel, &TextReader::ReadFloat);
}

bool TextReader::ReadUInts(uint32_t* out, size_t n) {
    return ReadNumbers(out, n, &TextReader::ReadUIntsParallel, &TextReader::ReadUInt);
}

bool TextReader::ReadFaces(uint32_t nFaces, uint32_t limit, Array<uint32_t>* sizes,
                           Array<uint32_t>* indices, uint32_t* maxIndex) {
    *maxIndex = 0;
    if (threads_ > 1 && nFaces >= minParallel_ / 2) {
        bool done = false;
        if (!ReadFacesParallel(nFaces, limit, sizes, indices, maxIndex, &done)) return false;
        if (done) return true;
    }
    sizes->resize(nFaces);
    uint32_t mx = 0;
    for (uint32_t f = 0; f < nFaces; ++f) {
        uint32_t k;
        if (!ReadUInt(&k)) return false;
        if (!CanHold(k)) return Fail(Status::TooLarge, p_, "face corner count exceeds the input");
        (*sizes)[f] = k;
        size_t base = indices->size();
        indices->resize(base + k);
        uint32_t* dst = indices->data() + base;
        for (uint32_t i = 0; i < k; ++i) {
            if (!ReadUInt(dst + i)) return false;
            if (dst[i] >= limit)
                return FailAtLast(Status::IndexOutOfRange,
                                  "face " + std::to_string(f) + " refers to vertex " +
                                      std::to_string(dst[i]) + " of " + std::to_string(limit));
            if (dst[i] > mx) mx = dst[i];
        }
    }
    *maxIndex = mx;
    return true;
}

bool TextReader::ReadString(std::string* s) {
    SkipSeps();
    if (p_ >= end_)
        return Fail(Status::UnexpectedEnd, p_, "input ends where a string was expected");
    if (*p_ != '"') return Fail(Status::Corrupt, p_, "expected a string");
    const char* open = p_;
    ++p_;
    s->clear();
    while (p_ < end_) {
        char c = *p_;
        if (c == '"') {
            ++p_;
            return true;
        }
        // The platform hands texture names out as stored: a doubled backslash stays doubled
        // (Windows' own path handling reads it as one separator). It still pairs up, so that
        // "C:\\" ends at its quote; an escaped quote is taken as a quote.
        if (c == '\\' && p_ + 1 < end_ && (p_[1] == '\\' || p_[1] == '"')) {
            if (p_[1] == '\\') s->push_back('\\');
            s->push_back(p_[1]);
            p_ += 2;
            continue;
        }
        s->push_back(c);
        ++p_;
    }
    return Fail(Status::UnexpectedEnd, open, "input ends inside a string");
}

namespace {

// Skips separators and comments from p; returns the start of the next token or nullptr when
// the next thing is not a token (structure, a string, the end of input).
inline const char* NextToken(const char* p, const char* end) {
    for (;;) {
        while (p < end && (Cls(*p) & (kSpace | kSep))) ++p;
        if (p >= end) return nullptr;
        if (*p == '#' || (*p == '/' && p + 1 < end && p[1] == '/')) {
            const void* nl = std::memchr(p, '\n', size_t(end - p));
            if (!nl) return nullptr;
            p = static_cast<const char*>(nl) + 1;
            continue;
        }
        return (Cls(*p) & (kName | kNumChar)) ? p : nullptr;
    }
}

inline const char* TokenEnd(const char* p, const char* end) {
    while (p < end && (Cls(*p) & (kName | kNumChar))) ++p;
    return p;
}

inline const char* SkipSepsAt(const char* p, const char* end) {
    for (;;) {
        while (p < end && (Cls(*p) & (kSpace | kSep))) ++p;
        if (p < end && (*p == '#' || (*p == '/' && p + 1 < end && p[1] == '/'))) {
            const void* nl = std::memchr(p, '\n', size_t(end - p));
            p = nl ? static_cast<const char*>(nl) + 1 : end;
            continue;
        }
        return p;
    }
}

template <class F>
void RunShares(Workers* workers, size_t shares, F body) {
    workers->Run(shares, [&body](size_t t) { body(t); });
}

}  // namespace

namespace {

// One byte range of a number run, scanned on its own thread.
struct Chunk {
    const char* begin;
    const char* end;
    const char* stop;   // first byte that cannot be part of a number array, or end
    size_t tokens;      // tokens starting in [begin, stop)
    size_t firstToken;  // index of its first token in the run
};

inline bool IsNumByte(char c) { return Cls(c) & kNumChar; }
inline bool InToken(char c) { return Cls(c) & (kNumChar | kName); }

inline uint8_t NumByte(uint8_t c) {
    return uint8_t((uint8_t(c - '0') < 10) | (c == '.') | (c == '-') | (c == '+') |
                   ((c | 0x20) == 'e'));
}
inline uint8_t SepByte(uint8_t c) {
    return uint8_t((c == ' ') | (c == '\n') | (c == '\r') | (c == '\t') | (c == ',') | (c == ';'));
}

// Token starts in n bytes at b (a number byte after a non-number byte); *bad when a byte is
// neither a number byte nor a separator. Sixteen bytes at a time where SSE2 is there.
size_t CountNumberTokens(const char* b, size_t n, bool prevIn, bool* bad) {
    const uint8_t* u = reinterpret_cast<const uint8_t*>(b);
    size_t count = 0;
    uint32_t prev = prevIn ? 1u : 0u;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9);
    const __m128i dot = _mm_set1_epi8('.'), minus = _mm_set1_epi8('-'), plus = _mm_set1_epi8('+');
    const __m128i lower = _mm_set1_epi8(0x20), e = _mm_set1_epi8('e');
    const __m128i sp = _mm_set1_epi8(' '), nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    const __m128i tab = _mm_set1_epi8('\t'), comma = _mm_set1_epi8(','), semi = _mm_set1_epi8(';');
    for (; i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        __m128i d = _mm_sub_epi8(v, zero);
        __m128i num = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
        num = _mm_or_si128(num, _mm_cmpeq_epi8(v, dot));
        num = _mm_or_si128(num, _mm_cmpeq_epi8(v, minus));
        num = _mm_or_si128(num, _mm_cmpeq_epi8(v, plus));
        num = _mm_or_si128(num, _mm_cmpeq_epi8(_mm_or_si128(v, lower), e));
        __m128i sep = _mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, nl));
        sep = _mm_or_si128(sep, _mm_cmpeq_epi8(v, cr));
        sep = _mm_or_si128(sep, _mm_cmpeq_epi8(v, tab));
        sep = _mm_or_si128(sep, _mm_cmpeq_epi8(v, comma));
        sep = _mm_or_si128(sep, _mm_cmpeq_epi8(v, semi));
        uint32_t numMask = uint32_t(_mm_movemask_epi8(num));
        uint32_t sepMask = uint32_t(_mm_movemask_epi8(sep));
        if ((numMask | sepMask) != 0xffffu) {
            *bad = true;
            return 0;
        }
        uint32_t starts = numMask & ~((numMask << 1) | prev) & 0xffffu;
        starts = starts - ((starts >> 1) & 0x5555u);  // a 16-bit popcount without a library call
        starts = (starts & 0x3333u) + ((starts >> 2) & 0x3333u);
        starts = (starts + (starts >> 4)) & 0x0f0fu;
        count += (starts + (starts >> 8)) & 0x1fu;
        prev = numMask >> 15;
    }
#endif
    for (; i < n; ++i) {
        uint8_t num = NumByte(u[i]);
        if (!(num | SepByte(u[i]))) {
            *bad = true;
            return 0;
        }
        count += num & uint8_t(!prev);
        prev = num;
    }
    *bad = false;
    return count;
}

// Counts the number tokens of [begin, end) on `threads` threads, stopping at the first byte
// that is neither a number character nor a separator (a name, a brace, a comment, a string).
// Returns the chunks up to and including the one that stopped.
std::vector<Chunk> CountTokens(const char* runStart, const char* begin, const char* end,
                               Workers* workers, size_t minChunk) {
    const unsigned threads = workers->Size();
    size_t len = size_t(end - begin);
    size_t pieces = std::max<size_t>(1, std::min<size_t>(size_t(threads) * 4, len / minChunk));
    std::vector<Chunk> chunks(pieces);
    for (size_t i = 0; i < pieces; ++i) {
        // In 64 bits: len * i passes a 32-bit size_t for a big array on a 32-bit build.
        chunks[i].begin = begin + size_t(uint64_t(len) * i / pieces);
        chunks[i].end = begin + size_t(uint64_t(len) * (i + 1) / pieces);
    }
    RunShares(workers, std::min<size_t>(pieces, threads), [&](size_t t) {
        size_t step = std::min<size_t>(pieces, threads);
        for (size_t i = t; i < pieces; i += step) {
            Chunk& c = chunks[i];
            size_t count = 0;
            const char* q = c.begin;
            // Whole blocks on the fast, branch-free path while they hold only numbers and
            // separators; the block with anything else in it goes byte by byte.
            while (q < c.end) {
                size_t n = std::min<size_t>(4096, size_t(c.end - q));
                bool bad = false;
                size_t found = CountNumberTokens(q, n, q > runStart && InToken(q[-1]), &bad);
                if (bad) break;
                count += found;
                q += n;
            }
            bool prevIn = q > runStart && InToken(q[-1]);
            for (; q < c.end; ++q) {
                uint8_t k = Cls(*q);
                if (k & kNumChar) {
                    if (!prevIn) ++count;
                    prevIn = true;
                } else if (k & (kSpace | kSep)) {
                    prevIn = false;
                } else {
                    break;
                }
            }
            c.stop = q;
            c.tokens = count;
        }
    });
    size_t total = 0;
    for (size_t i = 0; i < pieces; ++i) {
        chunks[i].firstToken = total;
        total += chunks[i].tokens;
        if (chunks[i].stop != chunks[i].end) {
            chunks.resize(i + 1);
            break;
        }
    }
    return chunks;
}

// The first token start at or after q within a chunk (skipping the tail of a token that began
// in the previous chunk).
inline const char* FirstTokenIn(const Chunk& c, const char* runStart) {
    const char* q = c.begin;
    if (q > runStart && InToken(q[-1]))
        while (q < c.stop && InToken(*q)) ++q;
    return q;
}

// Sequentially scans up to `sample` tokens from p to learn the bytes per token; 0 when the
// run is interrupted (structure, comment, end of input) before that.
size_t BytesPerToken(const char* p, const char* end, size_t sample) {
    const char* q = p;
    for (size_t i = 0; i < sample; ++i) {
        while (q < end && (Cls(*q) & (kSpace | kSep))) ++q;
        if (q >= end || !IsNumByte(*q)) return 0;
        while (q < end && IsNumByte(*q)) ++q;
    }
    return std::max<size_t>(1, size_t(q - p) * 1024 / sample);  // in 1/1024 bytes
}

}  // namespace

// Finds, on all threads, the chunks holding the next `want` number tokens, or as many as the
// run has when it is interrupted first. Returns how many tokens the chunks hold.
static size_t FindRun(const char* p, const char* end, size_t want, size_t bytesPerToken,
                      Workers* workers, size_t minChunk, std::vector<Chunk>* out) {
    size_t span = size_t(double(bytesPerToken) / 1024 * 1.03 * double(want)) +
                  4096;  // bytesPerToken in 1/1024
    for (;;) {
        const char* stop = size_t(end - p) <= span ? end : p + span;
        *out = CountTokens(p, p, stop, workers, minChunk);
        const Chunk& last = out->back();
        size_t total = last.firstToken + last.tokens;
        if (total >= want || last.stop != last.end || stop == end) return total;
        span *= 2;  // the sample underestimated the run; rare
    }
}

template <class T, class Parse>
bool TextReader::ReadNumbersParallel(T* out, size_t n, bool* done, Parse parse) {
    *done = false;
    SkipSeps();
    size_t bpt = BytesPerToken(p_, end_, std::min<size_t>(n, 1024));
    if (!bpt) return true;
    std::vector<Chunk> chunks;
    if (FindRun(p_, end_, n, bpt, workers_, MinChunk(), &chunks) < n) return true;
    std::vector<char> failed(chunks.size(), 0);
    const char* endOfArray = nullptr;
    const char* runStart = p_;
    RunShares(workers_, std::min<size_t>(chunks.size(), threads_), [&](size_t t) {
        size_t step = std::min<size_t>(chunks.size(), threads_);
        for (size_t i = t; i < chunks.size(); i += step) {
            const Chunk& c = chunks[i];
            if (c.firstToken >= n) continue;
            size_t count = std::min(c.tokens, n - c.firstToken);
            const char* q = FirstTokenIn(c, runStart);
            T* dst = out + c.firstToken;
            for (size_t k = 0; k < count; ++k) {
                q = SkipSepsAt(q, end_);
                if (!parse(q, end_, dst + k)) {
                    failed[i] = 1;
                    break;
                }
            }
            if (c.firstToken + count == n) endOfArray = q;
        }
    });
    for (char f : failed)
        if (f) return true;  // let the one-thread path find and report it
    p_ = endOfArray;
    last_ = endOfArray;
    *done = true;
    return true;
}

bool TextReader::ReadFloatsParallel(float* out, size_t n, bool* done) {
    return ReadNumbersParallel(out, n, done, ParseFloatAt);
}

bool TextReader::ReadUIntsParallel(uint32_t* out, size_t n, bool* done) {
    return ReadNumbersParallel(out, n, done, ParseUIntAt);
}

bool TextReader::ReadFacesParallel(uint32_t nFaces, uint32_t limit, Array<uint32_t>* sizes,
                                   Array<uint32_t>* indices, uint32_t* maxIndex, bool* done) {
    *done = false;
    SkipSeps();
    // Learn the bytes per token from the first faces, as face layouts vary.
    const char* q = p_;
    size_t sampleTokens = 0;
    for (uint32_t f = 0; f < 256 && f < nFaces; ++f) {
        q = NextToken(q, end_);
        uint32_t k;
        if (!q || !ParseUIntAt(q, end_, &k) || k > 64) return true;
        for (uint32_t i = 0; i < k; ++i) {
            q = NextToken(q, end_);
            if (!q) return true;
            q = TokenEnd(q, end_);
        }
        sampleTokens += k + 1;
    }
    if (!sampleTokens) return true;
    size_t bpt = size_t(q - p_) * 1024 / sampleTokens;
    // A little more than the sample predicts: the run usually stops at the brace after it.
    size_t want = size_t(double(sampleTokens) / std::min<uint32_t>(256, nFaces) * nFaces * 1.05) +
                  16;

    std::vector<Chunk> chunks;
    size_t total = FindRun(p_, end_, want, bpt, workers_, MinChunk(), &chunks);
    if (total < nFaces) return true;

    // Parse every token of the run on all threads, then split it into faces on this one.
    Array<uint32_t> tokens(total);
    std::vector<char> failed(chunks.size(), 0);
    const char* runStart = p_;
    RunShares(workers_, std::min<size_t>(chunks.size(), threads_), [&](size_t t) {
        size_t step = std::min<size_t>(chunks.size(), threads_);
        for (size_t i = t; i < chunks.size(); i += step) {
            const Chunk& c = chunks[i];
            const char* r = FirstTokenIn(c, runStart);
            uint32_t* dst = tokens.data() + c.firstToken;
            for (size_t k = 0; k < c.tokens; ++k) {
                r = SkipSepsAt(r, end_);
                if (!ParseUIntAt(r, end_, dst + k)) {
                    failed[i] = 1;
                    break;
                }
            }
        }
    });
    // A failure beyond the face list (the run may run on) does not matter, so find out first
    // how many tokens the faces need. Most meshes have faces of one size: check that on all
    // threads and split without walking; otherwise walk the counts on this thread.
    const uint32_t k0 = tokens[0];
    bool uniform = k0 <= 64 && uint64_t(nFaces) * (uint64_t(k0) + 1) <= total;
    if (uniform) {
        std::vector<char> odd(threads_, 0);
        RunShares(workers_, threads_, [&](size_t t) {
            size_t b = size_t(uint64_t(nFaces) * t / threads_),
                   e = size_t(uint64_t(nFaces) * (t + 1) / threads_);
            for (size_t f = b; f < e; ++f)
                if (tokens[f * (size_t(k0) + 1)] != k0) {
                    odd[t] = 1;
                    return;
                }
        });
        for (char o : odd) uniform = uniform && !o;
    }
    size_t used = 0;
    if (uniform) {
        used = size_t(nFaces) * (size_t(k0) + 1);
    } else {
        for (uint32_t f = 0; f < nFaces; ++f) {
            if (used >= total) return true;
            uint32_t k = tokens[used];
            if (k > total - used - 1) return true;
            used += size_t(k) + 1;
        }
    }
    for (size_t i = 0; i < chunks.size(); ++i)
        if (failed[i] && chunks[i].firstToken < used)
            return true;  // the one-thread path reports it

    const size_t base = indices->size();
    sizes->resize(nFaces);
    indices->resize(base + used - nFaces);
    uint32_t mx = 0;
    if (uniform) {
        std::vector<uint32_t> maxima(threads_, 0);
        RunShares(workers_, threads_, [&](size_t t) {
            size_t b = size_t(uint64_t(nFaces) * t / threads_),
                   e = size_t(uint64_t(nFaces) * (t + 1) / threads_);
            uint32_t* dst = indices->data() + base + b * k0;
            const uint32_t* src = tokens.data() + b * (size_t(k0) + 1);
            uint32_t m = 0;
            for (size_t f = b; f < e; ++f) {
                (*sizes)[f] = k0;
                ++src;
                for (uint32_t i = 0; i < k0; ++i) {
                    m = std::max(m, src[i]);
                    dst[i] = src[i];
                }
                src += k0;
                dst += k0;
            }
            maxima[t] = m;
        });
        mx = *std::max_element(maxima.begin(), maxima.end());
    } else {
        uint32_t* dst = indices->data() + base;
        size_t j = 0;
        for (uint32_t f = 0; f < nFaces; ++f) {
            uint32_t k = tokens[j++];
            (*sizes)[f] = k;
            for (uint32_t i = 0; i < k; ++i) {
                uint32_t v = tokens[j++];
                mx = std::max(mx, v);
                *dst++ = v;
            }
        }
    }
    if (mx >= limit) {
        sizes->clear();
        indices->resize(base);
        return true;  // the one-thread path reports the first bad index where it is
    }
    // Where the face list ends: after token used-1, inside one of the chunks.
    size_t c = 0;
    while (c + 1 < chunks.size() && chunks[c + 1].firstToken < used) ++c;
    const char* r = FirstTokenIn(chunks[c], runStart);
    for (size_t k = chunks[c].firstToken; k < used; ++k) {
        r = NextToken(r, end_);
        if (!r) {  // only if the input changed since it was counted (a file rewritten while mapped)
            sizes->clear();
            indices->resize(base);
            return true;
        }
        r = TokenEnd(r, end_);
    }
    *maxIndex = mx;
    p_ = r;
    last_ = r;
    *done = true;
    return true;
}

}  // namespace detail
}  // namespace xfile
