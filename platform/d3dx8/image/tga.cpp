// Truevision TGA images. The format has no signature, so LooksLikeTga accepts only a header
// whose every field is one a TGA writer could produce.
// Reads colour-mapped (8- or 16-bit indices into 15/16/24/32-bit entries), true-colour (15, 16,
// 24, 32 bits) and grey (8 bits, 16 as grey + alpha) images, raw or run-length encoded (runs may
// cross rows), in any of the four origins.
// Alpha follows the header's attribute-bit count: 32-bit pixels with 0 attribute bits, and 16-bit
// pixels without 1, decode opaque. Indices outside the colour map give opaque black.
// Leaves out: the TGA 2.0 extension area (premultiplied-alpha flag, gamma, thumbnail) and
// interleaved rows (descriptor bits 6-7), which are refused.
#include "image_internal.h"

namespace d3dx8 {
namespace image_internal {
namespace {

const char kFormat[] = "TGA";

struct TgaHeader {
    uint32_t idLength, colorMapType, imageType;
    uint32_t mapFirst, mapLength, mapEntryBits;
    uint32_t width, height, depth, descriptor;
};

TgaHeader ReadHeader(const uint8_t* p) {
    return {p[0], p[1],         p[2],         Le16(p + 3), Le16(p + 5),
            p[7], Le16(p + 12), Le16(p + 14), p[16],       p[17]};
}

bool IsEntryBits(uint32_t bits) { return bits == 15 || bits == 16 || bits == 24 || bits == 32; }

bool HeaderMakesSense(const TgaHeader& h) {
    if (h.colorMapType > 1 || h.width == 0 || h.height == 0 || (h.descriptor & 0xc0) != 0)
        return false;
    if ((h.descriptor & 15) > h.depth) return false;
    if (h.colorMapType == 1 && !IsEntryBits(h.mapEntryBits)) return false;
    switch (h.imageType) {
        case 1:
        case 9: return h.colorMapType == 1 && h.mapLength > 0 && (h.depth == 8 || h.depth == 16);
        case 2:
        case 10: return IsEntryBits(h.depth);
        case 3:
        case 11: return h.depth == 8 || h.depth == 16;
        default: return false;
    }
}

// A true-colour value of `bits` bits stored little endian (B G R [A]).
Rgba TrueColour(const uint8_t* p, uint32_t bits, bool useAlpha) {
    if (bits == 15 || bits == 16) {
        const uint32_t v = Le16(p);
        auto five = [](uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
        const bool opaque = !useAlpha || bits == 15 || (v & 0x8000);
        return {five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31),
                static_cast<uint8_t>(opaque ? 255 : 0)};
    }
    if (bits == 24) return {p[2], p[1], p[0], 255};
    return {p[2], p[1], p[0], useAlpha ? p[3] : static_cast<uint8_t>(255)};
}

}  // namespace

bool LooksLikeTga(const uint8_t* data, size_t size) {
    return size >= 18 && HeaderMakesSense(ReadHeader(data));
}

failure::Status DecodeTga(const Input& in, DecodedImage* image) {
    if (in.size < 18)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size, "header cut short");
    const TgaHeader h = ReadHeader(in.data);
    if (!HeaderMakesSense(h))
        return Fail(in, failure::Status::Corrupt, kFormat, 0, "header fields out of range");
    failure::Status error = CheckDimensions(in, kFormat, h.width, h.height);
    if (error != failure::Status::Ok) return error;
    const uint32_t alphaBits = h.descriptor & 15;
    const bool mapped = h.imageType == 1 || h.imageType == 9;
    const bool grey = h.imageType == 3 || h.imageType == 11;
    const bool rle = h.imageType >= 9;

