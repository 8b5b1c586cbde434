// Inflate benchmark: our decoder against zlib's on the same streams in one run, each through
// what the build's Inflater calls for it, its state kept from block to block as the loaders keep
// it. The inputs are what the program inflates: an MSZIP X file (the program's own model
// re-encoded as "tzip", and a large binary mesh as "bzip"), and PNG image data (the program's
// texture filtered and deflated as PNG encoders do, and the shared corpus's PNG when present).
// Prints MB/s of output for both and our time as a multiple of zlib's.
#include "inflate_internal/own_state.h"
#include "inflate_internal/zlib_backend.h"
#include "torus_x.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Input {
    std::string name;
    Bytes bytes;
    bool mszip;         // MSZIP blocks after a 16-byte X header, else a zlib stream
    size_t outputSize;  // what inflating it yields
};

struct MszipBlock {
    size_t at, size, outputSize;
};

std::vector<MszipBlock> Blocks(const Bytes& file, size_t* total) {
    std::vector<MszipBlock> blocks;
    *total = 0;
    for (size_t at = 20; at + 6 <= file.size();) {
        const size_t usize = file[at] | file[at + 1] << 8, csize = file[at + 2] | file[at + 3] << 8;
        blocks.push_back({at + 6, csize - 2, usize});
        *total += usize;
        at += 4 + csize;
    }
    return blocks;
}

// One decoder, its state kept across calls; returns false when a result is wrong.
struct Decoder {
    const char* name;
    std::function<inflating::Result(const uint8_t*, size_t, uint8_t*, size_t, size_t, bool)> run;
};

bool Inflate(const Decoder& d, const Input& in, Bytes* out) {
    if (!in.mszip) {
        const inflating::Result r = d.run(in.bytes.data(), in.bytes.size(), out->data(), 0,
                                          in.outputSize, true);
        return r.status == failure::Status::Ok && r.ended && r.produced == in.outputSize;
    }
    size_t total = 0;
    size_t base = 0;
    for (const MszipBlock& b : Blocks(in.bytes, &total)) {
        const inflating::Result r = d.run(in.bytes.data() + b.at, b.size, out->data(), base,
                                          b.outputSize, false);
        if (r.status == failure::Status::Corrupt || r.produced != b.outputSize) return false;
        base += b.outputSize;
    }
    return base == in.outputSize;
}

double Seconds(const Decoder& d, const Input& in, Bytes* out, int reps) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i)
        if (!Inflate(d, in, out)) {
            std::fprintf(stderr, "%s: %s did not inflate it\n", in.name.c_str(), d.name);
            std::exit(1);
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps;
}

bool ReadFile(const std::string& path, Bytes* out) { return benchx::ReadFile(path, out); }

