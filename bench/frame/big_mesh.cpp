// The one-million-triangle sphere as an X file (big_mesh.h).
#include "big_mesh.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

namespace benchframe {

// Writes the sphere to a temporary name in one pass and renames it at the end, so a file found
// under the final name is a finished one. The text holds positions, faces, normals, the same faces
// again, texture coordinates and one material, in that order. Vertices go out row by row from pole
// to pole, and the face indices count on that order. An existing file is accepted by name alone: a
// new shape or texture takes effect only once the old file is gone.
bool EnsureSphereFile(const std::string& path, const SphereShape& shape, const std::string& texture,
                      std::string* error) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) return true;
    const std::string partial = path + ".partial";
    FILE* f = std::fopen(partial.c_str(), "w");
    if (f == nullptr) {
        *error = "cannot write " + partial;
        return false;
    }
    // One extra column repeats the seam's positions so that the texture coordinate can end at 4.0
    // there instead of jumping back to 0. With 500 rings and 1000 segments this gives 1001 * 501 =
    // 501,501 vertices.
    const unsigned columns = shape.segments + 1, rows = shape.rings + 1;
    const unsigned vertices = columns * rows, faces = 2 * shape.rings * shape.segments;
    const double pi = 3.14159265358979323846;
    auto point = [&](unsigned r, unsigned s, double* x, double* y, double* z) {
        const double theta = pi * r / shape.rings, phi = 2 * pi * s / shape.segments;
        *x = std::sin(theta) * std::cos(phi);
        *y = std::cos(theta);
        *z = std::sin(theta) * std::sin(phi);
    };
    // Clockwise seen from outside (left-handed): top-left, top-right, bottom-right, then
    // top-left, bottom-right, bottom-left.
    auto writeFaces = [&]() {
        std::fprintf(f, " %u;\n", faces);
        for (unsigned r = 0; r < shape.rings; r++)
            for (unsigned s = 0; s < shape.segments; s++) {
                // For r = 0, s = 0 and 1001 columns: a = 0, b = 1, c = 1002, d = 1001. At each
                // pole a whole row shares one point, so one triangle of every quad there has no
                // area, yet it still counts in faces.
                const unsigned a = r * columns + s, b = a + 1, c = a + columns + 1, d = a + columns;
                const bool last = r + 1 == shape.rings && s + 1 == shape.segments;
                std::fprintf(f, " 3;%u,%u,%u;,\n 3;%u,%u,%u;%s\n", a, b, c, a, c, d,
                             last ? ";" : ",");
            }
    };
    std::fprintf(f, "xof 0303txt 0032\n// Benchmark sphere: %u triangles.\nMesh sphere {\n %u;\n",
                 faces, vertices);
    for (unsigned r = 0; r < rows; r++)
        for (unsigned s = 0; s < columns; s++) {
            double x, y, z;
            point(r, s, &x, &y, &z);
            std::fprintf(f, " %.6f;%.6f;%.6f;%s\n", 1.6 * x, 1.6 * y, 1.6 * z,
                         r * columns + s + 1 == vertices ? ";" : ",");
        }
    writeFaces();
    std::fprintf(f, " MeshNormals {\n %u;\n", vertices);
    for (unsigned r = 0; r < rows; r++)
        for (unsigned s = 0; s < columns; s++) {
            double x, y, z;
            point(r, s, &x, &y, &z);
            std::fprintf(f, " %.6f;%.6f;%.6f;%s\n", x, y, z,
                         r * columns + s + 1 == vertices ? ";" : ",");
        }
    // There is one normal per vertex in the same order, so the normals' face list is the mesh's
    // own.
    writeFaces();
    std::fprintf(f, " }\n MeshTextureCoords {\n %u;\n", vertices);
    for (unsigned r = 0; r < rows; r++)
        for (unsigned s = 0; s < columns; s++)
            std::fprintf(f, " %.6f;%.6f;%s\n", 4.0 * s / shape.segments, 2.0 * r / shape.rings,
                         r * columns + s + 1 == vertices ? ";" : ",");
    std::fprintf(
        f,
        " }\n MeshMaterialList {\n 1;\n 1;\n 0;;\n Material {\n 1.0;0.8;0.6;1.0;;\n"
        " 10.0;\n 0.0;0.0;0.0;;\n 0.0;0.0;0.0;;\n TextureFilename { \"%s\"; }\n }\n }\n}\n",
        texture.c_str());
    // Buffered text may reach the disk only at fclose, so its result counts as a write result
    // before the rename.
    const bool ok = std::fclose(f) == 0;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace benchframe
