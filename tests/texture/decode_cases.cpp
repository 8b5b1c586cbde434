// The table of valid files (decode_cases.h). Expected pictures are written out by hand where the
// writer cannot make them (RLE bitmaps, DXT blocks), so a wrong formula in the decoder shows.
#include "decode_cases.h"

#include <zlib.h>

namespace texture_test {
namespace {

using d3dx8::ImageFileFormat;

// Texels run row by row from the top left. The size of the list isn't checked against w * h:
// GreyPicture and FourColourPicture pass an empty list and must then push exactly width * height
// texels themselves.
Picture Make(uint32_t w, uint32_t h, std::vector<Rgba> texels) {
    Picture p;
    p.width = w;
    p.height = h;
    p.texels = std::move(texels);
    return p;
}

// Arbitrary 8-bit colours, exact only where 8 bits a channel are stored.
Picture FreeColourPicture() {
    // Six different colours, so an 8-bit palette made from it needs no more than six entries. At
    // 24 bits a row of three texels takes 9 bytes, which BMP pads to 12. Other cases depend on the
    // order: the PNG colour key matches texel 3, and the plain PPM case needs the last sample to
    // be 0.
    return Make(3, 2,
                {{12, 34, 56, 255},
                 {200, 100, 50, 255},
                 {1, 2, 3, 255},
                 {255, 128, 0, 255},
                 {77, 88, 99, 255},
                 {0, 0, 0, 255}});
}

// Both the order and the values matter to later cases: level 80 at index 2 is the PNG grey key,
// and the closing 255 is what the plain PGM case cuts short.
Picture GreyPicture() {
    Picture p = Make(4, 2, {});
    const uint8_t levels[8] = {0, 40, 80, 120, 160, 200, 240, 255};
    for (uint8_t v : levels) p.texels.push_back({v, v, v, 255});
    return p;
}

// Alpha falls by 30 a texel: 255, 225, 195 and so on down to 45 at the eighth. The formula fits
// eight texels; from the tenth it would wrap below zero.
Picture GreyAlphaPicture() {
    Picture p = GreyPicture();
    for (size_t i = 0; i < p.texels.size(); ++i) p.texels[i].a = static_cast<uint8_t>(255 - 30 * i);
    return p;
}

// What an alpha-only file decodes to: the alpha values of AlphaPicture over black, since the file
// stores no colour.
Picture AlphaOnlyPicture() {
    Picture p = AlphaPicture();
    for (Rgba& c : p.texels) c.r = c.g = c.b = 0;
    return p;
}

// Runs that cross rows in either storage order.
Picture RunsPicture() {
    // 21 texels in top-down order: nine reds fill the first row and two texels of the second, then
    // one green, four blues, four texels alternating white and black, and three cyans. Long runs,
    // single texels and a stretch without repeats are all there.
    const Rgba R = kRed, G = kGreen, B = kBlue, W = kWhite, K = kBlack, C = kCyan;
    return Make(7, 3, {R, R, R, R, R, R, R, R, R, G, B, B, B, B, W, K, W, K, C, C, C});
}

// Works on its own copy, so the picture the caller passes as an lvalue keeps its alpha.
Picture WithAlpha(Picture p, uint8_t a) {
    for (Rgba& c : p.texels) c.a = a;
    return p;
}

// A 4x4 DXT colour block: red and blue end points (red first, so four colours), indices
// 0 1 2 3 / 3 2 1 0 / 0 0 1 1 / 2 2 3 3.
Bytes FourColourBlock() { return {0x00, 0xf8, 0x1f, 0x00, 0xe4, 0x1b, 0x50, 0xfa}; }
// Entries 2 and 3 lie one third and two thirds of the way from red to blue: (2 * 255 + 0) / 3 =
// 170 and (255 + 2 * 0) / 3 = 85.
const Rgba kFourColours[4] = {
    {255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}};
// The index bytes of FourColourBlock unpacked, one byte a row, lowest two bits first: 0xe4 is 11
// 10 01 00 in binary, so its row reads 0 1 2 3, and 0x1b reads 3 2 1 0.
const int kBlockIndices[16] = {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3};

// Expands the indices by hand instead of through a decoder. The DXT3 and DXT5 cases take this
// picture and overwrite its alpha, because their colour half is the same block.
Picture FourColourPicture() {
    Picture p = Make(4, 4, {});
    for (int i : kBlockIndices) p.texels.push_back(kFourColours[i]);
    return p;
}

// The zero after the flags is the FourCC, unused when the layout is given by bit count and masks.
DdsPixelFormat Masked(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b,
                      uint32_t a) {
    return {flags, 0, bits, {r, g, b, a}};
}

// Flag 0x4 marks the FourCC as valid. The D3DFMT_DXTn values are those four characters already, so
// the cast is all the conversion needed; bit count and masks stay zero.
DdsPixelFormat Compressed(D3DFORMAT format) { return {0x4, uint32_t(format), 0, {0, 0, 0, 0}}; }

// Adds a one-level uncompressed file. `packed` is what goes into the file and `expected` what must
// come out; in this table they differ for dds_a8 alone, where the format drops the colours.
void AddDds(std::vector<DecodeCase>* cases, const char* name, const DdsPixelFormat& format,
            const Picture& packed, const Picture& expected, bool hasAlpha) {
    cases->push_back(
        {name, WriteDds(packed.width, packed.height, format, 0, {PackMasked(format, packed)}),
         expected, ImageFileFormat::DDS, hasAlpha});
}

}  // namespace

// For files whose format stores no alpha or says that its fourth byte means nothing: the colours
// stay and alpha reads as 255.
Picture Opaque(Picture picture) { return WithAlpha(std::move(picture), 255); }

// Builds one 16-byte block whose texels all have alpha 136, whichever format is asked for: a DXT2
// nibble 8 expands to 8 * 17 = 136, and the DXT4 form stores 136 as end point 0. Any format but
// DXT2 gets the DXT4 form.
Bytes PremultipliedBlock(D3DFORMAT format) {
    // DXT2: every alpha nibble 8 (136); DXT4: alpha 0 is 136 and every code 0.
    Bytes block = format == D3DFMT_DXT2 ? Bytes(8, 0x88) : Bytes{136, 0, 0, 0, 0, 0, 0, 0};
    // Stored low byte first, so colour 0 is 0x7800: red 15 of 31, about 123 of 255. That is below
    // alpha 136, as a premultiplied colour has to be.
    const Bytes colour = {0x00, 0x78, 0x00, 0x00, 0, 0, 0, 0};  // colour 0 everywhere
    // The alpha half comes first in the block, the colour half second.
    block.insert(block.end(), colour.begin(), colour.end());
    return block;
}

// Recomputes the checksum of one chunk after a test has changed its bytes. `at` is the offset of
// the chunk's length field, not of its type. The length is read from the file as it stands and
// isn't checked, so the whole chunk must lie inside the buffer.
void FixPngCrc(Bytes* png, size_t at) {
    const uint32_t length = (uint32_t((*png)[at]) << 24) | (uint32_t((*png)[at + 1]) << 16) |
                            (uint32_t((*png)[at + 2]) << 8) | (*png)[at + 3];
    // The CRC covers the four type bytes and the data but not the length field. For a 13-byte IHDR
    // at offset 8 it runs over 17 bytes from offset 12, and is stored at offset 29, high byte
    // first.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, png->data() + at + 4, length + 4));
    for (int i = 0; i < 4; ++i)
        (*png)[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// Builds the whole table anew on each call. Within a block the options object is changed step by
// step, so a case inherits every setting made since the object was created or last reset; moving a
// case or dropping an assignment can change the files after it.
std::vector<DecodeCase> DecodeCases() {
    std::vector<DecodeCase> cases;
    const Picture orientation = OrientationPicture();
    const ImageFileFormat kBmp = ImageFileFormat::BMP, kTga = ImageFileFormat::TGA,
                          kPpm = ImageFileFormat::PPM, kPng = ImageFileFormat::PNG;

    // --- BMP / DIB
    {
        BmpOptions o;
        o.bitCount = 1;
        // The order fixes the stored bits: black is index 0 and white index 1.
        o.palette = {kBlack, kWhite};
        cases.push_back(
            {"bmp_1bit", WriteBmp(o, MonochromePicture()), MonochromePicture(), kBmp, false});
        o.bitCount = 4;
        // The palette is replaced along with the picture, since the writer needs an entry for
        // every colour it stores.
        o.palette = PaletteOf(orientation);
        cases.push_back({"bmp_4bit", WriteBmp(o, orientation), orientation, kBmp, false});
        o.bitCount = 8;
        o.palette = PaletteOf(FreeColourPicture());
        cases.push_back(
            {"bmp_8bit", WriteBmp(o, FreeColourPicture()), FreeColourPicture(), kBmp, false});
        // The 12-byte core header is followed by palette entries of three bytes instead of four.
        o.headerSize = 12;
        o.palette = PaletteOf(orientation);
        cases.push_back(
            {"bmp_8bit_core_header", WriteBmp(o, orientation), orientation, kBmp, false});
        o.headerSize = 40;
        // Without the file header there is no stored offset to the pixels; a reader has to work it
        // out from the header size and the palette, still the one set for the case before.
        o.fileHeader = false;
        cases.push_back({"dib_8bit_bare", WriteBmp(o, orientation), orientation, kBmp, false});
        // Direct colours with a palette as a display hint, which must be stepped over.
        o.bitCount = 24;
        // Two entries of four bytes: a reader that expected pixels right after the header would
        // start 8 bytes early.
        o.palette = {kRed, kBlue};
        cases.push_back({"dib_24bit_bare_with_palette_hint", WriteBmp(o, FreeColourPicture()),
                         FreeColourPicture(), kBmp, false});
    }
    {
        BmpOptions o;
        // With no compression and no masks, 16 bits means 5-5-5.
        o.bitCount = 16;
        cases.push_back({"bmp_16bit_555", WriteBmp(o, orientation), orientation, kBmp, false});
        // Compression 3 means that colour masks are given; here they put 6 bits on green.
        o.compression = 3;
        o.masks[0] = 0xf800, o.masks[1] = 0x07e0, o.masks[2] = 0x001f;
        cases.push_back(
            {"bmp_16bit_565_bitfields", WriteBmp(o, orientation), orientation, kBmp, false});
        // The 108-byte header has room for an alpha mask, so this 16-bit case keeps alpha. A 4-bit
        // value v expands to 17 * v, so only channels that are multiples of 17 come back exactly.
        o.headerSize = 108;
        o.masks[0] = 0x0f00, o.masks[1] = 0x00f0, o.masks[2] = 0x000f, o.masks[3] = 0xf000;
        cases.push_back(
            {"bmp_16bit_4444_v4_header", WriteBmp(o, AlphaPicture()), AlphaPicture(), kBmp, true});
    }
    {
        BmpOptions o;
        cases.push_back(
            {"bmp_24bit", WriteBmp(o, FreeColourPicture()), FreeColourPicture(), kBmp, false});
        o.topDown = true;
        cases.push_back({"bmp_24bit_top_down", WriteBmp(o, orientation), orientation, kBmp, false});
        // Must be off before the core header is used: its height is unsigned and can't express
        // top-down order, which BMP marks with a negative height.
        o.topDown = false;
        o.headerSize = 12;
        cases.push_back(
            {"bmp_24bit_core_header", WriteBmp(o, orientation), orientation, kBmp, false});
        o.headerSize = 40;
        // Uncompressed 32-bit texels have a fourth byte without meaning, so real alpha is written
        // there and opaque texels are expected back.
        o.bitCount = 32;
        cases.push_back({"bmp_32bit_alpha_byte_unused", WriteBmp(o, AlphaPicture()),
                         Opaque(AlphaPicture()), kBmp, false});
        o.headerSize = 124;
        o.compression = 3;
        o.masks[0] = 0x00ff0000, o.masks[1] = 0x0000ff00, o.masks[2] = 0x000000ff,
        o.masks[3] = 0xff000000;
        cases.push_back({"bmp_32bit_v5_bitfields_alpha", WriteBmp(o, AlphaPicture()),
                         AlphaPicture(), kBmp, true});
        // Compression 6 adds an alpha mask to the plain 40-byte header. Red now sits in the lowest
        // byte, so a reader that ignored the masks and assumed the usual order would swap red and
        // blue.
        o.headerSize = 40;
        o.compression = 6;
        o.masks[0] = 0x000000ff, o.masks[1] = 0x0000ff00, o.masks[2] = 0x00ff0000,
        o.masks[3] = 0xff000000;
        cases.push_back({"bmp_32bit_alphabitfields_rgba_order", WriteBmp(o, AlphaPicture()),
                         AlphaPicture(), kBmp, true});
        // Back to three colour masks. The red-first masks carry over from the case before, and
        // alpha must come out as 255 although the texels hold other values.
        o.compression = 3;
        o.masks[3] = 0;
        cases.push_back({"bmp_32bit_bitfields_no_alpha", WriteBmp(o, AlphaPicture()),
                         Opaque(AlphaPicture()), kBmp, false});
    }
    {
        // RLE8, 6x3, stored bottom row first: a run, a literal run with its pad byte, end of
        // line; a run, a delta to the top row, a run, end of bitmap. Skipped texels take
        // palette colour 0 (magenta here).
        const std::vector<Rgba> palette = {kMagenta, kRed, kGreen, kBlue, kWhite, kYellow, kCyan};
        // Traced: 3,1 gives three reds; 0,3 then 2,3,4 gives green, blue, white and a pad byte;
        // 0,0 ends the line. 2,5 gives two yellows; 0,2,2,1 moves two right and one up, to column
        // 4 of the top row; 2,6 gives two cyans; 0,1 ends the bitmap.
        const Bytes rle = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 5, 0, 2, 2, 1, 2, 6, 0, 1};
        const Rgba M = kMagenta, R = kRed, G = kGreen, B = kBlue, W = kWhite, Y = kYellow,
                   C = kCyan;
        cases.push_back({"bmp_rle8_runs_literals_delta", WriteRleBmp(8, 6, 3, palette, rle),
                         Make(6, 3, {M, M, M, M, C, C, Y, Y, M, M, M, M, R, R, R, G, B, W}), kBmp,
                         false});
        // RLE4, 5x2: an alternating run of 1 and 2, end of line; a 3-nibble literal, end of bitmap.
        const Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x31, 0x20, 0, 1};
        // 5,0x12 alternates 1 2 1 2 1 for the bottom row. The literal's nibbles 3, 1, 2 fill three
        // texels above it; the fourth nibble is padding, and the two texels never written take
        // colour 0.
        cases.push_back({"bmp_rle4_alternating_and_literal", WriteRleBmp(4, 5, 2, palette, rle4),
                         Make(5, 2, {B, R, G, M, M, R, G, R, G, R}), kBmp, false});
    }

    // --- TGA
    {
        TgaOptions o;
        cases.push_back({"tga_24bit_bottom_left", WriteTga(o, FreeColourPicture()),
                         FreeColourPicture(), kTga, false});
        // The next three files keep their texels in different corner orders but must all decode to
        // the same upright picture.
        o.rightToLeft = true;
        o.topDown = true;
        cases.push_back(
            {"tga_24bit_top_right", WriteTga(o, orientation), orientation, kTga, false});
        o.topDown = false;
        cases.push_back(
            {"tga_24bit_bottom_right", WriteTga(o, orientation), orientation, kTga, false});
        o.rightToLeft = false;
        o.depth = 32;
        o.alphaBits = 8;
        o.topDown = true;
        cases.push_back(
            {"tga_32bit_top_left_alpha", WriteTga(o, AlphaPicture()), AlphaPicture(), kTga, true});
        // The texels still have four bytes, but the descriptor now declares no attribute bits, so
        // the fourth byte mustn't be taken for alpha.
        o.alphaBits = 0;
        cases.push_back({"tga_32bit_no_attribute_bits", WriteTga(o, AlphaPicture()),
                         Opaque(AlphaPicture()), kTga, false});
        o.depth = 16;
        o.alphaBits = 1;
        cases.push_back({"tga_16bit_alpha_bit", WriteTga(o, BinaryAlphaPicture()),
                         BinaryAlphaPicture(), kTga, true});
        // 15-bit texels still take two bytes; the top bit is simply not alpha.
        o.depth = 15;
        o.alphaBits = 0;
        cases.push_back({"tga_15bit", WriteTga(o, orientation), orientation, kTga, false});
        // Starts over, which also drops the top-down order left on above. Type 10 is run-length
        // coded true colour.
        o = TgaOptions();
        o.imageType = 10;
        cases.push_back({"tga_rle_24bit_runs_cross_rows", WriteTga(o, RunsPicture()), RunsPicture(),
                         kTga, false});
        o.depth = 32;
        o.alphaBits = 8;
        o.topDown = true;
        // One alpha for all texels, so the runs of the picture stay whole.
        const Picture runsAlpha = WithAlpha(RunsPicture(), 100);
        cases.push_back({"tga_rle_32bit_top_left", WriteTga(o, runsAlpha), runsAlpha, kTga, true});
        o = TgaOptions();
        o.imageType = 1;
        o.depth = 8;
        // The map's first entry is index 3, so a reader must subtract 3 from each stored index
        // before looking it up.
        o.mapFirst = 3;
        // The id text lies between the header and the colour map and has to be skipped by its
        // stored length. It stays set for the two mapped cases that follow.
        o.id = "made by the texture tests";
        cases.push_back({"tga_mapped_8bit_offset_map_with_id", WriteTga(o, orientation),
                         orientation, kTga, false});
        o.mapEntryBits = 32;
        o.alphaBits = 8;
        cases.push_back({"tga_mapped_32bit_entries", WriteTga(o, BinaryAlphaPicture()),
                         BinaryAlphaPicture(), kTga, true});
        o.mapEntryBits = 16;
        o.alphaBits = 1;
        o.depth = 16;
        // 300 doesn't fit in a byte, so a reader that used just the low half of the 16-bit index
        // would look up the wrong entry.
        o.mapFirst = 300;
        cases.push_back({"tga_mapped_16bit_index_16bit_entries", WriteTga(o, BinaryAlphaPicture()),
                         BinaryAlphaPicture(), kTga, true});
        o = TgaOptions();
        o.imageType = 9;
        o.depth = 8;
        cases.push_back({"tga_rle_mapped", WriteTga(o, RunsPicture()), RunsPicture(), kTga, false});
        o = TgaOptions();
        o.imageType = 3;
        o.depth = 8;
        cases.push_back({"tga_grey", WriteTga(o, GreyPicture()), GreyPicture(), kTga, false});
        // 16 bits here are a grey byte and an alpha byte, not a 5-5-5 colour; the image type,
        // still 3, tells them apart.
        o.depth = 16;
        o.alphaBits = 8;
        cases.push_back(
            {"tga_grey_alpha", WriteTga(o, GreyAlphaPicture()), GreyAlphaPicture(), kTga, true});
        o.imageType = 11;
        // Depth and alpha bits go back to plain grey. No two neighbouring levels are equal, so
        // this picture has no run longer than one texel.
        o.depth = 8;
        o.alphaBits = 0;
        cases.push_back({"tga_rle_grey", WriteTga(o, GreyPicture()), GreyPicture(), kTga, false});
    }

    // --- PPM / PGM. Plain-text files end in a newline that is not needed to read them.
    {
        cases.push_back({"ppm_p6_with_comment", WritePpm('6', 255, FreeColourPicture(), true),
                         FreeColourPicture(), kPpm, false});
        // A maximum above 255 makes every binary sample two bytes, high byte first.
        cases.push_back({"ppm_p6_16bit_samples", WritePpm('6', 65535, FreeColourPicture()),
                         FreeColourPicture(), kPpm, false});
        Bytes p3 = WritePpm('3', 255, FreeColourPicture(), true);
        // The last sample is "0": any shorter prefix loses a whole sample.
        cases.push_back({"ppm_p3_plain", p3, FreeColourPicture(), kPpm, false, 0, p3.size() - 1});
        // Its last sample is "5".
        Bytes p3small = WritePpm('3', 15, Opaque(AlphaPicture()));
        // With a maximum of 15, a sample v reads as 17 * v, so the picture's channels have to be
        // multiples of 17. As in the case before, the last number is the shortest length that
        // still reads whole, here the file without its newline.
        cases.push_back({"ppm_p3_maxval_15", p3small, Opaque(AlphaPicture()), kPpm, false, 0,
                         p3small.size() - 1});
        cases.push_back({"pgm_p5", WritePpm('5', 255, GreyPicture()), GreyPicture(), kPpm, false});
        // Its last sample is "255": "25" and "2" would read as numbers too.
        Bytes p2 = WritePpm('2', 255, GreyPicture());
        // Taking 3 bytes off drops the newline and both fives and leaves "2", which still reads as
        // a sample; one byte less and the sample is gone.
        cases.push_back({"pgm_p2_plain", p2, GreyPicture(), kPpm, false, 0, p2.size() - 3});
    }

    // --- DDS, uncompressed, one level
    {
        const uint32_t RGB = 0x40, AP = 0x1, LUM = 0x20000, A = 0x2;
        AddDds(&cases, "dds_a8r8g8b8", Masked(RGB | AP, 32, 0xff0000, 0xff00, 0xff, 0xff000000u),
               AlphaPicture(), AlphaPicture(), true);
        AddDds(&cases, "dds_x8r8g8b8", Masked(RGB, 32, 0xff0000, 0xff00, 0xff, 0),
               FreeColourPicture(), FreeColourPicture(), false);
        AddDds(&cases, "dds_a8b8g8r8", Masked(RGB | AP, 32, 0xff, 0xff00, 0xff0000, 0xff000000u),
               AlphaPicture(), AlphaPicture(), true);
        AddDds(&cases, "dds_r8g8b8", Masked(RGB, 24, 0xff0000, 0xff00, 0xff, 0),
               FreeColourPicture(), FreeColourPicture(), false);
        // At 5 or 6 bits a channel the free colours would lose their low bits, so the 16-bit
        // formats use pictures with coarser values.
        AddDds(&cases, "dds_r5g6b5", Masked(RGB, 16, 0xf800, 0x07e0, 0x001f, 0), orientation,
               orientation, false);
        AddDds(&cases, "dds_x1r5g5b5", Masked(RGB, 16, 0x7c00, 0x03e0, 0x001f, 0), orientation,
               orientation, false);
        AddDds(&cases, "dds_a1r5g5b5", Masked(RGB | AP, 16, 0x7c00, 0x03e0, 0x001f, 0x8000),
               BinaryAlphaPicture(), BinaryAlphaPicture(), true);
        AddDds(&cases, "dds_a4r4g4b4", Masked(RGB | AP, 16, 0x0f00, 0x00f0, 0x000f, 0xf000),
               AlphaPicture(), AlphaPicture(), true);
        // Luminance has its mask in the red slot, and the one value read is spread over red, green
        // and blue.
        AddDds(&cases, "dds_l8", Masked(LUM, 8, 0xff, 0, 0, 0), GreyPicture(), GreyPicture(),
               false);
        AddDds(&cases, "dds_a8l8", Masked(LUM | AP, 16, 0xff, 0, 0, 0xff00), GreyAlphaPicture(),
               GreyAlphaPicture(), true);
        AddDds(&cases, "dds_a8", Masked(A, 8, 0, 0, 0, 0xff), AlphaPicture(), AlphaOnlyPicture(),
               true);
    }
    // --- DDS, compressed, one 4x4 level (compared after expansion)
    {
        const Bytes colours = FourColourBlock();
        // Alpha is reported although every texel is opaque: the flag goes with the DXT1 format,
        // not with the contents of the block.
        cases.push_back({"dds_dxt1_four_colours",
                         WriteDds(4, 4, Compressed(D3DFMT_DXT1), 0, {colours}), FourColourPicture(),
                         ImageFileFormat::DDS, true});
        // Blue first: three colours and transparent black (index 3).
        Bytes three = {0x1f, 0x00, 0x00, 0xf8, 0xe4, 0x1b, 0x50, 0xfa};
        // The midpoint rounds halves up, (255 + 0 + 1) / 2, as the one S3TC decoder states.
        const Rgba threeColours[4] = {{0, 0, 255, 255},
                                      {255, 0, 0, 255},
                                      {128, 0, 128, 255},
                                      {0, 0, 0, 0}};
        // The first end point, 0x001f, is below the second, 0xf800, which selects three-colour
        // mode. The index bytes are those of FourColourBlock, so kBlockIndices serves again, and
        // texels 3, 4, 14 and 15 come out clear.
        Picture threePicture = Make(4, 4, {});
        for (int i : kBlockIndices) threePicture.texels.push_back(threeColours[i]);
        cases.push_back({"dds_dxt1_three_colours_and_clear",
                         WriteDds(4, 4, Compressed(D3DFMT_DXT1), 0, {three}), threePicture,
                         ImageFileFormat::DDS, true});
        // DXT3: texel t has alpha 17 * t.
        Bytes dxt3 = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe};
        // Alpha nibbles are stored low one first: 0x10 gives texel 0 alpha 0 and texel 1 alpha 17.
        // The colour block follows them.
        dxt3.insert(dxt3.end(), colours.begin(), colours.end());
        Picture dxt3Picture = FourColourPicture();
        for (int t = 0; t < 16; ++t) dxt3Picture.texels[t].a = static_cast<uint8_t>(17 * t);
        cases.push_back({"dds_dxt3", WriteDds(4, 4, Compressed(D3DFMT_DXT3), 0, {dxt3}),
                         dxt3Picture, ImageFileFormat::DDS, true});
        // DXT2: DXT3's block with premultiplied colours, which come out as stored (85 under
        // alpha 51 stays 85: nothing divides it by alpha).
        cases.push_back({"dds_dxt2_colours_as_stored",
                         WriteDds(4, 4, Compressed(D3DFMT_DXT2), 0, {dxt3}), dxt3Picture,
                         ImageFileFormat::DDS, true});
        // DXT5: texel t uses alpha index t % 8; both interpolation modes.
        const Bytes alphaIndices = {0x88, 0xc6, 0xfa, 0x88, 0xc6, 0xfa};  // 0 1 2 3 4 5 6 7, twice
        // The order of the end points selects the mode. With 255 and 0, index 2 is (6 * 255 + 0) /
        // 7, rounded to 219, and five more steps follow. With 0 and 255 only four steps lie
        // between, 51 to 204, and indices 6 and 7 mean 0 and 255.
        struct Mode {
            const char* name;
            uint8_t a0, a1;
            uint8_t alphas[8];
        } modes[] = {{"dds_dxt5_eight_alphas", 255, 0, {255, 0, 219, 182, 146, 109, 73, 36}},
                     {"dds_dxt5_six_alphas", 0, 255, {0, 255, 51, 102, 153, 204, 0, 255}}};
        // Each block is 2 end points, 6 index bytes and 8 colour bytes. The DXT4 case is added for
        // the first mode alone, so its fixed name enters the table once.
        for (const Mode& mode : modes) {
            Bytes block = {mode.a0, mode.a1};
            block.insert(block.end(), alphaIndices.begin(), alphaIndices.end());
            block.insert(block.end(), colours.begin(), colours.end());
            Picture picture = FourColourPicture();
            for (int t = 0; t < 16; ++t) picture.texels[t].a = mode.alphas[t % 8];
            cases.push_back({mode.name, WriteDds(4, 4, Compressed(D3DFMT_DXT5), 0, {block}),
                             picture, ImageFileFormat::DDS, true});
            // DXT4: the same block with premultiplied colours, as stored.
            if (mode.a0 > mode.a1)
                cases.push_back({"dds_dxt4_colours_as_stored",
                                 WriteDds(4, 4, Compressed(D3DFMT_DXT4), 0, {block}), picture,
                                 ImageFileFormat::DDS, true});
        }
    }

