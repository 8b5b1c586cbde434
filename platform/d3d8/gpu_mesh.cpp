// Vertex and index buffers uploaded once and drawn by index range: what ID3DXMesh stands on.
// Accepts the vertex formats the mesh loader produces: position with any of normal, diffuse
// colour and one 2D texture coordinate set, interleaved in that order. Indices are 32-bit.
#include <new>

#include "device_impl.h"

namespace d3d8 {
namespace {

const uint32_t kKnownFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

uint32_t StrideOf(uint32_t fvf) {
    uint32_t stride = 12;
    if (fvf & D3DFVF_NORMAL) stride += 12;
    if (fvf & D3DFVF_DIFFUSE) stride += 4;
    if (fvf & D3DFVF_TEX1) stride += 8;
    return stride;
}

}  // namespace

GpuMesh* CreateGpuMesh(IDirect3DDevice8* device, uint32_t fvf, uint32_t stride,
                       const void* vertices, uint32_t vertexCount, const uint32_t* indices,
                       uint32_t indexCount) {
    if (device == nullptr || (fvf & D3DFVF_XYZ) == 0 || (fvf & ~kKnownFvf) != 0 ||
        stride != StrideOf(fvf) || vertices == nullptr || vertexCount == 0 ||
        indices == nullptr || indexCount == 0 || indexCount % 3 != 0)
        return nullptr;
    for (uint32_t i = 0; i < indexCount; i++)
        if (indices[i] >= vertexCount) return nullptr;
    Device* d = static_cast<Device*>(device);
    if (!d->MakeCurrent()) return nullptr;

    GpuMesh* mesh = new (std::nothrow) GpuMesh;
    if (mesh == nullptr) return nullptr;
    const GlApi& gl = d->gl();
    mesh->fvf = fvf;
    mesh->vertexCount = vertexCount;
    mesh->indexCount = indexCount;
    // Earlier errors are not this upload's; drop them so the check below means something.
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; i++) {
    }
    gl.glGenVertexArrays(1, &mesh->vertexArray);
    gl.glGenBuffers(1, &mesh->vertexBuffer);
    gl.glGenBuffers(1, &mesh->indexBuffer);
    d->BindVertexArray(mesh->vertexArray);
    gl.glBindBuffer(GL_ARRAY_BUFFER, mesh->vertexBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(vertexCount) * stride), vertices,
                    GL_STATIC_DRAW);
    gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh->indexBuffer);
    gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(indexCount) * sizeof(uint32_t)),
                    indices, GL_STATIC_DRAW);

    uintptr_t offset = 0;
    gl.glEnableVertexAttribArray(kAttributePosition);
    gl.glVertexAttribPointer(kAttributePosition, 3, GL_FLOAT, GL_FALSE, GLsizei(stride),
                             reinterpret_cast<const void*>(offset));
    offset += 12;
    // Normals stay in the buffer but are not fetched: with no lights nothing reads them.
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_DIFFUSE) {
        // A D3DCOLOR in memory is the bytes b, g, r, a: GL_BGRA reads them as r, g, b, a.
        gl.glEnableVertexAttribArray(kAttributeColor);
        gl.glVertexAttribPointer(kAttributeColor, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                                 GLsizei(stride), reinterpret_cast<const void*>(offset));
        offset += 4;
    }
    if (fvf & D3DFVF_TEX1) {
        gl.glEnableVertexAttribArray(kAttributeTexCoord);
        gl.glVertexAttribPointer(kAttributeTexCoord, 2, GL_FLOAT, GL_FALSE, GLsizei(stride),
                                 reinterpret_cast<const void*>(offset));
    }
    if (gl.glGetError() != GL_NO_ERROR) {
        DestroyGpuMesh(device, mesh);
        return nullptr;
    }
    return mesh;
}

HRESULT DrawGpuMesh(IDirect3DDevice8* device, GpuMesh* mesh, uint32_t firstIndex,
                    uint32_t indexCount) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    return static_cast<Device*>(device)->Draw(mesh, firstIndex, indexCount);
}

void DestroyGpuMesh(IDirect3DDevice8* device, GpuMesh* mesh) {
    if (device == nullptr || mesh == nullptr) return;
    Device* d = static_cast<Device*>(device);
    // Without the window the context is gone or going; it takes its objects with it.
    if (d->MakeCurrent()) {
        const GlApi& gl = d->gl();
        d->BindVertexArray(0);
        gl.glDeleteBuffers(1, &mesh->vertexBuffer);
        gl.glDeleteBuffers(1, &mesh->indexBuffer);
        gl.glDeleteVertexArrays(1, &mesh->vertexArray);
    }
    delete mesh;
}

}  // namespace d3d8
