// MSZIP as X files use it: a uint32 total size (header included), then blocks of uint16
// uncompressed size, uint16 compressed size (counting the "CK" signature), "CK", raw deflate.
// Each block may refer back into the previous 32 KiB of output, so every block is inflated as
// a raw stream primed with that window as its dictionary. Output never exceeds the declared
// size, and memory grows only with data actually produced.
#include "mszip.h"

#include <inflate/inflate.h>

#include <algorithm>

namespace xfile {
namespace detail {

namespace {
constexpr size_t kHeader = 16;
constexpr size_t kWindow = 32768;
constexpr size_t kReportEvery = size_t(4) << 20;  // input bytes between inputDone calls
}  // namespace

Status InflateMszip(const uint8_t* data, size_t size, Array<uint8_t>* out, uint64_t* offset,
                    std::string* what, const std::function<void(size_t)>& inputDone) {
    out->clear();
    *offset = kHeader;
    if (size < 4) {
        *what = "input ends before the decompressed size";
        return Status::UnexpectedEnd;
    }
    uint32_t total = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                     uint32_t(data[3]) << 24;
    if (total < kHeader) {
        *what = "declared decompressed size " + std::to_string(total) +
                " is smaller than the header";
        return Status::Corrupt;
    }
    const size_t body = total - kHeader;
    // The header's size is only a claim: what the blocks behind it can hold is the sum of their
    // own sizes, read from their headers without inflating anything. Memory is asked for only
    // once the two agree, so a 4 GiB claim over a few blocks costs nothing.
    uint64_t held = 0;
    size_t endOfBlocks = 4;
    bool clean = true;  // the walk ended at the end of the input, not at a damaged block
    for (size_t at = 4; held < body;) {
        if (size - at < 6) {
            endOfBlocks = at;
            break;
        }
        const size_t usize = size_t(data[at]) | size_t(data[at + 1]) << 8;
        const size_t csize = size_t(data[at + 2]) | size_t(data[at + 3]) << 8;
        if (csize < 2 || data[at + 4] != 'C' || data[at + 5] != 'K' || usize > kWindow ||
            usize > body - held || csize - 2 > size - at - 6 || (usize == 0 && csize == 2)) {
            clean = false;  // the inflating loop below reports it where it is
            break;
        }
        held += usize;
        at += 4 + csize;
        endOfBlocks = at;
    }
    if (clean && held < body) {
        *offset = kHeader + endOfBlocks;
        *what = "input ends after compressed blocks holding " + std::to_string(held) +
                " bytes of the " + std::to_string(body) + " the header declares";
        return Status::UnexpectedEnd;
    }
    if (held > kMaxCompressedBody || held > out->max_size()) {
        *what = "declared decompressed size " + std::to_string(total) + " is more than the " +
                std::to_string(kMaxCompressedBody >> 20) + " MiB a compressed body may hold";
        return Status::TooLarge;
    }
    out->reserve(size_t(held));

    inflating::Inflater inflater;
    size_t pos = 4;
    size_t reported = 0;
    while (out->size() < body) {
        *offset = kHeader + pos;
        if (size - pos < 6) {
            *what = "input ends inside a compressed block header";
            return Status::UnexpectedEnd;
        }
        size_t usize = size_t(data[pos]) | size_t(data[pos + 1]) << 8;
        size_t csize = size_t(data[pos + 2]) | size_t(data[pos + 3]) << 8;
        if (csize < 2 || data[pos + 4] != 'C' || data[pos + 5] != 'K') {
            *what = "compressed block without its CK signature";
            return Status::Corrupt;
        }
        if (usize > kWindow || usize > body - out->size()) {
            *what = "compressed block larger than 32 KiB or than the declared size";
            return Status::Corrupt;
        }
        if (csize - 2 > size - pos - 6) {
            *what = "input ends inside a compressed block";
            return Status::UnexpectedEnd;
        }
        const uint8_t* src = data + pos + 6;
        size_t srcLen = csize - 2;
        size_t base = out->size();
        out->resize(base + usize);
        // The block may reach back into everything inflated so far (the last 32 KiB of it).
        const inflating::Result r = inflater.Raw(src, srcLen, out->data(), base, usize);
        // The inflater reports in the parser's own causes: its status is the block's as it is.
        if (r.status == Status::Corrupt || r.status == Status::UnexpectedEnd) {
            *what = std::string("deflate data of a compressed block: ") + r.reason + " (byte " +
                    std::to_string(r.offset) + " of its data)";
            return r.status;
        }
        if (r.status != Status::Ok) {
            *what = std::string("could not inflate a compressed block: ") + r.reason;
            return r.status;
        }
        if (r.produced != usize) {
            *what = "deflate data of a compressed block ends before the block's size (byte " +
                    std::to_string(r.offset) + " of its data)";
            return Status::Corrupt;
        }
        pos += 6 + srcLen;
        if (inputDone && pos - reported >= kReportEvery) {
            inputDone(pos);
            reported = pos;
        }
        if (usize == 0 && srcLen == 0) {
            *what = "empty compressed block";
            return Status::Corrupt;
        }
    }
    if (out->size() != body) {
        *what = "decompressed " + std::to_string(out->size()) + " bytes, header declares " +
                std::to_string(body);
        return Status::Corrupt;
    }
    return Status::Ok;
}

}  // namespace detail
}  // namespace xfile
