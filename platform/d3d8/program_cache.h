// Program binaries kept on disk between runs (program_cache.cpp), for pipeline.cpp.
#ifndef VARNELLE_D3D8_PROGRAM_CACHE_H
#define VARNELLE_D3D8_PROGRAM_CACHE_H

#include <string>

#include "gl_api.h"

namespace d3d8 {

// What identifies a program's binary: the GL that made it and the sources it was made from.
// Empty when the GL does not say who it is (then nothing is cached).
std::string ProgramCacheKey(const GlApi& gl, const std::string& vertexSource,
                            const std::string& fragmentSource);
// A linked program from the cache, or 0 when there is none the GL accepts.
GLuint LoadCachedProgram(const GlApi& gl, const std::string& key);
// Keeps a freshly linked program's binary for the next run; failures only cost the next run time.
void StoreCachedProgram(const GlApi& gl, GLuint program, const std::string& key);

}  // namespace d3d8

#endif
