// Valid image files of every format and variant the decoder reads, each with the picture it
// must decode to. Shared by the decoder tests and the fuzzer's seed writer.
#ifndef VARNELLE_TESTS_TEXTURE_DECODE_CASES_H
#define VARNELLE_TESTS_TEXTURE_DECODE_CASES_H

#include "image_writers.h"

#include <image/image_decode.h>

#include <ostream>
#include <string>
#include <vector>

namespace texture_test {

struct DecodeCase {
    std::string name;
    Bytes bytes;
    Picture expected;
    d3dx8::ImageFileFormat format;
    bool hasAlpha;
    int tolerance = 0;        // per channel; lossy formats only
    size_t completeSize = 0;  // every shorter prefix must be refused (0: the whole size)
};

std::vector<DecodeCase> DecodeCases();

// One 4x4 block of DXT2 or DXT4 (DXT3's and DXT5's with premultiplied colours) that is the
// same texel everywhere: red 15 of 31, which widens to 123, under alpha 136. Read as stored it
// is (123, 0, 0, 136); divided by its alpha the red would be 231.
Bytes PremultipliedBlock(D3DFORMAT format);

// The picture with every alpha set to 255.
Picture Opaque(Picture picture);

// Replaces the CRC of the PNG chunk starting at `at` (its length field) after a test edits it.
void FixPngCrc(Bytes* png, size_t at);

// Test names in failure messages instead of byte dumps.
inline void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

}  // namespace texture_test

namespace failure {
inline void PrintTo(Status status, std::ostream* os) { *os << StatusName(status); }
}  // namespace failure

namespace d3dx8 {
inline void PrintTo(ImageFileFormat format, std::ostream* os) {
    *os << ImageFileFormatName(format);
}
}  // namespace d3dx8

#endif
