// IDirect3DVertexBuffer8 and IDirect3DIndexBuffer8 on GL buffer objects.
// Implemented: every pool (DEFAULT, MANAGED, SYSTEMMEM) and the usages WRITEONLY, DYNAMIC,
// SOFTWAREPROCESSING and DONOTCLIP, which change nothing here; flexible-vertex-format buffers of
// the formats the device draws (FvfStride) and plain ones (FVF 0); 16- and 32-bit indices;
// Lock of a byte range (offset 0 and size 0: the whole buffer; size 0 with an offset: from the
// offset to the end) with READONLY, DISCARD, NOOVERWRITE, NOSYSLOCK; GetDesc.
// Decided: the bytes live in our own copy whatever the pool, Lock hands out a pointer into it
// and Unlock sends the locked range to GL (the first time, the whole buffer): the data reaches
// GL once per Unlock and never at draw time; a READONLY lock sends nothing. A buffer holds one
// reference on its device; a buffer released while bound drops out of its binding.
// Refused with D3DERR_INVALIDCALL: a range past the end, a second Lock before Unlock, Unlock
// without Lock, READONLY with DISCARD, unknown lock flags, usages and pools, an empty buffer,
// a vertex format the device cannot draw, an index format other than INDEX16/INDEX32.
#include <cstring>
#include <new>

#include "device_impl.h"

namespace d3d8 {
namespace {

const DWORD kBufferUsages =
    D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP;
const DWORD kLockFlags = D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE |
                         D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;
const DWORD kKnownFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

}  // namespace

UINT FvfStride(DWORD fvf) {
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || (fvf & ~kKnownFvf) != 0) return 0;
    UINT stride = 12;
    if (fvf & D3DFVF_NORMAL) stride += 12;
    if (fvf & D3DFVF_DIFFUSE) stride += 4;
    if (fvf & D3DFVF_TEX1) stride += 8;
    return stride;
}

HRESULT BufferStore::Initialize(Device* owner, UINT length, DWORD usageFlags, D3DPOOL memoryPool) {
    if (length == 0 || (usageFlags & ~kBufferUsages) != 0) return D3DERR_INVALIDCALL;
    if (memoryPool != D3DPOOL_DEFAULT && memoryPool != D3DPOOL_MANAGED &&
        memoryPool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (!owner->MakeCurrent()) return D3DERR_INVALIDCALL;
    bytes.reset(new (std::nothrow) uint8_t[length]());
    if (!bytes) return E_OUTOFMEMORY;
    owner->gl().glGenBuffers(1, &name);
    if (name == 0) return D3DERR_OUTOFVIDEOMEMORY;
    device = owner;
    device->AddRef();
    size = length;
    usage = usageFlags;
    pool = memoryPool;
    return D3D_OK;
}

void BufferStore::Destroy() {
    if (device == nullptr) return;
    // Without the window the context is gone or going; it takes its objects with it.
    if (name != 0 && device->MakeCurrent()) device->gl().glDeleteBuffers(1, &name);
    device->Release();
    device = nullptr;
}

HRESULT BufferStore::Lock(UINT offset, UINT sizeToLock, BYTE** data, DWORD flags) {
    if (data == nullptr) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (locked || (flags & ~kLockFlags) != 0) return D3DERR_INVALIDCALL;
    if ((flags & D3DLOCK_READONLY) && (flags & D3DLOCK_DISCARD)) return D3DERR_INVALIDCALL;
    if (offset >= size) return D3DERR_INVALIDCALL;
    if (sizeToLock == 0) sizeToLock = size - offset;
    if (sizeToLock > size - offset) return D3DERR_INVALIDCALL;
    locked = true;
    lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    discarded = (flags & D3DLOCK_DISCARD) != 0;
    lockOffset = offset;
    lockSize = sizeToLock;
    *data = bytes.get() + offset;
    return D3D_OK;
}

HRESULT BufferStore::Unlock(bool* wrote) {
    *wrote = false;
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    if (lockReadOnly) return D3D_OK;
    if (!device->MakeCurrent()) return D3DERR_INVALIDCALL;
    const GlApi& gl = device->gl();
    // Earlier errors are not this upload's; drop them so the check below means something.
    for (int i = 0; i < 16 && gl.glGetError() != GL_NO_ERROR; i++) {
    }
    // The copy-write target leaves the vertex array's element buffer and the array buffer alone.
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    if (!onGl || discarded || (lockOffset == 0 && lockSize == size)) {
        gl.glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), bytes.get(),
                        (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
        onGl = true;
    } else {
        gl.glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(lockOffset), GLsizeiptr(lockSize),
                           bytes.get() + lockOffset);
    }
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    device->CountUpload();
    *wrote = true;
    if (gl.glGetError() != GL_NO_ERROR) {
        onGl = false;  // GL may hold nothing now: the next Unlock sends the whole buffer
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

// Vertex buffers.

HRESULT VertexBuffer::Create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (fvf != 0 && (FvfStride(fvf) == 0 || length < FvfStride(fvf))) return D3DERR_INVALIDCALL;
    VertexBuffer* made = new (std::nothrow) VertexBuffer;
    if (made == nullptr) return E_OUTOFMEMORY;
    const HRESULT status = made->store_.Initialize(device, length, usage, pool);
    if (FAILED(status)) {
        made->Release();
        return status;
    }
    made->fvf_ = fvf;
    *buffer = made;
    return D3D_OK;
}

VertexBuffer::~VertexBuffer() {
    if (store_.device != nullptr) store_.device->ForgetBuffer(this);
    store_.Destroy();
}

HRESULT VertexBuffer::GetDevice(IDirect3DDevice8** device) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    store_.device->AddRef();
    *device = store_.device;
    return D3D_OK;
}

