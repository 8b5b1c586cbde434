// Images nobody on this project wrote: the TGA and PNG textures of the shared X-file corpus,
// checked against ImageMagick's reading of the same files when it is installed.
#include <file_names.h>
#include <image/image_decode.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// ImageMagick's decoding of `path` as RGBA bytes, rows top first; empty when it cannot.
std::vector<uint8_t> MagickRgba(const std::string& path) {
    std::vector<uint8_t> out;
    // -auto-orient: ImageMagick otherwise writes rows in the order the file stores them.
    const std::string command = "convert '" + path + "' -auto-orient -depth 8 rgba:- 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    uint8_t buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + got);
    if (pclose(pipe) != 0) out.clear();
    return out;
}

class RealImages : public ::testing::TestWithParam<const char*> {};

TEST_P(RealImages, DecodeAsImageMagickDoes) {
    const std::string path = std::string(VARNELLE_XCORPUS_DIR) + "/" + GetParam();
    if (!Exists(VARNELLE_XCORPUS_DIR)) GTEST_SKIP() << "no corpus at " << VARNELLE_XCORPUS_DIR;
    ASSERT_TRUE(Exists(path)) << path << " is missing from the corpus";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(d3dx8::ReadWholeFile(path, &bytes));
    d3dx8::DecodedImage image;
    failure::Failure why;
    ASSERT_EQ(d3dx8::DecodeTextureLevels(bytes.data(), bytes.size(), &image, &why),
              failure::Status::Ok)
        << why.message;
    const d3dx8::ImageLevel& top = image.levels[0];
    EXPECT_EQ(image.levels.size(), d3dx8::FullMipCount(top.width, top.height));
    const std::vector<uint8_t> reference = MagickRgba(path);
    if (reference.empty()) GTEST_SKIP() << "ImageMagick's convert is not available to compare with";
    ASSERT_EQ(reference.size(), top.data.size());
    size_t differing = 0;
    for (size_t i = 0; i < reference.size(); ++i) differing += reference[i] != top.data[i];
    EXPECT_EQ(differing, 0u) << "bytes that differ from ImageMagick's decoding";
}

INSTANTIATE_TEST_SUITE_P(Corpus, RealImages,
                         ::testing::Values("top.tga", "bottom.tga", "updown.tga", "test.png"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name = param.param;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

}  // namespace
