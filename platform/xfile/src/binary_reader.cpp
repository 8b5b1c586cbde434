// The binary encoding's reader (binary_reader.h). Tokens are little-endian 16-bit ids with
// fixed payloads; number lists are drained element by element across token boundaries so the
// object parser never sees how a writer grouped them.
#include "binary_reader.h"

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace xfile {
namespace detail {

namespace {

// Decodes the token stream with two cursors: p_ moves over whole tokens, while list_ and left_
// walk the numbers of the list currently open. Opening a list moves p_ past its end at once, so
// the structural calls can abandon half-read numbers by clearing kind_ and left_. A caller takes
// NextStructural's answer first, then reads a header, a reference body or data, or skips what it
// does not want. Number reads go through Want, which opens the next list when the current one runs
// out. Payload lengths are compared with the remaining bytes before p_ crosses them, and large
// arrays are split over workers_.
enum Token : uint16_t {
    kName = 1,
    kString = 2,
    kInteger = 3,
    kGuid = 5,
    kIntegerList = 6,
    kFloatList = 7,
    kOBrace = 10,
    kCBrace = 11,
    kOParen = 12,
    kCParen = 13,
    kOBracket = 14,
    kCBracket = 15,
    kOAngle = 16,
    kCAngle = 17,
    kDot = 18,
    kComma = 19,
    kSemicolon = 20,
    kTemplate = 31,
    kWord = 40,
    kArray = 52,
};

// Assembled byte by byte because tokens follow names and strings of any length, so p may be at an
// odd address.
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// A width other than 4 is read as an 8-byte double and narrowed to float, so a file with 64-bit
// floats loses the extra precision here. The memcpy reinterprets the bits without breaking the
// aliasing rules.
inline float GetFloat(const uint8_t* p, unsigned bytes) {
    if (bytes == 4) {
        uint32_t u = Get32(p);
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    uint64_t u = uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
    double d;
    std::memcpy(&d, &u, 8);
    return float(d);
}

}  // namespace

// Copies count 4-byte words; big copies are split over the threads, which also spreads the
// first-touch page faults of the destination.
void BinaryReader::CopyWords(void* dst, const uint8_t* src, size_t count) const {
    // One task per whole MiB, at most threads_. Below 2 MiB the quotient is under 2 and the caller
    // copies alone; 1,000,000 words are 4,000,000 bytes, which gives 3 tasks when threads_ allows
    // it.
    const size_t bytes = count * 4;
    const size_t threads = std::min<size_t>(threads_, bytes / (size_t(1) << 20));
    if (threads < 2) {
        // The test for zero keeps memcpy from being handed the null pointer an empty array may
        // have.
        if (bytes) std::memcpy(dst, src, bytes);
        return;
    }
    // Run returns only after the tasks have finished, so capturing locals by reference is fine.
    // Each task's end is computed by the same formula as the next task's start, so the ranges meet
    // without gap or overlap: 1,000,000 words in 3 tasks split at 333,333 and 666,666.
    workers_->Run(threads, [&](size_t t) {
        // In 64 bits: count * t passes a 32-bit size_t on a 32-bit build with many threads.
        size_t b = size_t(uint64_t(count) * t / threads) * 4,
               e = size_t(uint64_t(count) * (t + 1) / threads) * 4;
        std::memcpy(static_cast<uint8_t*>(dst) + b, src + b, e - b);
    });
}

// Looks without consuming; callers add the 2 bytes themselves. False means fewer than 2 bytes are
// left, which covers both a clean end and one stray byte, so a caller that cares must compare p_
// with end_ as NextStructural does.
bool BinaryReader::PeekToken(uint16_t* id) const {
    if (end_ - p_ < 2) return false;
    *id = Get16(p_);
    return true;
}

// Skips the payload of token id; p_ just past the id.
bool BinaryReader::SkipTokenPayload(uint16_t id) {
    // Points back at the id, so the caller must already have stepped over it; failures then quote
    // the start of the token rather than its payload.
    const uint8_t* at = p_ - 2;
    // 64 bits wide so that the largest count cannot wrap: 4,294,967,295 doubles need
    // 34,359,738,364 bytes, which then fails the comparison with left instead of passing as a
    // small number.
    uint64_t need = 0;
    size_t left = size_t(end_ - p_);
    switch (id) {
        case kName:
        case kString:
            if (left < 4) return Fail(Status::UnexpectedEnd, at, "input ends inside a token");
            need = 4 + uint64_t(Get32(p_));
            break;
        case kInteger: need = 4; break;
        case kGuid: need = 16; break;
        case kIntegerList:
        case kFloatList:
            if (left < 4) return Fail(Status::UnexpectedEnd, at, "input ends inside a list");
            need = 4 + uint64_t(Get32(p_)) * (id == kIntegerList ? 4 : floatBytes_);
            break;
        default:
            // These tokens consist of the id alone, so there is nothing to step over. Any other id
            // is refused, because without a known payload length the next token could not be
            // found.
            if ((id >= kOBrace && id <= kSemicolon) || id == kTemplate ||
                (id >= kWord && id <= kArray))
                return true;
            return Fail(Status::Corrupt, at, "unknown binary token " + std::to_string(id));
    }
    if (need > left) return Fail(Status::UnexpectedEnd, at, "input ends inside a token's payload");
    p_ += need;
    return true;
}

// Entered just past the TEMPLATE id and leaves p_ just past the matching closing brace. The
// template's name comes before the first brace and is passed over at depth 0, where a closing
// brace is an error.
bool BinaryReader::SkipTemplate() {
    const uint8_t* at = p_ - 2;
    // TEMPLATE NAME OBRACE ... CBRACE; templates do not nest, but skip by depth anyway.
    size_t depth = 0;
    for (;;) {
        uint16_t id;
        if (!PeekToken(&id)) return Fail(Status::UnexpectedEnd, at, "input ends in a template");
        p_ += 2;
        if (id == kOBrace) {
            ++depth;
        } else if (id == kCBrace) {
            if (depth == 0) return Fail(Status::Corrupt, p_ - 2, "unexpected '}' in a template");
            if (--depth == 0) return true;
        } else if (!SkipTokenPayload(id)) {
            return false;
        }
    }
}

// Gives the next token that matters to the object structure, passing over commas and semicolons.
// Braces, names and whole templates are consumed, but for Data p_ stays on the token, so that the
// number and string readers or SkipDataToken can take it.
Sym BinaryReader::NextStructural(std::string_view* name) {
    // Numbers the template layout did not ask for are dropped.
    kind_ = kNone;
    left_ = 0;
    for (;;) {
        uint16_t id;
        last_ = p_;
        // Only an exact end of input counts as End; a single leftover byte falls through to the
        // failure below.
        if (p_ == end_) return Sym::End;
        if (!PeekToken(&id))
            return Fail(Status::UnexpectedEnd, p_, "input ends inside a token"), Sym::Bad;
        switch (id) {
            case kComma:
            case kSemicolon: p_ += 2; continue;
            case kOBrace: p_ += 2; return Sym::Open;
            case kCBrace: p_ += 2; return Sym::Close;
            case kTemplate: p_ += 2; return SkipTemplate() ? Sym::Template : Sym::Bad;
            case kName: {
                if (end_ - p_ < 6)
                    return Fail(Status::UnexpectedEnd, p_, "input ends inside a name"), Sym::Bad;
                uint32_t n = Get32(p_ + 2);
                // Compares the length with what remains after the 6 bytes of id and count, rather
                // than forming p_ + 6 + n first, which could point past the input. The resulting
                // view points into the input itself, so it lasts only as long as those bytes.
                if (n > size_t(end_ - p_ - 6))
                    return Fail(Status::UnexpectedEnd, p_, "name runs past the end of input"),
                           Sym::Bad;
                *name = std::string_view(reinterpret_cast<const char*>(p_ + 6), n);
                p_ += 6 + n;
                return Sym::Name;
            }
            case kString:
            case kInteger:
            case kIntegerList:
            case kFloatList: return Sym::Data;
            default:
                Fail(Status::Corrupt, p_, "unexpected binary token " + std::to_string(id));
                return Sym::Bad;
        }
    }
}

// Expects p_ just past the GUID id. The first three fields are little-endian numbers and need
// assembling; the last eight bytes are stored in order and are copied as they are.
bool BinaryReader::ReadGuidPayload(Guid* guid) {
    if (end_ - p_ < 16) return Fail(Status::UnexpectedEnd, p_, "input ends inside a GUID");
    guid->data1 = Get32(p_);
    guid->data2 = Get16(p_ + 4);
    guid->data3 = Get16(p_ + 6);
    std::memcpy(guid->data4, p_ + 8, 8);
    p_ += 16;
    return true;
}

// Reads what follows an object's type name: an optional name, the opening brace, then an optional
// GUID. On success p_ is at the first token of the body.
bool BinaryReader::ReadObjectHeader(std::string_view* name, Guid* guid, bool* hasGuid) {
    *hasGuid = false;
    *name = std::string_view();
    uint16_t id;
    if (!PeekToken(&id))
        return Fail(Status::UnexpectedEnd, p_, "input ends before an object's '{'");
    if (id == kName) {
        std::string_view n;
        Sym s = NextStructural(&n);
        // NextStructural has already recorded the failure, so this only passes it on.
        if (s != Sym::Name) return false;
        *name = n;
        if (!PeekToken(&id))
            return Fail(Status::UnexpectedEnd, p_, "input ends before an object's '{'");
    }
    if (id != kOBrace) return Fail(Status::Corrupt, p_, "expected '{'");
    p_ += 2;
    // The GUID is optional, so input ending here is no failure of the header; the next read of the
    // body meets the end.
    if (PeekToken(&id) && id == kGuid) {
        p_ += 2;
        if (!ReadGuidPayload(guid)) return false;
        *hasGuid = true;
    }
    return true;
}

// Called with the opening brace already consumed. Accepts a name, a GUID or a name followed by a
// GUID, then any separators, and consumes the closing brace.
bool BinaryReader::ReadReferenceBody(std::string_view* name, Guid* guid, bool* hasGuid) {
    *hasGuid = false;
    *name = std::string_view();
    const uint8_t* at = p_;
    uint16_t id;
    if (PeekToken(&id) && id == kName) {
        if (NextStructural(name) != Sym::Name) return false;
    }
    if (PeekToken(&id) && id == kGuid) {
        p_ += 2;
        if (!ReadGuidPayload(guid)) return false;
        *hasGuid = true;
    }
    while (PeekToken(&id) && (id == kComma || id == kSemicolon)) p_ += 2;
    if (!PeekToken(&id)) return Fail(Status::UnexpectedEnd, p_, "input ends inside a reference");
    if (id != kCBrace) return Fail(Status::Corrupt, p_, "expected '}' to close a reference");
    p_ += 2;
    // A zero-length name counts as no name, so a reference holding only that is refused as well.
    if (name->empty() && !*hasGuid) return Fail(Status::Corrupt, at, "empty reference");
    return true;
}

// Skips to the end of an object whose opening brace has been consumed, which is why depth starts
// at 1. Nested objects are counted in a loop rather than by recursion, so deep nesting costs no
// stack.
bool BinaryReader::SkipBody() {
    kind_ = kNone;
    left_ = 0;
    const uint8_t* at = p_;
    size_t depth = 1;
    for (;;) {
        uint16_t id;
        if (!PeekToken(&id))
            return Fail(Status::UnexpectedEnd, at, "input ends before this object's closing '}'");
        p_ += 2;
        if (id == kOBrace) {
            ++depth;
        } else if (id == kCBrace) {
            if (--depth == 0) return true;
        } else if (!SkipTokenPayload(id)) {
            return false;
        }
    }
}

bool BinaryReader::SkipDataToken() {
    // With a list open, its unread numbers are the data to skip. p_ is already past the list, so
    // clearing the cursor is enough, and no further token is taken.
    if (kind_ != kNone && left_ > 0) {
        kind_ = kNone;
        left_ = 0;
        return true;
    }
    uint16_t id;
    if (!PeekToken(&id)) return Fail(Status::UnexpectedEnd, p_, "input ends");
    p_ += 2;
    if (!SkipTokenPayload(id)) return false;
    // A string takes one following separator with it, as ReadString does. The second PeekToken
    // overwrites id, so the kString test has to come first.
    if (id == kString && PeekToken(&id) && (id == kComma || id == kSemicolon)) p_ += 2;
    return true;
}

// Moves to the next list or single INTEGER holding data of the wanted kind.
bool BinaryReader::NextList(ListKind want) {
    for (;;) {
        uint16_t id;
        if (!PeekToken(&id))
            return Fail(Status::UnexpectedEnd, p_,
                        want == kInts ? "input ends where an integer was expected"
                                      : "input ends where a number was expected");
        if (id == kComma || id == kSemicolon) {
            p_ += 2;
            continue;
        }
        const uint8_t* at = p_;
        // A lone INTEGER is presented as a list of one, so the readers need no separate case for
        // writers that do not group their numbers.
        if (want == kInts && id == kInteger) {
            if (end_ - p_ < 6)
                return Fail(Status::UnexpectedEnd, at, "input ends inside an integer");
            kind_ = kInts;
            list_ = p_ + 2;
            left_ = 1;
            p_ += 6;
            return true;
        }
        if ((want == kInts && id == kIntegerList) || (want == kFloats && id == kFloatList)) {
            if (end_ - p_ < 6) return Fail(Status::UnexpectedEnd, at, "input ends inside a list");
            uint64_t n = Get32(p_ + 2);
            // The product is taken in 64 bits and checked before the cursor is set, so the readers
            // can walk left_ elements from list_ without testing for the end of input again.
            uint64_t bytes = n * (want == kInts ? 4 : floatBytes_);
            if (bytes > uint64_t(end_ - p_ - 6))
                return Fail(Status::UnexpectedEnd, at, "list runs past the end of input");
            kind_ = want;
            list_ = p_ + 6;
            left_ = n;
            p_ += 6 + bytes;
            // An empty list is legal but gives no number, so the search goes on; returning here
            // would break the promise that left_ is above zero after success.
            if (n == 0) continue;
            return true;
        }
        return Fail(Status::Corrupt, at,
                    want == kInts ? "expected an integer" : "expected a number");
    }
}

// A list of want's kind with a number left: the current one, or the next once it is used up. A
// list of the other kind with numbers left is the file's fault, not a split to read across.
bool BinaryReader::Want(ListKind want) {
    if (kind_ == want && left_ > 0) return true;
    if (kind_ != kNone && left_ > 0)
        return Fail(Status::Corrupt, list_,
                    want == kInts ? "expected an integer, found a float list"
                                  : "expected a number, found an integer list");
    return NextList(want);
}

bool BinaryReader::ReadUInt(uint32_t* v) {
    if (!Want(kInts)) return false;
    // Remembers where this value starts before moving on, so that a caller who rejects it, as
    // ReadFaces does with a corner count, can quote its position.
    last_ = list_;
    *v = Get32(list_);
    list_ += 4;
    --left_;
    return true;
}

bool BinaryReader::ReadFloat(float* v) {
    if (!Want(kFloats)) return false;
    *v = GetFloat(list_, floatBytes_);
    list_ += floatBytes_;
    --left_;
    return true;
}

bool BinaryReader::ReadFloats(float* out, size_t n) {
    while (n > 0) {
        if (!Want(kFloats)) return false;
        // Takes what the open list can give and loops for the rest. Asked for 9 numbers with lists
        // of 4 and 8, it takes 4, then 5, and leaves 3 for the next read.
        size_t take = left_ < n ? size_t(left_) : n;
        if (floatBytes_ == 4) {
            CopyWords(out, list_, take);  // little-endian host
        } else {
            for (size_t i = 0; i < take; ++i) out[i] = GetFloat(list_ + 8 * i, 8);
        }
        list_ += take * floatBytes_;
        left_ -= take;
        out += take;
        n -= take;
    }
    return true;
}

bool BinaryReader::ReadUInts(uint32_t* out, size_t n) {
    while (n > 0) {
        if (!Want(kInts)) return false;
        size_t take = left_ < n ? size_t(left_) : n;
        CopyWords(out, list_, take);
        list_ += take * 4;
        left_ -= take;
        out += take;
        n -= take;
    }
    return true;
}

// The usual layout: every face in one list, all of one size. Checked and copied on all threads.
bool BinaryReader::ReadUniformFaces(uint32_t nFaces, uint32_t limit, Array<uint32_t>* sizes,
                                    Array<uint32_t>* indices, uint32_t* maxIndex, bool* done) {
    *done = false;
    // Returning true with *done false means "not taken": list_ and left_ are unchanged and
    // ReadFaces reads the same faces its own way. Only a list already open is considered, and
    // small meshes are not worth waking the threads for.
    if (threads_ < 2 || nFaces < 65536 || kind_ != kInts || left_ == 0) return true;
    const uint32_t k = Get32(list_);
    // Each face is its corner count plus k indices. 100,000 triangles need 400,000 words, and they
    // must all lie in the open list, which also means the resizes below are backed by real input.
    const uint64_t need = uint64_t(nFaces) * (uint64_t(k) + 1);
    if (k == 0 || k > 64 || need > left_) return true;
    const unsigned threads = threads_;
    // Each task writes only its own slot, so no lock is needed. This relies on char elements: the
    // packed bits of a vector<bool> would share bytes between threads.
    std::vector<char> odd(threads, 0);
    std::vector<uint32_t> maxima(threads, 0);
    const size_t base = indices->size();
    sizes->resize(nFaces);
    indices->resize(base + size_t(nFaces) * k);
    workers_->Run(threads, [&](size_t t) {
        size_t b = size_t(uint64_t(nFaces) * t / threads),
               e = size_t(uint64_t(nFaces) * (t + 1) / threads);
        // A task can jump straight to its first face only because every face is assumed to take k
        // + 1 words. With 100,000 triangles on 4 threads, task 1 starts at face 25,000, word
        // 100,000 of the list and index 75,000 past base.
        const uint8_t* src = list_ + b * (size_t(k) + 1) * 4;
        uint32_t* dst = indices->data() + base + b * k;
        uint32_t* sz = sizes->data();
        uint32_t m = 0;
        for (size_t f = b; f < e; ++f) {
            // One differing count breaks the assumption for everything after it, so the task gives
            // up and leaves its mark; the result is then discarded as a whole.
            if (Get32(src) != k) {
                odd[t] = 1;
                return;
            }
            sz[f] = k;
            for (uint32_t i = 0; i < k; ++i) {
                uint32_t v = Get32(src + 4 + 4 * i);
                m = std::max(m, v);
                dst[i] = v;
            }
            src += 4 * (size_t(k) + 1);
            dst += k;
        }
        maxima[t] = m;
    });
    uint32_t mx = *std::max_element(maxima.begin(), maxima.end());
    for (char o : odd) {
        if (o || mx >= limit) {
            // Drops the copied indices, leaving those that were there before the call. sizes needs
            // no undoing, since ReadFaces rewrites every entry.
            indices->resize(base);
            return true;  // mixed sizes, or an error the one-thread path will place
        }
    }
    list_ += need * 4;
    left_ -= need;
    last_ = list_;
    *maxIndex = mx;
    *done = true;
    return true;
}

// Appends the corners of nFaces faces to indices, after whatever it already holds, and puts each
// face's corner count in sizes. Fails on the first corner that is not below limit.
bool BinaryReader::ReadFaces(uint32_t nFaces, uint32_t limit, Array<uint32_t>* sizes,
                             Array<uint32_t>* indices, uint32_t* maxIndex) {
    bool done = false;
    if (!ReadUniformFaces(nFaces, limit, sizes, indices, maxIndex, &done)) return false;
    if (done) return true;
    sizes->resize(nFaces);
    // Stays 0 when there are no corners at all, so a result of 0 does not prove that vertex 0 is
    // used.
    uint32_t mx = 0;
    uint32_t f = 0;
    while (f < nFaces) {
        // Fast path: whole faces inside the integer list being read. Count them first so the
        // indices grow once, then copy them straight out of the list.
        if (kind_ == kInts && left_ > 0) {
            // Room for triangles up front (the list backs it), more only for bigger faces.
            size_t base = indices->size();
            size_t used = base;
            // For two quads in a list of 10 words, the estimate is min(10, 6) = 6. The second quad
            // needs 8, so the array doubles to 12 and is cut back to 8 after the loop.
            size_t want = base + size_t(std::min<uint64_t>(left_, uint64_t(nFaces - f) * 3));
            if (indices->size() < want) indices->resize(want);
            uint32_t* sz = sizes->data();
            const uint8_t* src = list_;
            uint64_t left = left_;
            uint32_t runMax = 0;
            uint32_t g = f;
            while (g < nFaces && left > 0) {
                uint32_t k = Get32(src);
                // left is at least 1 here, so the subtraction cannot wrap. A quad needs 5 words:
                // with 5 left it fits, with 4 it is left to the slower path below.
                if (k > left - 1) break;  // the face continues in the next list
                if (used + k > indices->size())
                    indices->resize(std::max(used + k, indices->size() * 2));
                // Taken anew for each face, because the resize above may have moved the array.
                uint32_t* dst = indices->data() + used;
                sz[g] = k;
                src += 4;
                for (uint32_t i = 0; i < k; ++i) {
                    uint32_t v = Get32(src + 4 * i);
                    dst[i] = v;
                    runMax = std::max(runMax, v);
                }
                src += 4 * size_t(k);
                left -= uint64_t(k) + 1;
                used += k;
                ++g;
            }
            indices->resize(used);
            // Without a single whole face in the list, list_ and left_ are still untouched and
            // control falls to the one-face path, which guarantees progress.
            if (g > f) {
                if (runMax >= limit) {
                    // Find the culprit for the message; rare, so a second pass is fine. It walks
                    // the sizes and copies the first pass made, never the input again: the bytes
                    // may have changed since (a mapped file rewritten during the load), and a
                    // size read now could lead past the list and the input.
                    const uint32_t* copied = indices->data() + base;
                    uint64_t at = 0;  // words into the list
                    for (uint32_t h = f; h < g; ++h) {
                        const uint32_t k = sz[h];
                        for (uint32_t i = 0; i < k; ++i) {
                            if (copied[i] >= limit)
                                return Fail(Status::IndexOutOfRange, list_ + 4 * at,
                                            "face " + std::to_string(h) + " refers to vertex " +
                                                std::to_string(copied[i]) + " of " +
                                                std::to_string(limit));
                        }
                        copied += k;
                        // Steps over the corner count and its corners, so the failure points at
                        // the offending face's count word: the third triangle of the run is at
                        // word 8.
                        at += uint64_t(k) + 1;
                    }
                    return Fail(Status::IndexOutOfRange, list_,
                                "a face refers to a vertex past the mesh's " +
                                    std::to_string(limit));
                }
                mx = std::max(mx, runMax);
                left_ = left;
                list_ = src;
                last_ = list_;
                f = g;
                continue;
            }
        }
        // A face split across lists (or given as single INTEGER tokens).
        uint32_t k;
        // ReadUInt and ReadUInts cross list boundaries by themselves. If a list ends with 3 7 and
        // the next begins with 8 9, the count 3 and corner 7 come from the first, corners 8 and 9
        // from the second.
        if (!ReadUInt(&k)) return false;
        // Must come before the resize below, so that an absurd count is refused rather than
        // allocated.
        if (!CanHold(k))
            return Fail(Status::TooLarge, last_, "face corner count exceeds the input");
        (*sizes)[f] = k;
        size_t base = indices->size();
        indices->resize(base + k);
        uint32_t* dst = indices->data() + base;
        // Position of the corner count just read, kept so that a bad corner is reported at the
        // start of its face, as in the fast path.
        const uint8_t* faceAt = last_;
        if (!ReadUInts(dst, k)) return false;
        for (uint32_t i = 0; i < k; ++i) {
            if (dst[i] >= limit)
                return Fail(Status::IndexOutOfRange, faceAt,
                            "face " + std::to_string(f) + " refers to vertex " +
                                std::to_string(dst[i]) + " of " + std::to_string(limit));
            if (dst[i] > mx) mx = dst[i];
        }
        ++f;
    }
    *maxIndex = mx;
    return true;
}

// Abandons any open number list, skips separators before the string and takes at most one after
// it.
bool BinaryReader::ReadString(std::string* s) {
    kind_ = kNone;
    left_ = 0;
    uint16_t id;
    for (;;) {
        if (!PeekToken(&id))
            return Fail(Status::UnexpectedEnd, p_, "input ends where a string was expected");
        if (id != kComma && id != kSemicolon) break;
        p_ += 2;
    }
    if (id != kString) return Fail(Status::Corrupt, p_, "expected a string");
    if (end_ - p_ < 6) return Fail(Status::UnexpectedEnd, p_, "input ends inside a string");
    uint32_t n = Get32(p_ + 2);
    if (n > size_t(end_ - p_ - 6))
        return Fail(Status::UnexpectedEnd, p_, "string runs past the end of input");
    const char* c = reinterpret_cast<const char*>(p_ + 6);
    size_t len = n;
    while (len > 0 && c[len - 1] == '\0') --len;  // some writers count the terminating NUL
    s->assign(c, len);
    // Advances by the stored length, not the trimmed one. A 9-byte string of 8 characters and a
    // NUL gives 8 characters but moves p_ by 15; using len would leave p_ on the NUL.
    p_ += 6 + n;
    if (PeekToken(&id) && (id == kComma || id == kSemicolon)) p_ += 2;
    return true;
}

}  // namespace detail
}  // namespace xfile
