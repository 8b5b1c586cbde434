// ID3DXMesh and D3DXLoadMeshFromX: an X file read from disk, built into one mesh on the CPU
// (mesh_builder.h) and uploaded to the device once; DrawSubset draws one subset's index range
// from those buffers.
// Implemented: Windows-style file name resolution; the materials buffer (exactly materialCount
// D3DXMATERIAL entries followed by the texture names they point at; every colour as the builder
// sets it, pTextureFilename is NULL without a texture); the
// optional adjacency buffer (three DWORDs per face: the face across each edge, 0xFFFFFFFF for
// none; edges are matched by exact vertex position); GetNumFaces/GetNumVertices/GetFVF/
// GetOptions/GetDevice.
// Decided: the device always gets 32-bit indices, so meshes over 65535 vertices load without
// D3DXMESH_32BIT; buffer placement flags are accepted and change nothing (the buffers live in
// GL); a missing or unreadable file gives D3DERR_NOTFOUND, a file the builder rejects
// D3DXERR_INVALIDDATA. DrawSubset of an id with no faces draws nothing and succeeds.
// Left out: locking the buffers, attribute tables, optimisation, cloning, other mesh options
// (DONOTCLIP, POINTS, the patch flags: refused).
#include <d3dx8.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "d3d8/device_internal.h"
#include "diagnostics.h"
#include "file_names.h"
#include "mesh_builder.h"

namespace {

// 32BIT plus where the vertex and index buffers would live.
const DWORD kAcceptedOptions = D3DXMESH_32BIT | 0x0ff0;

class Mesh final : public ID3DXMesh {
public:
    Mesh(IDirect3DDevice8* device, d3d8::GpuMesh* gpu, std::vector<d3dx8::MeshSubset> subsets,
         DWORD options, const d3dx8::MeshData& data)
        : device_(device),
          gpu_(gpu),
          subsets_(std::move(subsets)),
          options_(options),
          fvf_(data.fvf),
          vertexCount_(data.vertexCount),
          faceCount_(DWORD(data.indices.size() / 3)) {
        device_->AddRef();
    }

    HRESULT QueryInterface(const void*, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references_; }
    ULONG Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT DrawSubset(DWORD attribId) override {
        if (attribId >= subsets_.size()) return D3D_OK;  // no face has that id
        const d3dx8::MeshSubset& subset = subsets_[attribId];
        if (subset.indexCount == 0) return D3D_OK;
        return d3d8::DrawGpuMesh(device_, gpu_, subset.firstIndex, subset.indexCount);
    }
    DWORD GetNumFaces() override { return faceCount_; }
    DWORD GetNumVertices() override { return vertexCount_; }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice8** device) override {
        if (device == nullptr) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }

private:
    ~Mesh() override {
        d3d8::DestroyGpuMesh(device_, gpu_);
        device_->Release();
    }

    ULONG references_ = 1;
    IDirect3DDevice8* device_;
    d3d8::GpuMesh* gpu_;
    std::vector<d3dx8::MeshSubset> subsets_;
    DWORD options_;
    DWORD fvf_;
    DWORD vertexCount_;
    DWORD faceCount_;
};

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
        to.Ambient = {from.ambient[0], from.ambient[1], from.ambient[2], from.ambient[3]};
        to.Specular = {from.specular[0], from.specular[1], from.specular[2], from.specular[3]};
        to.Emissive = {from.emissive[0], from.emissive[1], from.emissive[2], from.emissive[3]};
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
    diagnostics::ClearFailure();
    if (adjacency != nullptr) *adjacency = nullptr;
    if (materials != nullptr) *materials = nullptr;
    if (materialCount != nullptr) *materialCount = 0;
    if (mesh != nullptr) *mesh = nullptr;
    if (filename == nullptr || device == nullptr || mesh == nullptr) {
        diagnostics::SetFailure("D3DXLoadMeshFromX needs a file name, a device and a mesh pointer");
        return D3DERR_INVALIDCALL;
    }
    if (options & ~kAcceptedOptions) {
        diagnostics::SetFailure("mesh options 0x%X are not supported", unsigned(options));
        return D3DERR_INVALIDCALL;
    }

    std::string path;
    std::vector<uint8_t> bytes;
    if (!d3dx8::ResolveFileName(filename, &path)) {
        d3dx8::RecordMissingFile(filename);
        return D3DERR_NOTFOUND;
    }
    if (!d3dx8::ReadWholeFile(path, &bytes)) return D3DERR_NOTFOUND;  // it says why
    d3dx8::MeshData data;
    std::string error;
    std::vector<std::string> repairs;
    d3dx8::BuildOptions buildOptions;
    buildOptions.repairs = &repairs;
    const bool built = d3dx8::BuildMeshFromMemory(bytes.data(), bytes.size(), &data, &error,
                                                  buildOptions);
    for (const std::string& repair : repairs)
        diagnostics::Trace("%s: mended: %s", filename, repair.c_str());
    if (!built) {
        diagnostics::SetFailure("%s", error.c_str());
        return D3DXERR_INVALIDDATA;
    }
    std::vector<uint8_t>().swap(bytes);
    if (!Consistent(data)) {
        diagnostics::SetFailure("the mesh built from the file is not consistent");
        return D3DXERR_INVALIDMESH;
    }

    ID3DXBuffer* materialBuffer = nullptr;
    ID3DXBuffer* adjacencyBuffer = nullptr;
    HRESULT status = D3D_OK;
    if (materials != nullptr) status = MakeMaterials(data, &materialBuffer);
    if (SUCCEEDED(status) && adjacency != nullptr) status = MakeAdjacency(data, &adjacencyBuffer);

    Mesh* made = nullptr;
    if (SUCCEEDED(status)) {
        d3d8::GpuMesh* gpu =
            d3d8::CreateGpuMesh(device, data.fvf, data.stride, data.vertices.data(),
                                data.vertexCount, data.indices.data(), uint32_t(data.indices.size()));
        if (gpu == nullptr) {
            status = D3DERR_OUTOFVIDEOMEMORY;
        } else {
            made = new (std::nothrow) Mesh(device, gpu, data.subsets, options, data);
            if (made == nullptr) {
                d3d8::DestroyGpuMesh(device, gpu);
                status = E_OUTOFMEMORY;
            }
        }
    }
    if (FAILED(status)) {
        if (status == E_OUTOFMEMORY)
            diagnostics::SetFailure("out of memory");
        else
            diagnostics::SetFailure("the device could not take the mesh's %u vertices (0x%08X)",
                                    unsigned(data.vertexCount), unsigned(status));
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
