// Mip levels for textures: a box filter halving each side down to 1x1, and DXT levels expanded
// to RGBA8 (by the one S3TC decoder, texel/dxt.h) when a chain has to be made from a
// compressed image.
// Odd sides are not dropped: each destination texel averages the source texels whose range
// [x * sw / dw, (x + 1) * sw / dw) it covers, so a 5-wide row gives texels of 2 and 3 sources.
// Alpha is averaged like the colours (no premultiplication), as the platform's box filter does;
// the premultiplied texels of DXT2 and DXT4 stay premultiplied so.
#include "image_decode.h"

#include "image_internal.h"
#include "texel/dxt.h"
#include "texel/formats.h"

#include <cstdio>
#include <cstring>

namespace d3dx8 {
namespace {

ImageLevel Halve(const ImageLevel& source) {
    ImageLevel level;
    level.width = source.width > 1 ? source.width / 2 : 1;
    level.height = source.height > 1 ? source.height / 2 : 1;
    level.data.resize(static_cast<size_t>(level.width) * level.height * 4);
    for (uint32_t y = 0; y < level.height; ++y) {
        const uint32_t y0 = static_cast<uint32_t>(uint64_t(y) * source.height / level.height);
        const uint32_t y1 = static_cast<uint32_t>(uint64_t(y + 1) * source.height / level.height);
        for (uint32_t x = 0; x < level.width; ++x) {
            const uint32_t x0 = static_cast<uint32_t>(uint64_t(x) * source.width / level.width);
            const uint32_t x1 = static_cast<uint32_t>(uint64_t(x + 1) * source.width / level.width);
            uint32_t sum[4] = {0, 0, 0, 0};
            for (uint32_t sy = y0; sy < y1; ++sy) {
                const uint8_t* row = source.data.data() +
                                     (static_cast<size_t>(sy) * source.width + x0) * 4;
                for (uint32_t sx = x0; sx < x1; ++sx, row += 4) {
                    for (int c = 0; c < 4; ++c) sum[c] += row[c];
                }
            }
            const uint32_t count = (y1 - y0) * (x1 - x0);
            uint8_t* out = level.data.data() + (static_cast<size_t>(y) * level.width + x) * 4;
            for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        }
    }
    return level;
}

// False, the level untouched, when its blocks do not decode (too few for its size).
bool ExpandLevel(D3DFORMAT format, ImageLevel* level) {
    std::vector<uint8_t> rgba(static_cast<size_t>(level->width) * level->height * 4);
    if (!texel::DecodeDxtLevel(format, level->width, level->height, level->data.data(),
                               level->data.size(), rgba.data()))
        return false;
    level->data = std::move(rgba);
    return true;
}

}  // namespace

failure::Status DecompressToRgba8(DecodedImage* image, failure::Failure* why) {
    if (!KeepsBlocks(*image)) return failure::Status::Ok;
    for (size_t i = 0; i < image->levels.size(); ++i) {
        const ImageLevel& level = image->levels[i];
        if (ExpandLevel(image->format, &image->levels[i])) continue;
        // Levels before this one are expanded already: half an image is no image.
        if (why) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "%s: level %zu (%ux%u): %zu bytes do not hold its blocks",
                          failure::StatusName(failure::Status::Corrupt), i, unsigned(level.width),
                          unsigned(level.height), level.data.size());
            *why = failure::Failure();
            why->status = failure::Status::Corrupt;
            why->message = text;
        }
        *image = DecodedImage();
        return failure::Status::Corrupt;
    }
    image->format = texel::FindFormat(image->format)->decodesTo;
    return failure::Status::Ok;
}

void GenerateMipChain(DecodedImage* image) {
    if (image->levels.empty() || KeepsBlocks(*image)) return;
    image->levels.resize(1);
    const uint32_t count = FullMipCount(image->levels[0].width, image->levels[0].height);
    image->levels.reserve(count);
    while (image->levels.size() < count) image->levels.push_back(Halve(image->levels.back()));
}

}  // namespace d3dx8
