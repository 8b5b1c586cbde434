// JPEG files whose tables or components stb_image would take on trust: each is refused with its
// cause and byte before the decoder sees it. Every case is a small colour JPEG from the test
// writer with one segment changed or added. tests/texture/CMakeLists.txt also runs these under
// valgrind, where a file that got through would show as reads of memory the decoder never
// wrote (an undefined quantisation table, a component no scan fills in).
#include "decode_cases.h"

#include <image/image_decode.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace texture_test;
using d3dx8::DecodedImage;
using failure::Status;

// Where the segment of the first `marker` before the scan data starts (its 0xFF), or 0.
size_t FindSegment(const Bytes& jpeg, uint8_t marker) {
    size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xff) {
        if (jpeg[at + 1] == marker) return at;
        if (jpeg[at + 1] == 0xda) break;
        at += 2 + (size_t(jpeg[at + 2]) << 8 | jpeg[at + 3]);
    }
    return 0;
}

void Insert(Bytes* jpeg, size_t at, const Bytes& segment) {
    jpeg->insert(jpeg->begin() + long(at), segment.begin(), segment.end());
}

// A colour picture with detail in every channel, so that each component's data matters. Its
// odd sides leave the decoder's colour conversion rows whose last pixels it converts one by one,
// with branches valgrind checks, where whole rows go through branch-free vector code.
Picture Colourful() {
    Picture p{13, 11, {}};
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.width; ++x)
            p.texels.push_back({uint8_t(x * 19), uint8_t(y * 23), uint8_t((x ^ y) * 16), 255});
    return p;
}

struct Case {
    const char* name;
    std::function<void(Bytes*)> change;
    const char* because;
};

TEST(JpegTables, TablesAndComponentsTheDecoderWouldTrustAreChecked) {
    const Bytes original = WriteJpeg(Colourful(), 90);
    if (original.empty()) GTEST_SKIP() << "the JPEG writer is not available";
    const size_t frame = FindSegment(original, 0xc0), scan = FindSegment(original, 0xda);
    ASSERT_NE(frame, 0u) << "the writer's JPEG has no baseline frame header";
    ASSERT_NE(scan, 0u);
    ASSERT_EQ(original[frame + 9], 3) << "a colour frame of three components";
    {
        DecodedImage image;
        failure::Failure why;
        ASSERT_EQ(d3dx8::DecodeImage(original.data(), original.size(), &image, &why), Status::Ok)
            << why.message;
    }
    const size_t firstComponent = frame + 10;  // id, sampling, table; three bytes each
    const Case cases[] = {
        // What libjpeg refuses as "Quantization table 0x03 was not defined".
        {"a component names a quantisation table no segment defines",
         [&](Bytes* b) { (*b)[firstComponent + 3 * 2 + 2] = 3; },
         "component's quantisation table never defined"},
        {"a quantisation table id above 3", [&](Bytes* b) { (*b)[firstComponent + 2] = 4; },
         "quantisation table id above 3"},
        {"a quantisation table of neither 8 nor 16 bits",
         [&](Bytes* b) {
             Insert(b, frame, {0xff, 0xdb, 0x00, 0x04, 0x20, 0x00});
         },
         "precision neither 8 nor 16"},
        {"a quantisation table id above 3 in its segment",
         [&](Bytes* b) {
             Insert(b, frame, {0xff, 0xdb, 0x00, 0x04, 0x05, 0x00});
         },
         "quantisation table id above 3"},
        {"a quantisation table cut short by its segment",
         [&](Bytes* b) {
             Bytes dqt = {0xff, 0xdb, 0x00, 0x23, 0x02};
             dqt.resize(dqt.size() + 32, 1);
             Insert(b, frame, dqt);
         },
         "quantisation table cut short"},
        {"a DC Huffman value above 15",
         [&](Bytes* b) {
             Bytes dht = {0xff, 0xc4, 0x00, 0x14, 0x03, 1};
             dht.resize(dht.size() + 15, 0);
             dht.push_back(16);
             Insert(b, frame, dht);
         },
         "DC Huffman value above 15"},
        {"a restart interval segment of the wrong length",
         [&](Bytes* b) {
             Insert(b, scan, {0xff, 0xdd, 0x00, 0x05, 0x00, 0x01, 0x00});
         },
         "restart interval segment"},
        {"a frame component that no scan codes",
         [&](Bytes* b) {
             // A fourth component, id 9, one block an MCU, table 0: the scan still codes three.
             (*b)[frame + 3] += 3;
             (*b)[frame + 9] = 4;
             Insert(b, firstComponent + 9, {9, 0x11, 0});
         },
         "a component is in no scan"},
        {"a scan of a component the frame lacks", [&](Bytes* b) { (*b)[scan + 5] = 9; },
         "scan of a component the frame lacks"},
        {"a second frame header",
         [&](Bytes* b) {
             const size_t length = size_t((*b)[frame + 2]) << 8 | (*b)[frame + 3];
             const Bytes copy(b->begin() + long(frame), b->begin() + long(frame + 2 + length));
             Insert(b, frame + 2 + length, copy);
         },
         "a second frame header"},
        {"a frame header longer than its components",
         [&](Bytes* b) {
             (*b)[frame + 3] += 1;
             Insert(b, firstComponent + 9, {0});
         },
         "frame header length differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = original;
        c.change(&bytes);
        DecodedImage image;
        failure::Failure why;
        EXPECT_EQ(d3dx8::DecodeImage(bytes.data(), bytes.size(), &image, &why), Status::Corrupt)
            << why.message;
        EXPECT_NE(why.message.find(c.because), std::string::npos) << why.message;
        EXPECT_NE(why.message.find("(byte "), std::string::npos) << why.message;
        EXPECT_TRUE(image.levels.empty());
    }
}

}  // namespace