    size_t at = 18 + h.idLength;
    // The colour map, converted once. A map in a true-colour file is skipped.
    std::vector<Rgba> map;
    if (h.colorMapType == 1) {
        const size_t entryBytes = (h.mapEntryBits + 7) / 8;
        const size_t mapBytes = entryBytes * h.mapLength;
        if (at > in.size || in.size - at < mapBytes)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                        "colour map cut short");
        if (mapped) {
            const bool entryAlpha = h.mapEntryBits == 32 ||
                                    (h.mapEntryBits == 16 && alphaBits >= 1);
            map.resize(h.mapLength);
            for (uint32_t i = 0; i < h.mapLength; ++i)
                map[i] = TrueColour(in.data + at + i * entryBytes, h.mapEntryBits, entryAlpha);
        }
        at += mapBytes;
    }
    if (at > in.size)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size, "image id cut short");

    bool useAlpha;
    if (mapped)
        useAlpha = h.mapEntryBits == 32 || (h.mapEntryBits == 16 && alphaBits >= 1);
    else if (grey)
        useAlpha = h.depth == 16 && alphaBits >= 1;
    else
        useAlpha = (h.depth == 32 && alphaBits >= 1) || (h.depth == 16 && alphaBits >= 1);
    const size_t pixelBytes = (h.depth + 7) / 8;

    auto convert = [&](const uint8_t* p) -> Rgba {
        if (mapped) {
            const uint32_t index = h.depth == 8 ? p[0] : Le16(p);
            const uint32_t entry = index - h.mapFirst;
            return index >= h.mapFirst && entry < map.size() ? map[entry] : Rgba{0, 0, 0, 255};
        }
        if (grey) return {p[0], p[0], p[0], useAlpha ? p[1] : static_cast<uint8_t>(255)};
        return TrueColour(p, h.depth, useAlpha);
    };

    // Refuse data that cannot hold the image before allocating for it: raw pixels are all
    // there, and a run-length packet of 1 + pixelBytes bytes covers at most 128 pixels.
    const size_t total = static_cast<size_t>(h.width) * h.height;
    const size_t available = in.size - at;
    if (!rle && available / pixelBytes < total)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                    "pixel data ends before the last row");
    if (rle && available / (1 + pixelBytes) < (total + 127) / 128)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                    "RLE data too short for the image");

    image->format = useAlpha ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
    image->levels.resize(1);
    ImageLevel& level = image->levels[0];
    if (!AllocateRgba8(&level, h.width, h.height))
        return Fail(in, failure::Status::OutOfMemory, kFormat, 0, "no memory for the pixels");
    const bool rightToLeft = (h.descriptor & 0x10) != 0;
    const bool topDown = (h.descriptor & 0x20) != 0;
    auto put = [&](size_t i, Rgba c) {
        const uint32_t row = static_cast<uint32_t>(i / h.width),
                       column = static_cast<uint32_t>(i % h.width);
        const uint32_t y = topDown ? row : h.height - 1 - row;
        const uint32_t x = rightToLeft ? h.width - 1 - column : column;
        uint8_t* p = level.data.data() + (static_cast<size_t>(y) * h.width + x) * 4;
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    };

    if (!rle) {
        for (size_t i = 0; i < total; ++i) put(i, convert(in.data + at + i * pixelBytes));
        return failure::Status::Ok;
    }
    size_t i = 0;
    while (i < total) {
        if (at >= in.size)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at,
                        "RLE data ends before the last pixel");
        const uint32_t packet = in.data[at++];
        const size_t count = (packet & 127) + 1;
        const bool run = (packet & 128) != 0;
        const size_t bytes = run ? pixelBytes : pixelBytes * count;
        if (in.size - at < bytes)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at, "RLE packet cut short");
        // A packet running past the last pixel is clipped rather than refused: the pixels it
        // does describe are all in the image.
        for (size_t k = 0; k < count && i < total; ++k, ++i)
            put(i, convert(in.data + at + (run ? 0 : k * pixelBytes)));
        at += bytes;
    }
    return failure::Status::Ok;
}

}  // namespace image_internal
}  // namespace d3dx8
