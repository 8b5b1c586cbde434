// libFuzzer entry over the texture decode path: image bytes in memory through detection, the
// format decoders, DXT expansion and mip-chain generation, exactly as
// D3DXCreateTextureFromFileA runs them before it reaches the device.
// Besides the sanitizers' checks, every decoded result must be self-consistent: a full chain,
// each level half the one above, each level's bytes exactly its size; a failure leaves nothing.
#include <image/image_decode.h>

#include <cstdint>
#include <cstdlib>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckChain(const d3dx8::DecodedImage& image, bool full) {
    Check(!image.levels.empty());
    const uint32_t w0 = image.levels[0].width, h0 = image.levels[0].height;
    Check(w0 > 0 && h0 > 0);
    if (full) Check(image.levels.size() == d3dx8::FullMipCount(w0, h0));
    uint32_t w = w0, h = h0;
    for (const d3dx8::ImageLevel& level : image.levels) {
        Check(level.width == w && level.height == h);
        Check(level.data.size() == d3dx8::LevelByteSize(image.format, w, h));
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Small limits keep each run fast; the limits themselves are checked by the unit tests.
    d3dx8::DecodeLimits limits;
    limits.maxSide = 4096;
    limits.maxPixels = 1u << 20;
    limits.verifyChecksums = false;

    d3dx8::DecodedImage image;
    const failure::Status error = d3dx8::DecodeTextureLevels(data, size, &image, nullptr, limits);
    if (error != failure::Status::Ok) {
        Check(image.levels.empty());
        return 0;
    }
    CheckChain(image, true);
    if (d3dx8::KeepsBlocks(image)) {
        // A DDS kept compressed: its blocks must expand too.
        Check(d3dx8::DecompressToRgba8(&image) == failure::Status::Ok);
        Check(!d3dx8::KeepsBlocks(image));
        CheckChain(image, true);
    }
    return 0;
}
