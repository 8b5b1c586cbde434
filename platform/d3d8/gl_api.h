// The OpenGL 3.3 core entry points the device calls, fetched with SDL_GL_GetProcAddress rather
// than linked. The list holds exactly what the device calls: an entry point it never uses must
// not be able to fail device creation. A null address (a GL library without the name) fails
// Load, but under GLX any gl* name has a non-null address whether the context implements it or
// not, so the context's version decides: 3.3 core has every entry point listed here.
// glClipControl is optional and taken only where GL 4.5 or ARB_clip_control says it is there.
#ifndef VARNELLE_D3D8_GL_API_H
#define VARNELLE_D3D8_GL_API_H

#include <GL/glcorearb.h>

namespace d3d8 {

// X(name, prototype type). One list for the struct, its loader and anything that wraps the
// table, so that none of them can drift apart.
#define VARNELLE_GL_REQUIRED(X)                                      \
    X(glGetError, PFNGLGETERRORPROC)                                 \
    X(glGetStringi, PFNGLGETSTRINGIPROC)                             \
    X(glGetIntegerv, PFNGLGETINTEGERVPROC)                           \
    X(glEnable, PFNGLENABLEPROC)                                     \
    X(glDisable, PFNGLDISABLEPROC)                                   \
    X(glViewport, PFNGLVIEWPORTPROC)                                 \
    X(glScissor, PFNGLSCISSORPROC)                                   \
    X(glClearColor, PFNGLCLEARCOLORPROC)                             \
    X(glClearDepth, PFNGLCLEARDEPTHPROC)                             \
    X(glClearStencil, PFNGLCLEARSTENCILPROC)                         \
    X(glClear, PFNGLCLEARPROC)                                       \
    X(glDepthMask, PFNGLDEPTHMASKPROC)                               \
    X(glDepthFunc, PFNGLDEPTHFUNCPROC)                               \
    X(glDepthRange, PFNGLDEPTHRANGEPROC)                             \
    X(glCullFace, PFNGLCULLFACEPROC)                                 \
    X(glFrontFace, PFNGLFRONTFACEPROC)                               \
    X(glBlendFunc, PFNGLBLENDFUNCPROC)                               \
    X(glPolygonMode, PFNGLPOLYGONMODEPROC)                           \
    X(glProvokingVertex, PFNGLPROVOKINGVERTEXPROC)                   \
    X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                   \
    X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)             \
    X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                   \
    X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)   \
    X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)     \
    X(glGetFramebufferAttachmentParameteriv,                         \
      PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC)                  \
    X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                 \
    X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)           \
    X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                 \
    X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)           \
    X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                   \
    X(glReadPixels, PFNGLREADPIXELSPROC)                             \
    X(glPixelStorei, PFNGLPIXELSTOREIPROC)                           \
    X(glGenTextures, PFNGLGENTEXTURESPROC)                           \
    X(glDeleteTextures, PFNGLDELETETEXTURESPROC)                     \
    X(glBindTexture, PFNGLBINDTEXTUREPROC)                           \
    X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                       \
    X(glTexImage2D, PFNGLTEXIMAGE2DPROC)                             \
    X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC)         \
    X(glTexParameteri, PFNGLTEXPARAMETERIPROC)                       \
    X(glTexParameteriv, PFNGLTEXPARAMETERIVPROC)                     \
    X(glGenBuffers, PFNGLGENBUFFERSPROC)                             \
    X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                       \
    X(glBindBuffer, PFNGLBINDBUFFERPROC)                             \
    X(glBufferData, PFNGLBUFFERDATAPROC)                             \
    X(glMapBufferRange, PFNGLMAPBUFFERRANGEPROC)                     \
    X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)                           \
    X(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                   \
    X(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)             \
    X(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                   \
    X(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)   \
    X(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC) \
    X(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)           \
    X(glVertexAttrib4f, PFNGLVERTEXATTRIB4FPROC)                     \
    X(glDrawElementsBaseVertex, PFNGLDRAWELEMENTSBASEVERTEXPROC)     \
    X(glCreateShader, PFNGLCREATESHADERPROC)                         \
    X(glShaderSource, PFNGLSHADERSOURCEPROC)                         \
    X(glCompileShader, PFNGLCOMPILESHADERPROC)                       \
    X(glGetShaderiv, PFNGLGETSHADERIVPROC)                           \
    X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                 \
    X(glDeleteShader, PFNGLDELETESHADERPROC)                         \
    X(glCreateProgram, PFNGLCREATEPROGRAMPROC)                       \
    X(glAttachShader, PFNGLATTACHSHADERPROC)                         \
    X(glBindFragDataLocation, PFNGLBINDFRAGDATALOCATIONPROC)         \
    X(glLinkProgram, PFNGLLINKPROGRAMPROC)                           \
    X(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                         \
    X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)               \
    X(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                       \
    X(glUseProgram, PFNGLUSEPROGRAMPROC)                             \
    X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)             \
    X(glUniform1i, PFNGLUNIFORM1IPROC)                               \
    X(glUniform1f, PFNGLUNIFORM1FPROC)                               \
    X(glUniform4fv, PFNGLUNIFORM4FVPROC)                             \
    X(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)

struct GlApi {
#define VARNELLE_GL_MEMBER(name, type) type name = nullptr;
    VARNELLE_GL_REQUIRED(VARNELLE_GL_MEMBER)
#undef VARNELLE_GL_MEMBER
    PFNGLCLIPCONTROLPROC glClipControl = nullptr;  // null when the GL lacks it

    // Fetches every entry point from the current context. False when one has no address or the
    // context is older than 3.3.
    bool Load();
    // True when the current context lists the extension.
    bool HasExtension(const char* name) const;
};

}  // namespace d3d8

#endif
