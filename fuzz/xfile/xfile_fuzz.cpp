// libFuzzer entry for the X-file parser and the D3DX8 mesh builder. Input starting with "xof "
// is a whole file. Anything else is a body: its first byte picks the encoding (text, binary
// with 32- or 64-bit floats, or either of those MSZIP-compressed here first, so that the
// parser behind the decompressor sees mutated data rather than only corrupt deflate streams).
// The builder runs with a small device's limits. Whatever loads must be self-consistent:
// indices inside the vertices, sizes that add up, counts within the limits; and
// the multi-threaded text reader (its threshold lowered so small inputs reach it) must agree
// with the single-threaded one on the result or on the error and its position.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mesh_builder.h"
#include "xfile/xfile.h"

namespace {

std::vector<uint8_t> CompressBody(const char* header, const uint8_t* body, size_t n) {
    std::vector<uint8_t> out(header, header + 16);
    uint32_t total = uint32_t(n + 16);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(total >> (8 * i)));
    for (size_t pos = 0; pos < n;) {
        size_t len = std::min<size_t>(n - pos, 4096);  // small blocks: the window matters
        z_stream z{};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        size_t dict = std::min<size_t>(pos, 32768);
        if (dict) deflateSetDictionary(&z, body + pos - dict, uInt(dict));
        std::vector<uint8_t> buf(deflateBound(&z, uLong(len)) + 16);
        z.next_in = const_cast<Bytef*>(body + pos);
        z.avail_in = uInt(len);
        z.next_out = buf.data();
        z.avail_out = uInt(buf.size());
        deflate(&z, Z_FINISH);
        size_t c = buf.size() - z.avail_out;
        deflateEnd(&z);
        const uint8_t head[6] = {
            uint8_t(len), uint8_t(len >> 8), uint8_t(c + 2), uint8_t((c + 2) >> 8), 'C', 'K'};
        out.insert(out.end(), head, head + 6);
        out.insert(out.end(), buf.begin(), buf.begin() + long(c));
        pos += len;
    }
    return out;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file;
    if (size >= 4 && std::memcmp(data, "xof ", 4) == 0) {
        file.assign(data, data + size);
    } else if (size >= 1) {
        static const char* kHeaders[] = {"xof 0303txt 0032", "xof 0303bin 0032", "xof 0302bin 0064",
                                         "xof 0303tzip0032", "xof 0303bzip0032"};
        unsigned mode = data[0] % 5;
        const uint8_t* body = data + 1;
        size_t n = size - 1;
        if (mode < 3) {
            file.assign(kHeaders[mode], kHeaders[mode] + 16);
            file.insert(file.end(), body, body + n);
        } else {
            file = CompressBody(kHeaders[mode], body, n);
        }
    }

    xfile::Scene scene;
    xfile::Error error;
    if (xfile::Parse(file.data(), file.size(), &scene, &error)) {
        for (const xfile::Mesh& m : scene.meshes) {
            size_t nV = m.positions.size() / 3, corners = 0;
            for (uint32_t k : m.faces.faceSizes) corners += k;
            Check(corners == m.faces.indices.size());
            for (uint32_t i : m.faces.indices) Check(i < nV);
            if (m.hasNormals) Check(m.normalFaces.indices.size() == corners);
            if (m.hasTexCoords) Check(m.texCoords.size() == nV * 2);
            if (m.hasMaterialList) Check(m.faceMaterials.size() == m.faces.faceSizes.size());
        }
    } else {
        Check(error.status != xfile::Status::Ok && !error.message.empty());
    }

    xfile::ParseOptions threaded;
    threaded.threads = 2;
    threaded.parallelThreshold = 4;
    xfile::Scene scene2;
    xfile::Error error2;
    bool ok2 = xfile::Parse(file.data(), file.size(), &scene2, &error2, threaded);
    Check(ok2 == (error.status == xfile::Status::Ok));
    if (ok2) {
        Check(scene2.meshes.size() == scene.meshes.size());
        for (size_t i = 0; i < scene.meshes.size(); ++i) {
            const xfile::Mesh& a = scene.meshes[i];
            const xfile::Mesh& b = scene2.meshes[i];
            Check(a.positions.size() == b.positions.size() && a.faces.indices == b.faces.indices &&
                  a.faces.faceSizes == b.faces.faceSizes &&
                  a.normalFaces.indices == b.normalFaces.indices &&
                  a.faceMaterials == b.faceMaterials);
            // Bitwise, so that NaN compares equal to itself.
            Check(a.positions.empty() || std::memcmp(a.positions.data(), b.positions.data(),
                                                     a.positions.size() * sizeof(float)) == 0);
        }
    } else {
        Check(error2.status == error.status && error2.offset == error.offset);
    }

    d3dx8::MeshData md;
    failure::Failure why;
    d3dx8::BuildOptions options;
    options.threads = 1;
    // A small device, so that small inputs reach its caps (tests/e2e/hostile_models.py,
    // FUZZ_LIMITS, writes seeds past them).
    options.maxVertices = 4096;
    options.maxTriangles = 4096;
    options.adjacency = true;
    if (d3dx8::BuildMeshFromMemory(file.data(), file.size(), &md, &why, options)) {
        Check(md.vertices.size() == size_t(md.vertexCount) * md.stride);
        Check(md.subsets.size() == md.materials.size());
        Check(md.vertexCount <= options.maxVertices && md.indexCount / 3 <= options.maxTriangles);
        for (uint32_t i : md.indices) Check(i < md.vertexCount);
        for (const d3dx8::MeshSubset& s : md.subsets)
            Check(uint64_t(s.firstIndex) + s.indexCount <= md.indices.size());
        Check(md.adjacency.size() == md.indices.size());
        for (size_t i = 0; i < md.adjacency.size(); i++)
            Check(md.adjacency[i] == 0xffffffffu ||
                  (md.adjacency[i] < md.indices.size() / 3 && md.adjacency[i] != i / 3));
    }
    return 0;
}