// The BMP's pixels as PNG rows (filter byte, then RGB), each row Paeth-filtered, deflated at
// zlib's default level: what a PNG encoder would store for the program's texture.
bool TextureAsPngData(const std::string& bmpPath, Input* in) {
    Bytes bmp;
    if (!ReadFile(bmpPath, &bmp) || bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return false;
    auto le32 = [&](size_t at) {
        return uint32_t(bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 |
                        uint32_t(bmp[at + 3]) << 24);
    };
    const uint32_t offset = le32(10), width = le32(18), height = le32(22);
    const uint32_t bpp = bmp[28] | bmp[29] << 8;
    if (bpp != 24) return false;
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    if (offset + stride * height > bmp.size()) return false;
    Bytes raw;
    std::vector<uint8_t> prev(size_t(width) * 3, 0), row(size_t(width) * 3);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(row.data(), bmp.data() + offset + stride * (height - 1 - y), row.size());
        raw.push_back(4);
        for (size_t x = 0; x < row.size(); ++x) {
            const int a = x >= 3 ? row[x - 3] : 0, b = prev[x], c = x >= 3 ? prev[x - 3] : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            const int pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            raw.push_back(uint8_t(row[x] - pred));
        }
        prev = row;
    }
    uLongf size = compressBound(uLong(raw.size()));
    in->bytes.resize(size);
    if (compress2(in->bytes.data(), &size, raw.data(), uLong(raw.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        return false;
    in->bytes.resize(size);
    in->outputSize = raw.size();
    in->mszip = false;
    return true;
}

// A PNG file's IDAT data joined, and the size its rows take (8-bit samples, no interlace only).
bool PngData(const std::string& path, Input* in) {
    Bytes png;
    if (!ReadFile(path, &png) || png.size() < 33) return false;
    auto be32 = [&](size_t at) {
        return uint32_t(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    };
    const uint32_t width = be32(16), height = be32(20);
    const unsigned depth = png[24], type = png[25], interlace = png[28];
    static const unsigned channels[7] = {1, 0, 3, 1, 2, 0, 4};
    if (depth != 8 || type > 6 || channels[type] == 0 || interlace != 0) return false;
    in->bytes.clear();
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(at);
        if (at + 12 + length > png.size()) return false;
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0)
            in->bytes.insert(in->bytes.end(), png.begin() + long(at + 8),
                             png.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    in->outputSize = size_t(height) * (size_t(width) * channels[type] + 1);
    in->mszip = false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    double minSeconds = 0.5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            minSeconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--seconds S]   (time per decoder and input, at least)\n",
                         argv[0]);
            return 2;
        }
    }
    std::vector<Input> inputs;
    std::vector<std::string> skipped;
    {
        Bytes tiger;
        if (ReadFile(VARNELLE_ASSETS "/Tiger.x", &tiger)) {
            Input in{"Tiger.x as tzip (MSZIP)", benchx::CompressX(tiger), true, tiger.size() - 16};
            if (!in.bytes.empty()) inputs.push_back(in);
        } else {
            skipped.push_back("assets/Tiger.x (not found)");
        }
        const benchx::TorusShape shape{300, 300};
        const Bytes torus = benchx::WriteTorusBinary(shape);
        inputs.push_back({"300x300 torus, binary, as bzip (MSZIP)", benchx::CompressX(torus), true,
                          torus.size() - 16});
        Input texture{"tiger_skin.bmp as PNG data (Paeth rows, zlib)", {}, false, 0};
        if (TextureAsPngData(VARNELLE_ASSETS "/tiger_skin.bmp", &texture))
            inputs.push_back(texture);
        else
            skipped.push_back("assets/tiger_skin.bmp (not found or not 24-bit)");
        Input corpus{"xcorpus test.png IDAT data", {}, false, 0};
        if (PngData(VARNELLE_XCORPUS_DIR "/test.png", &corpus))
            inputs.push_back(corpus);
        else
            skipped.push_back("xcorpus test.png (absent or not 8-bit non-interlaced)");
    }

    inflating::own_detail::State ownState;
    inflating::zlib_detail::Stream zlibStream;
    const Decoder own{"ours", [&](const uint8_t* in, size_t n, uint8_t* buf, size_t history,
                                  size_t cap, bool zlib) {
                          return inflating::own_detail::Run(ownState, in, n, buf, history, cap,
                                                            zlib);
                      }};
    const Decoder theirs{"zlib", [&](const uint8_t* in, size_t n, uint8_t* buf, size_t history,
                                     size_t cap, bool zlib) {
                             return inflating::zlib_detail::Run(zlibStream, in, n, buf, history,
                                                                cap, zlib);
                         }};

    std::printf("zlib %s; our time as a multiple of zlib's (target: at most 2.00)\n",
                zlibVersion());
    std::printf("%-50s %10s %10s %10s %10s %7s\n", "input", "in KiB", "out KiB", "ours MB/s",
                "zlib MB/s", "ratio");
    double worst = 0;
    for (const Input& in : inputs) {
        Bytes outOwn(in.outputSize + 1), outZlib(in.outputSize + 1);
        // Both must give the same bytes before their times mean anything.
        if (!Inflate(own, in, &outOwn) || !Inflate(theirs, in, &outZlib) ||
            std::memcmp(outOwn.data(), outZlib.data(), in.outputSize) != 0) {
            std::fprintf(stderr, "%s: the decoders disagree\n", in.name.c_str());
            return 1;
        }
        const double once = std::max(1e-6, Seconds(theirs, in, &outZlib, 1));
        const int reps = std::max(1, int(minSeconds / 5 / once));
        // Five rounds each, alternating, best of each: what is left is the decoders, not the machine.
        double tOwn = 1e30, tZlib = 1e30;
        for (int round = 0; round < 5; ++round) {
            tZlib = std::min(tZlib, Seconds(theirs, in, &outZlib, reps));
            tOwn = std::min(tOwn, Seconds(own, in, &outOwn, reps));
        }
        const double mb = double(in.outputSize) / 1e6;
        const double ratio = tOwn / tZlib;
        worst = std::max(worst, ratio);
        std::printf("%-50s %10.1f %10.1f %10.1f %10.1f %7.2f\n", in.name.c_str(),
                    in.bytes.size() / 1024.0, in.outputSize / 1024.0, mb / tOwn, mb / tZlib, ratio);
    }
    for (const std::string& s : skipped) std::printf("skipped: %s\n", s.c_str());
    std::printf("worst ratio %.2f: %s\n", worst,
                worst <= 2.0 ? "within 2x of zlib" : "SLOWER than 2x zlib");
    return worst <= 2.0 ? 0 : 1;
}
