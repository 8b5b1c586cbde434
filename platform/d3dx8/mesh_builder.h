// Bytes of an X file to the finished mesh: parse (the xfile library), then collapse every mesh
// of the scene into one MeshData as the D3DX8 loader does. CPU only: no file I/O, no device.
#ifndef VARNELLE_D3DX8_MESH_BUILDER_H
#define VARNELLE_D3DX8_MESH_BUILDER_H

#include "mesh_data.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dx8 {

struct BuildOptions {
    // Worker threads for the large number arrays; 0 means one per core, 1 means this thread only.
    unsigned threads = 0;
    // When not null, receives what the parser mended in the file, one line each with its
    // position; filled on success and on the failures that come after parsing.
    std::vector<std::string>* repairs = nullptr;
};

// Returns true and fills *out on success. On failure returns false and, when error is not
// null, stores the parser's or builder's message (with line and column for text, byte offset
// for binary).
bool BuildMeshFromMemory(const uint8_t* bytes, size_t size, MeshData* out, std::string* error,
                         const BuildOptions& options = BuildOptions());

}  // namespace d3dx8

#endif
