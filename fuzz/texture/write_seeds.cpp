// Writes the fuzzer's seeds: every valid file of the decoder tests' table (each format and
// variant), one file each, into the folder given on the command line.
#include "decode_cases.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    int written = 0;
    for (const texture_test::DecodeCase& c : texture_test::DecodeCases()) {
        const std::string path = std::string(argv[1]) + "/" + c.name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (!file || std::fwrite(c.bytes.data(), 1, c.bytes.size(), file) != c.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::fclose(file);
        ++written;
    }
    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
