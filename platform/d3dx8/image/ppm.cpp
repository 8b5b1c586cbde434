// Netpbm images: P6 (binary RGB), P3 (plain-text RGB), P5 (binary grey) and P2 (plain-text grey),
// with any maximum value up to 65535 (two big-endian bytes a sample above 255), scaled to 0..255.
// Comments ('#' to the end of the line) are allowed wherever white space is, in plain-text
// samples too. Only the first image of a multi-image file is read.
// Leaves out: P1/P4 bitmaps and P7 (PAM), which are refused as unsupported.
#include "image_internal.h"

namespace d3dx8 {
namespace image_internal {
namespace {

const char kFormat[] = "PPM";

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and comments.
void SkipSeparators(const Input& in, size_t* at) {
    while (*at < in.size) {
        if (IsSpace(in.data[*at])) {
            ++*at;
        } else if (in.data[*at] == '#') {
            while (*at < in.size && in.data[*at] != '\n' && in.data[*at] != '\r') ++*at;
        } else {
            break;
        }
    }
}

// Reads one unsigned decimal number after separators. Refuses values above `max`.
failure::Status ReadNumber(const Input& in, size_t* at, uint32_t max, uint32_t* value) {
    SkipSeparators(in, at);
    if (*at >= in.size)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, *at, "data ends before a number");
    if (in.data[*at] < '0' || in.data[*at] > '9')
        return Fail(in, failure::Status::Corrupt, kFormat, *at, "expected a number");
    uint64_t number = 0;
    while (*at < in.size && in.data[*at] >= '0' && in.data[*at] <= '9') {
        number = number * 10 + (in.data[*at] - '0');
        if (number > max)
            return Fail(in, failure::Status::Corrupt, kFormat, *at, "number out of range");
        ++*at;
    }
    *value = static_cast<uint32_t>(number);
    return failure::Status::Ok;
}

}  // namespace

failure::Status DecodePpm(const Input& in, DecodedImage* image) {
    if (in.size < 3)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size, "header cut short");
    const char kind = static_cast<char>(in.data[1]);
    const bool plain = kind == '2' || kind == '3';
    const uint32_t channels = (kind == '3' || kind == '6') ? 3 : 1;
    size_t at = 2;
    uint32_t width, height, maxValue;
    failure::Status error = ReadNumber(in, &at, 0xffffffffu, &width);
    if (error == failure::Status::Ok) error = ReadNumber(in, &at, 0xffffffffu, &height);
    if (error == failure::Status::Ok) error = ReadNumber(in, &at, 65535, &maxValue);
    if (error != failure::Status::Ok) return error;
    if (maxValue == 0) return Fail(in, failure::Status::Corrupt, kFormat, at, "maximum value is 0");
    error = CheckDimensions(in, kFormat, width, height);
    if (error != failure::Status::Ok) return error;
    const size_t samples = static_cast<size_t>(width) * height * channels;
    // Refuse data that cannot hold the image before allocating for it: binary samples take
    // one or two bytes, plain ones a digit and a separator (the last may end the file).
    if (!plain) {
        // Exactly one white-space byte separates the maximum value from the binary samples.
        if (at >= in.size)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at, "header cut short");
        if (!IsSpace(in.data[at]))
            return Fail(in, failure::Status::Corrupt, kFormat, at,
                        "no white space after the maximum value");
    }
    const size_t dataStart = at + 1;
    const size_t sampleBytes = plain ? 2 : (maxValue > 255 ? 2 : 1);
    if (dataStart > in.size || (in.size - dataStart + (plain ? 2 : 0)) / sampleBytes < samples)
        return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                    "samples end before the last row");

    image->format = D3DFMT_X8R8G8B8;
    image->levels.resize(1);
    ImageLevel& level = image->levels[0];
    if (!AllocateRgba8(&level, width, height, 255))
        return Fail(in, failure::Status::OutOfMemory, kFormat, 0, "no memory for the pixels");
    auto store = [&](size_t sample, uint32_t value) {
        const uint8_t scaled = static_cast<uint8_t>((uint64_t(value) * 255 + maxValue / 2) /
                                                    maxValue);
        const size_t texel = sample / channels;
        if (channels == 3) {
            level.data[texel * 4 + sample % 3] = scaled;
        } else {
            level.data[texel * 4] = level.data[texel * 4 + 1] = level.data[texel * 4 + 2] = scaled;
        }
    };

    if (plain) {
        for (size_t s = 0; s < samples; ++s) {
            uint32_t value;
            error = ReadNumber(in, &at, maxValue, &value);
            if (error != failure::Status::Ok) return error;
            store(s, value);
        }
        return failure::Status::Ok;
    }
    at = dataStart;
    for (size_t s = 0; s < samples; ++s) {
        const uint8_t* p = in.data + at + s * sampleBytes;
        const uint32_t value = sampleBytes == 2 ? Be16(p) : p[0];
        if (value > maxValue)
            return Fail(in, failure::Status::Corrupt, kFormat, at + s * sampleBytes,
                        "sample above the maximum");
        store(s, value);
    }
    return failure::Status::Ok;
}

}  // namespace image_internal
}  // namespace d3dx8
