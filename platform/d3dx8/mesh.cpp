// ID3DXMesh and D3DXLoadMeshFromX: an X file read from disk, built into one mesh on the CPU
// (mesh_builder.h), then put on the device through its public interface alone: a vertex and an
// index buffer from CreateVertexBuffer/CreateIndexBuffer, each filled by one Lock/Unlock;
// DrawSubset sets stream 0, the indices and the vertex format (the device skips repeats) and
// draws the subset's triangles with DrawIndexedPrimitive.
// Implemented: Windows-style file name resolution; the materials buffer (exactly materialCount
// D3DXMATERIAL entries followed by the texture names they point at; every colour as the builder
// sets it, pTextureFilename is NULL without a texture); the
// optional adjacency buffer (three DWORDs per face: the face across each edge, 0xFFFFFFFF for
// none; edges are matched by exact vertex position); GetNumFaces/GetNumVertices/GetFVF/
// GetOptions/GetDevice.
// Decided: indices are 16-bit unless the vertices do not fit or D3DXMESH_32BIT asks for 32;
// 32-bit indices are used only when the device's MaxVertexIndex reaches the last vertex, and a
// mesh that needs them on a device without loads with D3DERR_NOTAVAILABLE; GetOptions then
// includes D3DXMESH_32BIT. The options choose each buffer's pool and usage as their names say
// (SYSTEMMEM, MANAGED, WRITEONLY, DYNAMIC; DEFAULT pool without them). A missing or
// unreadable file gives D3DERR_NOTFOUND, a file the builder rejects D3DXERR_INVALIDDATA, memory
// running out (or a size too large to allocate) E_OUTOFMEMORY; anything else thrown inside
// D3DXERR_INVALIDDATA (boundary.h), each with its reason.
// DrawSubset of an id with no faces draws nothing and succeeds.
// Left out: the mesh's own buffer access (GetVertexBuffer, LockVertexBuffer, ...), attribute
// tables, optimisation, cloning, other mesh options (DONOTCLIP, POINTS, the patch flags:
// refused).
// Failures: each cause becomes its HRESULT in boundary.h's table (StatusFor), with its reason
// recorded; what the device returns is passed on as it is.
#include <d3dx8.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "boundary.h"
#include "com/ref_counted.h"
#include "diagnostics.h"
#include "file_names.h"
#include "file_view.h"
#include "mesh_builder.h"

namespace {

// 32BIT plus where the vertex and index buffers live and how they are used.
const DWORD kVbSystemMem = D3DXMESH_VB_SYSTEMMEM, kVbManaged = D3DXMESH_VB_MANAGED,
            kVbWriteOnly = D3DXMESH_VB_WRITEONLY, kVbDynamic = D3DXMESH_VB_DYNAMIC;
const DWORD kIbSystemMem = D3DXMESH_IB_SYSTEMMEM, kIbManaged = D3DXMESH_IB_MANAGED,
            kIbWriteOnly = D3DXMESH_IB_WRITEONLY, kIbDynamic = D3DXMESH_IB_DYNAMIC;
const DWORD kAcceptedOptions = D3DXMESH_32BIT | kVbSystemMem | kVbManaged | kVbWriteOnly | kVbDynamic | kIbSystemMem |
                               kIbManaged | kIbWriteOnly | kIbDynamic;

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
          faceCount_(DWORD(data.indexCount / 3)) {
        device_->AddRef();
    }

    // The getters below only read members; DrawSubset calls out to the device, whatever
    // device it is, and so goes through the guard.
    HRESULT STDMETHODCALLTYPE DrawSubset(DWORD attribId) override {
        return diagnostics::GuardCall("ID3DXMesh::DrawSubset", diagnostics::Call::Method, [&] {
            if (attribId >= ranges_.size()) return D3D_OK;  // no face has that id
            const DrawRange& range = ranges_[attribId];
            if (range.triangleCount == 0) return D3D_OK;
            device_->SetStreamSource(0, vertices_, stride_);
            device_->SetIndices(indices_, 0);
            device_->SetVertexShader(fvf_);
            return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range.minVertex, range.vertexCount,
                                                 range.firstIndex, range.triangleCount);
        });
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

// The mesh's vertex and index buffers on the device, locked whole for the builder to write its
// vertices and indices straight into them; Unlock sends each to the device once.
struct DeviceArrays {
    IDirect3DDevice8* device = nullptr;
    DWORD options = 0;  // D3DXMESH_32BIT added when the indices need it
    IDirect3DVertexBuffer8* vertexBuffer = nullptr;
    IDirect3DIndexBuffer8* indexBuffer = nullptr;
    bool vertexLocked = false, indexLocked = false;
    bool empty = false;  // the mesh has no vertex or no face
    HRESULT status = D3D_OK;
    std::string refusal;  // why, when the device's caps refused the mesh

