// Loads an X file from disk through the mesh builder and prints what came out; used by the
// assimp export test script. Exit status 0 on success, 1 on failure.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "mesh_builder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s file.x\n", argv[0]);
        return 2;
    }
    std::ifstream f(argv[1], std::ios::binary);
    if (!f) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    d3dx8::MeshData md;
    failure::Failure error;
    if (!d3dx8::BuildMeshFromMemory(bytes.data(), bytes.size(), &md, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.message.c_str());
        return 1;
    }
    std::printf("vertices %u triangles %zu materials %zu fvf 0x%x\n", md.vertexCount,
                md.indices.size() / 3, md.materials.size(), md.fvf);
    return 0;
}
