// Recognising an image file by its bytes and handing it to the decoder for its format; the
// shared failure and allocation helpers; the whole decode-then-mip path used for textures.
// Detection never looks at a file name: formats with a signature are tried first, then a bare
// DIB info header, and TGA (which has no signature) last, by the sanity of its header.
#include "image_decode.h"

#include "image_internal.h"
#include "texel/formats.h"

#include <cstdio>
#include <new>

namespace d3dx8 {

using image_internal::Input;

const char* ImageFileFormatName(ImageFileFormat format) {
    switch (format) {
        case ImageFileFormat::Unknown: return "unknown";
        case ImageFileFormat::BMP: return "BMP";
        case ImageFileFormat::PNG: return "PNG";
        case ImageFileFormat::JPEG: return "JPEG";
        case ImageFileFormat::TGA: return "TGA";
        case ImageFileFormat::PPM: return "PPM";
        case ImageFileFormat::DDS: return "DDS";
    }
    // Reached only for a value outside the listed enumerators, such as a bad cast.
    return "?";
}

// Expanded levels are as long as those of a 32-bit Direct3D format, which is what their
// format always is.
size_t LevelByteSize(D3DFORMAT format, uint32_t width, uint32_t height) {
    // The format has to be one the texel table holds, because the lookup result is dereferenced
    // directly.
    return texel::LevelBytes(*texel::FindFormat(format), width, height);
}

uint32_t FullMipCount(uint32_t width, uint32_t height) {
    return texel::FullLevelCount(width, height);
}

// Can be true after a DXT file is decoded, including by DecodeTextureLevels when the stored chain
// was already full. The level data then holds blocks, not four bytes per texel.
bool KeepsBlocks(const DecodedImage& image) {
    return texel::IsBlockCompressed(*texel::FindFormat(image.format));
}

// Answers from the format alone and never scans the texels, so an image whose alpha is 255
// throughout can still report alpha.
bool HasAlpha(const DecodedImage& image) { return texel::FindFormat(image.format)->hasAlpha; }

namespace image_internal {

// Returns the status it was given, so a decoder can record the reason and leave in one return
// statement. The old record is replaced whole, so no field of an earlier failure survives.
failure::Status Fail(const Input& in, failure::Status error, const char* format, size_t offset,
                     const char* text) {
    if (in.why) {
        // Memory running out is no fault of the file's: it has no position.
        const bool located = error != failure::Status::OutOfMemory;
        // A longer message is cut to 255 characters by snprintf, not overrun.
        char buffer[256];
        if (located)
            std::snprintf(buffer, sizeof buffer, "%s: %s: %s (byte %zu)",
                          failure::StatusName(error), format, text, offset);
        else
            std::snprintf(buffer, sizeof buffer, "%s: %s: %s", failure::StatusName(error), format,
                          text);
        *in.why = failure::Failure();
        in.why->status = error;
        in.why->message = buffer;
        in.why->binary = located;
        in.why->offset = located ? offset : 0;
    }
    return error;
}

failure::Status CheckDimensions(const Input& in, const char* format, uint64_t width,
                                uint64_t height) {
    if (width == 0 || height == 0)
        return Fail(in, failure::Status::Corrupt, format, 0, "zero width or height");
    // The product is evaluated only once both sides are within maxSide; with that limit below 2^32
    // it cannot wrap 64 bits.
    if (width > in.limits.maxSide || height > in.limits.maxSide ||
        width * height > in.limits.maxPixels)
        return Fail(in, failure::Status::TooLarge, format, 0, "image dimensions beyond the limit");
    return failure::Status::Ok;
}

// The size fields are set only after the allocation succeeds. The fill value goes into all four
// bytes of a texel, alpha included.
bool AllocateRgba8(ImageLevel* level, uint32_t width, uint32_t height, uint8_t fill) {
    try {
        level->data.assign(static_cast<size_t>(width) * height * 4, fill);
    } catch (const std::bad_alloc&) {
        return false;
    }
    level->width = width;
    level->height = height;
    return true;
}

// Turns a mask into a shift and a bit count: 0xF800 gives shift 11 and 5 bits, while 0x0F0F gives
// shift 0 and 4 bits. Zero must leave early, since the search for the lowest set bit would never
// end properly.
MaskChannel MakeMaskChannel(uint32_t mask) {
    MaskChannel channel;
    channel.mask = mask;
    if (mask == 0) return channel;
    while (((mask >> channel.shift) & 1u) == 0) ++channel.shift;
    // Count the bits of the lowest run only: a mask with holes is read as its low run.
    while (channel.shift + channel.bits < 32 && ((mask >> (channel.shift + channel.bits)) & 1u))
        ++channel.bits;
    return channel;
}

// The absent value stands in for a channel with no mask. The BMP and DDS decoders pass 0 for
// colours and 255 for alpha, so pixels without alpha come out opaque.
uint8_t ExtractChannel(const MaskChannel& channel, uint32_t value, uint8_t absent) {
    if (channel.bits == 0) return absent;
    // The 1 is 64-bit because a full mask has 32 bits, and shifting a 32-bit value by 32 is
    // undefined.
    const uint32_t raw = static_cast<uint32_t>((value >> channel.shift) &
                                               ((uint64_t(1) << channel.bits) - 1));
    if (channel.bits >= 8) return static_cast<uint8_t>(raw >> (channel.bits - 8));
    // Narrow channels widen by repeating their bits, as graphics hardware expands 565 and 4444.
    uint32_t wide = 0;
    // Copies of the bits are laid down from the top until bit 0 is covered. For 5 bits holding 22,
    // the first copy is 22 << 3 = 176, the second is 22 >> 2 = 5, and the result is 181; 31 gives
    // 255.
    for (int at = 8 - static_cast<int>(channel.bits);; at -= static_cast<int>(channel.bits)) {
        wide |= at >= 0 ? raw << at : raw >> -at;
        if (at <= 0) break;
    }
    return static_cast<uint8_t>(wide);
}

}  // namespace image_internal

namespace {

bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
    if (size < length) return false;
    for (size_t i = 0; i < length; ++i) {
        // The cast matters where char is signed: 0x89 would otherwise be negative and never match
        // the byte.
        if (data[i] != static_cast<uint8_t>(magic[i])) return false;
    }
    return true;
}

}  // namespace

