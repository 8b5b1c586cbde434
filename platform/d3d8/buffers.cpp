// IDirect3DVertexBuffer8 and IDirect3DIndexBuffer8 on GL buffer objects.
// Implemented: every pool (DEFAULT, MANAGED, SYSTEMMEM) and the usages WRITEONLY, DYNAMIC,
// SOFTWAREPROCESSING and DONOTCLIP, which change nothing here; flexible-vertex-format buffers of
// the formats the device draws (FvfStride) and plain ones (FVF 0); 16- and 32-bit indices;
// Lock of a byte range (offset 0 and size 0: the whole buffer; size 0 with an offset: from the
// offset to the end) with READONLY, DISCARD, NOOVERWRITE, NOSYSLOCK; GetDesc.
// Decided: the bytes live in the GL buffer alone whatever the pool. Lock maps the locked range
// (READONLY for reading only, otherwise for reading and writing; DISCARD first gives the buffer
// new storage) and hands out GL's memory; Unlock unmaps it, so the data reaches GL once per
// Unlock, without a copy, and never at draw time. An index buffer learns the largest index
// written while it is still mapped at Unlock (so its locks always map for reading too: what a
// write-only mapping reads back is undefined), the one place every caller's indices pass (D3DX's meshes
// reach the device through this interface alone, and a draw's range is not taken on trust); a
// draw past it reads back the indices it uses. A new buffer's contents are undefined until
// written, as on the platform. A buffer holds one reference on its device; a buffer released
// while bound drops out of its binding.
// Refused with D3DERR_INVALIDCALL: a range past the end, a second Lock before Unlock, Unlock
// without Lock, READONLY with DISCARD, unknown lock flags, usages and pools, an empty buffer,
// a vertex format the device cannot draw, an index format other than INDEX16/INDEX32, a Lock
// once the device's window is gone.
// ES 3.0 as WebGL 2 has it has no glMapBufferRange: there each buffer keeps a copy of its
// bytes in memory, made (zeroed) with the buffer. Lock hands out the copy, Unlock sends the
// locked range with glBufferSubData (a DISCARD too: the rest stays as it was), a READONLY lock
// sends nothing, and the index checks read the copy. The copy costs the buffer's size in memory
// again; in the browser GL's own copy lives outside the program's memory. Each dialect's half is
// its buffer_store_*.cpp (gl_dialect.h); what is checked, and what a lock records, is here.
#include <cstring>
#include <new>

#include "device_impl.h"
#include "vertex/format.h"

namespace d3d8 {
namespace {

const DWORD kBufferUsages = D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC | D3DUSAGE_SOFTWAREPROCESSING |
                            D3DUSAGE_DONOTCLIP;
const DWORD kLockFlags = D3DLOCK_READONLY | D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE |
                         D3DLOCK_NOSYSLOCK | D3DLOCK_NO_DIRTY_UPDATE;

}  // namespace

UINT FvfStride(DWORD fvf) { return vertex::LayoutOf(fvf).stride; }

HRESULT BufferStore::Initialize(Device* owner, UINT length, DWORD usageFlags, D3DPOOL memoryPool,
                                bool isIndices) {
    if (length == 0 || (usageFlags & ~kBufferUsages) != 0) return D3DERR_INVALIDCALL;
    if (memoryPool != D3DPOOL_DEFAULT && memoryPool != D3DPOOL_MANAGED &&
        memoryPool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    if (!owner->MakeCurrent()) return D3DERR_INVALIDCALL;
    owner->gl().glGenBuffers(1, &name);
    if (name == 0) return D3DERR_OUTOFVIDEOMEMORY;
    device = owner;
    device->AddRef();
    size = length;
    usage = usageFlags;
    pool = memoryPool;
    indices = isIndices;
    // Storage for the whole buffer now, written later through Lock.
    device->gl().DropErrors();
    return Allocate();
}

void BufferStore::Destroy() {
    if (device == nullptr) return;
    // Without the window the context is gone or going; it takes its objects with it. Deleting a
    // mapped buffer unmaps it.
    if (name != 0 && device->MakeCurrent()) device->gl().glDeleteBuffers(1, &name);
    mapped = nullptr;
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
    if (!device->MakeCurrent()) return D3DERR_INVALIDCALL;
    lockReadOnly = (flags & D3DLOCK_READONLY) != 0;
    discarded = (flags & D3DLOCK_DISCARD) != 0;
    lockOffset = offset;
    lockSize = sizeToLock;
    mapped = Map();
    if (mapped == nullptr) return D3DERR_INVALIDCALL;
    locked = true;
    *data = mapped;
    return D3D_OK;
}

HRESULT BufferStore::Unlock(bool* wrote, const std::function<void(const uint8_t*)>& inspect) {
    *wrote = false;
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    const uint8_t* at = mapped;
    mapped = nullptr;
    // Without the window the context, and the mapping with it, is gone.
    if (!device->MakeCurrent()) return D3DERR_INVALIDCALL;
    if (!lockReadOnly && inspect) inspect(at);
    const bool kept = Unmap(at);
    if (lockReadOnly) return D3D_OK;
    device->CountUpload();
    *wrote = true;
    // False: the buffer's contents were lost while it was mapped; it must be filled again.
    return kept ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

template <class Interface, D3DRESOURCETYPE kType, class Calls>
template <class Made>
HRESULT BufferObject<Interface, kType, Calls>::Make(Device* device, UINT length, DWORD usage,
                                                    D3DPOOL pool, Made** made) {
    *made = new (std::nothrow) Made;
    if (*made == nullptr) return E_OUTOFMEMORY;
    const HRESULT status = (*made)->store_.Initialize(device, length, usage, pool,
                                                      kType == D3DRTYPE_INDEXBUFFER);
    if (FAILED(status)) {
        (*made)->Release();
        *made = nullptr;
    }
    return status;
}

// Vertex buffers.

HRESULT VertexBuffer::Create(Device* device, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (fvf != 0 && (FvfStride(fvf) == 0 || length < FvfStride(fvf))) return D3DERR_INVALIDCALL;
    VertexBuffer* made = nullptr;
    const HRESULT status = Make(device, length, usage, pool, &made);
    if (FAILED(status)) return status;
    made->fvf_ = fvf;
    *buffer = made;
    return D3D_OK;
}

VertexBuffer::~VertexBuffer() {
    if (store_.device != nullptr) store_.device->ForgetBuffer(this);
    store_.Destroy();
}

HRESULT VertexBuffer::Unlock() {
    return diagnostics::Guarded("IDirect3DVertexBuffer8::Unlock", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    bool wrote = false;
                                    return store_.Unlock(&wrote);
                                });
}

HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
    return diagnostics::Guarded("IDirect3DVertexBuffer8::GetDesc", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (desc == nullptr) return D3DERR_INVALIDCALL;
                                    desc->Format = D3DFMT_VERTEXDATA;
                                    desc->Type = D3DRTYPE_VERTEXBUFFER;
                                    desc->Usage = store_.usage;
                                    desc->Pool = store_.pool;
                                    desc->Size = store_.size;
                                    desc->FVF = fvf_;
                                    return D3D_OK;
                                });
}

