// The canonical text form of a loaded mesh, written the same way by both loader dumps: ours
// (ours_dump.cpp, on the mesh builder) and the Windows program on D3DX9 (d3dx9_dump.cpp, run
// under Wine). Header only, plain C++11 and C stdio, so that both compilers build the same code.
//
// Layout, one item per line:
//   fvf 0x00000112 stride 32
//   vertices N
//   faces N
//   materials N
//   material i diffuse r g b a ambient r g b a specular r g b a emissive r g b a power p texture "name"|null
//   mesh i vertices N triangles N          (ours only: what each mesh of the file became)
//   vertex i <fields>                      (the vertex buffer in its own order)
//   tri k attr a idx i0 i1 i2 face t       (triangles, stably sorted by attribute id; t is the
//                                           triangle's place in the index buffer)
//   corner <fields>                        (three per tri: the vertices it names)
// where <fields> decodes the vertex format: "pos x y z", "normal x y z", "diffuse 0xAARRGGBB",
// "specular 0xAARRGGBB", "tex0 u v", ... Floats are printed with %.9g so that they read back
// to the same bits. A triangle whose index names no vertex prints "corner out-of-range".
#ifndef VARNELLE_TOOLS_MESH_TEXT_H
#define VARNELLE_TOOLS_MESH_TEXT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace mesh_text {

struct Material {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
    const char* texture;  // null: none
};

struct Mesh {
    uint32_t fvf = 0, stride = 0, vertexCount = 0, faceCount = 0;
    const uint8_t* vertices = nullptr;     // vertexCount * stride bytes
    const uint32_t* indices = nullptr;     // 3 * faceCount
    const uint32_t* attributes = nullptr;  // faceCount
    const Material* materials = nullptr;
    uint32_t materialCount = 0;
    struct SourceMesh {
        uint32_t vertexCount, triangleCount;
    };
    std::vector<SourceMesh> sourceMeshes;  // per mesh of the file, when the loader says
};

inline void Floats(std::string* out, const char* name, const uint8_t* p, int n) {
    char buf[64];
    *out += ' ';
    *out += name;
    for (int i = 0; i < n; ++i) {
        float f;
        std::memcpy(&f, p + 4 * i, 4);
        std::snprintf(buf, sizeof buf, " %.9g", double(f));
        *out += buf;
    }
}

inline void Color(std::string* out, const char* name, const uint8_t* p) {
    uint32_t c;
    std::memcpy(&c, p, 4);
    char buf[64];
    std::snprintf(buf, sizeof buf, " %s 0x%08x", name, unsigned(c));
    *out += buf;
}

// The fields of one vertex; returns the bytes the format accounts for.
inline uint32_t VertexFields(uint32_t fvf, const uint8_t* v, std::string* out) {
    uint32_t at = 0;
    switch (fvf & 0x00e) {
        case 0x002:
            Floats(out, "pos", v, 3);
            at = 12;
            break;
        case 0x004:
            Floats(out, "xyzrhw", v, 4);
            at = 16;
            break;
        case 0x000: break;
        default: {  // XYZB1..XYZB5: position then 1..5 blend weights
            int weights = int(((fvf & 0x00e) - 0x006) / 2 + 1);
            Floats(out, "pos", v, 3);
            Floats(out, "blend", v + 12, weights);
            at = 12 + 4 * uint32_t(weights);
        }
    }
    if (fvf & 0x010) Floats(out, "normal", v + at, 3), at += 12;
    if (fvf & 0x020) Floats(out, "psize", v + at, 1), at += 4;
    if (fvf & 0x040) Color(out, "diffuse", v + at), at += 4;
    if (fvf & 0x080) Color(out, "specular", v + at), at += 4;
    uint32_t sets = (fvf >> 8) & 0xf;
    for (uint32_t s = 0; s < sets; ++s) {
        static const int kSize[4] = {2, 3, 4, 1};  // D3DFVF_TEXCOORDSIZE codes
        int n = kSize[(fvf >> (16 + 2 * s)) & 3];
        char name[16];
        std::snprintf(name, sizeof name, "tex%u", unsigned(s));
        Floats(out, name, v + at, n);
        at += 4 * uint32_t(n);
    }
    return at;
}

inline void Write(std::FILE* f, const Mesh& m) {
    std::fprintf(f, "fvf 0x%08x stride %u\n", unsigned(m.fvf), unsigned(m.stride));
    std::fprintf(f, "vertices %u\nfaces %u\nmaterials %u\n", unsigned(m.vertexCount),
                 unsigned(m.faceCount), unsigned(m.materialCount));
    for (uint32_t i = 0; i < m.materialCount; ++i) {
        const Material& mt = m.materials[i];
        std::string line = "material " + std::to_string(i);
        const uint8_t* base = reinterpret_cast<const uint8_t*>(&mt);
        Floats(&line, "diffuse", base + offsetof(Material, diffuse), 4);
        Floats(&line, "ambient", base + offsetof(Material, ambient), 4);
        Floats(&line, "specular", base + offsetof(Material, specular), 4);
        Floats(&line, "emissive", base + offsetof(Material, emissive), 4);
        Floats(&line, "power", base + offsetof(Material, power), 1);
        if (mt.texture) {
            line += " texture \"";
            for (const char* c = mt.texture; *c; ++c) {
                if (*c == '"' || *c == '\\') line += '\\';
                line += *c;
            }
            line += '"';
        } else {
            line += " texture null";
        }
        std::fprintf(f, "%s\n", line.c_str());
    }
    for (size_t i = 0; i < m.sourceMeshes.size(); ++i)
        std::fprintf(f, "mesh %u vertices %u triangles %u\n", unsigned(i),
                     unsigned(m.sourceMeshes[i].vertexCount),
                     unsigned(m.sourceMeshes[i].triangleCount));
    std::string fields;
    if (m.vertexCount > 0 && m.stride > 0) {
        std::vector<uint8_t> probe(m.stride > 256 ? m.stride : 256, 0);
        if (VertexFields(m.fvf, probe.data(), &fields) > m.stride) {
            std::fprintf(f, "error the vertex format needs more than %u bytes\n",
                         unsigned(m.stride));
            return;
        }
    }
    for (uint32_t i = 0; i < m.vertexCount; ++i) {
        fields.clear();
        VertexFields(m.fvf, m.vertices + size_t(i) * m.stride, &fields);
        std::fprintf(f, "vertex %u%s\n", unsigned(i), fields.c_str());
    }
    // Stable by attribute: the order within one attribute stays the buffer's own.
    std::vector<uint32_t> order(m.faceCount);
    for (uint32_t i = 0; i < m.faceCount; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return m.attributes[a] < m.attributes[b]; });
    for (uint32_t k = 0; k < m.faceCount; ++k) {
        const uint32_t t = order[k];
        const uint32_t* idx = m.indices + size_t(t) * 3;
        std::fprintf(f, "tri %u attr %u idx %u %u %u face %u\n", unsigned(k),
                     unsigned(m.attributes[t]), unsigned(idx[0]), unsigned(idx[1]),
                     unsigned(idx[2]), unsigned(t));
        for (int c = 0; c < 3; ++c) {
            if (idx[c] >= m.vertexCount) {
                std::fprintf(f, "corner out-of-range\n");
                continue;
            }
            fields.clear();
            VertexFields(m.fvf, m.vertices + size_t(idx[c]) * m.stride, &fields);
            std::fprintf(f, "corner%s\n", fields.c_str());
        }
    }
}

}  // namespace mesh_text

#endif
