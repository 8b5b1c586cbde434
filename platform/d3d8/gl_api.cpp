// Loading the OpenGL entry points of gl_api.h from the current context.
#include "gl_api.h"

#include <cstring>

namespace d3d8 {

bool GlApi::Load(void* (*address)(const char* name)) {
    bool complete = true;
#define VARNELLE_GL_LOAD(name, type)                       \
    name = reinterpret_cast<type>(address(#name));         \
    if (name == nullptr) complete = false;
    VARNELLE_GL_REQUIRED(VARNELLE_GL_LOAD)
#undef VARNELLE_GL_LOAD
    if (!complete) return false;

    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
#if VARNELLE_D3D8_GLES
    if (major < 3) return false;
#else
    if (major < 3 || (major == 3 && minor < 3)) return false;
    // A non-null address proves nothing under GLX, so the version or the extension decides.
    if (major > 4 || (major == 4 && minor >= 5) || HasExtension("GL_ARB_clip_control"))
        glClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(address("glClipControl"));
#endif
    return true;
}

bool GlApi::HasExtension(const char* name) const {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
    }
    return false;
}

}  // namespace d3d8
