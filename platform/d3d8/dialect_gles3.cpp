// The OpenGL ES 3.0 dialect of the device, as WebGL 2 has it (gl_dialect.h): texels expanded to
// RGBA bytes from their texel table row, RGBA read-back, the base vertex through the attribute
// pointers, flat shading and 16-bit indices holding 0xFFFF through rewritten copies of the
// indices, glClearDepthf and glDepthRangef, float D32. Its buffer store is
// buffer_store_gles3.cpp.
#include <cstring>
#include <vector>

#include "device_impl.h"

namespace d3d8 {

bool GlApi::LoadDialect(void* (*)(const char* name)) {
    GLint major = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    return major >= 3;
}

namespace dialect {
namespace {

uint8_t Scale(uint32_t value, uint32_t largest) {
    return uint8_t((value * 255 + largest / 2) / largest);
}

// One channel of a texel read as its little-endian number, as GL would sample it from the
// OpenGL 3.3 dialect's upload: scaled to a byte, 0 for a colour (255 for alpha) not stored.
uint8_t Expand(uint32_t texel, texel::Channel channel, uint8_t absent) {
    if (channel.bits == 0) return absent;
    const uint32_t largest = (uint32_t(1) << channel.bits) - 1;
    return Scale((texel >> channel.shift) & largest, largest);
}

}  // namespace

const char* ShaderPreamble() {
    return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
}

bool HasClipControl(const GlApi&) { return false; }  // ES has none

void ClearDepth(const GlApi& gl, float z) { gl.glClearDepthf(z); }

void DepthRange(const GlApi& gl, float minZ, float maxZ) { gl.glDepthRangef(minZ, maxZ); }

// ES has no 32-bit integer depth; the float one keeps at least as many bits.
GLenum Depth32Storage() { return GL_DEPTH_COMPONENT32F; }

void PolygonMode(const GlApi&, DWORD) {}  // only SOLID is accepted (kTraits.polygonMode)

void ReadPixels(const GlApi& gl, UINT width, UINT height, uint32_t* pixels) {
    // ES reads RGBA bytes (BGRA is not a read format there): r, g, b, a in memory, turned into
    // 0xAARRGGBB.
    gl.glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    for (size_t i = 0; i < size_t(width) * height; i++) {
        uint8_t bytes[4];
        std::memcpy(bytes, &pixels[i], 4);
        pixels[i] = uint32_t(bytes[3]) << 24 | uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 |
                    bytes[2];
    }
}

void SetSampling(const GlApi&, const GlTexelFormat&) {}  // no swizzles: the texels are expanded

bool UploadPlainLevel(const GlApi& api, const GlTexelFormat&, const texel::FormatInfo& row,
                      GLint level, UINT width, UINT height, const uint8_t* texels) {
    const size_t bytes = row.bytesPerBlock;
    if (texel::IsBlockCompressed(row) || bytes == 0 || bytes > 4) return false;
    const size_t count = size_t(width) * height;
    std::vector<uint8_t> rgba(count * 4);
    for (size_t i = 0; i < count; i++) {
        uint32_t texel = 0;
        for (size_t b = 0; b < bytes; b++) texel |= uint32_t(texels[i * bytes + b]) << (8 * b);
        rgba[i * 4] = Expand(texel, row.red, 0);
        rgba[i * 4 + 1] = Expand(texel, row.green, 0);
        rgba[i * 4 + 2] = Expand(texel, row.blue, 0);
        rgba[i * 4 + 3] = Expand(texel, row.alpha, 255);
    }
    api.glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
    return true;
}

}  // namespace dialect

void Device::SetUpDialect() {
    // No clip control (clip depth is folded into the matrix) and no provoking vertex: flat
    // shading rotates the indices instead (DrawRewritten).
#if !defined(__EMSCRIPTEN__)
    // WebGL 2 always restarts at the largest index; ES 3.0 only when asked. Asked here, so the
    // native ES build draws as the browser does.
    gl_.glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
#endif
    gl_.glGenBuffers(1, &rewritten_.buffer);
}

void Device::TearDownDialect() {
    if (rewritten_.buffer != 0) gl_.glDeleteBuffers(1, &rewritten_.buffer);
}

// No base vertex in ES draws: the attributes start base vertices on.
uintptr_t Device::StreamStart() const { return uintptr_t(baseVertexIndex_) * streamStride_; }

void Device::DrawIndices(GLenum mode, UINT startIndex, UINT indexCount) {
    const bool flat = VariantColorMode(currentVariant_) == 2;
    if (DrawRewritten(mode, startIndex, indexCount, flat)) return;
    if (dirty_ & (kDirtyStream | kDirtyIndices)) BindStreams(true);
    const UINT indexSize = indices_->indexSize();
    gl_.glDrawElements(mode, GLsizei(indexCount),
                       indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize));
}

