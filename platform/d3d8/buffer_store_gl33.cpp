// The OpenGL 3.3 dialect's half of BufferStore (gl_dialect.h): the bytes live in GL's buffer
// object alone, and a lock maps the locked range.
// What a mapping may be read for is the access it was made with: a write-only mapping may be
// write-combined or staging memory whose reads give anything. An index buffer's Unlock reads
// what was written (the largest index, which spares the draws their bounds check), so its locks
// always map for reading as well; a DISCARD lock of one first orphans the storage
// (glBufferData), which is what invalidating would have done, as GL refuses to read a mapping
// made with GL_MAP_INVALIDATE_BUFFER_BIT. Vertex buffers, whose bytes nothing reads back, map a
// DISCARD write-only and invalidated.
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "device_impl.h"

namespace d3d8 {
namespace {

// A large range being written for the first time is fresh memory: ask for huge pages, so
// filling it takes a fault per 2 MiB rather than per 4 KiB. The mapping is in this process;
// where it is device memory rather than plain pages the advice is refused and nothing changes.
void AdviseHugePages(uint8_t* at, size_t length) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (length < 4 * kHuge) return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t last = (reinterpret_cast<uintptr_t>(at) + length) & ~(kHuge - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)at;
    (void)length;
#endif
}

GLenum StorageUsage(DWORD usage) {
    return (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
}

}  // namespace

HRESULT BufferStore::Allocate() {
    const GlApi& gl = device->gl();
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    gl.glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), nullptr, StorageUsage(usage));
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return gl.glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_OUTOFVIDEOMEMORY;
}

uint8_t* BufferStore::Map() {
    const GlApi& gl = device->gl();
    GLbitfield access = GL_MAP_READ_BIT | GL_MAP_WRITE_BIT;
    if (lockReadOnly) access = GL_MAP_READ_BIT;
    if (discarded && !indices) access = GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT;
    gl.DropErrors();
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    if (discarded && indices)
        gl.glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(size), nullptr, StorageUsage(usage));
    void* at = gl.glMapBufferRange(GL_COPY_WRITE_BUFFER, GLintptr(lockOffset), GLsizeiptr(lockSize),
                                   access);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    uint8_t* bytes = static_cast<uint8_t*>(at);
    if (bytes != nullptr && !lockReadOnly) AdviseHugePages(bytes, lockSize);
    return bytes;
}

bool BufferStore::Unmap(const uint8_t*) {
    const GlApi& gl = device->gl();
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    const GLboolean kept = gl.glUnmapBuffer(GL_COPY_WRITE_BUFFER);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return kept == GL_TRUE;
}

const uint8_t* BufferStore::MapForReading(UINT offset, UINT length) const {
    const GlApi& gl = device->gl();
    gl.glBindBuffer(GL_COPY_READ_BUFFER, name);
    void* at = gl.glMapBufferRange(GL_COPY_READ_BUFFER, GLintptr(offset), GLsizeiptr(length),
                                   GL_MAP_READ_BIT);
    if (at == nullptr) gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return static_cast<const uint8_t*>(at);
}

void BufferStore::UnmapAfterReading() const {
    const GlApi& gl = device->gl();
    gl.glUnmapBuffer(GL_COPY_READ_BUFFER);
    gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
}

}  // namespace d3d8
