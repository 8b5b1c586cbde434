// The finished, device-independent form of a loaded mesh: what D3DXLoadMeshFromX uploads and
// what its materials buffer is made from. Built on the CPU from the X-file parser's scene
// description (mesh_builder.h); knows nothing of GL or of files.
#ifndef VARNELLE_D3DX8_MESH_DATA_H
#define VARNELLE_D3DX8_MESH_DATA_H

#include <cstdint>
#include <string>
#include <vector>

namespace d3dx8 {

// The D3DMATERIAL8 the caller gets, every channel as the loader sets it (alphas included).
struct MeshMaterial {
    float diffuse[4];   // faceColor r, g, b, a
    float ambient[4];   // the file has no ambient colour: (0, 0, 0, 1) for a file's material
    float specular[4];  // specularColor, alpha 1 for a file's material
    float emissive[4];  // emissiveColor, alpha 1 for a file's material
    float power;
    bool hasTexture;              // false: the D3DXMATERIAL's pTextureFilename is NULL
    std::string textureFilename;  // exactly as stored in the file, once unescaped
};

struct MeshSubset {
    uint32_t firstIndex;  // into MeshData::indices
    uint32_t indexCount;  // three per triangle
};

// Vertices are interleaved in Direct3D flexible-vertex-format order: position (3 floats),
// normal (3 floats) when fvf has D3DFVF_NORMAL, diffuse (a D3DCOLOR, 0xAARRGGBB) when it has
// D3DFVF_DIFFUSE, one texture coordinate pair (2 floats) when it has D3DFVF_TEX1.
struct MeshData {
    uint32_t fvf = 0;
    uint32_t stride = 0;  // bytes per vertex
    uint32_t vertexCount = 0;
    // The arrays are filled by BuildMeshFromMemory only; a staged build (MeshBuild) writes them
    // where its caller says, and they stay empty.
    std::vector<uint8_t> vertices;    // vertexCount * stride bytes
    std::vector<uint32_t> indices;    // triangles, grouped by subset, winding as in the file
    std::vector<uint32_t> adjacency;  // when asked for: per face, the face across each edge
    uint64_t indexCount = 0;          // what indices holds, or would hold when written elsewhere
    std::vector<MeshSubset> subsets;  // exactly one per material
    // Per subset, the smallest and largest vertex its indices name (0, 0 when it has none),
    // found while the indices are written: DrawSubset's MinIndex and NumVertices, which is how
    // any device, the system's too, is told them. Our device does not take them on trust: it
    // learns the largest index itself when the index buffer is unlocked (d3d8/buffers.cpp).
    struct VertexSpan {
        uint32_t low, high;
    };
    std::vector<VertexSpan> subsetVertices;
    std::vector<MeshMaterial> materials;  // subset i is drawn with materials[i]
    // What each mesh of the file became, in file order: its vertices are consecutive from
    // firstVertex (the copies for differing normals after the file's own).
    struct SourceMesh {
        uint32_t firstVertex, vertexCount, triangleCount;
    };
    std::vector<SourceMesh> sourceMeshes;
};

}  // namespace d3dx8

#endif
