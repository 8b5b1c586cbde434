// Windows bitmaps: BMP files ("BM" file header) and bare DIBs (info header first).
// Reads OS/2 core (12-byte) and Windows info headers (40, 52, 56, 64, 108, 124 bytes); 1-, 4- and
// 8-bit palettes; 16-bit 555 and any BI_BITFIELDS masks for 16 and 32 bits; 24 and 32 bits;
// BI_RLE4 and BI_RLE8; bottom-up and top-down rows.
// Alpha: only a BI_BITFIELDS/BI_ALPHABITFIELDS alpha mask gives alpha; plain 32-bit pixels are
// X8R8G8B8 and decode opaque. Texels an RLE bitmap skips take palette colour 0.
// Leaves out: embedded JPEG/PNG (BI_JPEG, BI_PNG), OS/2 Huffman and RLE24, 2- and 64-bit pixels,
// colour profiles.
#include "image_internal.h"

#include <cstring>

namespace d3dx8 {
namespace image_internal {
namespace {

const char kFormat[] = "BMP";

enum : uint32_t {
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitfields = 3,
    kBiAlphaBitfields = 6,
};

bool IsKnownInfoHeaderSize(uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 64 || size == 108 ||
           size == 124;
}

struct DibHeader {
    uint32_t headerSize = 0;
    int64_t width = 0;
    int64_t height = 0;  // negative: rows stored top first
    uint32_t bitCount = 0;
    uint32_t compression = kBiRgb;
    uint32_t colorsUsed = 0;
    uint32_t masks[4] = {0, 0, 0, 0};  // r g b a
};

// Writes the texel at column x of stored row `row` (0 = first row in the file).
struct Canvas {
    ImageLevel* level;
    bool topDown;
    void Put(uint32_t x, uint32_t row, Rgba c) {
        if (x >= level->width || row >= level->height) return;
        const uint32_t y = topDown ? row : level->height - 1 - row;
        uint8_t* p = level->data.data() + (static_cast<size_t>(y) * level->width + x) * 4;
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = c.a;
    }
};

failure::Status DecodeRle(const Input& in, size_t offset, const DibHeader& header,
                          const Rgba* palette, uint32_t paletteSize, Canvas canvas) {
    const bool four = header.compression == kBiRle4;
    auto colour = [&](uint32_t index) {
        return index < paletteSize ? palette[index] : Rgba{0, 0, 0, 255};
    };
    uint32_t x = 0, row = 0;
    size_t at = offset;
    for (;;) {
        // Runs, deltas and line ends past the last texel cannot draw anything more; stop
        // counting there so the coordinates never wrap.
        if (row > canvas.level->height) row = canvas.level->height;
        if (x > canvas.level->width) x = canvas.level->width;
        if (in.size - at < 2)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at,
                        "RLE data ends before its end marker");
        const uint32_t count = in.data[at], value = in.data[at + 1];
        at += 2;
        if (count > 0) {
            // A run: one index repeated, or for RLE4 two indices alternating.
            for (uint32_t i = 0; i < count; ++i, ++x) {
                const uint32_t index = four ? ((i & 1) ? (value & 15) : (value >> 4)) : value;
                canvas.Put(x, row, colour(index));
            }
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++row;
        } else if (value == 1) {  // end of bitmap
            return failure::Status::Ok;
        } else if (value == 2) {  // move right and up (in stored row order)
            if (in.size - at < 2)
                return Fail(in, failure::Status::UnexpectedEnd, kFormat, at, "RLE delta cut short");
            x += in.data[at];
            row += in.data[at + 1];
            at += 2;
        } else {  // absolute mode: `value` literal indices, padded to a 16-bit boundary
            const size_t bytes = four ? (value + 1) / 2 : value;
            const size_t padded = (bytes + 1) & ~size_t(1);
            if (in.size - at < padded)
                return Fail(in, failure::Status::UnexpectedEnd, kFormat, at,
                            "RLE literal run cut short");
            for (uint32_t i = 0; i < value; ++i, ++x) {
                const uint32_t index = four ? ((i & 1) ? (in.data[at + i / 2] & 15)
                                                       : (in.data[at + i / 2] >> 4))
                                            : in.data[at + i];
                canvas.Put(x, row, colour(index));
            }
            at += padded;
        }
    }
}

failure::Status DecodeUncompressed(const Input& in, size_t offset, const DibHeader& header,
                                   const Rgba* palette, uint32_t paletteSize, Canvas canvas) {
    const uint32_t width = canvas.level->width, height = canvas.level->height;
    const uint64_t stride = ((uint64_t(width) * header.bitCount + 31) / 32) * 4;
    if (offset > in.size || (in.size - offset) / stride < height)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                    "pixel data ends before the last row");
    bool useMasks = header.compression == kBiBitfields || header.compression == kBiAlphaBitfields;
    uint32_t masks[4];
    std::memcpy(masks, header.masks, sizeof masks);
    if (!useMasks && header.bitCount == 16) {
        masks[0] = 0x7c00, masks[1] = 0x03e0, masks[2] = 0x001f, masks[3] = 0;
        useMasks = true;
    }
    const MaskChannel channels[4] = {MakeMaskChannel(masks[0]), MakeMaskChannel(masks[1]),
                                     MakeMaskChannel(masks[2]), MakeMaskChannel(masks[3])};
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* p = in.data + offset + row * stride;
        for (uint32_t x = 0; x < width; ++x) {
            Rgba c{0, 0, 0, 255};
            switch (header.bitCount) {
                case 1:
                case 4:
                case 8: {
                    const uint32_t bits = header.bitCount;
                    const uint32_t bit = x * bits;
                    const uint32_t index = (p[bit / 8] >> (8 - bits - bit % 8)) &
                                           ((1u << bits) - 1);
                    c = index < paletteSize ? palette[index] : Rgba{0, 0, 0, 255};
                    break;
                }
                case 16:
                case 32: {
                    const uint32_t value = header.bitCount == 16 ? Le16(p + x * 2)
                                                                 : Le32(p + x * 4);
                    if (useMasks) {
                        c = {ExtractChannel(channels[0], value, 0),
                             ExtractChannel(channels[1], value, 0),
                             ExtractChannel(channels[2], value, 0),
                             ExtractChannel(channels[3], value, 255)};
                    } else {  // 32-bit BI_RGB: B G R and an unused byte
                        c = {p[x * 4 + 2], p[x * 4 + 1], p[x * 4], 255};
                    }
                    break;
                }
                case 24: c = {p[x * 3 + 2], p[x * 3 + 1], p[x * 3], 255}; break;
            }
            canvas.Put(x, row, c);
        }
    }
    return failure::Status::Ok;
}

