// Files written by another program: ImageMagick makes each variant at test time from its
// built-in "rose:" picture (70x46, so rows need padding), and its own reading of that file is
// the reference our decoder must match. Skipped when ImageMagick's convert is not installed.
#include <file_names.h>
#include <image/image_decode.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each row drives one run of the parameterised test: convert writes a file from the rose picture
// into a fresh temporary directory, a second convert run turns that file into raw RGBA bytes, and
// the decoder's top level is compared with them channel by channel. Because the reference is read
// back from the file, what the encoder lost (palettes, JPEG, DXT) does not count as a difference.
// The file's bytes and the reference must both be in memory before the directory is removed.
struct MagickCase {
    // Doubles as the gtest name suffix, so it must be unique and hold only letters, digits and
    // underscores. Source() also searches it for "alpha".
    const char* name;
    const char* options;  // between the input picture and the output file
    const char* output;   // ImageMagick's "format:" prefix and the file's extension
    // Largest difference accepted in a channel, in 8-bit steps: 1 for 16-bit samples cut down to 8
    // bits, 2 for JPEG and DXT, where decoders may round differently.
    int tolerance;
    d3dx8::ImageFileFormat format;
};

using F = d3dx8::ImageFileFormat;
const char kRose[] = "rose:";
// Alpha runs from 0 at the top left to (69+45)/(70+46), about 0.98, at the bottom right, so a
// decoder that drops alpha fails. The inner quotes keep the shell from parsing the parentheses.
const char kRoseWithAlpha[] = "rose: -alpha set -channel A -fx \"(i+j)/(w+h)\" +channel";

// The picture each case starts from (the alpha variants say so in their name).
const char* Source(const MagickCase& c) {
    // The temporary string serves only the search; the pointer returned is to one of the static
    // arrays above.
    return std::string(c.name).find("alpha") != std::string::npos ? kRoseWithAlpha : kRose;
}

// The last column is what DetectImageFormat must report, which is why the PGM rows expect F::PPM.
const MagickCase kCases[] = {
    {"bmp_24bit", "", "bmp3:a.bmp", 0, F::BMP},
    {"bmp_8bit_palette", "-colors 200 -type palette", "bmp3:a.bmp", 0, F::BMP},
    {"bmp_4bit_palette", "-colors 16 -type palette", "bmp3:a.bmp", 0, F::BMP},
    {"bmp_1bit", "-monochrome", "bmp3:a.bmp", 0, F::BMP},
    {"bmp_rle8", "-colors 200 -type palette -compress RLE", "bmp3:a.bmp", 0, F::BMP},
    {"bmp_os2_core_header", "", "bmp2:a.bmp", 0, F::BMP},
    {"bmp_16bit_565", "-define bmp:subtype=RGB565", "bmp:a.bmp", 0, F::BMP},
    {"bmp_32bit_alpha", "", "bmp:a.bmp", 0, F::BMP},
    {"tga_24bit", "", "tga:a.tga", 0, F::TGA},
    {"tga_rle", "-compress RLE", "tga:a.tga", 0, F::TGA},
    {"tga_colour_mapped", "-colors 200 -type palette", "tga:a.tga", 0, F::TGA},
    {"tga_grey", "-colorspace gray", "tga:a.tga", 0, F::TGA},
    {"tga_rle_alpha", "-compress RLE", "tga:a.tga", 0, F::TGA},
    {"ppm_binary", "", "ppm:a.ppm", 0, F::PPM},
    {"ppm_plain", "-compress none", "ppm:a.ppm", 0, F::PPM},
    {"ppm_16bit", "-depth 16", "ppm:a.ppm", 1, F::PPM},
    {"pgm_binary", "", "pgm:a.pgm", 0, F::PPM},
    {"pgm_plain", "-compress none", "pgm:a.pgm", 0, F::PPM},
    {"png_rgb", "", "png24:a.png", 0, F::PNG},
    {"png_alpha", "", "png32:a.png", 0, F::PNG},
    {"png_palette", "", "png8:a.png", 0, F::PNG},
    {"png_interlaced", "-interlace PNG", "png24:a.png", 0, F::PNG},
    {"png_interlaced_alpha", "-interlace PNG", "png32:a.png", 0, F::PNG},
    {"png_16bit", "-depth 16", "png48:a.png", 1, F::PNG},
    {"png_grey_1bit", "-colorspace gray -depth 1 -define png:color-type=0", "png:a.png", 0, F::PNG},
    {"png_grey_2bit", "-colorspace gray -depth 2 -define png:color-type=0", "png:a.png", 0, F::PNG},
    {"png_grey_4bit", "-colorspace gray -depth 4 -define png:color-type=0", "png:a.png", 0, F::PNG},
    {"png_grey_alpha", "-colorspace gray -define png:color-type=4", "png:a.png", 0, F::PNG},
    {"jpeg_baseline", "-quality 90", "jpg:a.jpg", 2, F::JPEG},
    {"jpeg_progressive", "-quality 90 -interlace JPEG", "jpg:a.jpg", 2, F::JPEG},
    {"jpeg_grey", "-colorspace gray", "jpg:a.jpg", 2, F::JPEG},
    {"dds_uncompressed", "-define dds:compression=none -define dds:mipmaps=0", "dds:a.dds", 0,
     F::DDS},
    {"dds_uncompressed_alpha", "-define dds:compression=none", "dds:a.dds", 0, F::DDS},
    {"dds_dxt1", "-define dds:compression=dxt1", "dds:a.dds", 2, F::DDS},
    {"dds_dxt5_alpha", "-define dds:compression=dxt5", "dds:a.dds", 2, F::DDS},
};

