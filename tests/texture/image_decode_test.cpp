// The image decoders on bytes in memory: every format and variant decodes to the picture it was
// written from (rows top first, (0,0) top-left), every truncated prefix is refused, malformed and
// oversized headers are refused with the right cause, and detection goes by content alone.
#include "decode_cases.h"

#include <image/image_decode.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace texture_test;
using d3dx8::DecodedImage;
using failure::Status;
using d3dx8::ImageFileFormat;

// Compares one RGBA8 level with a picture; reports the first few differing texels.
::testing::AssertionResult LevelShows(const d3dx8::ImageLevel& level, const Picture& picture,
                                      int tolerance) {
    if (level.width != picture.width || level.height != picture.height)
        return ::testing::AssertionFailure()
               << "size " << level.width << "x" << level.height << ", expected " << picture.width
               << "x" << picture.height;
    if (level.data.size() != size_t(level.width) * level.height * 4)
        return ::testing::AssertionFailure() << "level holds " << level.data.size() << " bytes";
    int shown = 0;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    bool failed = false;
    std::string report;
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            const uint8_t* got = &level.data[(size_t(y) * level.width + x) * 4];
            const Rgba want = picture.At(x, y);
            const uint8_t wanted[4] = {want.r, want.g, want.b, want.a};
            for (int c = 0; c < 4; ++c) {
                if (std::abs(int(got[c]) - int(wanted[c])) > tolerance) {
                    failed = true;
                    if (shown++ < 4) {
                        report += " (" + std::to_string(x) + "," + std::to_string(y) + ") got " +
                                  std::to_string(got[0]) + "," + std::to_string(got[1]) + "," +
                                  std::to_string(got[2]) + "," + std::to_string(got[3]) + " want " +
                                  std::to_string(want.r) + "," + std::to_string(want.g) + "," +
                                  std::to_string(want.b) + "," + std::to_string(want.a);
                    }
                    break;
                }
            }
        }
    }
    if (failed) return ::testing::AssertionFailure() << "texels differ:" << report;
    return result;
}

class DecodeCaseTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeCaseTest, DecodesToItsPicture) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(d3dx8::DetectImageFormat(c.bytes.data(), c.bytes.size()), c.format);
    DecodedImage image;
    failure::Failure why;
    ASSERT_EQ(d3dx8::DecodeImage(c.bytes.data(), c.bytes.size(), &image, &why), Status::Ok)
        << why.message;
    EXPECT_EQ(image.fileFormat, c.format);
    EXPECT_EQ(d3dx8::HasAlpha(image), c.hasAlpha);
    ASSERT_EQ(image.levels.size(), 1u);
    ASSERT_EQ(d3dx8::DecompressToRgba8(&image), failure::Status::Ok);
    EXPECT_TRUE(LevelShows(image.levels[0], c.expected, c.tolerance));
}

