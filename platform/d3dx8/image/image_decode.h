// Image file bytes in memory to texture levels, on the CPU: what D3DXCreateTextureFromFile does
// before it touches the device. Knows nothing of files, GL or the device.
// Reads BMP/DIB, PNG, JPEG, TGA, PPM/PGM and DDS; the format is recognised from the bytes alone.
// Leaves out: cube and volume DDS files, DX10-header DDS files, resizing to powers of two (the
// device takes any size), colour-key and filter options.
#ifndef VARNELLE_D3DX8_IMAGE_DECODE_H
#define VARNELLE_D3DX8_IMAGE_DECODE_H

#include <d3d8.h>

#include "failure.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dx8 {

enum class ImageFileFormat {
    Unknown,
    BMP,  // "BM" file header, or a bare DIB starting with its info header
    PNG,
    JPEG,
    TGA,  // no signature: recognised by a header that makes sense
    PPM,  // P2/P3/P5/P6 netpbm
    DDS,
};

// The decoders report in the platform's failure type (failure.h): a Status among
// UnknownFormat, UnexpectedEnd, Corrupt, Unsupported, TooLarge and OutOfMemory, and a message
// that names the format and the byte where the file is at fault.
const char* ImageFileFormatName(ImageFileFormat format);

struct ImageLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> data;
};

struct DecodedImage {
    ImageFileFormat fileFormat = ImageFileFormat::Unknown;
    // The texture format the levels are for, a row of the texel table (texel/formats.h). A
    // block-compressed one (DXT) when a DDS file's blocks are kept as stored; otherwise what
    // the source decodes to: A8R8G8B8 when its format stores alpha (not whether any texel is
    // see-through), else X8R8G8B8, every decoded alpha 255. Expanded levels always hold r, g,
    // b, a bytes, width * 4 a row, whichever of the two it is.
    D3DFORMAT format = D3DFMT_X8R8G8B8;
    // levels[0] is the full image; each next level halves both sides (never below 1).
    std::vector<ImageLevel> levels;
};

// Whether the image's levels are its format's blocks as stored rather than RGBA8 texels.
bool KeepsBlocks(const DecodedImage& image);
// Whether the image's format stores alpha.
bool HasAlpha(const DecodedImage& image);

struct DecodeLimits {
    uint32_t maxSide = 16384;         // the widest or tallest image accepted
    uint64_t maxPixels = 1ull << 26;  // width * height of the top level (256 MiB as RGBA8)
    // PNG chunk CRCs. A fuzzer turns this off so that mutated chunks reach the decoder instead
    // of all failing the checksum.
    bool verifyChecksums = true;
};

// Bytes of one level of an image of the given format (DecodedImage::format): its blocks, or
// four bytes a texel.
size_t LevelByteSize(D3DFORMAT format, uint32_t width, uint32_t height);
// Number of levels in a full chain down to 1x1.
uint32_t FullMipCount(uint32_t width, uint32_t height);

ImageFileFormat DetectImageFormat(const uint8_t* data, size_t size);

// Decodes the file's own content: one RGBA8 level, or for a DDS file every level it stores
// (DXT kept compressed). On failure returns the cause, fills *why when given (its message
// and the byte offset where the file is at fault), and leaves *image empty.
failure::Status DecodeImage(const uint8_t* data, size_t size, DecodedImage* image,
                            failure::Failure* why = nullptr, const DecodeLimits& limits = {});

// Expands DXT levels to RGBA8 texels, in place, as the S3TC decoder reads them (texel/dxt.h);
// the format becomes the row's decodesTo. Images already expanded are left as they are. A level
// whose bytes do not hold its blocks is Corrupt: *why says which, and *image is left empty.
[[nodiscard]] failure::Status DecompressToRgba8(DecodedImage* image,
                                                failure::Failure* why = nullptr);

// Replaces levels[1..] of an RGBA8 image with a full chain made from levels[0], each level a box
// average of the one above it.
void GenerateMipChain(DecodedImage* image);

// Everything D3DXCreateTextureFromFile needs before the device: decode, then make sure there is
// a full mip chain. A DDS file that stores its full chain keeps it (DXT stays compressed);
// any other image, including a DDS with fewer levels, is expanded to RGBA8 and its chain
// generated from the top level.
failure::Status DecodeTextureLevels(const uint8_t* data, size_t size, DecodedImage* image,
                                    failure::Failure* why = nullptr,
                                    const DecodeLimits& limits = {});

}  // namespace d3dx8

#endif
