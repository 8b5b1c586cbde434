// Image files written byte by byte (see image_writers.h). Written from the formats' published
// layouts, independently of the decoders under test; JPEG alone goes through SDL_image's writer.
#include "image_writers.h"

#ifdef _WIN32
// The Windows build has no SDL_image: its JPEG test images come from stb_image_write, also an
// encoder apart from the decoder under test.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#else
#include <SDL.h>
#include <SDL_image.h>
#endif
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace texture_test {
namespace {

// Low byte first, so 0x0102 goes out as 02 01. Bits above the sixteenth are dropped without
// complaint, so callers must keep v below 65536.
void Put16(Bytes* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes* b, uint32_t v) {
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}
// High byte first, the order PNG wants for lengths, dimensions and checksums. The shift is signed
// because the loop ends when it reaches -8.
void PutBe32(Bytes* b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b->push_back(static_cast<uint8_t>(v >> shift));
}
// Overwrites four bytes that already exist, low byte first. It never grows the buffer, so at + 4
// must not exceed its size.
void Set32(Bytes* b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Returns the first match. A colour outside the palette throws, so a test with a mismatched
// palette and picture stops here instead of writing a wrong index.
uint32_t IndexOf(const std::vector<Rgba>& palette, Rgba c) {
    for (size_t i = 0; i < palette.size(); ++i) {
        if (palette[i] == c) return static_cast<uint32_t>(i);
    }
    throw std::runtime_error("texel colour missing from the palette");
}

// Returns the width of the lowest run of set bits and stores where it starts: 0x07E0 gives shift 5
// and width 6. Bits above a gap in the mask are ignored.
uint32_t MaskBits(uint32_t mask, uint32_t* shift) {
    *shift = 0;
    // An empty mask has to leave here, since the search for its lowest set bit would never end.
    if (mask == 0) return 0;
    while (!((mask >> *shift) & 1)) ++*shift;
    uint32_t bits = 0;
    while (*shift + bits < 32 && ((mask >> (*shift + bits)) & 1)) ++bits;
    return bits;
}

// c in 0..255 scaled into the mask's bits.
uint32_t PackChannel(uint32_t mask, uint8_t c) {
    uint32_t shift;
    const uint32_t bits = MaskBits(mask, &shift);
    // A channel without a mask contributes no bits, so callers can OR all four results without
    // checking which channels the format has.
    if (bits == 0) return 0;
    // Computed in 64 bits so that a mask of all 32 bits does not overflow. Adding 127 below rounds
    // to nearest: 128 under mask 0xF800 gives (128 * 31 + 127) / 255 = 16, then shifted by 11
    // becomes 0x8000.
    const uint64_t max = (uint64_t(1) << bits) - 1;
    return static_cast<uint32_t>(((c * max + 127) / 255) << shift);
}

// Keeps the top five bits of each colour by truncation, unlike PackChannel, which rounds. Red
// lands in bits 10 to 14, so pure 255 red packs to 0x7C00. The top bit is set only when alphaBit
// is true and alpha is at least 128.
uint32_t Pack1555(Rgba c, bool alphaBit) {
    return ((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3) |
           ((alphaBit && c.a >= 128) ? 0x8000 : 0);
}

// The texel count is not checked against w * h. Texels run row by row from the top, which
// PackMasked and WriteJpeg rely on when they read the vector directly.
Picture Make(uint32_t w, uint32_t h, std::vector<Rgba> texels) {
    Picture p;
    p.width = w;
    p.height = h;
    p.texels = std::move(texels);
    return p;
}

}  // namespace

// The colours have no mirror symmetry, so a flip in either direction changes the picture. The odd
// width also forces row padding: five 24-bit pixels take 15 bytes, stored by WriteBmp as 16.
Picture OrientationPicture() {
    return Make(5, 3,
                {kRed, kGreen, kBlue, kWhite, kBlack, kYellow, kCyan, kMagenta, kRed, kGreen, kBlue,
                 kBlack, kWhite, kYellow, kCyan});
}

// Nine texels a row, so at one bit a pixel the last one spills into a second byte.
Picture MonochromePicture() {
    const Rgba W = kWhite, K = kBlack;
    return Make(9, 2, {W, W, K, K, K, W, K, W, W, K, W, K, W, K, K, K, K, W});
}

// The transparent texels written out here carry green, magenta and white, so a reader that loses
// the colour under zero alpha can be told apart from one that keeps it.
Picture BinaryAlphaPicture() {
    return Make(4, 3,
                {kRed,
                 kClear,
                 kBlue,
                 kWhite,
                 {0, 255, 0, 0},
                 kYellow,
                 {255, 0, 255, 0},
                 kCyan,
                 kBlack,
                 kWhite,
                 {255, 255, 255, 0},
                 kGreen});
}

// Every channel is a multiple of 17, so it survives four-bit masks exactly: 34 packs to (34 * 15 +
// 127) / 255 = 2, and 2 * 17 is 34 again. Alpha climbs from 34 to 221 in texel order, so each
// texel has its own value and none is fully clear or opaque.
Picture AlphaPicture() {
    Picture p = Make(4, 3, {});
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            const uint8_t level = static_cast<uint8_t>(17 * (y * 4 + x + 2));
            p.texels.push_back({static_cast<uint8_t>(17 * x * 4),
                                static_cast<uint8_t>(255 - 17 * y * 5),
                                static_cast<uint8_t>(17 * (x + y)), level});
        }
    }
    return p;
}

// Distinct colours in order of first appearance, so equal pictures give equal palettes. There is
// no size cap: a picture stored with 8-bit indices must have at most 256 colours.
std::vector<Rgba> PaletteOf(const Picture& picture) {
    std::vector<Rgba> palette;
    for (const Rgba& c : picture.texels) {
        bool seen = false;
        for (const Rgba& p : palette) seen = seen || p == c;
        if (!seen) palette.push_back(c);
    }
    return palette;
}

// Sizes are worked out first because the file header needs the pixel offset before anything else
// is written. At 8 bits or fewer, o.palette must hold every colour of the picture or IndexOf
// throws. Without the file header, the output starts directly at the info header.
Bytes WriteBmp(const BmpOptions& o, const Picture& picture) {
    Bytes out;
    const bool core = o.headerSize == 12;
    // A 40-byte header has no room for channel masks, so they follow it: three for compression 3,
    // four for compression 6. Longer headers hold them inside, at offset 40.
    const bool fieldsAfterHeader = o.headerSize == 40 && (o.compression == 3 || o.compression == 6);
    const uint32_t maskBytes = fieldsAfterHeader ? (o.compression == 6 ? 16 : 12) : 0;
    // The 12-byte header has no palette count, so readers infer a full table from the depth: 4
    // bits means 16 entries. A shorter o.palette is filled up with black when the entries are
    // written.
    const uint32_t entries = core ? (o.bitCount <= 8 ? (1u << o.bitCount) : 0)
                                  : static_cast<uint32_t>(o.palette.size());
    const uint32_t paletteBytes = entries * (core ? 3 : 4);
    // Rows are rounded up to a multiple of four bytes: 5 pixels at 24 bits are 120 bits, (120 +
    // 31) / 32 = 4 words, so 16 bytes.
    const uint32_t stride = ((picture.width * o.bitCount + 31) / 32) * 4;
    const uint32_t pixelOffset = (o.fileHeader ? 14 : 0) + o.headerSize + maskBytes + paletteBytes;
    if (o.fileHeader) {
        out.push_back('B');
        out.push_back('M');
        Put32(&out, pixelOffset + stride * picture.height);
        Put32(&out, 0);
        Put32(&out, pixelOffset);
    }
    const size_t infoAt = out.size();
    Put32(&out, o.headerSize);
    if (core) {
        Put16(&out, picture.width);
        Put16(&out, picture.height);
        Put16(&out, 1);
        Put16(&out, o.bitCount);
    } else {
        Put32(&out, picture.width);
        // A negative height marks rows stored from the top down; a height of 3 is written as
        // 0xFFFFFFFD.
        Put32(&out, o.topDown ? static_cast<uint32_t>(-static_cast<int32_t>(picture.height))
                              : picture.height);
        Put16(&out, 1);
        Put16(&out, o.bitCount);
        Put32(&out, o.compression);
        Put32(&out, stride * picture.height);
        Put32(&out, 2835);
        Put32(&out, 2835);
        Put32(&out, entries);
        Put32(&out, 0);
        // The fields so far fill 40 bytes. Zeroes extend the header to the size it declares, so
        // the palette starts where pixelOffset expects it.
        out.resize(infoAt + o.headerSize, 0);
        if (o.headerSize >= 52) {
            for (int i = 0; i < 4; ++i) Set32(&out, infoAt + 40 + 4 * i, o.masks[i]);
        }
    }
    if (fieldsAfterHeader) {
        for (uint32_t i = 0; i < maskBytes / 4; ++i) Put32(&out, o.masks[i]);
    }
    for (uint32_t i = 0; i < entries; ++i) {
        const Rgba c = i < o.palette.size() ? o.palette[i] : kBlack;
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        if (!core) out.push_back(0);
    }
    for (uint32_t row = 0; row < picture.height; ++row) {
        const uint32_t y = o.topDown ? row : picture.height - 1 - row;
        // Starting from zeroes matters twice: it supplies the row padding, and the packed indices
        // below are ORed in.
        Bytes line(stride, 0);
        for (uint32_t x = 0; x < picture.width; ++x) {
            const Rgba c = picture.At(x, y);
            if (o.bitCount <= 8) {
                // The leftmost pixel takes the highest bits of its byte. At 4 bits, x = 0 is
                // shifted by 4 and x = 1 by 0.
                const uint32_t bit = x * o.bitCount;
                line[bit / 8] |= static_cast<uint8_t>(IndexOf(o.palette, c)
                                                      << (8 - o.bitCount - bit % 8));
            } else if (o.bitCount == 24) {
                line[x * 3] = c.b, line[x * 3 + 1] = c.g, line[x * 3 + 2] = c.r;
            } else {
                uint32_t v;
                if (o.compression == 3 || o.compression == 6) {
                    v = PackChannel(o.masks[0], c.r) | PackChannel(o.masks[1], c.g) |
                        PackChannel(o.masks[2], c.b) | PackChannel(o.masks[3], c.a);
                } else if (o.bitCount == 16) {
                    v = Pack1555(c, false);
                } else {
                    // The fourth byte of a plain 32-bit pixel is unused; fill it with something
                    // that would show if it were read as alpha.
                    v = (uint32_t(0x5a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
                }
                for (uint32_t i = 0; i < o.bitCount / 8; ++i)
                    line[x * (o.bitCount / 8) + i] = static_cast<uint8_t>(v >> (8 * i));
            }
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

// The run-length data is copied as given and never checked against the dimensions, so a caller can
// build damaged files too. Any bitCount other than 8 is labelled with compression 2.
Bytes WriteRleBmp(uint32_t bitCount, int32_t width, int32_t height,
                  const std::vector<Rgba>& palette, const Bytes& rleData) {
    Bytes out;
    const uint32_t pixelOffset = 14 + 40 + static_cast<uint32_t>(palette.size()) * 4;
    out.push_back('B');
    out.push_back('M');
    Put32(&out, pixelOffset + static_cast<uint32_t>(rleData.size()));
    Put32(&out, 0);
    Put32(&out, pixelOffset);
    Put32(&out, 40);
    Put32(&out, static_cast<uint32_t>(width));
    Put32(&out, static_cast<uint32_t>(height));
    Put16(&out, 1);
    Put16(&out, bitCount);
    Put32(&out, bitCount == 8 ? 1 : 2);
    Put32(&out, static_cast<uint32_t>(rleData.size()));
    Put32(&out, 2835);
    Put32(&out, 2835);
    Put32(&out, static_cast<uint32_t>(palette.size()));
    Put32(&out, 0);
    for (const Rgba& c : palette) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }
    out.insert(out.end(), rleData.begin(), rleData.end());
    return out;
}

// Types 1 and 9 use a colour map, 3 and 11 are grey, and others store colours directly; from 9
// upwards the pixels are run-length coded. The 18-byte header is followed by the id, the map and
// the pixels. The id length is a single byte, so the id may have at most 255 bytes.
Bytes WriteTga(const TgaOptions& o, const Picture& picture) {
    const bool mapped = o.imageType == 1 || o.imageType == 9;
    const bool grey = o.imageType == 3 || o.imageType == 11;
    const std::vector<Rgba> palette = mapped ? PaletteOf(picture) : std::vector<Rgba>();
    Bytes out;
    out.push_back(static_cast<uint8_t>(o.id.size()));
    out.push_back(mapped ? 1 : 0);
    out.push_back(static_cast<uint8_t>(o.imageType));
    // The map stores only the colours in use, and this field tells the reader which index the
    // first one has. Pixel values are raised by the same amount later: with mapFirst 10, the first
    // colour is stored as 10.
    Put16(&out, mapped ? o.mapFirst : 0);
    Put16(&out, static_cast<uint32_t>(palette.size()));
    out.push_back(static_cast<uint8_t>(mapped ? o.mapEntryBits : 0));
    Put16(&out, 0);
    Put16(&out, 0);
    Put16(&out, picture.width);
    Put16(&out, picture.height);
    out.push_back(static_cast<uint8_t>(o.depth));
    out.push_back(
        static_cast<uint8_t>(o.alphaBits | (o.rightToLeft ? 0x10 : 0) | (o.topDown ? 0x20 : 0)));
    out.insert(out.end(), o.id.begin(), o.id.end());
    // Serves both map entries and direct pixels. Depths 15 and 16 share a layout, but only 16
    // carries the alpha bit; 24 and 32 are blue, green, red, with alpha added for 32.
    auto colour = [&](Bytes* b, Rgba c, uint32_t bits) {
        if (bits == 15 || bits == 16) {
            Put16(b, Pack1555(c, bits == 16));
        } else {
            b->push_back(c.b);
            b->push_back(c.g);
            b->push_back(c.r);
            if (bits == 32) b->push_back(c.a);
        }
    };
    for (const Rgba& c : palette) colour(&out, c, o.mapEntryBits);

    // The pixel stream in stored order, one byte string a pixel.
    std::vector<Bytes> pixels;
    for (uint32_t row = 0; row < picture.height; ++row) {
        for (uint32_t column = 0; column < picture.width; ++column) {
            // Maps the stored position back to the picture. With rightToLeft and a width of 5,
            // stored column 0 reads x = 4.
            const uint32_t y = o.topDown ? row : picture.height - 1 - row;
            const uint32_t x = o.rightToLeft ? picture.width - 1 - column : column;
            const Rgba c = picture.At(x, y);
            Bytes p;
            if (mapped) {
                const uint32_t index = o.mapFirst + IndexOf(palette, c);
                if (o.depth == 8)
                    p.push_back(static_cast<uint8_t>(index));
                else
                    Put16(&p, index);
            } else if (grey) {
                // Only red is stored, so the picture should be grey for the result to match it.
                p.push_back(c.r);
                if (o.depth == 16) p.push_back(c.a);
            } else {
                colour(&p, c, o.depth);
            }
            pixels.push_back(p);
        }
    }
    if (o.imageType < 9) {
        for (const Bytes& p : pixels) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // Greedy run-length coding over the whole stream, so packets cross rows.
    size_t i = 0;
    // Pixels A A A B C C become 0x82 A, 0x00 B, 0x81 C. Each pass consumes at least one pixel, so
    // the loop ends.
    while (i < pixels.size()) {
        size_t run = 1;
        while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
        if (run >= 2) {
            // The high bit marks a run and the low seven hold the count less one, which is why
            // packets stop at 128 pixels.
            out.push_back(static_cast<uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels[i].begin(), pixels[i].end());
            i += run;
            continue;
        }
        // A raw packet stops just before two equal neighbours, leaving them to start a run in the
        // next pass. The final pixel has no neighbour to compare with and is simply taken in.
        size_t raw = 1;
        while (i + raw < pixels.size() && raw < 128 &&
               !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1]))
            ++raw;
        out.push_back(static_cast<uint8_t>(raw - 1));
        for (size_t k = 0; k < raw; ++k)
            out.insert(out.end(), pixels[i + k].begin(), pixels[i + k].end());
        i += raw;
    }
    return out;
}

// Kinds 2 and 3 are decimal text, 3 and 6 have three channels; a one-channel kind stores red
// alone.
Bytes WritePpm(char kind, uint32_t maxValue, const Picture& picture, bool withComment) {
    std::string text = std::string("P") + kind + "\n";
    if (withComment) text += "# written by the texture tests\n";
    text += std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n" +
            std::to_string(maxValue) + "\n";
    Bytes out(text.begin(), text.end());
    const bool rgb = kind == '3' || kind == '6';
    const bool plain = kind == '2' || kind == '3';
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const Rgba c = picture.At(x, y);
            const uint8_t channels[3] = {c.r, c.g, c.b};
            for (int i = 0; i < (rgb ? 3 : 1); ++i) {
                // Rescales to maxValue with rounding. For 65535, 128 becomes 32896, or 0x8080, and
                // goes out high byte first in the binary kinds.
                const uint32_t v = (channels[i] * maxValue + 127) / 255;
                if (plain) {
                    const std::string number = std::to_string(v) +
                                               (x + 1 == picture.width && i == (rgb ? 2 : 0) ? "\n"
                                                                                             : " ");
                    out.insert(out.end(), number.begin(), number.end());
                } else if (maxValue > 255) {
                    out.push_back(static_cast<uint8_t>(v >> 8));
                    out.push_back(static_cast<uint8_t>(v));
                } else {
                    out.push_back(static_cast<uint8_t>(v));
                }
            }
        }
    }
    return out;
}

// The levels are appended in the order given, right after 128 bytes of signature and header.
// Neither their number nor their sizes are compared with mipCount or the dimensions, so the caller
// must keep them consistent.
Bytes WriteDds(uint32_t width, uint32_t height, const DdsPixelFormat& format, uint32_t mipCount,
               const std::vector<Bytes>& levels, uint32_t caps2) {
    Bytes out = {'D', 'D', 'S', ' '};
    Put32(&out, 124);
    Put32(&out, 0x1 | 0x2 | 0x4 | 0x1000 | (mipCount ? 0x20000 : 0));
    Put32(&out, height);
    Put32(&out, width);
    Put32(&out, 0);  // pitch or linear size: not needed to read the file
    Put32(&out, 0);
    Put32(&out, mipCount);
    for (int i = 0; i < 11; ++i) Put32(&out, 0);
    Put32(&out, 32);
    Put32(&out, format.flags);
    Put32(&out, format.fourCC);
    Put32(&out, format.bitCount);
    for (uint32_t m : format.masks) Put32(&out, m);
    // A count of 1 is announced in the header flags above but does not set the extra capability
    // bits here, which need more than one level.
    Put32(&out, 0x1000 | (mipCount > 1 ? 0x400008 : 0));
    Put32(&out, caps2);
    Put32(&out, 0);
    Put32(&out, 0);
    Put32(&out, 0);
    for (const Bytes& level : levels) out.insert(out.end(), level.begin(), level.end());
    return out;
}

// Yields one level for WriteDds: pixels follow each other without row padding, low byte first, and
// a bitCount of 24 keeps three bytes of the packed value.
Bytes PackMasked(const DdsPixelFormat& format, const Picture& picture) {
    Bytes out;
    for (const Rgba& c : picture.texels) {
        const uint32_t v = PackChannel(format.masks[0], c.r) | PackChannel(format.masks[1], c.g) |
                           PackChannel(format.masks[2], c.b) | PackChannel(format.masks[3], c.a);
        for (uint32_t i = 0; i < format.bitCount / 8; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    return out;
}

Bytes WritePng(const PngOptions& o, const Picture& picture) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length counts the body alone, while the checksum covers the type and the body; hence the
    // two are joined before crc32 runs.
    auto chunk = [&](const char* type, const Bytes& body) {
        PutBe32(&out, static_cast<uint32_t>(body.size()));
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), body.begin(), body.end());
        out.insert(out.end(), typed.begin(), typed.end());
        PutBe32(&out,
                static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    Bytes header;
    PutBe32(&header, picture.width);
    PutBe32(&header, picture.height);
    header.push_back(static_cast<uint8_t>(o.bitDepth));
    header.push_back(static_cast<uint8_t>(o.colourType));
    header.push_back(0);
    header.push_back(0);
    header.push_back(0);
    chunk("IHDR", header);
    const std::vector<Rgba> palette = o.colourType == 3 ? PaletteOf(picture) : std::vector<Rgba>();
    if (o.colourType == 3) {
        Bytes plte, trns;
        for (const Rgba& c : palette) {
            plte.push_back(c.r);
            plte.push_back(c.g);
            plte.push_back(c.b);
            // One alpha for each palette entry, in the same order, because tRNS is matched to PLTE
            // by position.
            trns.push_back(c.a);
        }
        chunk("PLTE", plte);
        if (o.transparency) chunk("tRNS", trns);
    } else if (o.transparency && o.colourType == 0) {
        // The transparent key takes two bytes a sample even in an 8-bit image, so the high byte is
        // zero.
        chunk("tRNS", {0, o.key.r});
    } else if (o.transparency && o.colourType == 2) {
        chunk("tRNS", {0, o.key.r, 0, o.key.g, 0, o.key.b});
    }
    Bytes raw;
    // Writing a byte twice widens it exactly to 16 bits: 0x80 becomes 0x8080, which is 128 * 257.
    // Other depths get one whole byte a sample, with no packing of smaller ones.
    const uint32_t repeat = o.bitDepth == 16 ? 2 : 1;
    for (uint32_t y = 0; y < picture.height; ++y) {
        raw.push_back(0);  // filter: none
        for (uint32_t x = 0; x < picture.width; ++x) {
            const Rgba c = picture.At(x, y);
            Bytes samples;
            switch (o.colourType) {
                case 0: samples = {c.r}; break;
                case 2: samples = {c.r, c.g, c.b}; break;
                case 3: samples = {static_cast<uint8_t>(IndexOf(palette, c))}; break;
                case 4: samples = {c.r, c.a}; break;
                default: samples = {c.r, c.g, c.b, c.a}; break;
            }
            for (uint8_t s : samples) {
                for (uint32_t k = 0; k < repeat; ++k) raw.push_back(s);
            }
        }
    }
    // compressBound gives the worst case. compress then replaces packedSize with the real length,
    // and the buffer is cut to it so no spare bytes reach the IDAT chunks.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
        throw std::runtime_error("zlib compress failed");
    packed.resize(packedSize);
    // The extra 1 keeps the step above zero and the chunk count within idatChunks, which must not
    // be 0. For 100 bytes in 3 chunks the step is 34, giving 34, 34 and 32. Very short data may
    // yield fewer chunks than asked for.
    const size_t piece = packed.size() / o.idatChunks + 1;
    for (size_t at = 0; at < packed.size(); at += piece)
        chunk("IDAT",
              Bytes(packed.begin() + at, packed.begin() + std::min(packed.size(), at + piece)));
    chunk("IEND", {});
    return out;
}

#ifdef _WIN32
Bytes WriteJpeg(const Picture& picture, int quality) {
    Bytes out;
    // The encoder hands over its output in pieces, with &out coming back as the context pointer.
    // The lambda captures nothing so that it converts to a plain function pointer.
    auto append = [](void* context, void* data, int size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes,
                                             bytes + size);
    };
    if (!stbi_write_jpg_to_func(append, &out, static_cast<int>(picture.width),
                                static_cast<int>(picture.height), 4, picture.texels.data(),
                                quality))
        out.clear();
    return out;
}
#else
// Returns an empty result when the surface, the stream or the encoder fails, so callers must check
// for that.
Bytes WriteJpeg(const Picture& picture, int quality) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(picture.width),
                                                          static_cast<int>(picture.height), 32,
                                                          SDL_PIXELFORMAT_RGBA32);
    if (!surface) return {};
    for (uint32_t y = 0; y < picture.height; ++y) {
        // Copied row by row because the surface's pitch may be larger than the four bytes a pixel
        // of the packed texels.
        std::memcpy(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
                    &picture.texels[y * picture.width], picture.width * 4);
    }
    // The memory stream cannot grow, so the buffer is sized generously in advance: 4 by 3 texels
    // get 96 + 65536 bytes.
    Bytes buffer(picture.width * picture.height * 8 + 65536);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    Bytes out;
    // The 0 tells SDL_image to leave the stream open. Its position afterwards is the length of the
    // JPEG, which could not be read from a closed stream.
    if (rw && IMG_SaveJPG_RW(surface, rw, 0, quality) == 0) {
        out.assign(buffer.begin(), buffer.begin() + SDL_RWtell(rw));
    }
    if (rw) SDL_RWclose(rw);
    SDL_FreeSurface(surface);
    return out;
}
#endif

}  // namespace texture_test