TEST_P(DecodeCaseTest, RefusesEveryTruncatedPrefix) {
    const DecodeCase& c = GetParam();
    const size_t complete = c.completeSize ? c.completeSize : c.bytes.size();
    for (size_t length = 0; length < complete; ++length) {
        // A copy of exactly `length` bytes, so that reading past it is a sanitizer error.
        const std::vector<uint8_t> prefix(c.bytes.begin(), c.bytes.begin() + length);
        DecodedImage image;
        const Status error = d3dx8::DecodeImage(prefix.data(), prefix.size(), &image);
        EXPECT_NE(error, Status::Ok)
            << "prefix of " << length << " of " << c.bytes.size() << " bytes decoded";
        EXPECT_TRUE(image.levels.empty()) << "prefix of " << length << " left levels behind";
        if (error == Status::Ok) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeCaseTest, ::testing::ValuesIn(DecodeCases()),
                         [](const ::testing::TestParamInfo<DecodeCase>& param) {
                             return param.param.name;
                         });

TEST(DecodeCases, CoverEveryFormat) {
    // JPEG needs SDL_image's writer; everything else is written here.
    bool seen[7] = {};
    for (const DecodeCase& c : DecodeCases()) seen[int(c.format)] = true;
    for (ImageFileFormat f : {ImageFileFormat::BMP, ImageFileFormat::PNG, ImageFileFormat::JPEG,
                              ImageFileFormat::TGA, ImageFileFormat::PPM, ImageFileFormat::DDS})
        EXPECT_TRUE(seen[int(f)]) << d3dx8::ImageFileFormatName(f);
}

// Malformed and unsupported files, each refused for its own reason.
struct BadFile {
    const char* name;
    Bytes bytes;
    Status error;
    const char* because;  // part of the message
};

Bytes Patched(Bytes bytes, size_t at, std::initializer_list<uint8_t> values) {
    for (uint8_t v : values) bytes.at(at++) = v;
    return bytes;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A JPEG with quantisation table 0 (all ones) defined right after SOI.
Bytes WithQuantisationTable(Bytes jpeg) {
    Bytes table = {0xff, 0xdb, 0x00, 0x43, 0x00};
    table.resize(table.size() + 64, 1);
    jpeg.insert(jpeg.begin() + 2, table.begin(), table.end());
    return jpeg;
}

std::vector<BadFile> BadFiles() {
    BmpOptions bmp24;
    const Bytes bmp = WriteBmp(bmp24, OrientationPicture());
    BmpOptions bmp8;
    bmp8.bitCount = 8;
    bmp8.palette = PaletteOf(OrientationPicture());
    const Bytes bmpPalette = WriteBmp(bmp8, OrientationPicture());
    const Bytes dds = WriteDds(4, 4, {0x40, 0, 32, {0xff0000, 0xff00, 0xff, 0}}, 0, {Bytes(64, 0)});
    const Bytes png = WritePng(PngOptions(), OrientationPicture());
    const Bytes ppm = WritePpm('6', 255, OrientationPicture());
    TgaOptions tgaOptions;
    const Bytes tga = WriteTga(tgaOptions, OrientationPicture());
    // A 1x1 JPEG-shaped file: SOI, a frame header, EOI; with the frame's size patched below.
    const Bytes jpegFrame = {0xff, 0xd8, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x01,
                             0x00, 0x01, 0x01, 0x01, 0x11, 0x00, 0xff, 0xd9};
    // PNG: the first byte of the IDAT body, after signature (8), IHDR (25), IDAT length and type (8).
    const size_t idatBody = 8 + 25 + 8;
    Bytes pngNotIhdr = Patched(png, 12, {'I', 'D', 'A', 'T'});
    FixPngCrc(&pngNotIhdr, 8);
    Bytes pngNotZlib = Patched(png, idatBody, {0xff, 0xff, 0xff, 0xff});
    FixPngCrc(&pngNotZlib, idatBody - 8);
    Bytes pngBadCrc = png;
    pngBadCrc[pngBadCrc.size() - 12 - 1] ^= 0xff;  // the IDAT CRC's last byte
    return {
        {"empty", {}, Status::UnexpectedEnd, "no data"},
        {"text", Text("hello, not an image"), Status::UnknownFormat,
         "not a format this loader reads"},
        {"bmp_unknown_header_size", Patched(bmp, 14, {20}), Status::Unsupported,
         "unknown info header size"},
        {"bmp_two_planes", Patched(bmp, 26, {2}), Status::Corrupt, "plane count is not 1"},
        {"bmp_2bit_pixels", Patched(bmp, 28, {2}), Status::Unsupported,
         "bit count or compression not read here"},
        {"bmp_rle8_on_24bit", Patched(bmp, 30, {1}), Status::Unsupported,
         "bit count or compression not read here"},
        {"bmp_embedded_png", Patched(bmp, 30, {5}), Status::Unsupported,
         "bit count or compression not read here"},
        {"bmp_negative_width", Patched(bmp, 18, {0xfb, 0xff, 0xff, 0xff}), Status::Corrupt,
         "width is not positive"},
        {"bmp_zero_height", Patched(bmp, 22, {0, 0, 0, 0}), Status::Corrupt,
         "zero width or height"},
        {"bmp_pixels_offset_past_end", Patched(bmp, 10, {0xff, 0xff, 0, 0}), Status::UnexpectedEnd,
         "pixel data missing"},
        {"bmp_palette_count_past_end", Patched(bmpPalette, 46, {0xff, 0xff, 0xff, 0x0f}),
         Status::UnexpectedEnd, "palette cut short"},
        {"tga_interleaved_rows", Patched(tga, 17, {0x40}), Status::UnknownFormat,
         "not a format this loader reads"},
        {"tga_unknown_type", Patched(tga, 2, {4}), Status::UnknownFormat,
         "not a format this loader reads"},
        {"ppm_zero_maximum", Text("P6 1 1 0\n\x01\x02\x03"), Status::Corrupt, "maximum value is 0"},
        {"ppm_maximum_above_16_bits", Text("P5 1 1 70000\n\x01\x02"), Status::Corrupt,
         "number out of range"},
        {"ppm_sample_above_maximum", Text("P3 1 1 100\n1 2 101\n"), Status::Corrupt,
         "number out of range"},
        {"ppm_binary_sample_above_maximum", Text("P5 1 1 100\n\x65"), Status::Corrupt,
         "sample above the maximum"},
        {"ppm_letter_for_width", Text("P6 x 1 255\n"), Status::Corrupt, "expected a number"},
        {"ppm_no_separator_before_samples", Patched(ppm, 10, {'7'}), Status::Corrupt,
         "no white space after the maximum value"},
        {"pbm_bitmap", Text("P4 8 1\n\xff"), Status::UnknownFormat,
         "not a format this loader reads"},
        {"dds_header_size", Patched(dds, 4, {100}), Status::Corrupt, "header size is not 124"},
        {"dds_cube_map", Patched(dds, 113, {0x02}), Status::Unsupported, "cube map"},
        {"dds_volume", Patched(dds, 114, {0x20}), Status::Unsupported, "volume texture"},
        {"dds_dx10_header", Patched(dds, 80, {0x04, 0, 0, 0, 'D', 'X', '1', '0'}),
         Status::Unsupported, "FOURCC format not read here"},
        {"dds_bc5_ati2", Patched(dds, 80, {0x04, 0, 0, 0, 'A', 'T', 'I', '2'}), Status::Unsupported,
         "FOURCC format not read here"},
        // A FOURCC past the largest D3DFORMAT (the fuzzer's first finding with FOURCCs looked up as formats).
        {"dds_fourcc_beyond_any_d3dformat", Patched(dds, 80, {0x04, 0, 0, 0, 'D', 'X', 'T', 0xa4}),
         Status::Unsupported, "FOURCC format not read here"},
        // A FOURCC is read as the D3DFORMAT it names, but only compressed ones come that way.
        {"dds_fourcc_naming_a8r8g8b8", Patched(dds, 80, {0x04, 0, 0, 0, 21, 0, 0, 0}),
         Status::Unsupported, "FOURCC format not read here"},
        {"dds_yuv", Patched(dds, 80, {0x00, 0x02, 0, 0}), Status::Unsupported,
         "pixel format not read here"},
        {"dds_12bit_pixels", Patched(dds, 88, {12}), Status::Unsupported,
         "bit count not read here"},
        {"png_first_chunk_not_ihdr", pngNotIhdr, Status::Corrupt, "first chunk is not IHDR"},
        {"png_idat_not_zlib", pngNotZlib, Status::Corrupt, "not valid zlib data"},
        {"png_idat_crc", pngBadCrc, Status::Corrupt, "chunk CRC does not match"},
        {"jpeg_eoi_without_frame",
         {0xff, 0xd8, 0xff, 0xd9},
         Status::Corrupt,
         "no frame header before EOI"},
        {"jpeg_scan_before_frame",
         {0xff, 0xd8, 0xff, 0xda, 0x00, 0x02, 0x00, 0xff, 0xd9},
         Status::Corrupt,
         "scan before any frame header"},
        {"jpeg_segment_length_1",
         {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x01, 0xff, 0xd9},
         Status::Corrupt,
         "segment length below 2"},
        {"jpeg_height_from_dnl", Patched(jpegFrame, 7, {0x00, 0x00}), Status::Unsupported,
         "height given later (DNL)"},
        {"jpeg_frame_without_scan", jpegFrame, Status::Corrupt, "no scan before EOI"},
        // Huffman tables the decoder would build out of bounds: 300 codes, three codes of length 1.
        {"jpeg_huffman_table_over_256_codes",
         {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x13, 0x00, 0, 0,   0,   0,    0,   0,
          0,    0,    0,    0,    0,    0,    0,    0, 200, 100, 0xff, 0xd9},
         Status::Corrupt,
         "Huffman table with more than 256 codes"},
        {"jpeg_huffman_code_lengths_overflow",
         {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x13, 0x00, 3, 0, 0, 0,    0,   0,
          0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0xff, 0xd9},
         Status::Corrupt,
         "Huffman code lengths overflow"},
        // A scan whose tables were never sent: the decoder would read its own uninitialised ones.
        {"jpeg_scan_with_undefined_huffman_table",
         {0xff, 0xd8, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11,
          0x00, 0xff, 0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0xff, 0xd9},
         Status::Corrupt,
         "scan uses a Huffman table never defined"},
        // The decoder goes over the whole frame for every scan: a 122 KB file of a few thousand
        // scans of one frame took it 1.4 s (10 s in the fuzzer's build).
        {"jpeg_sequential_frame_scanned_twice",
         WithQuantisationTable(
             {0xff, 0xd8, 0xff, 0xc4, 0x00, 0x26, 0x00, 1,    0,    0,    0,    0,    0,    0,
              0,    0,    0,    0,    0,    0,    0,    0,    0,    0x00, 0x10, 1,    0,    0,
              0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x00,
              0xff, 0xc0, 0x00, 0x0b, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00, 0xff,
              0xda, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x00, 0xff, 0xda, 0x00, 0x08,
              0x01, 0x01, 0x00, 0x00, 0x3f, 0x00, 0x00, 0xff, 0xd9}),
         Status::Corrupt, "more scans than the sequential frame has components"},
    };
}

TEST(DecodeImage, RefusesMalformedFilesForTheirCause) {
    for (const BadFile& bad : BadFiles()) {
        DecodedImage image;
        failure::Failure why;
        const Status error = d3dx8::DecodeImage(bad.bytes.data(), bad.bytes.size(), &image, &why);
        EXPECT_EQ(error, bad.error)
            << bad.name << ": " << failure::StatusName(error) << " (" << why.message << ")";
        EXPECT_NE(why.message.find(bad.because), std::string::npos)
            << bad.name << ": " << why.message;
        EXPECT_TRUE(image.levels.empty()) << bad.name;
        // The failure names its cause first and the byte it is at last, as the reason a
        // texture load records quotes it.
        EXPECT_EQ(why.status, error) << bad.name;
        EXPECT_TRUE(why.binary) << bad.name;
        EXPECT_EQ(why.message.rfind(std::string(failure::StatusName(error)) + ": ", 0), 0u)
            << why.message;
        const std::string at = " (byte " + std::to_string(why.offset) + ")";
        EXPECT_TRUE(why.message.size() > at.size() &&
                    why.message.compare(why.message.size() - at.size(), at.size(), at) == 0)
            << bad.name << ": " << why.message;
    }
}

// A fault in the image data is reported at its byte in the file, whichever IDAT chunk holds
// it: here the zlib header alone in the first chunk, a block of the reserved type in the second.
TEST(DecodeImage, PngDataFaultIsReportedAtItsByteInTheFile) {
    const Bytes png = WritePng(PngOptions(), OrientationPicture());
    Bytes file(png.begin(), png.begin() + 8 + 25);  // signature and IHDR
    auto chunk = [&file](const char* type, const Bytes& data) {
        const size_t at = file.size();
        const uint32_t n = uint32_t(data.size());
        file.insert(file.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), data.begin(), data.end());
        file.insert(file.end(), 4, 0);
        FixPngCrc(&file, at);
    };
    chunk("IDAT", {0x78, 0x9c});
    const size_t secondData = file.size() + 8;
    chunk("IDAT", {0x07, 0x00});
    chunk("IEND", {});
    DecodedImage image;
    failure::Failure why;
    EXPECT_EQ(d3dx8::DecodeImage(file.data(), file.size(), &image, &why), Status::Corrupt)
        << why.message;
    EXPECT_NE(why.message.find("not valid zlib data"), std::string::npos) << why.message;
    // Our inflater names the byte it could not go on from; zlib, the one after it.
    EXPECT_GE(why.offset, secondData) << why.message;
    EXPECT_LE(why.offset, secondData + 1) << why.message;
}

TEST(DecodeImage, NullDataIsEmpty) {
    DecodedImage image;
    EXPECT_EQ(d3dx8::DecodeImage(nullptr, 100, &image), Status::UnexpectedEnd);
}

// Headers claiming huge images must be refused before anything is allocated for them (the
// files are tiny; a decoder that believed them would need gigabytes).
TEST(DecodeImage, RefusesDimensionsBeyondTheLimits) {
    BmpOptions bmpOptions;
    const Bytes bmp = Patched(WriteBmp(bmpOptions, OrientationPicture()), 18,
                              {0x00, 0x00, 0x01, 0x00});  // 65536 wide
    TgaOptions tgaOptions;
    const Bytes tga = Patched(WriteTga(tgaOptions, OrientationPicture()), 12,
                              {0xff, 0xff, 0xff, 0xff});
    Bytes png = Patched(WritePng(PngOptions(), OrientationPicture()), 16, {0x00, 0x01, 0x00, 0x00});
    FixPngCrc(&png, 8);
    const Bytes dds =
        Patched(WriteDds(4, 4, {0x40, 0, 32, {0xff0000, 0xff00, 0xff, 0}}, 0, {Bytes(64, 0)}), 12,
                {0x00, 0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00});  // 16384 x 16384
    const Bytes ppm = Text("P6 100000 100000 255\n\x01\x02\x03");
    const Bytes jpeg = {0xff, 0xd8, 0xff, 0xc0, 0x00, 0x0b, 0x08, 0xff, 0xff,
                        0xff, 0xff, 0x01, 0x01, 0x11, 0x00, 0xff, 0xd9};
    const Bytes* files[] = {&bmp, &tga, &png, &dds, &ppm, &jpeg};
    for (const Bytes* file : files) {
        DecodedImage image;
        failure::Failure why;
        EXPECT_EQ(d3dx8::DecodeImage(file->data(), file->size(), &image, &why), Status::TooLarge)
            << d3dx8::ImageFileFormatName(d3dx8::DetectImageFormat(file->data(), file->size()))
            << ": " << why.message;
    }
    // The limits are the caller's: a small limit refuses a small image.
    d3dx8::DecodeLimits small;
    small.maxSide = 4;
    const Bytes fine = WriteBmp(bmpOptions, OrientationPicture());
    DecodedImage image;
    EXPECT_EQ(d3dx8::DecodeImage(fine.data(), fine.size(), &image, nullptr, small),
              Status::TooLarge);
    small.maxSide = 5;
    small.maxPixels = 14;
    EXPECT_EQ(d3dx8::DecodeImage(fine.data(), fine.size(), &image, nullptr, small),
              Status::TooLarge);
    small.maxPixels = 15;
    EXPECT_EQ(d3dx8::DecodeImage(fine.data(), fine.size(), &image, nullptr, small), Status::Ok);
}

// Scaling of channels narrower or wider than 8 bits, against values worked out by hand.
TEST(DecodeImage, ScalesChannelsToEightBits) {
    // Bit masks widen by repeating their bits: 565 red 16 -> 132, green 11 -> 44 (rounding
    // 11 * 255 / 63 would give 45), blue 1 -> 8; a 3-bit channel 5 -> 10110110; a 10-bit one
    // keeps its top 8 bits.
    const uint32_t value565 = (16u << 11) | (11u << 5) | 1u;
    const Bytes dds =
        WriteDds(1, 1, {0x40, 0, 16, {0xf800, 0x07e0, 0x001f, 0}}, 0,
                 {{static_cast<uint8_t>(value565), static_cast<uint8_t>(value565 >> 8)}});
    const uint32_t value332 = (5u << 5) | (2u << 2) | 1u;
    const Bytes dds332 = WriteDds(1, 1, {0x40, 0, 8, {0xe0, 0x1c, 0x03, 0}}, 0,
                                  {{static_cast<uint8_t>(value332)}});
    const uint32_t value10 = (0x2ffu << 20) | (0x100u << 10) | 0x3u | (3u << 30);
    const Bytes dds10 =
        WriteDds(1, 1, {0x41, 0, 32, {0x3ff00000, 0x000ffc00, 0x000003ff, 0xc0000000u}}, 0,
                 {{static_cast<uint8_t>(value10), static_cast<uint8_t>(value10 >> 8),
                   static_cast<uint8_t>(value10 >> 16), static_cast<uint8_t>(value10 >> 24)}});
    // PPM with maximum 1000: 500 is half, 1000 full, 1 nearly nothing.
    const Bytes ppm = Text("P3 1 1 1000\n500 1000 1\n");
    // TGA 15-bit: red 16, green 8, blue 31.
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 15, 0};
    const uint32_t value555 = (16u << 10) | (8u << 5) | 31u;
    tga.push_back(static_cast<uint8_t>(value555));
    tga.push_back(static_cast<uint8_t>(value555 >> 8));
    struct Scaled {
        const char* name;
        const Bytes* file;
        Rgba texel;
    } cases[] = {
        {"565", &dds, {132, 44, 8, 255}},           {"332", &dds332, {182, 73, 85, 255}},
        {"a2r10g10b10", &dds10, {191, 64, 0, 255}}, {"ppm 1000", &ppm, {128, 255, 0, 255}},
        {"555", &tga, {132, 66, 255, 255}},
    };
    for (const Scaled& c : cases) {
        DecodedImage image;
        ASSERT_EQ(d3dx8::DecodeImage(c.file->data(), c.file->size(), &image), Status::Ok) << c.name;
        const Picture one{1, 1, {c.texel}};
        EXPECT_TRUE(LevelShows(image.levels[0], one, 0)) << c.name;
    }
}