bool HaveConvert() {
    // Static, so the shell is started once per process and not once per case.
    static const bool have = std::system("convert -version >/dev/null 2>&1") == 0;
    return have;
}

// Returns the command's raw standard output. An empty result stands for failure, so it suits only
// commands that must print something.
std::vector<uint8_t> Output(const std::string& command) {
    std::vector<uint8_t> out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    // fread returns 0 at the end and on an error alike, so the exit status decides: output from a
    // command that failed midway is dropped, not compared.
    if (pclose(pipe) != 0) out.clear();
    return out;
}

class MagickFiles : public ::testing::TestWithParam<MagickCase> {};

TEST_P(MagickFiles, DecodeAsImageMagickReadsThem) {
    if (!HaveConvert()) GTEST_SKIP() << "ImageMagick's convert is not installed";
    const MagickCase& c = GetParam();
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/varnelle-magick-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string output = c.output;
    // "bmp3:a.bmp" splits after the colon into the file name a.bmp and the prefix "bmp3:". The
    // prefix goes back in front of the full path, because it picks the writer where the extension
    // cannot: png8, png24 and png48 all end in .png.
    const std::string file = dir + "/" + output.substr(output.find(':') + 1);
    const std::string prefix = output.substr(0, output.find(':') + 1);
    ASSERT_EQ(std::system((std::string("convert ") + Source(c) + " " + c.options + " '" + prefix +
                           file + "'")
                              .c_str()),
              0);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(d3dx8::ReadWholeFile(file, &bytes));
    // rgba:- writes headerless pixels to standard output, four bytes each, which is the layout the
    // loop below indexes.
    const std::vector<uint8_t> reference = Output("convert '" + file +
                                                  "' -auto-orient -depth 8 rgba:- 2>/dev/null");
    std::filesystem::remove_all(dir);
    ASSERT_FALSE(reference.empty());

    EXPECT_EQ(d3dx8::DetectImageFormat(bytes.data(), bytes.size()), c.format);
    d3dx8::DecodedImage image;
    failure::Failure why;
    ASSERT_EQ(d3dx8::DecodeImage(bytes.data(), bytes.size(), &image, &why), failure::Status::Ok)
        << why.message;
    // The DXT cases may still be compressed here and the reference is plain RGBA. The size check
    // below, 70 * 46 * 4 = 12880 bytes, lets one index walk both buffers.
    ASSERT_EQ(d3dx8::DecompressToRgba8(&image), failure::Status::Ok);
    const d3dx8::ImageLevel& top = image.levels[0];
    EXPECT_EQ(top.width, 70u);
    EXPECT_EQ(top.height, 46u);
    ASSERT_EQ(top.data.size(), reference.size());
    size_t differing = 0, firstAt = 0;
    int worst = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const int d = std::abs(int(reference[i]) - int(top.data[i]));
        // The counter is tested before it goes up, so only the first byte beyond the tolerance
        // sets firstAt; worst also follows differences within it.
        if (d > c.tolerance && differing++ == 0) firstAt = i;
        worst = std::max(worst, d);
    }
    // A byte index of 286 would read as texel 71, channel 2: blue at (1, 1) in a picture 70 wide.
    EXPECT_EQ(differing, 0u) << "worst difference " << worst << "; first at texel " << firstAt / 4
                             << " channel " << firstAt % 4 << ": ours " << int(top.data[firstAt])
                             << ", ImageMagick " << int(reference[firstAt]);
}

INSTANTIATE_TEST_SUITE_P(Variants, MagickFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MagickCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
