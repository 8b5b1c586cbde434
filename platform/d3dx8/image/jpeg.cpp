// JPEG images, decoded by SDL2_image (libjpeg) from memory with the type named explicitly, then
// converted to RGBA8 (always opaque).
// Before SDL_image sees the bytes, the marker segments are walked here up to EOI. That refuses
// truncated files (libjpeg would otherwise pad a cut-off scan with grey and call it a success)
// and checks the frame's dimensions against DecodeLimits before anything is allocated for them.
// Leaves out: damage inside entropy-coded data, which libjpeg decodes as best it can; CMYK
// colours are whatever SDL_image makes of them; EXIF orientation is not applied.
// SDL_image, and with it libjpeg, libpng, libtiff and libwebp, is loaded the first time a JPEG
// is decoded rather than when the process starts: a program whose textures are in the formats
// read here itself never pays for mapping and relocating them.
#include "image_internal.h"

#include <SDL.h>
#include <SDL_image.h>
#include <dlfcn.h>

#include <cstring>
#include <memory>

namespace d3dx8 {
namespace image_internal {
namespace {

ImageError WalkJpeg(const Input& in) {
    const char* const kFormat = "JPEG";
    size_t at = 2;  // past SOI
    bool haveFrame = false, haveScan = false;
    for (;;) {
        // Markers may be preceded by any number of 0xFF fill bytes.
        if (at >= in.size) return Fail(in, ImageError::Truncated, kFormat, at, "data ends before EOI");
        if (in.data[at] != 0xff) return Fail(in, ImageError::Corrupt, kFormat, at, "expected a marker");
        while (at < in.size && in.data[at] == 0xff) ++at;
        if (at >= in.size) return Fail(in, ImageError::Truncated, kFormat, at, "data ends before EOI");
        const uint8_t marker = in.data[at++];
        if (marker == 0xd9) {
            if (!haveFrame) return Fail(in, ImageError::Corrupt, kFormat, at, "no frame header before EOI");
            if (!haveScan) return Fail(in, ImageError::Corrupt, kFormat, at, "no scan before EOI");
            return ImageError::None;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;  // no length
        if (marker == 0x00 || marker == 0xd8) return Fail(in, ImageError::Corrupt, kFormat, at - 1, "misplaced marker");
        if (in.size - at < 2) return Fail(in, ImageError::Truncated, kFormat, at, "segment length cut short");
        const size_t length = Be16(in.data + at);
        if (length < 2) return Fail(in, ImageError::Corrupt, kFormat, at, "segment length below 2");
        if (in.size - at < length) return Fail(in, ImageError::Truncated, kFormat, at, "segment cut short");
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 8) return Fail(in, ImageError::Corrupt, kFormat, at, "frame header too short");
            const uint32_t height = Be16(in.data + at + 3), width = Be16(in.data + at + 5);
            if (height == 0) return Fail(in, ImageError::Unsupported, kFormat, at, "height given later (DNL)");
            ImageError error = CheckDimensions(in, kFormat, width, height);
            if (error != ImageError::None) return error;
            haveFrame = true;
        }
        at += length;
        if (marker != 0xda) continue;
        if (!haveFrame) return Fail(in, ImageError::Corrupt, kFormat, at, "scan before any frame header");
        haveScan = true;
        // Entropy-coded data runs to the next marker that is not a stuffed 0xFF00 or a restart.
        for (;;) {
            if (in.size - at < 2) return Fail(in, ImageError::Truncated, kFormat, in.size, "scan data ends before EOI");
            if (in.data[at] == 0xff && in.data[at + 1] != 0x00 && !(in.data[at + 1] >= 0xd0 && in.data[at + 1] <= 0xd7) &&
                in.data[at + 1] != 0xff)
                break;
            ++at;
        }
    }
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

using LoadTypedFunction = decltype(&IMG_LoadTyped_RW);

// SDL_image's loader, or null when the library is not installed. Loaded once, kept for the
// life of the process.
LoadTypedFunction SdlImageLoader() {
    static const LoadTypedFunction loader = [] {
        void* library = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        return library != nullptr
                   ? reinterpret_cast<LoadTypedFunction>(dlsym(library, "IMG_LoadTyped_RW"))
                   : nullptr;
    }();
    return loader;
}

ImageError DecodeWithSdl(const Input& in, const char* type, const char* format, DecodedImage* image) {
    const LoadTypedFunction loadTyped = SdlImageLoader();
    if (!loadTyped) return Fail(in, ImageError::Unsupported, format, 0, "SDL2_image cannot be loaded");
    SDL_RWops* rw = SDL_RWFromConstMem(in.data, static_cast<int>(in.size));
    if (!rw) return Fail(in, ImageError::OutOfMemory, format, 0, "cannot wrap the bytes");
    SurfacePtr loaded(loadTyped(rw, 1, type));
    // SDL_image reports through SDL's own error string.
    if (!loaded) return Fail(in, ImageError::Corrupt, format, 0, SDL_GetError());
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return Fail(in, ImageError::OutOfMemory, format, 0, SDL_GetError());
    const uint32_t width = static_cast<uint32_t>(rgba->w), height = static_cast<uint32_t>(rgba->h);
    ImageError error = CheckDimensions(in, format, width, height);
    if (error != ImageError::None) return error;
    image->layout = PixelLayout::RGBA8;
    image->levels.resize(1);
    if (!AllocateRgba8(&image->levels[0], width, height))
        return Fail(in, ImageError::OutOfMemory, format, 0, "no memory for the pixels");
    if (SDL_MUSTLOCK(rgba.get())) SDL_LockSurface(rgba.get());
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(image->levels[0].data.data() + static_cast<size_t>(y) * width * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch, width * 4);
    }
    if (SDL_MUSTLOCK(rgba.get())) SDL_UnlockSurface(rgba.get());
    return ImageError::None;
}

}  // namespace

ImageError DecodeJpeg(const Input& in, DecodedImage* image) {
    if (in.size > 0x7fffffff) return Fail(in, ImageError::TooLarge, "JPEG", 0, "file too large");
    ImageError error = WalkJpeg(in);
    if (error != ImageError::None) return error;
    error = DecodeWithSdl(in, "JPG", "JPEG", image);
    if (error != ImageError::None) return error;
    image->hasAlpha = false;
    std::vector<uint8_t>& data = image->levels[0].data;
    for (size_t i = 3; i < data.size(); i += 4) data[i] = 255;
    return ImageError::None;
}

}  // namespace image_internal
}  // namespace d3dx8