// Index buffers.

HRESULT IndexBuffer::Create(Device* device, UINT length, DWORD usage, D3DFORMAT format,
                            D3DPOOL pool, IDirect3DIndexBuffer8** buffer) {
    if (buffer == nullptr) return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if (length < (format == D3DFMT_INDEX16 ? 2u : 4u)) return D3DERR_INVALIDCALL;
    IndexBuffer* made = nullptr;
    const HRESULT status = Make(device, length, usage, pool, &made);
    if (FAILED(status)) return status;
    made->format_ = format;
    *buffer = made;
    return D3D_OK;
}

IndexBuffer::~IndexBuffer() {
    if (store_.device != nullptr) store_.device->ForgetBuffer(this);
    store_.Destroy();
}

HRESULT IndexBuffer::Unlock() {
    return diagnostics::Guarded(
        "IDirect3DIndexBuffer8::Unlock", diagnostics::Call::Method, [&]() -> HRESULT {
            const UINT offset = store_.lockOffset, size = store_.lockSize;
            const bool wholeBuffer = offset == 0 && size == store_.size;
            const bool discarded = store_.discarded;
            const UINT unit = indexSize();
            // The largest index written, read while still mapped; unknown when an index lies partly
            // outside the range (an odd offset or length), as its other bytes are not mapped.
            uint32_t largest = kUnknownLargest;
            bool wrote = false;
            const HRESULT status = store_.Unlock(&wrote, [&](const uint8_t* at) {
                const bool straddles = offset % unit != 0 ||
                                       (size % unit != 0 && offset + size != store_.size);
                if (!straddles) largest = LargestIn(at, size / unit);
            });
            if (!wrote) return status;
            writeStamp_ = store_.device->uploads();
            if (FAILED(status)) {
                largest_ = kUnknownLargest;
            } else if (wholeBuffer) {
                largest_ = largest;
            } else if (discarded || largest == kUnknownLargest || largest_ == kUnknownLargest) {
                largest_ = kUnknownLargest;  // after DISCARD the rest of the buffer is undefined
            } else if (largest > largest_) {
                largest_ = largest;
            }
            return status;
        });
}

HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
    return diagnostics::Guarded("IDirect3DIndexBuffer8::GetDesc", diagnostics::Call::Method,
                                [&]() -> HRESULT {
                                    if (desc == nullptr) return D3DERR_INVALIDCALL;
                                    desc->Format = format_;
                                    desc->Type = D3DRTYPE_INDEXBUFFER;
                                    desc->Usage = store_.usage;
                                    desc->Pool = store_.pool;
                                    desc->Size = store_.size;
                                    return D3D_OK;
                                });
}

uint32_t IndexBuffer::LargestIn(const uint8_t* at, UINT indexCount) const {
    uint32_t largest = 0;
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
    // Some index in the buffer is too large; it may lie outside what this draw reads. Rare:
    // read the drawn indices back from GL.
    const uint8_t* at = store_.MapForReading(first * indexSize(), indexCount * indexSize());
    if (at == nullptr) return false;
    const uint32_t largest = LargestIn(at, indexCount);
    store_.UnmapAfterReading();
    return uint64_t(largest) < limit;
}

}  // namespace d3d8
