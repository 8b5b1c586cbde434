// ID3DXMesh and D3DXLoadMeshFromX: an X file read from disk, built into one mesh on the CPU
// (mesh_builder.h), then put on the device through its public interface alone: a vertex and an
// index buffer from CreateVertexBuffer/CreateIndexBuffer, each filled by one Lock/Unlock;
// DrawSubset sets stream 0, the indices and the vertex format (the device skips repeats) and
// draws the subset's triangles with DrawIndexedPrimitive.
// Implemented: Windows-style file name resolution; the materials buffer (exactly materialCount
// D3DXMATERIAL entries followed by the texture names they point at; Ambient is zero, the
// specular and emissive colours get alpha 1, pTextureFilename is NULL without a texture); the
// optional adjacency buffer (three DWORDs per face: the face across each edge, 0xFFFFFFFF for
// none; edges are matched by exact vertex position); GetNumFaces/GetNumVertices/GetFVF/
// GetOptions/GetDevice.
// Decided: indices are 16-bit unless the vertices do not fit or D3DXMESH_32BIT asks for 32;
// 32-bit indices are used only when the device's MaxVertexIndex reaches the last vertex, and a
// mesh that needs them on a device without loads with D3DERR_NOTAVAILABLE; GetOptions then
// includes D3DXMESH_32BIT. The options choose each buffer's pool and usage as their names say
// (SYSTEMMEM, MANAGED, WRITEONLY, DYNAMIC; DEFAULT pool without them). A missing or
// unreadable file gives D3DERR_NOTFOUND, a file the builder rejects D3DXERR_INVALIDDATA.
// DrawSubset of an id with no faces draws nothing and succeeds.
// Left out: the mesh's own buffer access (GetVertexBuffer, LockVertexBuffer, ...), attribute
// tables, optimisation, cloning, other mesh options (DONOTCLIP, POINTS, the patch flags:
// refused).
#include <d3dx8.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "com/ref_counted.h"
#include "file_names.h"
#include "mesh_builder.h"

namespace {

// 32BIT plus where the vertex and index buffers live and how they are used.
const DWORD kAcceptedOptions = D3DXMESH_32BIT | 0x0ff0;
const DWORD kVbSystemMem = 0x010, kVbManaged = 0x020, kVbWriteOnly = 0x040, kVbDynamic = 0x080;
const DWORD kIbSystemMem = 0x100, kIbManaged = 0x200, kIbWriteOnly = 0x400, kIbDynamic = 0x800;

// Where one subset's triangles are: its index range and the vertices those indices select.
struct DrawRange {
    UINT firstIndex;
    UINT triangleCount;
    UINT minVertex;
    UINT vertexCount;
};

class Mesh final : public com::RefCounted<ID3DXMesh> {
public:
    Mesh(IDirect3DDevice8* device, IDirect3DVertexBuffer8* vertices, IDirect3DIndexBuffer8* indices,
         std::vector<DrawRange> ranges, DWORD options, const d3dx8::MeshData& data)
        : device_(device),
          vertices_(vertices),
          indices_(indices),
          ranges_(std::move(ranges)),
          options_(options),
          fvf_(data.fvf),
          stride_(data.stride),
          vertexCount_(data.vertexCount),
          faceCount_(DWORD(data.indices.size() / 3)) {
        device_->AddRef();
    }

    HRESULT STDMETHODCALLTYPE DrawSubset(DWORD attribId) override {
        if (attribId >= ranges_.size()) return D3D_OK;  // no face has that id
        const DrawRange& range = ranges_[attribId];
        if (range.triangleCount == 0) return D3D_OK;
        device_->SetStreamSource(0, vertices_, stride_);
        device_->SetIndices(indices_, 0);
        device_->SetVertexShader(fvf_);
        return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range.minVertex, range.vertexCount,
                                             range.firstIndex, range.triangleCount);
    }
    DWORD STDMETHODCALLTYPE GetNumFaces() override { return faceCount_; }
    DWORD STDMETHODCALLTYPE GetNumVertices() override { return vertexCount_; }
    DWORD STDMETHODCALLTYPE GetFVF() override { return fvf_; }
    DWORD STDMETHODCALLTYPE GetOptions() override { return options_; }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice8** device) override {
        if (device == nullptr) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }

