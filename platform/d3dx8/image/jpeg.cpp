// JPEG images, decoded by stb_image (Debian's libstb-dev, used as installed) from memory, as
// RGBA8 (always opaque). stb_image is one header with no dependencies, so the same decoder
// serves the Linux and the Windows build, and nothing is loaded for it at start-up.
// Before stb_image sees the bytes, the marker segments are walked here up to EOI. That refuses
// truncated files (a decoder would otherwise pad a cut-off scan and call it a success) and
// checks the frame's dimensions against DecodeLimits before anything is allocated for them.
// stb_image 2.27 also trusts what a file says of its tables and components: it dequantises with
// a quantisation table no DQT defined, and converts components no scan filled in, reading
// memory it never wrote. So, as libjpeg does, a component's quantisation table must be defined
// before the first scan that codes it, every component must be coded (in a progressive frame,
// by a first DC scan, the one that clears its coefficients), DC Huffman tables hold categories
// up to 15 only, and every table segment, the frame header, a scan header and DRI must be as
// long as their contents. Each refusal names its cause and byte.
// stb_image decodes the whole frame once for every scan, so the scans are counted too: a
// sequential frame codes each component in one scan, and a progressive one may take at most
// kMaxProgressiveScans (encoders write about ten); a small file of many scans would otherwise
// cost seconds.
// Implemented: baseline and progressive, greyscale, YCbCr, Adobe CMYK and YCCK.
// Leaves out: 12-bit and arithmetic-coded files (refused as Unsupported by stb_image), damage
// inside entropy-coded data (decoded as best it can: stb_image 2.27 lets a DC value grow
// without bound there, so its product with the table may overflow an int, with garbage pixels
// as the only outcome), EXIF orientation (not applied).
#include "image_internal.h"

#include <cstring>
#include <memory>

// Only the JPEG decoder, from memory, with its functions private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb_image.h>

