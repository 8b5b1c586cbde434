// Loads X files with our loader's CPU half (the mesh builder behind D3DXLoadMeshFromX) and
// writes each result in the canonical text form of mesh_text.h, for comparison with the same
// form written from D3DX9 under Wine (d3dx9_dump.cpp).
//
// usage: loader_dump_ours in.x out.txt [in.x out.txt ...]
// Each out.txt gets the mesh, or one line "refused <message>" when the builder refuses the file.
// Exit status: 0 when every output was written, 1 when one could not be, 2 on bad usage.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mesh_builder.h"
#include "mesh_text.h"

namespace {

bool DumpOne(const char* in, const char* outName) {
    std::FILE* out = std::fopen(outName, "wb");
    if (!out) return false;
    std::ifstream f(in, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    d3dx8::MeshData md;
    failure::Failure error;
    if (!f.is_open()) {
        std::fprintf(out, "refused the file cannot be opened\n");
    } else if (!d3dx8::BuildMeshFromMemory(bytes.data(), bytes.size(), &md, &error)) {
        std::fprintf(out, "refused %s\n", error.message.c_str());
    } else {
        // Our index list is grouped by subset; the attribute of each triangle is its subset.
        std::vector<uint32_t> attributes(md.indices.size() / 3, 0xffffffffu);
        for (size_t s = 0; s < md.subsets.size(); ++s)
            for (uint32_t t = md.subsets[s].firstIndex / 3;
                 t < (md.subsets[s].firstIndex + md.subsets[s].indexCount) / 3; ++t)
                attributes[t] = uint32_t(s);
        std::vector<mesh_text::Material> mats(md.materials.size());
        for (size_t i = 0; i < md.materials.size(); ++i) {
            const d3dx8::MeshMaterial& from = md.materials[i];
            mesh_text::Material& to = mats[i];
            for (int c = 0; c < 4; ++c) {
                to.diffuse[c] = from.diffuse[c];
                to.ambient[c] = from.ambient[c];
                to.specular[c] = from.specular[c];
                to.emissive[c] = from.emissive[c];
            }
            to.power = from.power;
            to.texture = from.hasTexture ? from.textureFilename.c_str() : nullptr;
        }
        mesh_text::Mesh m;
        m.fvf = md.fvf;
        m.stride = md.stride;
        m.vertexCount = md.vertexCount;
        m.faceCount = uint32_t(md.indices.size() / 3);
        m.vertices = md.vertices.data();
        m.indices = md.indices.data();
        m.attributes = attributes.data();
        m.materials = mats.data();
        m.materialCount = uint32_t(mats.size());
        for (const d3dx8::MeshData::SourceMesh& s : md.sourceMeshes)
            m.sourceMeshes.push_back({s.vertexCount, s.triangleCount});
        mesh_text::Write(out, m);
    }
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: %s in.x out.txt [in.x out.txt ...]\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!DumpOne(argv[i], argv[i + 1])) {
            std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
            status = 1;
        }
    }
    return status;
}
