// The frame benchmark's large model: a UV sphere of one million triangles with normals, texture
// coordinates and one textured material, written once as a text X file.
#ifndef VARNELLE_BENCH_FRAME_BIG_MESH_H
#define VARNELLE_BENCH_FRAME_BIG_MESH_H

#include <string>

namespace benchframe {

// rings x segments quads, two triangles each: 500 x 1000 gives 1,000,000 triangles.
struct SphereShape {
    unsigned rings = 500;
    unsigned segments = 1000;
};

// Writes the file at path unless it exists; texture is the name stored in its material.
bool EnsureSphereFile(const std::string& path, const SphereShape& shape, const std::string& texture,
                      std::string* error);

}  // namespace benchframe

#endif
