// Bytes of an X file to the finished mesh: parse (the xfile library), then collapse every mesh
// of the scene into one MeshData as the D3DX8 loader does. CPU only: no file I/O, no device.
#ifndef VARNELLE_D3DX8_MESH_BUILDER_H
#define VARNELLE_D3DX8_MESH_BUILDER_H

#include "mesh_data.h"
#include "xfile/xfile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace d3dx8 {

struct BuildOptions {
    // Worker threads for the large number arrays; 0 means one per core, 1 means this thread only.
    unsigned threads = 0;
    // When not null, receives what the parser mended in the file, one line each with its
    // position; filled on success and on the failures that come after parsing.
    std::vector<std::string>* repairs = nullptr;
    // When set, called once the file has been parsed: the bytes are not read after that, and
    // the caller may free them while the mesh is built.
    std::function<void()> parsed;
    // When set, told during the parse which leading bytes it needs no more (xfile.h,
    // ParseOptions::inputDone).
    std::function<void(size_t)> inputDone;
    // What the mesh's consumer can take (a device's MaxVertexIndex + 1 and MaxPrimitiveCount);
    // a file past them is refused while it is parsed, before the mesh's memory is taken. 0: no
    // limit of the caller's.
    uint64_t maxVertices = 0;
    uint64_t maxTriangles = 0;
    // When set, the finished vertices and indices are written where this says instead of into
    // MeshData::vertices and indices (which stay empty). It is called twice, each time with all
    // the counts: with Stage::Indices before any index is written, to set indices and
    // wideIndices (16-bit indices when it sets wideIndices false); then, once every index is
    // written and the face lists are freed, with Stage::Vertices, to set vertices. Returning
    // false stops the build.
    enum class Stage { Indices, Vertices };
    struct Arrays {
        uint8_t* vertices = nullptr;  // vertexCount * stride bytes
        void* indices = nullptr;      // indexCount of uint16_t or uint32_t
        bool wideIndices = true;
    };
    std::function<bool(Stage stage, uint32_t vertexCount, uint32_t fvf, uint32_t stride, uint64_t indexCount,
                       Arrays* arrays)>
        output;
};

// Returns true and fills *out on success (MeshData::indexCount and subsetVertices too). On
// failure returns false and, when error is not null, says why: the parser's failure (with line
// and column for text, byte offset for binary), EmptyScene for a file without a mesh,
// OutOfMemory when memory ran out (std::bad_alloc, or a size too large to allocate),
// CountTooLarge for a mesh too large to build or one the output refused.
bool BuildMeshFromMemory(const uint8_t* bytes, size_t size, MeshData* out, failure::Failure* error,
                         const BuildOptions& options = BuildOptions());

}  // namespace d3dx8

#endif
