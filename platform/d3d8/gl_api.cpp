// Loading the OpenGL entry points of gl_api.h from the current context.
#include "gl_api.h"

#include <cstring>

namespace d3d8 {

bool GlApi::Load(void* (*address)(const char* name)) {
    bool complete = true;
#define VARNELLE_GL_LOAD(name, type)               \
    name = reinterpret_cast<type>(address(#name)); \
    if (name == nullptr) complete = false;
    // A null address does not stop the loading, but LoadDialect runs only on a complete table,
    // because it calls glGetIntegerv through it.
    VARNELLE_GL_REQUIRED(VARNELLE_GL_LOAD)
#undef VARNELLE_GL_LOAD
    return complete && LoadDialect(address);
}

void GlApi::DropErrors() const {
    // The bound ends the loop even if glGetError never returns GL_NO_ERROR.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
    }
}

bool GlApi::HasExtension(const char* name) const {
    // Stays 0 if the query fails, so the answer is then false.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; i++) {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
        if (extension != nullptr && std::strcmp(extension, name) == 0) return true;
    }
    return false;
}

}  // namespace d3d8
