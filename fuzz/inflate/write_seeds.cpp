// Writes the inflate fuzzer's seeds into a folder: zlib's streams of the tests' kinds of data at
// several levels and strategies, raw and wrapped, each behind the fuzzer's three bytes asking
// for exactly the data's size; and data for the fuzzer to deflate and damage itself.
#include "samples.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    int written = 0;
    const samples::Kind kinds[] = {samples::Kind::Random, samples::Kind::Runs, samples::Kind::Text,
                                   samples::Kind::Records, samples::Kind::Window};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (samples::Kind kind : kinds)
        for (int level : {0, 1, 6, 9})
            for (int strategy : strategies)
                for (bool zlib : {false, true}) {
                    if (level == 0 && strategy != Z_DEFAULT_STRATEGY) continue;
                    const samples::Bytes data =
                        samples::Make(kind, kind == samples::Kind::Window ? 40000 : 3000);
                    samples::Bytes seed = {uint8_t((zlib ? 1 : 0) | (data.size() >> 16) << 3),
                                           uint8_t(data.size()), uint8_t(data.size() >> 8)};
                    const samples::Bytes stream = samples::Deflate(data, level, strategy,
                                                                   zlib ? 15 : -15);
                    seed.insert(seed.end(), stream.begin(), stream.end());
                    const std::string path = std::string(argv[1]) + "/" + samples::KindName(kind) +
                                             "-" + std::to_string(level) + "-" +
                                             std::to_string(strategy) + (zlib ? "-zlib" : "-raw");
                    FILE* f = std::fopen(path.c_str(), "wb");
                    if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size() ||
                        std::fclose(f) != 0) {
                        std::fprintf(stderr, "cannot write %s\n", path.c_str());
                        return 1;
                    }
                    ++written;
                }
    // Seeds of the kind the fuzzer deflates itself: data to be made into a stream, one byte of
    // which is then changed.
    for (samples::Kind kind : kinds)
        for (int i = 0; i < 4; ++i) {
            const samples::Bytes data = samples::Make(kind, 2000 + 3000 * i, uint32_t(i));
            const size_t capacity = data.size();
            samples::Bytes seed = {uint8_t(0x80 | (i & 1) | (i == 2 ? 4 : 0)),
                                   uint8_t(capacity),
                                   uint8_t(capacity >> 8),
                                   uint8_t(i * 13 % 50),
                                   uint8_t(i * 97),
                                   uint8_t(i),
                                   uint8_t(i == 0 ? 0 : 1 << i)};
            seed.insert(seed.end(), data.begin(), data.end());
            const std::string path = std::string(argv[1]) + "/deflated-" + samples::KindName(kind) +
                                     "-" + std::to_string(i);
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size() ||
                std::fclose(f) != 0) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
            ++written;
        }
    std::printf("%d seeds\n", written);
    return 0;
}