ImageFileFormat DetectImageFormat(const uint8_t* data, size_t size) {
    using namespace image_internal;
    if (!data || size == 0) return ImageFileFormat::Unknown;
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return ImageFileFormat::PNG;
    if (StartsWith(data, size, "\xff\xd8\xff", 3)) return ImageFileFormat::JPEG;
    if (StartsWith(data, size, "DDS ", 4)) return ImageFileFormat::DDS;
    if (LooksLikeBmp(data, size)) return ImageFileFormat::BMP;
    // Two bytes alone would be a weak signature, so whitespace or a comment sign must follow. P1
    // and P4 files are not matched.
    if (size >= 3 && data[0] == 'P' &&
        (data[1] == '2' || data[1] == '3' || data[1] == '5' || data[1] == '6') &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\r' || data[2] == '\n' || data[2] == '#'))
        return ImageFileFormat::PPM;
    if (LooksLikeBareDib(data, size)) return ImageFileFormat::BMP;
    if (LooksLikeTga(data, size)) return ImageFileFormat::TGA;
    return ImageFileFormat::Unknown;
}

failure::Status DecodeImage(const uint8_t* data, size_t size, DecodedImage* image,
                            failure::Failure* why, const DecodeLimits& limits) {
    using namespace image_internal;
    *image = DecodedImage();
    if (why) *why = failure::Failure();
    // Null data counts as empty whatever size was passed.
    const Input in{data, data ? size : 0, limits, why};
    if (in.size == 0) return Fail(in, failure::Status::UnexpectedEnd, "image", 0, "no data");
    const ImageFileFormat format = DetectImageFormat(data, size);
    failure::Status error = failure::Status::UnknownFormat;
    try {
        switch (format) {
            case ImageFileFormat::PNG: error = DecodePng(in, image); break;
            case ImageFileFormat::JPEG: error = DecodeJpeg(in, image); break;
            case ImageFileFormat::DDS: error = DecodeDds(in, image); break;
            case ImageFileFormat::BMP:
                // Detection reports BMP for bare DIBs too, so the signature is tested again to
                // learn whether a file header comes first.
                error = LooksLikeBmp(data, size) ? DecodeBmp(in, image) : DecodeBareDib(in, image);
                break;
            case ImageFileFormat::PPM: error = DecodePpm(in, image); break;
            case ImageFileFormat::TGA: error = DecodeTga(in, image); break;
            case ImageFileFormat::Unknown:
                return Fail(in, failure::Status::UnknownFormat, "image", 0,
                            "not a format this loader reads");
        }
    } catch (const std::bad_alloc&) {
        error = Fail(in, failure::Status::OutOfMemory, ImageFileFormatName(format), 0,
                     "out of memory");
    }
    // Decoders write straight into the image, so a DDS cut short in its third level has already
    // stored two. Clearing it means callers never see a partial result.
    if (error != failure::Status::Ok) {
        *image = DecodedImage();
        return error;
    }
    image->fileFormat = format;
    return failure::Status::Ok;
}

failure::Status DecodeTextureLevels(const uint8_t* data, size_t size, DecodedImage* image,
                                    failure::Failure* why, const DecodeLimits& limits) {
    failure::Status error = DecodeImage(data, size, image, why, limits);
    if (error != failure::Status::Ok) return error;
    // Relies on a successful decoder leaving at least one level. The reference is used only before
    // the steps below, which may change the levels.
    const ImageLevel& top = image->levels[0];
    // A complete chain is kept as stored, compressed or not. A 256x256 DXT1 file with 9 levels
    // stays in blocks; with 4 levels it goes on to be expanded and have its mips generated.
    if (image->levels.size() == FullMipCount(top.width, top.height)) return failure::Status::Ok;
    try {
        error = DecompressToRgba8(image, why);
        if (error != failure::Status::Ok) return error;
        GenerateMipChain(image);
    } catch (const std::bad_alloc&) {
        *image = DecodedImage();
        const image_internal::Input in{data, size, limits, why};
        return image_internal::Fail(in, failure::Status::OutOfMemory, "mip chain", 0,
                                    "out of memory");
    }
    return failure::Status::Ok;
}

}  // namespace d3dx8