namespace d3dx8 {
namespace image_internal {
namespace {

// A DHT segment's tables, checked before the decoder builds them: class 0 or 1 and id 0 to 3,
// at most 256 codes, code lengths that fit a prefix code, the values all inside the segment.
// stb_image 2.27 trusts the code count and writes past its 257-entry size table otherwise.
// Each table defined sets a bit of *defined: DC table i bit i, AC table i bit 4 + i.
failure::Status CheckHuffmanTables(const Input& in, size_t at, size_t end, unsigned* defined) {
    const char* const kFormat = "JPEG";
    while (at < end) {
        if (end - at < 17)
            return Fail(in, failure::Status::Corrupt, kFormat, at,
                        "Huffman table header cut short");
        const uint8_t classAndId = in.data[at];
        if ((classAndId >> 4) > 1 || (classAndId & 15) > 3)
            return Fail(in, failure::Status::Corrupt, kFormat, at,
                        "Huffman table class or id out of range");
        size_t codes = 0;
        uint32_t next = 0;  // the next free code of the current length
        for (int length = 1; length <= 16; ++length) {
            const uint8_t count = in.data[at + size_t(length)];
            codes += count;
            next += count;
            if (next > (uint32_t(1) << length))
                return Fail(in, failure::Status::Corrupt, kFormat, at + size_t(length),
                            "Huffman code lengths overflow");
            next <<= 1;
        }
        if (codes > 256)
            return Fail(in, failure::Status::Corrupt, kFormat, at,
                        "Huffman table with more than 256 codes");
        *defined |= 1u << ((classAndId >> 4) * 4 + (classAndId & 15));
        at += 17;
        if (end - at < codes)
            return Fail(in, failure::Status::Corrupt, kFormat, at,
                        "Huffman table values cut short");
        // A DC value is the bit count of a difference, 15 at most; stb_image would read more
        // bits than a register holds.
        if ((classAndId >> 4) == 0)
            for (size_t i = 0; i < codes; ++i)
                if (in.data[at + i] > 15)
                    return Fail(in, failure::Status::Corrupt, kFormat, at + i,
                                "DC Huffman value above 15");
        at += codes;
    }
    return failure::Status::Ok;
}

// A DQT segment's tables: precision 8 or 16 bits, id 0 to 3, all 64 values inside the segment.
// Each table defined sets bit id of *defined.
failure::Status CheckQuantisationTables(const Input& in, size_t at, size_t end, unsigned* defined) {
    const char* const kFormat = "JPEG";
    while (at < end) {
        const uint8_t precisionAndId = in.data[at];
        if ((precisionAndId >> 4) > 1)
            return Fail(in, failure::Status::Corrupt, kFormat, at,
                        "quantisation table precision neither 8 nor 16 bits");
        if ((precisionAndId & 15) > 3)
            return Fail(in, failure::Status::Corrupt, kFormat, at, "quantisation table id above 3");
        const size_t bytes = 1 + 64 * (size_t(precisionAndId >> 4) + 1);
        if (end - at < bytes)
            return Fail(in, failure::Status::Corrupt, kFormat, at, "quantisation table cut short");
        *defined |= 1u << (precisionAndId & 15);
        at += bytes;
    }
    return failure::Status::Ok;
}

// The frame's components, as its header names them.
struct FrameComponent {
    uint8_t id;
    uint8_t table;  // quantisation table
    bool coded;     // in a scan (progressive: a first DC scan) so far
};
constexpr size_t kMaxComponents = 4;

// A frame header: a component count stb_image decodes (1, 3 or 4), the length that count takes,
// each component's quantisation table id at most 3. `at` is the segment's length field.
failure::Status ReadFrameComponents(const Input& in, size_t at, size_t length,
                                    FrameComponent* components, size_t* count) {
    const char* const kFormat = "JPEG";
    const size_t n = in.data[at + 7];
    if (n != 1 && n != 3 && n != 4)
        return Fail(in, failure::Status::Unsupported, kFormat, at + 7,
                    "frame of neither 1, 3 nor 4 components");
    if (length != 8 + 3 * n)
        return Fail(in, failure::Status::Corrupt, kFormat, at,
                    "frame header length differs from its components'");
    for (size_t i = 0; i < n; ++i) {
        const size_t c = at + 8 + 3 * i;
        if (in.data[c + 2] > 3)
            return Fail(in, failure::Status::Corrupt, kFormat, c + 2,
                        "quantisation table id above 3");
        components[i] = {in.data[c], in.data[c + 2], false};
    }
    *count = n;
    return failure::Status::Ok;
}

// Each component a scan codes is one of the frame's, and its quantisation table is defined by
// now (libjpeg takes a component's table at its first scan). Marks the components the scan
// fills in: in a progressive frame only a first DC scan does.
failure::Status CheckScanComponents(const Input& in, size_t at, bool progressive,
                                    unsigned quantisationTables, FrameComponent* components,
                                    size_t count) {
    const char* const kFormat = "JPEG";
    const size_t scanned = in.data[at + 2];
    const size_t after = at + 3 + 2 * scanned;
    const bool firstDc = in.data[after] == 0 && (in.data[after + 2] >> 4) == 0;
    for (size_t i = 0; i < scanned; ++i) {
        const size_t c = at + 3 + 2 * i;
        FrameComponent* component = nullptr;
        for (size_t k = 0; k < count; ++k)
            if (components[k].id == in.data[c]) component = &components[k];
        if (component == nullptr)
            return Fail(in, failure::Status::Corrupt, kFormat, c,
                        "scan of a component the frame lacks");
        if (!(quantisationTables & (1u << component->table)))
            return Fail(in, failure::Status::Corrupt, kFormat, c,
                        "component's quantisation table never defined");
        if (!progressive || firstDc) component->coded = true;
    }
    return failure::Status::Ok;
}

// A scan may only use Huffman tables defined before it (stb_image 2.27 would decode with a
// table it never filled in): a sequential scan both of each component's tables, a progressive
// scan its DC table in a first DC scan and its AC table in an AC scan. `at` is the segment's
// length field.
failure::Status CheckScanTables(const Input& in, size_t at, size_t length, bool progressive,
                                unsigned defined) {
    const char* const kFormat = "JPEG";
    const size_t components = length >= 3 ? in.data[at + 2] : 0;
    if (components == 0 || components > kMaxComponents || length != 6 + 2 * components)
        return Fail(in, failure::Status::Corrupt, kFormat, at,
                    "scan header length differs from its components'");
    const size_t after = at + 3 + 2 * components;
    const uint8_t first = in.data[after], high = in.data[after + 2] >> 4;
    for (size_t i = 0; i < components; ++i) {
        const uint8_t tables = in.data[at + 4 + 2 * i];
        const unsigned dc = tables >> 4, ac = tables & 15;
        if (dc > 3 || ac > 3)
            return Fail(in, failure::Status::Corrupt, kFormat, at + 4 + 2 * i,
                        "Huffman table id out of range");
        const bool needDc = !progressive || (first == 0 && high == 0);
        const bool needAc = !progressive || first > 0;
        if ((needDc && !(defined & (1u << dc))) || (needAc && !(defined & (1u << (4 + ac)))))
            return Fail(in, failure::Status::Corrupt, kFormat, at + 4 + 2 * i,
                        "scan uses a Huffman table never defined");
    }
    return failure::Status::Ok;
}

constexpr size_t kMaxProgressiveScans = 100;

failure::Status WalkJpeg(const Input& in) {
    const char* const kFormat = "JPEG";
    size_t at = 2;  // past SOI
    bool haveFrame = false, haveScan = false, progressive = false;
    size_t components = 0, scans = 0;
    unsigned huffmanTables = 0, quantisationTables = 0;
    FrameComponent frameComponents[kMaxComponents] = {};
    for (;;) {
        // Markers may be preceded by any number of 0xFF fill bytes.
        if (at >= in.size)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at, "data ends before EOI");
        if (in.data[at] != 0xff)
            return Fail(in, failure::Status::Corrupt, kFormat, at, "expected a marker");
        while (at < in.size && in.data[at] == 0xff) ++at;
        if (at >= in.size)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at, "data ends before EOI");
        const uint8_t marker = in.data[at++];
        if (marker == 0xd9) {
            if (!haveFrame)
                return Fail(in, failure::Status::Corrupt, kFormat, at,
                            "no frame header before EOI");
            if (!haveScan)
                return Fail(in, failure::Status::Corrupt, kFormat, at, "no scan before EOI");
            for (size_t i = 0; i < components; ++i)
                if (!frameComponents[i].coded)
                    return Fail(in, failure::Status::Corrupt, kFormat, at,
                                progressive ? "a component has no first DC scan"
                                            : "a component is in no scan");
            return failure::Status::Ok;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
        if (marker == 0x00 || marker == 0xd8)
            return Fail(in, failure::Status::Corrupt, kFormat, at - 1, "misplaced marker");
        if (in.size - at < 2)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at,
                        "segment length cut short");
        const size_t length = Be16(in.data + at);
        if (length < 2)
            return Fail(in, failure::Status::Corrupt, kFormat, at, "segment length below 2");
        if (in.size - at < length)
            return Fail(in, failure::Status::UnexpectedEnd, kFormat, at, "segment cut short");
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
                           marker != 0xcc;
        if (frame) {
            if (haveFrame)
                return Fail(in, failure::Status::Corrupt, kFormat, at - 1, "a second frame header");
            if (length < 8)
                return Fail(in, failure::Status::Corrupt, kFormat, at, "frame header too short");
            const uint32_t height = Be16(in.data + at + 3), width = Be16(in.data + at + 5);
            if (height == 0)
                return Fail(in, failure::Status::Unsupported, kFormat, at,
                            "height given later (DNL)");
            failure::Status error = CheckDimensions(in, kFormat, width, height);
            if (error != failure::Status::Ok) return error;
            haveFrame = true;
            progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            error = ReadFrameComponents(in, at, length, frameComponents, &components);
            if (error != failure::Status::Ok) return error;
        }
        if (marker == 0xdb) {
            failure::Status error = CheckQuantisationTables(in, at + 2, at + length,
                                                            &quantisationTables);
            if (error != failure::Status::Ok) return error;
        }
        if (marker == 0xdd && length != 4)
            return Fail(in, failure::Status::Corrupt, kFormat, at,
                        "restart interval segment not 4 bytes long");
        if (marker == 0xc4) {
            failure::Status error = CheckHuffmanTables(in, at + 2, at + length, &huffmanTables);
            if (error != failure::Status::Ok) return error;
        }
        if (marker == 0xda && haveFrame) {
            failure::Status error = CheckScanTables(in, at, length, progressive, huffmanTables);
            if (error == failure::Status::Ok)
                error = CheckScanComponents(in, at, progressive, quantisationTables,
                                            frameComponents, components);
            if (error != failure::Status::Ok) return error;
            ++scans;
            if (!progressive && scans > components)
                return Fail(in, failure::Status::Corrupt, kFormat, at,
                            "more scans than the sequential frame has components");
            if (progressive && scans > kMaxProgressiveScans)
                return Fail(in, failure::Status::Unsupported, kFormat, at,
                            "more than 100 progressive scans");
        }
        at += length;
        if (marker != 0xda) continue;
        if (!haveFrame)
            return Fail(in, failure::Status::Corrupt, kFormat, at, "scan before any frame header");
        haveScan = true;
        // Entropy-coded data runs to the next marker that is not a stuffed 0xFF00 or a restart.
        for (;;) {
            if (in.size - at < 2)
                return Fail(in, failure::Status::UnexpectedEnd, kFormat, in.size,
                            "scan data ends before EOI");
            if (in.data[at] == 0xff && in.data[at + 1] != 0x00 &&
                !(in.data[at + 1] >= 0xd0 && in.data[at + 1] <= 0xd7) && in.data[at + 1] != 0xff)
                break;
            ++at;
        }
    }
}

struct StbDeleter {
    void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

failure::Status DecodeWithStb(const Input& in, DecodedImage* image) {
    const char* const kFormat = "JPEG";
    int width = 0, height = 0, channels = 0;
    // stb_image takes the input's length as an int.
    if (in.size > size_t(INT_MAX))
        return Fail(in, failure::Status::TooLarge, kFormat, 0, "more input than the decoder takes");
    std::unique_ptr<unsigned char, StbDeleter> pixels(
        stbi_load_from_memory(in.data, static_cast<int>(in.size), &width, &height, &channels, 4));
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        if (reason && std::strcmp(reason, "outofmem") == 0)
            return Fail(in, failure::Status::OutOfMemory, kFormat, 0, "no memory for the pixels");
        // stb_image names what it does not implement ("... not supported: 12/16").
        if (reason && std::strstr(reason, "not supported"))
            return Fail(in, failure::Status::Unsupported, kFormat, 0, reason);
        return Fail(in, failure::Status::Corrupt, kFormat, 0,
                    reason ? reason : "cannot be decoded");
    }
    failure::Status error = CheckDimensions(in, kFormat, static_cast<uint32_t>(width),
                                            static_cast<uint32_t>(height));
    if (error != failure::Status::Ok) return error;
    image->levels.resize(1);
    if (!AllocateRgba8(&image->levels[0], static_cast<uint32_t>(width),
                       static_cast<uint32_t>(height)))
        return Fail(in, failure::Status::OutOfMemory, kFormat, 0, "no memory for the pixels");
    std::memcpy(image->levels[0].data.data(), pixels.get(),
                static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return failure::Status::Ok;
}

}  // namespace

failure::Status DecodeJpeg(const Input& in, DecodedImage* image) {
    if (in.size > 0x7fffffff)
        return Fail(in, failure::Status::TooLarge, "JPEG", 0, "file too large");
    failure::Status error = WalkJpeg(in);
    if (error != failure::Status::Ok) return error;
    error = DecodeWithStb(in, image);
    if (error != failure::Status::Ok) return error;
    image->format = D3DFMT_X8R8G8B8;
    std::vector<uint8_t>& data = image->levels[0].data;
    for (size_t i = 3; i < data.size(); i += 4) data[i] = 255;
    return failure::Status::Ok;
}

}  // namespace image_internal
}  // namespace d3dx8
