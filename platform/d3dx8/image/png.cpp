// PNG images, inflated with what the build chose (platform/inflate): every colour type (grey,
// RGB, palette, grey + alpha, RGBA) at every bit depth it allows (1, 2, 4, 8, 16), the tRNS
// chunk (palette alphas and the grey or RGB colour key), Adam7 interlacing and all five row
// filters.
// Written here rather than through SDL_image because SDL_image 2.6 gets grey images with a
// colour key wrong. 16-bit samples are rounded to 8 bits; the colour key is compared at the
// file's own depth. Critical chunks must carry a correct CRC; a damaged ancillary chunk is
// ignored, as other readers do.
// Leaves out: gamma, chromaticity and colour profiles (gAMA, cHRM, sRGB, iCCP), APNG frames.
#include "image_internal.h"

#include <inflate/inflate.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace d3dx8 {
namespace image_internal {
namespace {

// Walks the chunk list of a PNG file, gathers the header, palette, transparency and joined IDAT
// bytes, then inflates them in one go into a buffer holding the filtered rows of each pass. Each
// pass is unfiltered in place, its samples are unpacked and widened or rounded to 8 bits, and the
// pixels are scattered to their final places in one RGBA level. Sizing and decoding both rely on
// the same pass and row arithmetic, so the two loops over the passes must stay in step.
const char kFormat[] = "PNG";

struct PngHeader {
    uint32_t width = 0, height = 0, bitDepth = 0, colourType = 0, interlace = 0;
};

// Samples stored per pixel. A palette image counts as one, the index. The 0 for other types is not
// reached while decoding, because DepthAllowed rejects those types first.
uint32_t Channels(uint32_t colourType) {
    switch (colourType) {
        case 0: return 1;
        case 2: return 3;
        case 3: return 1;
        case 4: return 2;
        case 6: return 4;
    }
    return 0;
}

// Gate for the IHDR values. Later code leans on it: the depth is never 0, so the sample maximum is
// never 0 as a divisor, and depths below 8 divide a byte evenly.
bool DepthAllowed(uint32_t colourType, uint32_t depth) {
    switch (colourType) {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6: return depth == 8 || depth == 16;
    }
    return false;
}

// Picks whichever of left (a), up (b) and upper left (c) lies nearest to a + b - c, with ties
// going to a, then b. For a = 10, b = 20, c = 12 the estimate is 18 and the distances are 8, 2 and
// 6, so b is returned. The tie order is part of the format and must not change.
uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Undoes the row filters of one (sub-)image in place: `rows` rows of 1 + rowBytes bytes.
bool Unfilter(uint8_t* data, size_t rows, size_t rowBytes, size_t pixelBytes) {
    // Null for the first row, so its up and upper-left neighbours count as 0. Each pass gets its
    // own call and so starts afresh.
    uint8_t* previous = nullptr;
    for (size_t r = 0; r < rows; ++r) {
        uint8_t* row = data + r * (rowBytes + 1);
        const uint8_t filter = row[0];
        uint8_t* p = row + 1;
        const uint8_t* up = previous ? previous + 1 : nullptr;
        // Must run left to right: p[i - pixelBytes] has to be reconstructed already when it serves
        // as the left neighbour.
        for (size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= pixelBytes ? p[i - pixelBytes] : 0;
            const int b = up ? up[i] : 0;
            const int c = (up && i >= pixelBytes) ? up[i - pixelBytes] : 0;
            switch (filter) {
                case 0: break;
                case 1: p[i] = static_cast<uint8_t>(p[i] + a); break;
                case 2: p[i] = static_cast<uint8_t>(p[i] + b); break;
                // The sum is taken in int, so its ninth bit survives: 200 and 100 average to 150.
                // The addition to p[i] then wraps modulo 256, as the format requires.
                case 3: p[i] = static_cast<uint8_t>(p[i] + ((a + b) >> 1)); break;
                case 4: p[i] = static_cast<uint8_t>(p[i] + Paeth(a, b, c)); break;
                default: return false;
            }
        }
        previous = row;
    }
    return true;
}

// One grid of pixels: the first column and row, then the step between columns and between rows.
struct Pass {
    uint32_t x0, y0, dx, dy;
};
const Pass kNoInterlace[1] = {{0, 0, 1, 1}};
// In file order. Together the seven grids cover each pixel of the image exactly once.
const Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Number of columns or rows a pass has in an image side, rounded up. Side 10, start 1, step 2
// gives (9 + 1) / 2 = 5, for 1, 3, 5, 7 and 9. The comparison keeps the unsigned subtraction from
// wrapping when the image ends before the pass starts.
uint32_t PassSide(uint32_t side, uint32_t start, uint32_t step) {
    return side > start ? (side - start + step - 1) / step : 0;
}

// Bytes in a row without its filter byte, with the last byte padded: 10 pixels of 1 bit take 2
// bytes. The width is 64-bit because 64-bit pixels would overflow a 32-bit product from 67108864
// pixels on.
size_t RowBytes(uint64_t width, const PngHeader& h) {
    return static_cast<size_t>((width * Channels(h.colourType) * h.bitDepth + 7) / 8);
}

}  // namespace

// The image is left alone until the data has been inflated in full, but an unknown row filter is
// found after its format and level are set, so its contents count only when Ok is returned.
failure::Status DecodePng(const Input& in, DecodedImage* image) {
    PngHeader h;
    Rgba palette[256];
    uint32_t paletteSize = 0;
    uint8_t paletteAlpha[256];
    // Palette entries that tRNS does not reach stay opaque.
    std::memset(paletteAlpha, 255, sizeof paletteAlpha);
    bool haveTransparency = false;
    uint32_t key[3] = {0, 0, 0};
    std::vector<uint8_t> compressed;
    // Where each IDAT's data starts in the file, so that a fault in the joined data is reported
    // at its byte in the file.
    std::vector<std::pair<size_t, size_t>> dataAt;  // (offset in compressed, offset in the file)

    size_t at = 8;
    bool first = true, seenData = false, dataEnded = false;
    for (;;) {
        // The smallest chunk is 12 bytes: length, type and CRC of 4 each, with an empty body.
        if (in.size - at < 12)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at,
                        "chunk list ends before IEND");
        const uint32_t length = Be32(in.data + at);
        const uint8_t* type = in.data + at + 4;
        // The format's own limit, which also keeps 12 + length below from wrapping in 32 bits.
        if (length > 0x7fffffffu)
            return Fail(in, failure::Status::Corrupt, kFormat, at, "chunk length out of range");
        if (in.size - at - 12 < length)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at, "chunk cut short");
        const uint8_t* body = in.data + at + 8;
        // Bit 5 is the lower-case bit of the type's first letter: clear in IDAT, which is
        // critical, and set in tRNS, which is ancillary.
        const bool critical = (type[0] & 0x20) == 0;
        // The CRC covers the type and the body but not the length field.
        const uint32_t crc = inflating::Crc32(0, type, size_t(length) + 4);
        const bool crcGood = crc == Be32(body + length) || !in.limits.verifyChecksums;
        if (!crcGood && critical)
            return Fail(in, failure::Status::Corrupt, kFormat, at, "chunk CRC does not match");
        // Kept for error reports, since the position moves on before the chunk is interpreted.
        const size_t chunkAt = at;
        at += 12 + length;
        if (!crcGood) continue;
        auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
        if (first) {
            if (!is("IHDR") || length != 13)
                return Fail(in, failure::Status::Corrupt, kFormat, chunkAt,
                            "first chunk is not IHDR");
            h.width = Be32(body);
            h.height = Be32(body + 4);
            h.bitDepth = body[8];
            h.colourType = body[9];
            h.interlace = body[12];
            if (!DepthAllowed(h.colourType, h.bitDepth))
                return Fail(in, failure::Status::Corrupt, kFormat, chunkAt,
                            "colour type and bit depth do not go together");
            if (body[10] != 0 || body[11] != 0 || h.interlace > 1)
                return Fail(in, failure::Status::Corrupt, kFormat, chunkAt,
                            "unknown compression, filter or interlace method");
            failure::Status error = CheckDimensions(in, kFormat, h.width, h.height);
            if (error != failure::Status::Ok) return error;
            first = false;
        } else if (is("PLTE")) {
            if (length % 3 != 0 || length > 768 || length == 0)
                return Fail(in, failure::Status::Corrupt, kFormat, chunkAt, "palette length");
            paletteSize = length / 3;
            for (uint32_t i = 0; i < paletteSize; ++i)
                palette[i] = {body[i * 3], body[i * 3 + 1], body[i * 3 + 2], 255};
        } else if (is("tRNS")) {
            if (h.colourType == 3) {
                if (length > 256)
                    return Fail(in, failure::Status::Corrupt, kFormat, chunkAt,
                                "more alphas than palette entries");
                std::memcpy(paletteAlpha, body, length);
            } else if (h.colourType == 0) {
                if (length != 2)
                    return Fail(in, failure::Status::Corrupt, kFormat, chunkAt,
                                "grey colour key length");
                // Kept unscaled and compared with raw samples. After rounding, the 16-bit values
                // 0x1234 and 0x1235 both become 18, and a key on one would hide the other too.
                key[0] = Be16(body);
            } else if (h.colourType == 2) {
                if (length != 6)
                    return Fail(in, failure::Status::Corrupt, kFormat, chunkAt,
                                "colour key length");
                key[0] = Be16(body), key[1] = Be16(body + 2), key[2] = Be16(body + 4);
            } else {
                return Fail(in, failure::Status::Corrupt, kFormat, chunkAt,
                            "tRNS on an image with alpha");
            }
            haveTransparency = true;
        } else if (is("IDAT")) {
            if (dataEnded)
                return Fail(in, failure::Status::Corrupt, kFormat, chunkAt,
                            "IDAT chunks are not consecutive");
            seenData = true;
            // Must come before the insert, while the size of the joined data is still the offset
            // where this chunk will begin.
            dataAt.emplace_back(compressed.size(), size_t(body - in.data));
            compressed.insert(compressed.end(), body, body + length);
        } else if (is("IEND")) {
            break;
        } else if (critical) {
            return Fail(in, failure::Status::Unsupported, kFormat, chunkAt,
                        "unknown critical chunk");
        }
        // Any other chunk after image data closes the run, so IDAT, tEXt, IDAT is refused at the
        // third chunk.
        if (seenData && !is("IDAT")) dataEnded = true;
    }
    if (!seenData) return Fail(in, failure::Status::Corrupt, kFormat, at, "no IDAT chunk");
    // An empty PLTE is refused above, so a size of 0 means that none was read.
    if (h.colourType == 3 && paletteSize == 0)
        return Fail(in, failure::Status::Corrupt, kFormat, at, "no palette");

    // The filtered rows of every pass, back to back.
    const Pass* passes = h.interlace ? kAdam7 : kNoInterlace;
    const int passCount = h.interlace ? 7 : 1;
    size_t rawSize = 0;
    for (int p = 0; p < passCount; ++p) {
        const uint32_t pw = PassSide(h.width, passes[p].x0, passes[p].dx),
                       ph = PassSide(h.height, passes[p].y0, passes[p].dy);
        // An empty pass has no rows and no filter bytes in the stream. A 1 x 1 interlaced RGB
        // image of 8 bits has just the first pass, 3 + 1 = 4 bytes.
        if (pw && ph) rawSize += ph * (RowBytes(pw, h) + 1);
    }
    // DEFLATE cannot expand data more than about 1032 times: refuse before allocating for rows the
    // file cannot hold.
    if (compressed.size() < rawSize / 1100)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, 0,
                    "too little image data for the image size");
    std::vector<uint8_t> raw(rawSize);
    inflating::Inflater inflater;
    const inflating::Result inflated = inflater.Zlib(compressed.data(), compressed.size(),
                                                     raw.data(), raw.size());
    // Extra data after the last row is ignored; too little is not.
    if (inflated.status == failure::Status::Corrupt) {
        // The entries are in ascending order, so the last one starting at or before the fault
        // wins. With entries (0, 41) and (100, 153), a fault at 120 is reported at 153 + 20 = 173.
        size_t fileAt = 0;
        for (const auto& chunk : dataAt)
            if (chunk.first <= inflated.offset)
                fileAt = chunk.second + (inflated.offset - chunk.first);
        const std::string text = std::string("image data is not valid zlib data: ") +
                                 inflated.reason;
        return Fail(in, failure::Status::Corrupt, kFormat, fileAt, text.c_str());
    }
    if (inflated.status == failure::Status::OutOfMemory ||
        inflated.status == failure::Status::TooLarge ||
        inflated.status == failure::Status::Internal)
        return Fail(in, inflated.status, kFormat, 0, inflated.reason);
    // Statuses not handled above are judged by the byte count alone, so a full buffer is accepted.
    if (inflated.produced < raw.size())
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, 0,
                    "image data ends before the last row");

    // A tRNS chunk selects the alpha format even if no pixel turns out transparent.
    image->format = h.colourType == 4 || h.colourType == 6 || haveTransparency ? D3DFMT_A8R8G8B8
                                                                               : D3DFMT_X8R8G8B8;
    image->levels.resize(1);
    ImageLevel& level = image->levels[0];
    if (!AllocateRgba8(&level, h.width, h.height))
        return Fail(in, failure::Status::OutOfMemory, kFormat, 0, "no memory for the pixels");

    const uint32_t channels = Channels(h.colourType);
    // Distance to the left neighbour for the filters, at least one byte: with 1-bit grey pixels it
    // is the previous byte, with 16-bit RGBA it is 8.
    const size_t pixelBytes = std::max<size_t>(1, channels * h.bitDepth / 8);
    // Serves as the divisor for scaling and as the mask for packed samples.
    const uint32_t maxSample = (1u << h.bitDepth) - 1;
    // Scales to 0..255, rounding to nearest: the 4-bit value 7 gives (1785 + 7) / 15 = 119. 8-bit
    // values come out unchanged, and the largest 16-bit product still fits in 32 bits.
    auto to8 = [&](uint32_t v) {
        return static_cast<uint8_t>((v * 255 + maxSample / 2) / maxSample);
    };
    size_t offset = 0;
    for (int p = 0; p < passCount; ++p) {
        const Pass& pass = passes[p];
        const uint32_t pw = PassSide(h.width, pass.x0, pass.dx),
                       ph = PassSide(h.height, pass.y0, pass.dy);
        // Has to match the test used for the size, or the offset would drift from the stream.
        if (!pw || !ph) continue;
        const size_t rowBytes = RowBytes(pw, h);
        uint8_t* rows = raw.data() + offset;
        // The whole pass is restored before any of its samples are read.
        if (!Unfilter(rows, ph, rowBytes, pixelBytes))
            return Fail(in, failure::Status::Corrupt, kFormat, 0, "unknown row filter");
        for (uint32_t py = 0; py < ph; ++py) {
            const uint8_t* row = rows + py * (rowBytes + 1) + 1;
            for (uint32_t px = 0; px < pw; ++px) {
                uint32_t s[4] = {0, 0, 0, 0};
                for (uint32_t c = 0; c < channels; ++c) {
                    const size_t index = size_t(px) * channels + c;
                    if (h.bitDepth == 16) {
                        s[c] = Be16(row + index * 2);
                    } else if (h.bitDepth == 8) {
                        s[c] = row[index];
                    } else {
                        // Packed samples run from the high bits down. At 2 bits, index 5 starts at
                        // bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
                        const size_t bit = index * h.bitDepth;
                        s[c] = (row[bit / 8] >> (8 - h.bitDepth - bit % 8)) & maxSample;
                    }
                }
                Rgba out;
                switch (h.colourType) {
                    case 0: {
                        const uint8_t g = to8(s[0]);
                        out = {g, g, g,
                               static_cast<uint8_t>(haveTransparency && s[0] == key[0] ? 0 : 255)};
                        break;
                    }
                    case 2: {
                        // All three samples must match; one differing channel leaves the pixel
                        // opaque.
                        const bool keyed = haveTransparency && s[0] == key[0] && s[1] == key[1] &&
                                           s[2] == key[2];
                        out = {to8(s[0]), to8(s[1]), to8(s[2]),
                               static_cast<uint8_t>(keyed ? 0 : 255)};
                        break;
                    }
                    case 3:
                        // An index past the palette is an error in the file; show it as opaque black.
                        out = s[0] < paletteSize ? palette[s[0]] : Rgba{0, 0, 0, 255};
                        // The palette's own alpha is a fixed 255, so the tRNS value replaces it
                        // here.
                        if (s[0] < paletteSize) out.a = paletteAlpha[s[0]];
                        break;
                    case 4: {
                        const uint8_t g = to8(s[0]);
                        out = {g, g, g, to8(s[1])};
                        break;
                    }
                    // Colour type 6, the one type left after the IHDR check.
                    default: out = {to8(s[0]), to8(s[1]), to8(s[2]), to8(s[3])}; break;
                }
                // Maps the pass's pixel to the full image: in the fourth pass, which starts at (2,
                // 0) with steps of 4, pixel (1, 1) lands at x = 6, y = 4.
                const uint32_t x = pass.x0 + px * pass.dx, y = pass.y0 + py * pass.dy;
                uint8_t* dst = level.data.data() + (size_t(y) * h.width + x) * 4;
                dst[0] = out.r, dst[1] = out.g, dst[2] = out.b, dst[3] = out.a;
            }
        }
        // Moves to the next non-empty pass, counting one filter byte per row.
        offset += ph * (rowBytes + 1);
    }
    return failure::Status::Ok;
}

}  // namespace image_internal
}  // namespace d3dx8
