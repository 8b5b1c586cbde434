// Small image files written byte by byte for the decoder tests and the fuzzer's seeds: BMP/DIB,
// TGA, PPM, DDS and PNG writers that take the picture they should show, so each test compares
// the decoder's texels with that picture.
#ifndef VARNELLE_TESTS_TEXTURE_IMAGE_WRITERS_H
#define VARNELLE_TESTS_TEXTURE_IMAGE_WRITERS_H

#include <d3d8.h>

#include <cstdint>
#include <string>
#include <vector>

namespace texture_test {

using Bytes = std::vector<uint8_t>;

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// Named colours whose channels are 0 or 255, exact in every format.
constexpr Rgba kBlack{0, 0, 0, 255}, kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255},
    kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255},
    kCyan{0, 255, 255, 255}, kMagenta{255, 0, 255, 255}, kClear{0, 0, 0, 0};

// Texels row by row, top row first.
struct Picture {
    uint32_t width = 0, height = 0;
    std::vector<Rgba> texels;
    Rgba At(uint32_t x, uint32_t y) const { return texels[y * width + x]; }
};

// 5x3, eight colours, no two mirror positions alike: shows row order, column order, and
// (width 5) row padding.
Picture OrientationPicture();
// 9x2 in black and white only (for 1-bit palettes; 9 crosses a byte).
Picture MonochromePicture();
// 4x3 with alpha 0/255 only (exact in 1-bit alpha).
Picture BinaryAlphaPicture();
// 4x3 with many alpha levels, multiples of 17 (exact in 4-bit alpha).
Picture AlphaPicture();
// The distinct colours of a picture, in order of first appearance.
std::vector<Rgba> PaletteOf(const Picture& picture);

// --- BMP / DIB ---------------------------------------------------------------------------
struct BmpOptions {
    uint32_t headerSize = 40;  // 12 (core), 40, 108, 124
    uint32_t bitCount = 24;
    uint32_t compression = 0;  // 0 RGB, 3 BITFIELDS, 6 ALPHABITFIELDS (RLE has its own writer)
    uint32_t masks[4] = {0, 0, 0, 0};
    bool topDown = false;
    bool fileHeader = true;     // false: a bare DIB, info header first
    std::vector<Rgba> palette;  // for 8 bits and fewer every texel must be in it; above, a hint
};
Bytes WriteBmp(const BmpOptions& options, const Picture& picture);
// A BMP around already encoded RLE4/RLE8 data (compression 2 or 1).
Bytes WriteRleBmp(uint32_t bitCount, int32_t width, int32_t height,
                  const std::vector<Rgba>& palette, const Bytes& rleData);

// --- TGA ---------------------------------------------------------------------------------
struct TgaOptions {
    uint32_t imageType = 2;  // 1, 2, 3 raw; 9, 10, 11 run-length encoded
    uint32_t depth = 24;     // bits per pixel (index size for colour-mapped)
    uint32_t mapEntryBits = 24;
    uint32_t mapFirst = 0;  // first colour-map index
    uint32_t alphaBits = 0;
    bool topDown = false;
    bool rightToLeft = false;
    std::string id;  // image id field
};
Bytes WriteTga(const TgaOptions& options, const Picture& picture);

// --- PPM ---------------------------------------------------------------------------------
// kind '2', '3', '5' or '6'; grey kinds take the red channel. A comment goes after the magic.
Bytes WritePpm(char kind, uint32_t maxValue, const Picture& picture, bool withComment = false);

// --- DDS ---------------------------------------------------------------------------------
struct DdsPixelFormat {
    uint32_t flags;   // 0x40 RGB, 0x1 alpha pixels, 0x20000 luminance, 0x2 alpha, 0x4 FOURCC
    uint32_t fourCC;  // a compressed D3DFORMAT, which is its FOURCC (MAKEFOURCC, <d3d8.h>)
    uint32_t bitCount;
    uint32_t masks[4];  // r g b a
};
// levels[i] are already encoded level bytes; mipCount is written as given (0: no mip flag).
Bytes WriteDds(uint32_t width, uint32_t height, const DdsPixelFormat& format, uint32_t mipCount,
               const std::vector<Bytes>& levels, uint32_t caps2 = 0);
// Packs a picture into the masked pixel format (channels scaled down by truncation).
Bytes PackMasked(const DdsPixelFormat& format, const Picture& picture);

// --- PNG ---------------------------------------------------------------------------------
struct PngOptions {
    uint32_t colourType = 6;    // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    uint32_t bitDepth = 8;      // 8 or 16 (16 repeats each byte)
    bool transparency = false;  // a tRNS chunk: palette alphas, or a colour key for types 0 and 2
    Rgba key{0, 0, 0, 0};       // the colour key when transparency is set for types 0 and 2
    int idatChunks = 1;         // the compressed data split over this many IDAT chunks
};
Bytes WritePng(const PngOptions& options, const Picture& picture);

// --- JPEG (through SDL_image's writer) -------------------------------------------------------
// Empty when SDL_image cannot write JPEG.
Bytes WriteJpeg(const Picture& picture, int quality);

}  // namespace texture_test

#endif
