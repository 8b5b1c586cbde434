// Writes the loader benchmark's input files into a folder (reusing any already there), for
// looking at them or feeding them to other tools; the benchmark itself does the same on start.
#include "torus_x.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR\n", argv[0]);
        return 2;
    }
    benchx::TorusFiles files;
    std::string error;
    if (!benchx::EnsureTorusFiles(argv[1], benchx::TorusShape(), &files, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n%s\n%s\n", files.text.c_str(), files.binary.c_str(), files.compressed.c_str());
    return 0;
}