HRESULT VertexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) {
    return store_.Lock(offsetToLock, sizeToLock, data, flags);
}

HRESULT VertexBuffer::Unlock() {
    bool wrote = false;
    return store_.Unlock(&wrote);
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_VERTEXDATA;
    desc->Type = D3DRTYPE_VERTEXBUFFER;
    desc->Usage = store_.usage;
    desc->Pool = store_.pool;
    desc->Size = store_.size;
    desc->FVF = fvf_;
    return D3D_OK;
}

// Index buffers.

HRESULT IndexBuffer::Create(Device* device, UINT length, DWORD usage, D3DFORMAT format,
                            D3DPOOL pool, IDirect3DIndexBuffer8** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if (length < (format == D3DFMT_INDEX16 ? 2u : 4u)) return D3DERR_INVALIDCALL;
    IndexBuffer* made = new (std::nothrow) IndexBuffer;
    if (made == nullptr) return E_OUTOFMEMORY;
    const HRESULT status = made->store_.Initialize(device, length, usage, pool);
    if (FAILED(status)) {
        made->Release();
        return status;
    }
    made->format_ = format;
    *buffer = made;
    return D3D_OK;
}

IndexBuffer::~IndexBuffer() {
    if (store_.device != nullptr) store_.device->ForgetBuffer(this);
    store_.Destroy();
}

HRESULT IndexBuffer::GetDevice(IDirect3DDevice8** device) {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    store_.device->AddRef();
    *device = store_.device;
    return D3D_OK;
}

HRESULT IndexBuffer::Lock(UINT offsetToLock, UINT sizeToLock, BYTE** data, DWORD flags) {
    return store_.Lock(offsetToLock, sizeToLock, data, flags);
}

HRESULT IndexBuffer::Unlock() {
    const UINT offset = store_.lockOffset, size = store_.lockSize;
    const bool whole = store_.discarded || (offset == 0 && size == store_.size);
    bool wrote = false;
    const HRESULT status = store_.Unlock(&wrote);
    if (wrote) {
        // Indices partly covered by the range count whole: the largest is an upper bound.
        const UINT first = offset / indexSize();
        const UINT last = (offset + size + indexSize() - 1) / indexSize();
        if (whole) {
            largest_ = LargestIn(0, count());
        } else {
            const uint32_t largest = LargestIn(first, last - first);
            if (largest > largest_) largest_ = largest;
        }
    }
    return status;
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    if (desc == nullptr) return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_INDEXBUFFER;
    desc->Usage = store_.usage;
    desc->Pool = store_.pool;
    desc->Size = store_.size;
    return D3D_OK;
}

uint32_t IndexBuffer::LargestIn(UINT firstIndex, UINT indexCount) const {
    uint32_t largest = 0;
    const uint8_t* at = store_.bytes.get() + size_t(firstIndex) * indexSize();
    if (format_ == D3DFMT_INDEX16) {
        for (UINT i = 0; i < indexCount; i++) {
            uint16_t v;
            std::memcpy(&v, at + size_t(i) * 2, 2);
            if (v > largest) largest = v;
        }
    } else {
        for (UINT i = 0; i < indexCount; i++) {
            uint32_t v;
            std::memcpy(&v, at + size_t(i) * 4, 4);
            if (v > largest) largest = v;
        }
    }
    return largest;
}

bool IndexBuffer::IndicesBelow(UINT first, UINT indexCount, UINT base, UINT vertexCount) const {
    if (base >= vertexCount) return false;
    const uint64_t limit = uint64_t(vertexCount) - base;  // every index must be below this
    if (uint64_t(largest_) < limit) return true;
    return uint64_t(LargestIn(first, indexCount)) < limit;
}

}  // namespace d3d8