// Detection reads the bytes only: each writer's output is recognised as its own format, and a
// TGA header is accepted only when its fields make sense.
TEST(DetectImageFormat, TgaNeedsASaneHeader) {
    TgaOptions o;
    const Bytes tga = WriteTga(o, OrientationPicture());
    EXPECT_EQ(d3dx8::DetectImageFormat(tga.data(), tga.size()), ImageFileFormat::TGA);
    struct Field {
        const char* name;
        size_t at;
        uint8_t value;
    } broken[] = {
        {"colour map type 2", 1, 2},  {"image type 0", 2, 0},    {"image type 32", 2, 32},
        {"zero width", 12, 0},        {"depth 7", 16, 7},        {"interleave bits", 17, 0x80},
        {"mapped without map", 2, 1}, {"grey at 24 bits", 2, 3},
    };
    for (const Field& f : broken) {
        Bytes copy = tga;
        copy[f.at] = f.value;
        if (f.at == 12) copy[13] = 0;
        EXPECT_EQ(d3dx8::DetectImageFormat(copy.data(), copy.size()), ImageFileFormat::Unknown)
            << f.name;
    }
    EXPECT_EQ(d3dx8::DetectImageFormat(tga.data(), 17), ImageFileFormat::Unknown);
}

}  // namespace