    // Indices are 16-bit unless the vertices do not fit or D3DXMESH_32BIT asks for 32.
    bool OpenIndices(uint32_t vertexCount, uint64_t indexCount, d3dx8::BuildOptions::Arrays* arrays) {
        if (vertexCount == 0 || indexCount == 0) {  // nothing to draw: refused as inconsistent
            empty = true;
            return false;
        }
        const uint32_t lastVertex = vertexCount - 1;
        const bool wide = (options & D3DXMESH_32BIT) != 0 || lastVertex > 0xffff;
        D3DCAPS8 caps;
        const bool haveCaps = SUCCEEDED(device->GetDeviceCaps(&caps));
        if (wide) {
            if (!haveCaps || caps.MaxVertexIndex < lastVertex || caps.MaxVertexIndex <= 0xffff) {
                if (haveCaps)
                    refusal = "the mesh's " + std::to_string(vertexCount) + " vertices need 32-bit indices up to " +
                              std::to_string(lastVertex) + ", more than the device can index (MaxVertexIndex " +
                              std::to_string(caps.MaxVertexIndex) + ")";
                status = D3DERR_NOTAVAILABLE;
                return false;
            }
            options |= D3DXMESH_32BIT;
        }
        const uint64_t indexBytes = indexCount * (wide ? 4 : 2);
        if (indexBytes > 0xffffffffu) {
            status = E_OUTOFMEMORY;
            return false;
        }
        BYTE* indices = nullptr;
        status = device->CreateIndexBuffer(UINT(indexBytes), UsageOf(options, kIbWriteOnly, kIbDynamic),
                                           wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                           PoolOf(options, kIbSystemMem, kIbManaged), &indexBuffer);
        if (SUCCEEDED(status)) status = indexBuffer->Lock(0, 0, &indices, 0);
        indexLocked = SUCCEEDED(status);
        if (FAILED(status)) return false;
        arrays->indices = indices;
        arrays->wideIndices = wide;
        return true;
    }

    bool OpenVertices(uint32_t vertexCount, uint32_t stride, DWORD fvf, d3dx8::BuildOptions::Arrays* arrays) {
        const uint64_t vertexBytes = uint64_t(vertexCount) * stride;
        if (vertexBytes > 0xffffffffu) {
            status = E_OUTOFMEMORY;
            return false;
        }
        BYTE* vertices = nullptr;
        status = device->CreateVertexBuffer(UINT(vertexBytes), UsageOf(options, kVbWriteOnly, kVbDynamic), fvf,
                                            PoolOf(options, kVbSystemMem, kVbManaged), &vertexBuffer);
        if (SUCCEEDED(status)) status = vertexBuffer->Lock(0, 0, &vertices, 0);
        vertexLocked = SUCCEEDED(status);
        if (FAILED(status)) return false;
        arrays->vertices = vertices;
        return true;
    }

    // Sends what was written to the device; false when it refused.
    bool Close() {
        if (vertexLocked) {
            vertexLocked = false;
            const HRESULT s = vertexBuffer->Unlock();
            if (SUCCEEDED(status)) status = s;
        }
        if (indexLocked) {
            indexLocked = false;
            const HRESULT s = indexBuffer->Unlock();
            if (SUCCEEDED(status)) status = s;
        }
        return SUCCEEDED(status);
    }

