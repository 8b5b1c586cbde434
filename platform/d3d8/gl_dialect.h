// The device's GL dialect seam: what the device does differently on OpenGL 3.3 core and on
// OpenGL ES 3.0 as WebGL 2 has it. The device's logic (device.cpp, pipeline.cpp, buffers.cpp,
// texture.cpp, render_states.cpp) is written once, for both, and hands each of the operations
// below to the dialect the build chose (gl_dialect_config.h, from platform/d3d8's CMake):
//   OpenGL 3.3 core:     dialect_gl33.cpp,  buffer_store_gl33.cpp
//   OpenGL ES 3.0/WebGL: dialect_gles3.cpp, buffer_store_gles3.cpp
// Each dialect file defines every function declared here, and the members of device_impl.h's
// classes marked as the dialect's; a missing one fails the link. The class layouts are the same
// in both dialects. What ES lacks and how the device does without it:
//   - no glMapBufferRange in WebGL 2: each buffer keeps a copy of its bytes; Lock hands out the
//     copy, Unlock sends the locked range with glBufferSubData, the index checks read the copy;
//   - no BGRA or packed _REV uploads and no texture swizzles: plain texels are expanded to RGBA
//     bytes from their texel table row at UnlockRect; the back buffer is read back as RGBA;
//   - no base vertex in draws: it moves the attribute pointers; no provoking vertex: flat
//     triangles go through a copy of their indices turned to end on Direct3D's colour vertex,
//     as do 16-bit indices holding 0xFFFF, which WebGL 2 always takes as a restart;
//   - no polygon mode (FILLMODE SOLID only), no clip control (clip depth folded into the
//     matrix), glClearDepthf and glDepthRangef, no 32-bit integer depth (D32 is float there).
#ifndef VARNELLE_D3D8_GL_DIALECT_H
#define VARNELLE_D3D8_GL_DIALECT_H

#include <d3d8.h>

#include <cstdint>

#include "gl_api.h"
#include "gl_dialect_config.h"
#include "texel/formats.h"

namespace d3d8 {

struct GlTexelFormat;

namespace dialect {

// What the tables written once for both dialects need to know before any context exists.
struct Traits {
    bool polygonMode;        // FILLMODE POINT and WIREFRAME can be drawn
    bool baseVertexInDraws;  // the draw call takes the base vertex (else the pointers move)
};
constexpr Traits kTraits = {!VARNELLE_D3D8_GLES, !VARNELLE_D3D8_GLES};

// The first line(s) of every shader: the GLSL version and, for ES, its precisions.
const char* ShaderPreamble();
// True when clip depth 0..w reaches GL as it is (glClipControl); else the matrix folds it in.
bool HasClipControl(const GlApi& gl);

void ClearDepth(const GlApi& gl, float z);
void DepthRange(const GlApi& gl, float minZ, float maxZ);
// The renderbuffer storage for 32 bits of depth (the other depth formats are the same on both).
GLenum Depth32Storage();
// FILLMODE's value as GL's polygon mode (only SOLID reaches an ES dialect).
void PolygonMode(const GlApi& gl, DWORD fillMode);

// Reads the bound framebuffer's width x height pixels, GL's rows in GL's order, as 0xAARRGGBB.
void ReadPixels(const GlApi& gl, UINT width, UINT height, uint32_t* pixels);

// Makes the bound texture sample as `gl`'s row says (its swizzle, where the dialect has one).
void SetSampling(const GlApi& api, const GlTexelFormat& gl);
// Sends one plain (not block-compressed) level of the bound texture: `texels` in `row`'s layout,
// width x height of them, rows packed. False when the layout cannot be sent.
bool UploadPlainLevel(const GlApi& api, const GlTexelFormat& gl, const texel::FormatInfo& row,
                      GLint level, UINT width, UINT height, const uint8_t* texels);

}  // namespace dialect
}  // namespace d3d8

#endif