namespace {

// JPEG is lossy: its quadrants are compared away from their edges, where the codec blurs.
TEST(DecodeImage, JpegShowsItsQuadrantsTopRowFirst) {
    Picture quadrants{32, 32, {}};
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x)
            quadrants.texels.push_back(y < 16 ? (x < 16 ? kRed : kGreen)
                                              : (x < 16 ? kBlue : kWhite));
    }
    const Bytes jpeg = WriteJpeg(quadrants, 95);
    if (jpeg.empty()) GTEST_SKIP() << "SDL_image cannot write JPEG here";
    DecodedImage image;
    failure::Failure why;
    ASSERT_EQ(d3dx8::DecodeImage(jpeg.data(), jpeg.size(), &image, &why), Status::Ok)
        << why.message;
    EXPECT_FALSE(d3dx8::HasAlpha(image));
    const d3dx8::ImageLevel& level = image.levels[0];
    ASSERT_EQ(level.width, 32u);
    ASSERT_EQ(level.height, 32u);
    for (uint32_t y = 0; y < 32; ++y) {
        for (uint32_t x = 0; x < 32; ++x) {
            if ((x >= 12 && x < 20) || (y >= 12 && y < 20)) continue;
            const uint8_t* got = &level.data[(size_t(y) * 32 + x) * 4];
            const Rgba want = quadrants.At(x, y);
            EXPECT_NEAR(got[0], want.r, 12) << x << "," << y;
            EXPECT_NEAR(got[1], want.g, 12) << x << "," << y;
            EXPECT_NEAR(got[2], want.b, 12) << x << "," << y;
            EXPECT_EQ(got[3], 255) << x << "," << y;
        }
    }
}

}  // namespace
