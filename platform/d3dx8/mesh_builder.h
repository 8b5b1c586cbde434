// Bytes of an X file to the finished mesh: parse (the xfile library), then collapse every mesh
// of the scene into one mesh as the D3DX8 loader does. CPU only: no file I/O, no device.
//
// A build goes in stages, each of which finishes before the next begins, so that the caller can
// make each output's memory only when it is needed:
//   1. Prepare: parse and resolve. Every count, the vertex format, the materials and the subsets
//      are known; nothing is written.
//   2. WriteIndices: the caller hands over memory for sizes().indexCount indices (and, when it
//      wants adjacency, three DWORDs a face); the builder writes them and frees the face lists.
//   3. WriteVertices: the caller hands over vertexCount * stride bytes; the builder writes the
//      vertices, frees what they were made from and finishes the adjacency.
// The face lists are gone before the vertices' memory is asked for, so the two are never alive
// together. BuildMeshFromMemory runs the three stages into MeshData's own arrays.
#ifndef VARNELLE_D3DX8_MESH_BUILDER_H
#define VARNELLE_D3DX8_MESH_BUILDER_H

#include "mesh_data.h"
#include "xfile/xfile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d3dx8 {

struct BuildOptions {
    // The load's one worker pool, shared by the parse and the build; it must outlive the
    // MeshBuild. Null: Prepare makes one of `threads` threads for this build alone.
    xfile::Workers* workers = nullptr;
    // Worker threads for the large number arrays when no pool is given; 0 means one per core,
    // 1 means this thread only.
    unsigned threads = 0;
    // When not null, receives what the parser mended in the file, one line each with its
    // position; filled once the file is parsed, whatever happens after.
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
    // BuildMeshFromMemory only: fill MeshData::adjacency as well.
    bool adjacency = false;
};

// One build, stage by stage (see the top of this file). Each stage returns false on failure,
// with error() and status() saying why; a stage after a failed one, or out of order, fails too.
class MeshBuild {
public:
    MeshBuild();
    ~MeshBuild();
    MeshBuild(const MeshBuild&) = delete;
    MeshBuild& operator=(const MeshBuild&) = delete;

    // Stage 1. The bytes are read during this call only.
    bool Prepare(const uint8_t* bytes, size_t size, const BuildOptions& options = BuildOptions());
    // After Prepare: fvf, stride, vertexCount, indexCount, subsets, materials and sourceMeshes'
    // counts; subsetVertices once the indices are written. The arrays stay empty.
    const MeshData& sizes() const;

    // Stage 2. indices: indexCount of uint32_t when wide, else of uint16_t (for at most 65,536
    // vertices: more are refused as BadCall, since a 16-bit index cannot name them). adjacency: null, or indexCount DWORDs that
    // the builder keeps writing in stage 3 and that must stay valid until then.
    bool WriteIndices(void* indices, bool wide, uint32_t* adjacency);
    // Stage 3. vertices: vertexCount * stride bytes. adjacency: what stage 2 was given. Once it
    // returns, adjacency holds, per face, the face across each of its three edges (0xFFFFFFFF
    // for none); edges are matched by exact vertex position, so vertices split for normals still
    // join their neighbours.
    bool WriteVertices(uint8_t* vertices, uint32_t* adjacency);

    // What MeshData needs besides its arrays, once the stages are done (moved out).
    MeshData Finish();

    // Why the last stage failed: the parser's failure (with line and column for text, byte
    // offset for binary), EmptyScene for a file without a mesh, OutOfMemory when memory ran out
    // (std::bad_alloc, or a size too large to allocate), TooLarge for a mesh too large to
    // build; BadCall for the caller's misuse (stages out of order, no place to write, 16-bit
    // indices for more vertices than they name, the adjacency's place changed between stages).
    const failure::Failure& reason() const { return failure_; }
    const std::string& error() const { return failure_.message; }
    failure::Status status() const { return failure_.status; }

    struct State;

private:
    template <class Stage>
    bool Run(int stage, Stage body);

    std::unique_ptr<State> state_;
    int done_ = 0;  // the last stage that succeeded; -1 after a failure
    failure::Failure failure_;
};

// All three stages into *out's own arrays. Returns true and fills *out on success
// (MeshData::indexCount and subsetVertices too, adjacency when the options ask for it). On
// failure returns false and, when error is not null, stores MeshBuild::reason().
bool BuildMeshFromMemory(const uint8_t* bytes, size_t size, MeshData* out, failure::Failure* error,
                         const BuildOptions& options = BuildOptions());

}  // namespace d3dx8

#endif
