// The OpenGL 3.3 core dialect of the device (gl_dialect.h): BGRA and packed _REV uploads with
// texture swizzles, BGRA read-back, the base vertex in the draw call, the first vertex's colour
// for flat shading (glProvokingVertex), glPolygonMode, and glClipControl where GL 4.5 or
// ARB_clip_control has it. Its buffer store is buffer_store_gl33.cpp.
#include "device_impl.h"

namespace d3d8 {

bool GlApi::LoadDialect(void* (*address)(const char* name)) {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3)) return false;
    // A non-null address proves nothing under GLX, so the version or the extension decides.
    if (major > 4 || (major == 4 && minor >= 5) || HasExtension("GL_ARB_clip_control"))
        glClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(address("glClipControl"));
    return true;
}

namespace dialect {

const char* ShaderPreamble() { return "#version 330 core\n"; }

bool HasClipControl(const GlApi& gl) { return gl.glClipControl != nullptr; }

void ClearDepth(const GlApi& gl, float z) { gl.glClearDepth(z); }

void DepthRange(const GlApi& gl, float minZ, float maxZ) { gl.glDepthRange(minZ, maxZ); }

GLenum Depth32Storage() { return GL_DEPTH_COMPONENT32; }

void PolygonMode(const GlApi& gl, DWORD fillMode) {
    static const GLenum kModes[] = {GL_POINT, GL_LINE, GL_FILL};
    gl.glPolygonMode(GL_FRONT_AND_BACK, kModes[fillMode - D3DFILL_POINT]);
}

void ReadPixels(const GlApi& gl, UINT width, UINT height, uint32_t* pixels) {
    gl.glReadPixels(0, 0, GLsizei(width), GLsizei(height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    pixels);
}

void SetSampling(const GlApi& api, const GlTexelFormat& gl) {
    api.glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, gl.swizzle);
}

bool UploadPlainLevel(const GlApi& api, const GlTexelFormat& gl, const texel::FormatInfo&,
                      GLint level, UINT width, UINT height, const uint8_t* texels) {
    // Direct3D's texels are the little-endian numbers GL's _REV packed types read as they are.
    api.glTexImage2D(GL_TEXTURE_2D, level, GLint(gl.internalFormat), GLsizei(width),
                     GLsizei(height), 0, gl.pixelFormat, gl.pixelType, texels);
    return true;
}

}  // namespace dialect

void Device::SetUpDialect() {
    if (gl_.glClipControl != nullptr) gl_.glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    gl_.glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex
}

void Device::TearDownDialect() {}

uintptr_t Device::StreamStart() const { return 0; }  // the base vertex goes with the draw

void Device::DrawIndices(GLenum mode, UINT startIndex, UINT indexCount) {
    if (dirty_ & (kDirtyStream | kDirtyIndices)) BindStreams(true);
    const UINT indexSize = indices_->indexSize();
    gl_.glDrawElementsBaseVertex(mode, GLsizei(indexCount),
                                 indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                                 reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize),
                                 GLint(baseVertexIndex_));
}

}  // namespace d3d8
