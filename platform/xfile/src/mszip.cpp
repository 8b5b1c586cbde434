// MSZIP as X files use it: a uint32 total size (header included), then blocks of uint16
// uncompressed size, uint16 compressed size (counting the "CK" signature), "CK", raw deflate.
// Each block may refer back into the previous 32 KiB of output, so every block is inflated as
// a raw stream primed with that window as its dictionary. Output never exceeds the declared
// size, and memory grows only with data actually produced.
#include "mszip.h"

#include <zlib.h>

#include <algorithm>

namespace xfile {
namespace detail {

namespace {
constexpr size_t kHeader = 16;
constexpr size_t kWindow = 32768;
constexpr size_t kReportEvery = size_t(4) << 20;  // input bytes between inputDone calls

struct Inflater {
    z_stream z{};
    bool ok = false;
    Inflater() { ok = inflateInit2(&z, -15) == Z_OK; }
    ~Inflater() {
        if (ok) inflateEnd(&z);
    }
};
}  // namespace

Status InflateMszip(const uint8_t* data, size_t size, Array<uint8_t>* out, uint64_t* offset,
                    std::string* what, const std::function<void(size_t)>& inputDone) {
    out->clear();
    *offset = kHeader;
    if (size < 4) {
        *what = "input ends before the decompressed size";
        return Status::UnexpectedEnd;
    }
    uint32_t total = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    if (total < kHeader) {
        *what = "declared decompressed size " + std::to_string(total) + " is smaller than the header";
        return Status::SizeMismatch;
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
        *what = "input ends after compressed blocks holding " + std::to_string(held) + " bytes of the " +
                std::to_string(body) + " the header declares";
        return Status::UnexpectedEnd;
    }
    if (held > kMaxCompressedBody || held > out->max_size()) {
        *what = "declared decompressed size " + std::to_string(total) + " is more than the " +
                std::to_string(kMaxCompressedBody >> 20) + " MiB a compressed body may hold";
        return Status::CountTooLarge;
    }
    out->reserve(size_t(held));

    Inflater inf;
    if (!inf.ok) {
        *what = "zlib initialisation failed";
        return Status::DecompressError;
    }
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
            return Status::DecompressError;
        }
        if (usize > kWindow || usize > body - out->size()) {
            *what = "compressed block larger than 32 KiB or than the declared size";
            return Status::DecompressError;
        }
        if (csize - 2 > size - pos - 6) {
            *what = "input ends inside a compressed block";
            return Status::UnexpectedEnd;
        }
        const uint8_t* src = data + pos + 6;
        size_t srcLen = csize - 2;
        size_t base = out->size();
        if (inflateReset(&inf.z) != Z_OK) {
            *what = "zlib reset failed";
            return Status::DecompressError;
        }
        size_t dict = std::min(base, kWindow);
        if (dict > 0 && inflateSetDictionary(&inf.z, out->data() + base - dict, uInt(dict)) != Z_OK) {
            *what = "zlib rejected the window";
            return Status::DecompressError;
        }
        out->resize(base + usize);
        inf.z.next_in = const_cast<Bytef*>(src);
        inf.z.avail_in = uInt(srcLen);
        inf.z.next_out = out->data() + base;
        inf.z.avail_out = uInt(usize);
        int rc = inflate(&inf.z, Z_FINISH);
        if (!(rc == Z_STREAM_END || (rc == Z_BUF_ERROR && inf.z.avail_out == 0) || (rc == Z_OK && inf.z.avail_out == 0)) ||
            inf.z.avail_out != 0) {
            *what = "corrupt deflate data in compressed block";
            return Status::DecompressError;
        }
        pos += 6 + srcLen;
        if (inputDone && pos - reported >= kReportEvery) {
            inputDone(pos);
            reported = pos;
        }
        if (usize == 0 && srcLen == 0) {
            *what = "empty compressed block";
            return Status::DecompressError;
        }
    }
    if (out->size() != body) {
        *what = "decompressed " + std::to_string(out->size()) + " bytes, header declares " + std::to_string(body);
        return Status::SizeMismatch;
    }
    return Status::Ok;
}

}  // namespace detail
}  // namespace xfile