private:
    ~Mesh() override {
        vertices_->Release();
        indices_->Release();
        device_->Release();
    }

    IDirect3DDevice8* device_;
    IDirect3DVertexBuffer8* vertices_;
    IDirect3DIndexBuffer8* indices_;
    std::vector<DrawRange> ranges_;
    DWORD options_;
    DWORD fvf_;
    UINT stride_;
    DWORD vertexCount_;
    DWORD faceCount_;
};

D3DPOOL PoolOf(DWORD options, DWORD systemMem, DWORD managed) {
    if (options & systemMem) return D3DPOOL_SYSTEMMEM;
    if (options & managed) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

DWORD UsageOf(DWORD options, DWORD writeOnly, DWORD dynamic) {
    DWORD usage = 0;
    if (options & writeOnly) usage |= D3DUSAGE_WRITEONLY;
    if (options & dynamic) usage |= D3DUSAGE_DYNAMIC;
    return usage;
}

// The mesh's vertices and indices in buffers of the device, each filled by one Lock/Unlock.
HRESULT MakeBuffers(IDirect3DDevice8* device, const d3dx8::MeshData& data, DWORD* options,
                    IDirect3DVertexBuffer8** vertexBuffer, IDirect3DIndexBuffer8** indexBuffer) {
    *vertexBuffer = nullptr;
    *indexBuffer = nullptr;
    const uint32_t lastVertex = data.vertexCount - 1;
    bool wide = (*options & D3DXMESH_32BIT) != 0 || lastVertex > 0xffff;
    if (wide) {
        D3DCAPS8 caps;
        if (FAILED(device->GetDeviceCaps(&caps)) || caps.MaxVertexIndex < lastVertex ||
            caps.MaxVertexIndex <= 0xffff)
            return D3DERR_NOTAVAILABLE;
        *options |= D3DXMESH_32BIT;
    }
    const size_t vertexBytes = data.vertices.size();
    const size_t indexBytes = data.indices.size() * (wide ? 4 : 2);
    if (vertexBytes > 0xffffffffu || indexBytes > 0xffffffffu) return E_OUTOFMEMORY;

    HRESULT status = device->CreateVertexBuffer(
        UINT(vertexBytes), UsageOf(*options, kVbWriteOnly, kVbDynamic), data.fvf,
        PoolOf(*options, kVbSystemMem, kVbManaged), vertexBuffer);
    if (FAILED(status)) return status;
    BYTE* at = nullptr;
    status = (*vertexBuffer)->Lock(0, 0, &at, 0);
    if (SUCCEEDED(status)) {
        std::memcpy(at, data.vertices.data(), vertexBytes);
        status = (*vertexBuffer)->Unlock();
    }
    if (SUCCEEDED(status))
        status = device->CreateIndexBuffer(UINT(indexBytes), UsageOf(*options, kIbWriteOnly, kIbDynamic),
                                           wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                           PoolOf(*options, kIbSystemMem, kIbManaged), indexBuffer);
    if (SUCCEEDED(status)) status = (*indexBuffer)->Lock(0, 0, &at, 0);
    if (SUCCEEDED(status)) {
        if (wide) {
            std::memcpy(at, data.indices.data(), indexBytes);
        } else {
            for (size_t i = 0; i < data.indices.size(); i++) {
                const uint16_t index = uint16_t(data.indices[i]);
                std::memcpy(at + i * 2, &index, 2);
            }
        }
        status = (*indexBuffer)->Unlock();
    }
    if (FAILED(status)) {
        if (*vertexBuffer != nullptr) (*vertexBuffer)->Release();
        if (*indexBuffer != nullptr) (*indexBuffer)->Release();
        *vertexBuffer = nullptr;
        *indexBuffer = nullptr;
    }
    return status;
}

std::vector<DrawRange> MakeRanges(const d3dx8::MeshData& data) {
    std::vector<DrawRange> ranges;
    ranges.reserve(data.subsets.size());
    for (const d3dx8::MeshSubset& subset : data.subsets) {
        DrawRange range = {subset.firstIndex, subset.indexCount / 3, 0, 0};
        if (subset.indexCount > 0) {
            uint32_t low = 0xffffffffu, high = 0;
            for (uint32_t i = subset.firstIndex; i < subset.firstIndex + subset.indexCount; i++) {
                const uint32_t v = data.indices[i];
                if (v < low) low = v;
                if (v > high) high = v;
            }
            range.minVertex = low;
            range.vertexCount = high - low + 1;
        }
        ranges.push_back(range);
    }
    return ranges;
}

// What the builder hands over has to be self-consistent before anything trusts it.
bool Consistent(const d3dx8::MeshData& data) {
    if (data.vertexCount == 0 || data.indices.empty() || data.indices.size() % 3 != 0 ||
        data.vertices.size() != size_t(data.vertexCount) * data.stride ||
        data.subsets.size() != data.materials.size())
        return false;
    for (uint32_t index : data.indices)
        if (index >= data.vertexCount) return false;
    for (const d3dx8::MeshSubset& subset : data.subsets)
        if (subset.firstIndex > data.indices.size() ||
            subset.indexCount > data.indices.size() - subset.firstIndex ||
            subset.indexCount % 3 != 0)
            return false;
    return true;
}

HRESULT MakeMaterials(const d3dx8::MeshData& data, ID3DXBuffer** buffer) {
    size_t bytes = data.materials.size() * sizeof(D3DXMATERIAL);
    for (const d3dx8::MeshMaterial& material : data.materials)
        if (material.hasTexture) bytes += material.textureFilename.size() + 1;
    if (bytes > 0xffffffffu) return E_OUTOFMEMORY;
    const HRESULT status = D3DXCreateBuffer(DWORD(bytes), buffer);
    if (FAILED(status)) return status;
    char* base = static_cast<char*>((*buffer)->GetBufferPointer());
    D3DXMATERIAL* entries = reinterpret_cast<D3DXMATERIAL*>(base);
    char* names = base + data.materials.size() * sizeof(D3DXMATERIAL);
    for (size_t i = 0; i < data.materials.size(); i++) {
        const d3dx8::MeshMaterial& from = data.materials[i];
        D3DMATERIAL8& to = entries[i].MatD3D;
        to.Diffuse = {from.diffuse[0], from.diffuse[1], from.diffuse[2], from.diffuse[3]};
        to.Ambient = {0, 0, 0, 0};
        to.Specular = {from.specular[0], from.specular[1], from.specular[2], 1.0f};
        to.Emissive = {from.emissive[0], from.emissive[1], from.emissive[2], 1.0f};
        to.Power = from.power;
        entries[i].pTextureFilename = nullptr;
        if (from.hasTexture) {
            std::memcpy(names, from.textureFilename.c_str(), from.textureFilename.size() + 1);
            entries[i].pTextureFilename = names;
            names += from.textureFilename.size() + 1;
        }
    }
    return D3D_OK;
}

HRESULT MakeAdjacency(const d3dx8::MeshData& data, ID3DXBuffer** buffer) {
    const size_t faces = data.indices.size() / 3;
    const HRESULT status = D3DXCreateBuffer(DWORD(faces * 3 * sizeof(DWORD)), buffer);
    if (FAILED(status)) return status;
    DWORD* out = static_cast<DWORD*>((*buffer)->GetBufferPointer());

    // One representative per distinct position, so vertices split for normals or texture
    // coordinates still join their neighbours.
    std::vector<uint32_t> representative(data.vertexCount);
    std::unordered_map<std::string, uint32_t> firstAt;
    firstAt.reserve(data.vertexCount);
    for (uint32_t v = 0; v < data.vertexCount; v++) {
        const std::string key(reinterpret_cast<const char*>(&data.vertices[size_t(v) * data.stride]),
                              12);
        representative[v] = firstAt.emplace(key, v).first->second;
    }
    std::unordered_map<uint64_t, uint32_t> edgeFace;  // directed edge -> its face
    edgeFace.reserve(faces * 3);
    auto edgeKey = [&](size_t face, int edge) {
        const uint64_t a = representative[data.indices[face * 3 + edge]];
        const uint64_t b = representative[data.indices[face * 3 + (edge + 1) % 3]];
        return (a << 32) | b;
    };
    for (size_t f = 0; f < faces; f++)
        for (int e = 0; e < 3; e++) edgeFace.emplace(edgeKey(f, e), uint32_t(f));
    for (size_t f = 0; f < faces; f++) {
        for (int e = 0; e < 3; e++) {
            const uint64_t key = edgeKey(f, e);
            const uint64_t reversed = (key << 32) | (key >> 32);
            const auto found = edgeFace.find(reversed);
            out[f * 3 + e] =
                found != edgeFace.end() && found->second != f ? found->second : 0xffffffffu;
        }
    }
    return D3D_OK;
}

}  // namespace

HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR filename, DWORD options, IDirect3DDevice8* device,
                                 ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                                 DWORD* materialCount, ID3DXMesh** mesh) {
    if (adjacency != nullptr) *adjacency = nullptr;
    if (materials != nullptr) *materials = nullptr;
    if (materialCount != nullptr) *materialCount = 0;
    if (mesh != nullptr) *mesh = nullptr;
    if (filename == nullptr || device == nullptr || mesh == nullptr) return D3DERR_INVALIDCALL;
    if (options & ~kAcceptedOptions) return D3DERR_INVALIDCALL;

    std::string path;
    std::vector<uint8_t> bytes;
    if (!d3dx8::ResolveFileName(filename, &path) || !d3dx8::ReadWholeFile(path, &bytes))
        return D3DERR_NOTFOUND;
    d3dx8::MeshData data;
    if (!d3dx8::BuildMeshFromMemory(bytes.data(), bytes.size(), &data, nullptr))
        return D3DXERR_INVALIDDATA;
    std::vector<uint8_t>().swap(bytes);
    if (!Consistent(data)) return D3DXERR_INVALIDMESH;

    ID3DXBuffer* materialBuffer = nullptr;
    ID3DXBuffer* adjacencyBuffer = nullptr;
    HRESULT status = D3D_OK;
    if (materials != nullptr) status = MakeMaterials(data, &materialBuffer);
    if (SUCCEEDED(status) && adjacency != nullptr) status = MakeAdjacency(data, &adjacencyBuffer);

    Mesh* made = nullptr;
    if (SUCCEEDED(status)) {
        IDirect3DVertexBuffer8* vertexBuffer = nullptr;
        IDirect3DIndexBuffer8* indexBuffer = nullptr;
        DWORD meshOptions = options;
        status = MakeBuffers(device, data, &meshOptions, &vertexBuffer, &indexBuffer);
        if (SUCCEEDED(status)) {
            made = new (std::nothrow)
                Mesh(device, vertexBuffer, indexBuffer, MakeRanges(data), meshOptions, data);
            if (made == nullptr) {
                vertexBuffer->Release();
                indexBuffer->Release();
                status = E_OUTOFMEMORY;
            }
        }
    }
    if (FAILED(status)) {
        if (materialBuffer != nullptr) materialBuffer->Release();
        if (adjacencyBuffer != nullptr) adjacencyBuffer->Release();
        return status;
    }
    if (materials != nullptr) *materials = materialBuffer;
    if (adjacency != nullptr) *adjacency = adjacencyBuffer;
    if (materialCount != nullptr) *materialCount = DWORD(data.materials.size());
    *mesh = made;
    return D3D_OK;
}