// Decodes the DIB whose info header starts at `dibStart`. `pixelOffset` is where the file
// header says the pixels are, or 0 when they follow the palette directly.
failure::Status DecodeDib(const Input& in, size_t dibStart, size_t pixelOffset,
                          DecodedImage* image) {
    if (in.size - dibStart < 4)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, dibStart, "info header cut short");
    const uint8_t* h = in.data + dibStart;
    DibHeader header;
    header.headerSize = Le32(h);
    if (!IsKnownInfoHeaderSize(header.headerSize))
        return Fail(in, failure::Status::Unsupported, kFormat, dibStart,
                    "unknown info header size");
    if (in.size - dibStart < header.headerSize)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, dibStart, "info header cut short");
    uint32_t planes;
    if (header.headerSize == 12) {
        header.width = Le16(h + 4);
        header.height = Le16(h + 6);
        planes = Le16(h + 8);
        header.bitCount = Le16(h + 10);
    } else {
        header.width = static_cast<int32_t>(Le32(h + 4));
        header.height = static_cast<int32_t>(Le32(h + 8));
        planes = Le16(h + 12);
        header.bitCount = Le16(h + 14);
        header.compression = Le32(h + 16);
        header.colorsUsed = Le32(h + 32);
    }
    if (planes != 1)
        return Fail(in, failure::Status::Corrupt, kFormat, dibStart, "plane count is not 1");
    // OS/2 2.x reuses compression values 3 and 4 for Huffman and RLE24.
    if (header.headerSize == 64 && header.compression > kBiRle4)
        return Fail(in, failure::Status::Unsupported, kFormat, dibStart, "OS/2 compression");
    const uint32_t bits = header.bitCount, comp = header.compression;
    const bool valid = (comp == kBiRgb && (bits == 1 || bits == 4 || bits == 8 || bits == 16 ||
                                           bits == 24 || bits == 32)) ||
                       (comp == kBiRle8 && bits == 8) || (comp == kBiRle4 && bits == 4) ||
                       ((comp == kBiBitfields || comp == kBiAlphaBitfields) &&
                        (bits == 16 || bits == 32));
    if (!valid)
        return Fail(in, failure::Status::Unsupported, kFormat, dibStart,
                    "bit count or compression not read here");
    if (header.width <= 0)
        return Fail(in, failure::Status::Corrupt, kFormat, dibStart, "width is not positive");
    const bool topDown = header.height < 0;
    const int64_t height = topDown ? -header.height : header.height;
    failure::Status error = CheckDimensions(in, kFormat, static_cast<uint64_t>(header.width),
                                            static_cast<uint64_t>(height));
    if (error != failure::Status::Ok) return error;

    // Bit masks: inside V2+ headers, else (BI_BITFIELDS with a 40-byte header) right after it.
    size_t after = dibStart + header.headerSize;
    if (comp == kBiBitfields || comp == kBiAlphaBitfields) {
        if (header.headerSize >= 52) {
            const int count = header.headerSize >= 56 ? 4 : 3;
            for (int i = 0; i < count; ++i) header.masks[i] = Le32(h + 40 + 4 * i);
        } else {
            const int count = comp == kBiAlphaBitfields ? 4 : 3;
            if (in.size - after < size_t(4) * count)
                return Fail(in, failure::Status::UnexpectedEnd, kFormat, after,
                            "bit masks cut short");
            for (int i = 0; i < count; ++i) header.masks[i] = Le32(in.data + after + 4 * i);
            after += 4 * count;
        }
    }

    // Palette: 3-byte entries after a core header, 4-byte otherwise.
    Rgba palette[256];
    uint32_t paletteSize = 0;
    if (bits <= 8) {
        const uint32_t entryBytes = header.headerSize == 12 ? 3 : 4;
        const uint32_t maxEntries = 1u << bits;
        uint32_t entries = header.colorsUsed == 0 ? maxEntries : header.colorsUsed;
        if (header.headerSize == 12) entries = maxEntries;
        const uint32_t readable = entries < maxEntries ? entries : maxEntries;
        if ((in.size - after) / entryBytes < readable)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, after, "palette cut short");
        for (uint32_t i = 0; i < readable; ++i) {
            const uint8_t* e = in.data + after + i * entryBytes;
            palette[i] = {e[2], e[1], e[0], 255};
        }
        paletteSize = readable;
        // Entries beyond what the pixels can index are skipped, not read.
        const uint64_t skip = uint64_t(entries) * entryBytes;
        after = skip > in.size - after ? in.size : after + static_cast<size_t>(skip);
    } else if (header.colorsUsed != 0 && header.headerSize != 12) {
        // A palette next to direct colours is only a display hint, but it sits before the pixels.
        const uint64_t skip = uint64_t(header.colorsUsed) * 4;
        after = skip > in.size - after ? in.size : after + static_cast<size_t>(skip);
    }

    size_t offset = after;
    if (pixelOffset != 0) {
        // Trust the file header unless it points into the headers themselves.
        if (pixelOffset > in.size)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size, "pixel data missing");
        if (pixelOffset >= dibStart + header.headerSize) offset = pixelOffset;
    }

    // Refuse missing rows before allocating for them.
    const bool rle = comp == kBiRle4 || comp == kBiRle8;
    const uint64_t stride = ((uint64_t(header.width) * bits + 31) / 32) * 4;
    if (!rle && (in.size - offset) / stride < static_cast<uint64_t>(height))
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                    "pixel data ends before the last row");

    image->format = (comp == kBiBitfields || comp == kBiAlphaBitfields) && header.masks[3] != 0
                        ? D3DFMT_A8R8G8B8
                        : D3DFMT_X8R8G8B8;
    image->levels.resize(1);
    const Rgba background = paletteSize > 0 ? palette[0] : Rgba{0, 0, 0, 255};
    if (!AllocateRgba8(&image->levels[0], static_cast<uint32_t>(header.width),
                       static_cast<uint32_t>(height)))
        return Fail(in, failure::Status::OutOfMemory, kFormat, 0, "no memory for the pixels");
    Canvas canvas{&image->levels[0], topDown};
    if (rle) {
        std::vector<uint8_t>& data = image->levels[0].data;
        for (size_t i = 0; i < data.size(); i += 4) {
            data[i] = background.r, data[i + 1] = background.g, data[i + 2] = background.b,
            data[i + 3] = 255;
        }
        return DecodeRle(in, offset, header, palette, paletteSize, canvas);
    }
    return DecodeUncompressed(in, offset, header, palette, paletteSize, canvas);
}

}  // namespace

bool LooksLikeBmp(const uint8_t* data, size_t size) {
    return size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool LooksLikeBareDib(const uint8_t* data, size_t size) {
    if (size < 16) return false;
    const uint32_t headerSize = Le32(data);
    if (!IsKnownInfoHeaderSize(headerSize)) return false;
    const uint32_t planes = headerSize == 12 ? Le16(data + 8) : Le16(data + 12);
    const uint32_t bits = headerSize == 12 ? Le16(data + 10) : Le16(data + 14);
    return planes == 1 &&
           (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32);
}

failure::Status DecodeBmp(const Input& in, DecodedImage* image) {
    if (in.size < 14)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size, "file header cut short");
    const uint32_t pixelOffset = Le32(in.data + 10);
    return DecodeDib(in, 14, pixelOffset == 0 ? 0 : pixelOffset, image);
}

failure::Status DecodeBareDib(const Input& in, DecodedImage* image) {
    return DecodeDib(in, 0, 0, image);
}

}  // namespace image_internal
}  // namespace d3dx8