    // --- PNG
    {
        PngOptions o;
        cases.push_back({"png_rgba", WritePng(o, AlphaPicture()), AlphaPicture(), kPng, true});
        // One compressed stream split over three chunks: a reader has to join them before or while
        // inflating, not inflate each by itself.
        o.idatChunks = 3;
        cases.push_back({"png_rgba_three_idat_chunks", WritePng(o, AlphaPicture()), AlphaPicture(),
                         kPng, true});
        o.idatChunks = 1;
        o.colourType = 2;
        cases.push_back(
            {"png_rgb", WritePng(o, FreeColourPicture()), FreeColourPicture(), kPng, false});
        o.bitDepth = 16;
        cases.push_back(
            {"png_rgb_16bit", WritePng(o, FreeColourPicture()), FreeColourPicture(), kPng, false});
        o.bitDepth = 8;
        o.transparency = true;
        // The key equals texel 3 of the picture, so that texel alone turns clear; its colour stays
        // as stored.
        o.key = {255, 128, 0, 255};
        Picture keyed = FreeColourPicture();
        keyed.texels[3].a = 0;
        cases.push_back(
            {"png_rgb_colour_key", WritePng(o, FreeColourPicture()), keyed, kPng, true});
        o = PngOptions();
        o.colourType = 0;
        cases.push_back({"png_grey", WritePng(o, GreyPicture()), GreyPicture(), kPng, false});
        o.transparency = true;
        // 80 is the third grey level, hence texel 2 below.
        o.key = {80, 80, 80, 255};
        Picture greyKeyed = GreyPicture();
        greyKeyed.texels[2].a = 0;
        cases.push_back({"png_grey_colour_key", WritePng(o, GreyPicture()), greyKeyed, kPng, true});
        // The reset also switches the key off: PNG doesn't allow a transparency chunk for colour
        // types that have their own alpha.
        o = PngOptions();
        o.colourType = 4;
        cases.push_back(
            {"png_grey_alpha", WritePng(o, GreyAlphaPicture()), GreyAlphaPicture(), kPng, true});
        o.colourType = 3;
        cases.push_back({"png_palette", WritePng(o, orientation), orientation, kPng, false});
        // For a palette image the transparency chunk holds an alpha for each entry instead of a
        // key colour.
        o.transparency = true;
        cases.push_back(
            {"png_palette_alpha_levels", WritePng(o, AlphaPicture()), AlphaPicture(), kPng, true});
        Picture oneClear = orientation;
        for (Rgba& c : oneClear.texels) {
            // Every blue texel changes, so the palette needs one clear blue entry and no opaque
            // one. The colour is kept under alpha 0.
            if (c == kBlue) c = {0, 0, 255, 0};
        }
        cases.push_back(
            {"png_palette_one_clear_entry", WritePng(o, oneClear), oneClear, kPng, true});
    }

    // --- JPEG (lossy: four flat quadrants, aligned to the 16x16 coding unit)
    {
        // The quadrants meet at texel 8, on the border of JPEG's 8x8 blocks, so each luma block is
        // a single flat colour.
        Picture quadrants = Make(16, 16, {});
        for (uint32_t y = 0; y < 16; ++y) {
            for (uint32_t x = 0; x < 16; ++x)
                quadrants.texels.push_back(y < 8 ? (x < 8 ? kRed : kGreen)
                                                 : (x < 8 ? kBlue : kWhite));
        }
        Bytes jpeg = WriteJpeg(quadrants, 95);
        // When the writer returns nothing the case is left out, so the table can be one entry
        // shorter and callers can't count on a fixed size.
        if (!jpeg.empty())
            // Lossy: the colours are checked away from the quadrant edges by the JPEG test; here
            // only size, format and truncation count.
            cases.push_back({"jpeg_quadrants", jpeg, quadrants, ImageFileFormat::JPEG, false, 255});
    }
    return cases;
}

}  // namespace texture_test
