// The OpenGL entry points the device calls, fetched from the current context rather than linked
// (GlContext's loader gives the addresses: SDL's on Linux, our own table of WebGL's in the
// browser). The list holds exactly what the device calls: an entry point it never uses must not
// be able to fail device creation. A null address fails Load, but under GLX any gl* name has a
// non-null address whether the context implements it or not, so the context's version decides.
//
// Two dialects, chosen at build time (gl_dialect_config.h): OpenGL 3.3 core, and OpenGL ES 3.0
// as WebGL 2 offers it. The ES build compiles against the ES headers, so a desktop-only call or
// enum in the shared code fails to compile there. The headers and each dialect's own entry
// points are chosen here; what the device does differently on each is behind gl_dialect.h.
#ifndef VARNELLE_D3D8_GL_API_H
#define VARNELLE_D3D8_GL_API_H

#include "gl_dialect_config.h"

#if VARNELLE_D3D8_GLES
#if !defined(__EMSCRIPTEN__)
// On Linux the entry points come from the context, never from a link with libGLESv2.
#define GL_GLES_PROTOTYPES 0
#endif
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>  // the S3TC formats of EXT_texture_compression_s3tc / WEBGL_compressed_texture_s3tc
// How the texel rows of texture.cpp say a format goes to a desktop GL. ES has no such upload
// formats: there these values are never handed to GL (the ES dialect expands texels from the
// texel table's rows instead).
#define GL_BGR 0x80E0
#define GL_BGRA 0x80E1
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#define GL_UNSIGNED_SHORT_4_4_4_4_REV 0x8365
#define GL_UNSIGNED_SHORT_1_5_5_5_REV 0x8366
#else
#include <GL/glcorearb.h>
#endif

namespace d3d8 {

// X(name, prototype type). One list for the struct, its loader and anything that wraps the
// table, so that none of them can drift apart.
#define VARNELLE_GL_REQUIRED(X)                                                            \
    X(glGetError, PFNGLGETERRORPROC)                                                       \
    X(glGetStringi, PFNGLGETSTRINGIPROC)                                                   \
    X(glGetIntegerv, PFNGLGETINTEGERVPROC)                                                 \
    X(glEnable, PFNGLENABLEPROC)                                                           \
    X(glDisable, PFNGLDISABLEPROC)                                                         \
    X(glViewport, PFNGLVIEWPORTPROC)                                                       \
    X(glScissor, PFNGLSCISSORPROC)                                                         \
    X(glClearColor, PFNGLCLEARCOLORPROC)                                                   \
    X(glClearStencil, PFNGLCLEARSTENCILPROC)                                               \
    X(glClear, PFNGLCLEARPROC)                                                             \
    X(glDepthMask, PFNGLDEPTHMASKPROC)                                                     \
    X(glDepthFunc, PFNGLDEPTHFUNCPROC)                                                     \
    X(glCullFace, PFNGLCULLFACEPROC)                                                       \
    X(glFrontFace, PFNGLFRONTFACEPROC)                                                     \
    X(glBlendFunc, PFNGLBLENDFUNCPROC)                                                     \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                         \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                   \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                         \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                         \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                           \
    X(glGetFramebufferAttachmentParameteriv, PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC) \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                       \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                                 \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                       \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                                 \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                                         \
    X(glReadPixels, PFNGLREADPIXELSPROC)                                                   \
    X(glPixelStorei, PFNGLPIXELSTOREIPROC)                                                 \
    X(glGenTextures, PFNGLGENTEXTURESPROC)                                                 \
    X(glDeleteTextures, PFNGLDELETETEXTURESPROC)                                           \
    X(glBindTexture, PFNGLBINDTEXTUREPROC)                                                 \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                             \
    X(glTexImage2D, PFNGLTEXIMAGE2DPROC)                                                   \
    X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC)                               \
    X(glTexParameteri, PFNGLTEXPARAMETERIPROC)                                             \
    X(glGenBuffers, PFNGLGENBUFFERSPROC)                                                   \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                             \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                   \
    X(glBufferData, PFNGLBUFFERDATAPROC)                                                   \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                                         \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                                   \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                                         \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)                         \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)                       \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)                                 \
    X(glVertexAttrib4f, PFNGLVERTEXATTRIB4FPROC)                                           \
    X(glCreateShader, PFNGLCREATESHADERPROC)                                               \
    X(glShaderSource, PFNGLSHADERSOURCEPROC)                                               \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                                             \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC)                                                 \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                                       \
    X(glDeleteShader, PFNGLDELETESHADERPROC)                                               \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                             \
    X(glAttachShader, PFNGLATTACHSHADERPROC)                                               \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                                                 \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                               \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                                     \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                             \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                                                   \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                                   \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                                                     \
    X(glUniform1f, PFNGLUNIFORM1FPROC)                                                     \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC)                                                   \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                                       \
    VARNELLE_GL_BACK_END(X)

#if VARNELLE_D3D8_GLES
#define VARNELLE_GL_BACK_END(X)                \
    X(glClearDepthf, PFNGLCLEARDEPTHFPROC)     \
    X(glDepthRangef, PFNGLDEPTHRANGEFPROC)     \
    X(glBufferSubData, PFNGLBUFFERSUBDATAPROC) \
    X(glDrawElements, PFNGLDRAWELEMENTSPROC)
#define VARNELLE_GL_OPTIONAL(X)
#else
#define VARNELLE_GL_BACK_END(X)                    \
    X(glClearDepth, PFNGLCLEARDEPTHPROC)           \
    X(glDepthRange, PFNGLDEPTHRANGEPROC)           \
    X(glPolygonMode, PFNGLPOLYGONMODEPROC)         \
    X(glProvokingVertex, PFNGLPROVOKINGVERTEXPROC) \
    X(glTexParameteriv, PFNGLTEXPARAMETERIVPROC)   \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC)   \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)         \
    X(glDrawElementsBaseVertex, PFNGLDRAWELEMENTSBASEVERTEXPROC)
// Taken only where GL 4.5 or ARB_clip_control says it is there; null otherwise.
#define VARNELLE_GL_OPTIONAL(X) X(glClipControl, PFNGLCLIPCONTROLPROC)
#endif

// Every entry point the table can hold, for what wraps it (the tests' call counter).
#define VARNELLE_GL_ALL(X) VARNELLE_GL_REQUIRED(X) VARNELLE_GL_OPTIONAL(X)

struct GlApi {
#define VARNELLE_GL_MEMBER(name, type) type name = nullptr;
    VARNELLE_GL_ALL(VARNELLE_GL_MEMBER)
#undef VARNELLE_GL_MEMBER

    // Fetches every entry point from the current context through `address`. False when one has
    // no address or the context is older than 3.3 core (3.0 for ES).
    bool Load(void* (*address)(const char* name));
    // The dialect's part of Load (gl_dialect.h): whether the context's version is one the
    // device draws on, and the optional entry points it has.
    bool LoadDialect(void* (*address)(const char* name));
    // Drops the errors GL holds: they are not the next call's, and a check after it must mean
    // something.
    void DropErrors() const;
    // True when the current context lists the extension.
    bool HasExtension(const char* name) const;
};

}  // namespace d3d8

#endif