bool Device::DrawRewritten(GLenum mode, UINT startIndex, UINT indexCount, bool flat) {
    const bool restart = indices_->RestartsIn(startIndex, indexCount);
    if (!flat && !restart) return false;
    if (dirty_ & kDirtyStream) BindStreams(false);
    const GLenum drawn = flat ? GLenum(GL_TRIANGLES) : mode;
    Rewritten& held = rewritten_;
    if (held.from == indices_ && held.writeStamp == indices_->writeStamp() && held.mode == mode &&
        held.startIndex == startIndex && held.indexCount == indexCount && held.flat == flat) {
        // The same indices as last time: what the buffer holds is still right.
        if (!held.bound) gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, held.buffer);
        held.bound = true;
        dirty_ |= kDirtyIndices;  // the index buffer is not the vertex array's any more
        gl_.glDrawElements(drawn, GLsizei(held.indices.size()), GL_UNSIGNED_INT, nullptr);
        return true;
    }
    const uint8_t* bytes = indices_->bytes() + size_t(startIndex) * indices_->indexSize();
    auto index = [&](UINT i) -> uint32_t {
        if (indices_->indexSize() == 2) {
            uint16_t v;
            std::memcpy(&v, bytes + size_t(i) * 2, 2);
            return v;
        }
        uint32_t v;
        std::memcpy(&v, bytes + size_t(i) * 4, 4);
        return v;
    };
    held.indices.clear();
    if (!flat) {
        held.indices.reserve(indexCount);
        for (UINT i = 0; i < indexCount; i++) held.indices.push_back(index(i));
    } else {
        // Triangle t's colour comes from its first vertex in Direct3D (the first of a list's
        // three, vertex t of a strip, vertex t + 1 of a fan), from its last in ES: each becomes
        // a list triangle that ends with that vertex, turned the same way round.
        const UINT triangles = mode == GL_TRIANGLES ? indexCount / 3 : indexCount - 2;
        held.indices.reserve(size_t(triangles) * 3);
        for (UINT t = 0; t < triangles; t++) {
            uint32_t a, b, c;  // the triangle as GL winds it, its colour vertex last
            if (mode == GL_TRIANGLES) {
                a = index(3 * t + 1), b = index(3 * t + 2), c = index(3 * t);
            } else if (mode == GL_TRIANGLE_STRIP) {
                // Odd triangles of a strip are wound (t + 1, t, t + 2).
                if (t % 2 == 0)
                    a = index(t + 1), b = index(t + 2), c = index(t);
                else
                    a = index(t + 2), b = index(t + 1), c = index(t);
            } else {
                a = index(t + 2), b = index(0), c = index(t + 1);
            }
            held.indices.push_back(a);
            held.indices.push_back(b);
            held.indices.push_back(c);
        }
    }
    // The vertex array's element buffer becomes ours; the next draw that is not rewritten binds
    // the index buffer again.
    if (!held.bound) gl_.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, held.buffer);
    gl_.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(held.indices.size() * sizeof(uint32_t)),
                     held.indices.data(), GL_STREAM_DRAW);
    held.from = indices_;
    held.writeStamp = indices_->writeStamp();
    held.mode = mode;
    held.startIndex = startIndex;
    held.indexCount = indexCount;
    held.flat = flat;
    held.bound = true;
    dirty_ |= kDirtyIndices;
    gl_.glDrawElements(drawn, GLsizei(held.indices.size()), GL_UNSIGNED_INT, nullptr);
    return true;
}

bool IndexBuffer::RestartsIn(UINT first, UINT indexCount) const {
    // A 32-bit restart index selects no vertex a buffer can hold: IndicesBelow refuses it.
    if (format_ != D3DFMT_INDEX16) return false;
    if (largest_ != kUnknownLargest && largest_ < 0xffffu) return false;
    return LargestIn(store_.copy.get() + size_t(first) * 2, indexCount) == 0xffffu;
}

}  // namespace d3d8
