// The loader benchmark's input: one large smooth mesh (a torus of one million vertices and two
// million triangles) written as an X file the way common exporters lay it out, in the text,
// binary and compressed-binary encodings. Also describes what a correct load must yield, so the
// benchmark can tell a real load from a fast failure. Leaves out templates, skinning, animation.
#ifndef VARNELLE_BENCH_LOADER_TORUS_X_H
#define VARNELLE_BENCH_LOADER_TORUS_X_H

#include <cstdint>
#include <string>
#include <vector>

namespace benchx {

struct TorusShape {
    // rings x sides vertices; the grid wraps in both directions, so 2 * rings * sides triangles.
    uint32_t rings = 1000;
    uint32_t sides = 1000;
};

// What every correct loader must produce from the file, whatever its encoding.
struct TorusFacts {
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    uint32_t trianglesPerMaterial[2] = {0, 0};
    // Sums over every triangle corner of the corner's position, as stored in the file (z is
    // positive everywhere, so a loader that mirrors z still matches on |z|).
    double cornerSum[3] = {0, 0, 0};
};

TorusFacts DescribeTorus(const TorusShape& shape);

// "xof 0303txt 0032" with six decimals per float, as exporters print them.
std::string WriteTorusText(const TorusShape& shape);

// "xof 0303bin 0032": the same objects as tokens, numbers as INTEGER_LIST / FLOAT_LIST runs.
std::vector<uint8_t> WriteTorusBinary(const TorusShape& shape);

// Re-encodes an uncompressed X file (text or binary) as MSZIP ("tzip" / "bzip"). Returns an
// empty vector when the input has no X header.
std::vector<uint8_t> CompressX(const std::vector<uint8_t>& plain);

struct TorusFiles {
    std::string text;  // paths
    std::string binary;
    std::string compressed;  // compressed binary
};

// Writes the three files into dir unless they are already there (the names carry a layout
// version, so a changed generator never reuses stale files). Returns false with a message on
// I/O failure.
bool EnsureTorusFiles(const std::string& dir, const TorusShape& shape, TorusFiles* files,
                      std::string* error);

// Reads a file (one of these, for instance) whole; false when it cannot.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out);

}  // namespace benchx

#endif
