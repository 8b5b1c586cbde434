// Shared pieces of the image decoders: the per-format entry points, bounds-checked little and
// big endian reads, dimension checks and the failure helper. Internal to image/.
#ifndef VARNELLE_D3DX8_IMAGE_INTERNAL_H
#define VARNELLE_D3DX8_IMAGE_INTERNAL_H

#include "image_decode.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace d3dx8 {
namespace image_internal {

// Everything a format decoder gets. Each decoder fills image->levels and image->format and
// returns failure::Status::Ok, or returns the cause after calling Fail.
struct Input {
    const uint8_t* data;
    size_t size;
    const DecodeLimits& limits;
    failure::Failure* why;  // may be null
};

// Records `error` at byte `offset`, with the message "<status>: <format>: <text> (byte N)"
// (no position for OutOfMemory), and returns it.
failure::Status Fail(const Input& in, failure::Status error, const char* format, size_t offset,
                     const char* text);

// Refuses zero or oversized dimensions.
failure::Status CheckDimensions(const Input& in, const char* format, uint64_t width,
                                uint64_t height);

// Sizes `level` as width x height RGBA8, every byte `fill`. False when memory runs out.
bool AllocateRgba8(ImageLevel* level, uint32_t width, uint32_t height, uint8_t fill = 0);

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t Be32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

struct Rgba {
    uint8_t r, g, b, a;
};

// A channel packed in an integer by a bit mask (BMP bit fields, DDS pixel formats).
struct MaskChannel {
    uint32_t mask = 0;
    uint32_t shift = 0;
    uint32_t bits = 0;
};
MaskChannel MakeMaskChannel(uint32_t mask);
// The channel widened (or narrowed) to 8 bits; `absent` when the mask is empty.
uint8_t ExtractChannel(const MaskChannel& channel, uint32_t value, uint8_t absent);

bool LooksLikeBmp(const uint8_t* data, size_t size);
bool LooksLikeBareDib(const uint8_t* data, size_t size);
bool LooksLikeTga(const uint8_t* data, size_t size);

failure::Status DecodeBmp(const Input& in, DecodedImage* image);
failure::Status DecodeBareDib(const Input& in, DecodedImage* image);
failure::Status DecodeTga(const Input& in, DecodedImage* image);
failure::Status DecodePpm(const Input& in, DecodedImage* image);
failure::Status DecodeDds(const Input& in, DecodedImage* image);
failure::Status DecodePng(const Input& in, DecodedImage* image);
failure::Status DecodeJpeg(const Input& in, DecodedImage* image);

}  // namespace image_internal
}  // namespace d3dx8

#endif
