// The OpenGL ES 3.0 dialect's half of BufferStore (gl_dialect.h). WebGL 2 cannot map a buffer:
// each keeps a copy of its bytes, made (zeroed) with it; a lock hands out the copy and Unlock
// sends the locked range with glBufferSubData. After DISCARD too only the locked range is sent:
// the rest keeps its old bytes in GL as in the copy (undefined for the program either way), so
// the index checks, which read the copy, see what GL draws.
#include <new>

#include "device_impl.h"

namespace d3d8 {

HRESULT BufferStore::Allocate() {
    const GlApi& gl = device->gl();
    GLenum target = GL_COPY_WRITE_BUFFER;
    // WebGL 2 gives a buffer its kind at its first binding, and one first bound as a copy
    // target can never hold indices: an index buffer is first bound as the element buffer
    // (the vertex array's, which the next draw binds back).
    if (indices) {
        target = GL_ELEMENT_ARRAY_BUFFER;
        device->ElementBufferRebound();
    }
    gl.glBindBuffer(target, name);
    gl.glBufferData(target, GLsizeiptr(size), nullptr,
                    (usage & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    if (target == GL_COPY_WRITE_BUFFER) gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    if (gl.glGetError() != GL_NO_ERROR) return D3DERR_OUTOFVIDEOMEMORY;
    copy.reset(new (std::nothrow) uint8_t[size]());
    return copy ? D3D_OK : E_OUTOFMEMORY;
}

uint8_t* BufferStore::Map() { return copy.get() + lockOffset; }

bool BufferStore::Unmap(const uint8_t* at) {
    if (lockReadOnly) return true;
    const GlApi& gl = device->gl();
    gl.DropErrors();
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    gl.glBufferSubData(GL_COPY_WRITE_BUFFER, GLintptr(lockOffset), GLsizeiptr(lockSize), at);
    gl.glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    return gl.glGetError() == GL_NO_ERROR;
}

const uint8_t* BufferStore::MapForReading(UINT offset, UINT) const { return copy.get() + offset; }

void BufferStore::UnmapAfterReading() const {}

}  // namespace d3d8
