// ID3DXMesh and D3DXLoadMeshFromX: an X file read from disk and built into one mesh
// (mesh_builder.h) straight into the device's buffers, through its public interface alone: a
// vertex and an index buffer from CreateVertexBuffer/CreateIndexBuffer, each filled by one
// Lock/Unlock; DrawSubset sets stream 0, the indices and the vertex format (the device skips
// repeats) and draws the subset's triangles with DrawIndexedPrimitive.
// Implemented: Windows-style file name resolution; the materials buffer (exactly materialCount
// D3DXMATERIAL entries followed by the texture names they point at; every colour as the builder
// sets it, pTextureFilename is NULL without a texture); the optional adjacency buffer (three
// DWORDs per face: the face across each edge, 0xFFFFFFFF for none; edges are matched by exact
// vertex position), written by the builder like the other two; GetNumFaces/GetNumVertices/
// GetFVF/GetOptions/GetDevice.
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
#include <vector>

#include "boundary.h"
#include "com/ref_counted.h"
#include "diagnostics.h"
#include "file_names.h"
#include "file_view.h"
#include "mesh_builder.h"
#include "xfile/workers.h"

namespace {

// 32BIT plus where the vertex and index buffers live and how they are used.
const DWORD kVbSystemMem = D3DXMESH_VB_SYSTEMMEM, kVbManaged = D3DXMESH_VB_MANAGED,
            kVbWriteOnly = D3DXMESH_VB_WRITEONLY, kVbDynamic = D3DXMESH_VB_DYNAMIC;
const DWORD kIbSystemMem = D3DXMESH_IB_SYSTEMMEM, kIbManaged = D3DXMESH_IB_MANAGED,
            kIbWriteOnly = D3DXMESH_IB_WRITEONLY, kIbDynamic = D3DXMESH_IB_DYNAMIC;
const DWORD kAcceptedOptions = D3DXMESH_32BIT | kVbSystemMem | kVbManaged | kVbWriteOnly |
                               kVbDynamic | kIbSystemMem | kIbManaged | kIbWriteOnly | kIbDynamic;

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
        return diagnostics::Guarded("ID3DXMesh::DrawSubset", diagnostics::Call::Method, [&] {
            if (attribId >= ranges_.size()) return D3D_OK;  // no face has that id
            const DrawRange& range = ranges_[attribId];
            if (range.triangleCount == 0) return D3D_OK;
            device_->SetStreamSource(0, vertices_, stride_);
            device_->SetIndices(indices_, 0);
            device_->SetVertexShader(fvf_);
            return device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, range.minVertex,
                                                 range.vertexCount, range.firstIndex,
                                                 range.triangleCount);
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

// The mesh's vertex and index buffers on the device, each locked whole for the builder to write
// into; Unlock sends each to the device once.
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
    bool OpenIndices(uint32_t vertexCount, uint64_t indexCount, void** at, bool* wideIndices) {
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
                    refusal = "the mesh's " + std::to_string(vertexCount) +
                              " vertices need 32-bit indices up to " + std::to_string(lastVertex) +
                              ", more than the device can index (MaxVertexIndex " +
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
        status = device->CreateIndexBuffer(UINT(indexBytes),
                                           UsageOf(options, kIbWriteOnly, kIbDynamic),
                                           wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                           PoolOf(options, kIbSystemMem, kIbManaged), &indexBuffer);
        if (SUCCEEDED(status)) status = indexBuffer->Lock(0, 0, &indices, 0);
        indexLocked = SUCCEEDED(status);
        if (FAILED(status)) return false;
        *at = indices;
        *wideIndices = wide;
        return true;
    }

    bool OpenVertices(uint32_t vertexCount, uint32_t stride, DWORD fvf, uint8_t** at) {
        const uint64_t vertexBytes = uint64_t(vertexCount) * stride;
        if (vertexBytes > 0xffffffffu) {
            status = E_OUTOFMEMORY;
            return false;
        }
        BYTE* vertices = nullptr;
        status = device->CreateVertexBuffer(UINT(vertexBytes),
                                            UsageOf(options, kVbWriteOnly, kVbDynamic), fvf,
                                            PoolOf(options, kVbSystemMem, kVbManaged),
                                            &vertexBuffer);
        if (SUCCEEDED(status)) status = vertexBuffer->Lock(0, 0, &vertices, 0);
        vertexLocked = SUCCEEDED(status);
        if (FAILED(status)) return false;
        *at = vertices;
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
// Every index was seen while it was written (subsetVertices), so this needs no pass over them:
// on the system's device nothing else checks them.
bool Consistent(const d3dx8::MeshData& data) {
    if (data.vertexCount == 0 || data.indexCount == 0 || data.indexCount % 3 != 0 ||
        data.subsets.size() != data.materials.size() ||
        data.subsetVertices.size() != data.subsets.size())
        return false;
    uint64_t covered = 0;
    for (size_t s = 0; s < data.subsets.size(); s++) {
        const d3dx8::MeshSubset& subset = data.subsets[s];
        if (subset.firstIndex > data.indexCount ||
            subset.indexCount > data.indexCount - subset.firstIndex || subset.indexCount % 3 != 0)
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

HRESULT LoadMeshFromX(LPCSTR filename, DWORD options, IDirect3DDevice8* device,
                      ID3DXBuffer** adjacency, ID3DXBuffer** materials, DWORD* materialCount,
                      ID3DXMesh** mesh) {
    if (adjacency != nullptr) *adjacency = nullptr;
    if (materials != nullptr) *materials = nullptr;
    if (materialCount != nullptr) *materialCount = 0;
    if (mesh != nullptr) *mesh = nullptr;
    using diagnostics::Call;
    using failure::Status;
    if (filename == nullptr || device == nullptr || mesh == nullptr)
        return diagnostics::Refuse(
            Call::MeshLoader, Status::BadCall,
            "D3DXLoadMeshFromX needs a file name, a device and a mesh pointer");
    if (options & ~kAcceptedOptions)
        return diagnostics::Refuse(Call::MeshLoader, Status::BadCall,
                                   "mesh options 0x%X are not supported", unsigned(options));

    std::string path;
    if (!d3dx8::ResolveFileName(filename, &path)) {
        d3dx8::RecordMissingFile(filename);
        return diagnostics::StatusFor(Call::MeshLoader, Status::FileNotFound);
    }
    d3dx8::FileView bytes;
    if (!bytes.Open(path))
        return diagnostics::StatusFor(Call::MeshLoader, Status::FileUnreadable);  // it says why
    std::vector<std::string> repairs;
    // One pool for the whole load: the parse's arrays and the build's passes share its threads.
    xfile::Workers workers(xfile::Workers::Available());
    d3dx8::BuildOptions buildOptions;
    buildOptions.workers = &workers;
    buildOptions.repairs = &repairs;
    buildOptions.parsed = [&bytes] { bytes.Release(); };
    buildOptions.inputDone = [&bytes](size_t offset) { bytes.Done(offset); };
    // The device's caps bound the file while it is parsed, before the mesh's memory is taken.
    D3DCAPS8 caps;
    if (SUCCEEDED(device->GetDeviceCaps(&caps))) {
        buildOptions.maxVertices = uint64_t(caps.MaxVertexIndex) + 1;
        buildOptions.maxTriangles = caps.MaxPrimitiveCount;
    }
    d3dx8::MeshBuild build;
    const bool prepared = build.Prepare(bytes.data(), bytes.size(), buildOptions);
    bytes.Release();
    if (bytes.Lost())
        return diagnostics::Refuse(Call::MeshLoader, Status::FileChanged,
                                   "\"%s\" became shorter while it was read", filename);
    for (const std::string& repair : repairs)
        diagnostics::Trace("%s: mended: %s", filename, repair.c_str());
    auto refused = [&] { return diagnostics::Refuse(Call::MeshLoader, build.reason()); };
    if (!prepared) return refused();

    // The builder writes straight into the locked device buffers and the adjacency buffer:
    // the indices (and adjacency) first, then the vertices, so that the face lists are freed
    // before the vertex buffer is made.
    const d3dx8::MeshData& sizes = build.sizes();
    DeviceArrays arrays;
    arrays.device = device;
    arrays.options = options;
    HeldBuffer materialBuffer, adjacencyBuffer;
    HRESULT status = D3D_OK;
    void* indices = nullptr;
    bool wideIndices = false;
    if (!arrays.OpenIndices(sizes.vertexCount, sizes.indexCount, &indices, &wideIndices)) {
        if (arrays.empty) {
            return diagnostics::Refuse(Call::MeshLoader, Status::InconsistentMesh,
                                       "the mesh built from the file is not consistent");
        }
        status = arrays.status;
    }
    uint32_t* faceAcross = nullptr;
    if (SUCCEEDED(status) && adjacency != nullptr) {
        // Three DWORDs a face: a buffer's size is a DWORD, which 358 M faces already pass.
        if (sizes.indexCount * sizeof(DWORD) > 0xffffffffu) status = E_OUTOFMEMORY;
        if (SUCCEEDED(status))
            status = D3DXCreateBuffer(DWORD(sizes.indexCount * sizeof(DWORD)),
                                      &adjacencyBuffer.buffer);
        if (SUCCEEDED(status))
            faceAcross = static_cast<uint32_t*>(adjacencyBuffer.buffer->GetBufferPointer());
    }
    if (SUCCEEDED(status) && !build.WriteIndices(indices, wideIndices, faceAcross))
        return refused();
    uint8_t* vertices = nullptr;
    if (SUCCEEDED(status) &&
        !arrays.OpenVertices(sizes.vertexCount, sizes.stride, sizes.fvf, &vertices))
        status = arrays.status;
    if (SUCCEEDED(status) && !build.WriteVertices(vertices, faceAcross)) return refused();
    const uint32_t builtVertices = sizes.vertexCount;
    const d3dx8::MeshData data = build.Finish();
    if (SUCCEEDED(status) && !Consistent(data)) {
        return diagnostics::Refuse(Call::MeshLoader, Status::InconsistentMesh,
                                   "the mesh built from the file is not consistent");
    }
    if (SUCCEEDED(status) && materials != nullptr)
        status = MakeMaterials(data, &materialBuffer.buffer);
    if (SUCCEEDED(status) && !arrays.Close()) status = arrays.status;

    Mesh* made = nullptr;
    if (SUCCEEDED(status)) {
        std::vector<DrawRange> ranges = MakeRanges(data);
        made = new (std::nothrow) Mesh(device, arrays.vertexBuffer, arrays.indexBuffer,
                                       std::move(ranges), arrays.options, data);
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
    return diagnostics::Guarded("D3DXLoadMeshFromX", diagnostics::Call::MeshLoader, [&] {
        return LoadMeshFromX(filename, options, device, adjacency, materials, materialCount, mesh);
    });
}