    ~DeviceArrays() {  // only what was not handed on is still here
        if (vertexBuffer != nullptr) vertexBuffer->Release();
        if (indexBuffer != nullptr) indexBuffer->Release();
    }
};

std::vector<DrawRange> MakeRanges(const d3dx8::MeshData& data) {
    std::vector<DrawRange> ranges;
    ranges.reserve(data.subsets.size());
    for (size_t s = 0; s < data.subsets.size(); s++) {
        const d3dx8::MeshSubset& subset = data.subsets[s];
        DrawRange range = {subset.firstIndex, subset.indexCount / 3, 0, 0};
        if (subset.indexCount > 0) {
            range.minVertex = data.subsetVertices[s].low;
            range.vertexCount = data.subsetVertices[s].high - data.subsetVertices[s].low + 1;
        }
        ranges.push_back(range);
    }
    return ranges;
}

// What the builder hands over has to be self-consistent before anything trusts it.
// Every index was seen while it was written (subsetVertices), so this needs no pass over them;
// the device checks the index buffer once more when it is unlocked.
bool Consistent(const d3dx8::MeshData& data, bool written) {
    if (data.vertexCount == 0 || data.indexCount == 0 || data.indexCount % 3 != 0 ||
        data.subsets.size() != data.materials.size() || data.subsetVertices.size() != data.subsets.size())
        return false;
    if (written && (data.indices.size() != data.indexCount ||
                    data.vertices.size() != size_t(data.vertexCount) * data.stride))
        return false;
    uint64_t covered = 0;
    for (size_t s = 0; s < data.subsets.size(); s++) {
        const d3dx8::MeshSubset& subset = data.subsets[s];
        if (subset.firstIndex > data.indexCount || subset.indexCount > data.indexCount - subset.firstIndex ||
            subset.indexCount % 3 != 0)
            return false;
        if (subset.indexCount > 0 && (data.subsetVertices[s].low > data.subsetVertices[s].high ||
                                      data.subsetVertices[s].high >= data.vertexCount))
            return false;
        covered += subset.indexCount;
    }
    return covered <= data.indexCount;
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
    // Three DWORDs a face: a buffer's size is a DWORD, which 358 M faces already pass.
    if (uint64_t(faces) * 3 * sizeof(DWORD) > 0xffffffffu) return E_OUTOFMEMORY;
    const HRESULT status = D3DXCreateBuffer(DWORD(uint64_t(faces) * 3 * sizeof(DWORD)), buffer);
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

// A buffer made for the caller, released unless it is handed over.
struct HeldBuffer {
    ID3DXBuffer* buffer = nullptr;
    HeldBuffer() = default;
    HeldBuffer(const HeldBuffer&) = delete;
    HeldBuffer& operator=(const HeldBuffer&) = delete;
    ~HeldBuffer() {
        if (buffer != nullptr) buffer->Release();
    }
    ID3DXBuffer* Take() {
        ID3DXBuffer* taken = buffer;
        buffer = nullptr;
        return taken;
    }
};

HRESULT LoadMeshFromX(LPCSTR filename, DWORD options, IDirect3DDevice8* device, ID3DXBuffer** adjacency,
                      ID3DXBuffer** materials, DWORD* materialCount, ID3DXMesh** mesh) {
    if (adjacency != nullptr) *adjacency = nullptr;
    if (materials != nullptr) *materials = nullptr;
    if (materialCount != nullptr) *materialCount = 0;
    if (mesh != nullptr) *mesh = nullptr;
    using diagnostics::Call;
    using failure::Status;
    if (filename == nullptr || device == nullptr || mesh == nullptr)
        return diagnostics::Refuse(Call::MeshLoader, Status::BadCall,
                                   "D3DXLoadMeshFromX needs a file name, a device and a mesh pointer");
    if (options & ~kAcceptedOptions)
        return diagnostics::Refuse(Call::MeshLoader, Status::BadCall, "mesh options 0x%X are not supported",
                                   unsigned(options));

    std::string path;
    if (!d3dx8::ResolveFileName(filename, &path)) {
        d3dx8::RecordMissingFile(filename);
        return diagnostics::StatusFor(Call::MeshLoader, Status::FileNotFound);
    }
    d3dx8::FileView bytes;
    if (!bytes.Open(path)) return diagnostics::StatusFor(Call::MeshLoader, Status::FileUnreadable);  // it says why
    d3dx8::MeshData data;
    failure::Failure error;
    std::vector<std::string> repairs;
    d3dx8::BuildOptions buildOptions;
    buildOptions.repairs = &repairs;
    buildOptions.parsed = [&bytes] { bytes.Release(); };
    buildOptions.inputDone = [&bytes](size_t offset) { bytes.Done(offset); };
    // The builder writes straight into the locked device buffers; adjacency is worked out
    // from the finished arrays in MeshData, which then go to the buffers in one copy.
    DeviceArrays arrays;
    arrays.device = device;
    arrays.options = options;
    uint32_t builtVertices = 0;
    // The device's caps bound the file while it is parsed, before the mesh's memory is taken.
    D3DCAPS8 caps;
    if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
        buildOptions.maxVertices = uint64_t(caps.MaxVertexIndex) + 1;
        buildOptions.maxTriangles = caps.MaxPrimitiveCount;
    }
    if (adjacency == nullptr)
        buildOptions.output = [&](d3dx8::BuildOptions::Stage stage, uint32_t vertexCount, uint32_t fvf,
                                  uint32_t stride, uint64_t indexCount, d3dx8::BuildOptions::Arrays* out) {
            builtVertices = vertexCount;
            if (stage == d3dx8::BuildOptions::Stage::Indices) return arrays.OpenIndices(vertexCount, indexCount, out);
            return arrays.OpenVertices(vertexCount, stride, fvf, out);
        };
    const bool built = d3dx8::BuildMeshFromMemory(bytes.data(), bytes.size(), &data, &error, buildOptions);
    bytes.Release();
    if (bytes.Lost())
        return diagnostics::Refuse(Call::MeshLoader, Status::FileChanged, "\"%s\" became shorter while it was read",
                                   filename);
    for (const std::string& repair : repairs)
        diagnostics::Trace("%s: mended: %s", filename, repair.c_str());
    HRESULT status = D3D_OK;
    if (!built && FAILED(arrays.status)) {
        status = arrays.status;
    } else if ((!built && arrays.empty) || (built && !Consistent(data, adjacency != nullptr))) {
        return diagnostics::Refuse(Call::MeshLoader, Status::InconsistentMesh,
                                   "the mesh built from the file is not consistent");
    } else if (!built) {
        return diagnostics::Refuse(Call::MeshLoader, error);
    }

    HeldBuffer materialBuffer, adjacencyBuffer;
    if (SUCCEEDED(status) && materials != nullptr) status = MakeMaterials(data, &materialBuffer.buffer);
    if (SUCCEEDED(status) && adjacency != nullptr) {
        status = MakeAdjacency(data, &adjacencyBuffer.buffer);
        d3dx8::BuildOptions::Arrays out;
        builtVertices = data.vertexCount;
        if (SUCCEEDED(status) && arrays.OpenIndices(data.vertexCount, data.indexCount, &out) &&
            arrays.OpenVertices(data.vertexCount, data.stride, data.fvf, &out)) {
            std::memcpy(out.vertices, data.vertices.data(), data.vertices.size());
            if (out.wideIndices) {
                std::memcpy(out.indices, data.indices.data(), data.indices.size() * 4);
            } else {
                uint16_t* to = static_cast<uint16_t*>(out.indices);
                for (size_t i = 0; i < data.indices.size(); i++) to[i] = uint16_t(data.indices[i]);
            }
        }
        if (SUCCEEDED(status)) status = arrays.status;
    }
    if (SUCCEEDED(status) && !arrays.Close()) status = arrays.status;

    Mesh* made = nullptr;
    if (SUCCEEDED(status)) {
        std::vector<DrawRange> ranges = MakeRanges(data);
        made = new (std::nothrow) Mesh(device, arrays.vertexBuffer, arrays.indexBuffer, std::move(ranges),
                                       arrays.options, data);
        if (made == nullptr) {
            status = E_OUTOFMEMORY;
        } else {
            arrays.vertexBuffer = nullptr;  // the mesh holds them now
            arrays.indexBuffer = nullptr;
        }
    }
    if (FAILED(status)) {
        if (status == E_OUTOFMEMORY)
            diagnostics::SetFailure("out of memory");
        else if (!arrays.refusal.empty())
            diagnostics::SetFailure("%s", arrays.refusal.c_str());
        else
            diagnostics::SetFailure("the device could not take the mesh's %u vertices (0x%08X)",
                                    unsigned(builtVertices), unsigned(status));
        return status;
    }
    if (materials != nullptr) *materials = materialBuffer.Take();
    if (adjacency != nullptr) *adjacency = adjacencyBuffer.Take();
    if (materialCount != nullptr) *materialCount = DWORD(data.materials.size());
    *mesh = made;
    return D3D_OK;
}

}  // namespace

HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR filename, DWORD options, IDirect3DDevice8* device,
                                 ID3DXBuffer** adjacency, ID3DXBuffer** materials,
                                 DWORD* materialCount, ID3DXMesh** mesh) {
    diagnostics::ClearFailure();
    return diagnostics::GuardCall("D3DXLoadMeshFromX", diagnostics::Call::MeshLoader, [&] {
        return LoadMeshFromX(filename, options, device, adjacency, materials, materialCount, mesh);
    });
}
