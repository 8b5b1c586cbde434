// Helpers shared by the X-file tests: writers for the binary token stream and for MSZIP
// compression (so binary and compressed cases can be written next to their text twins), and
// small loaders.
#ifndef VARNELLE_TESTS_XFILE_TEST_UTIL_H
#define VARNELLE_TESTS_XFILE_TEST_UTIL_H

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mesh_builder.h"
#include "xfile/xfile.h"

namespace xtest {

using Bytes = std::vector<uint8_t>;

// A parser array as a plain vector, for comparisons in tests.
template <class A>
std::vector<typename A::value_type> Vec(const A& a) {
    return std::vector<typename A::value_type>(a.begin(), a.end());
}

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes TextFile(const std::string& body, const char* header = "xof 0303txt 0032\n") {
    return ToBytes(std::string(header) + body);
}

inline bool ReadFile(const std::string& path, Bytes* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Binary token stream writer; tokens as in the binary X format.
class Bin {
public:
    explicit Bin(bool doubles = false) : doubles_(doubles) {
        const char* h = doubles ? "xof 0303bin 0064" : "xof 0303bin 0032";
        b_.assign(h, h + 16);
    }
    Bin& Tok(uint16_t id) {
        Put16(id);
        return *this;
    }
    Bin& Name(const std::string& s) {
        Put16(1);
        Put32(uint32_t(s.size()));
        b_.insert(b_.end(), s.begin(), s.end());
        return *this;
    }
    Bin& Str(const std::string& s, uint16_t terminator = 20) {
        Put16(2);
        Put32(uint32_t(s.size()));
        b_.insert(b_.end(), s.begin(), s.end());
        if (terminator) Put16(terminator);
        return *this;
    }
    Bin& Int(uint32_t v) {
        Put16(3);
        Put32(v);
        return *this;
    }
    Bin& Guid(uint32_t d1, uint16_t d2, uint16_t d3, std::initializer_list<uint8_t> d4) {
        Put16(5);
        Put32(d1);
        Put16(d2);
        Put16(d3);
        for (uint8_t x : d4) b_.push_back(x);
        return *this;
    }
    Bin& Ints(std::initializer_list<uint32_t> v) { return Ints(std::vector<uint32_t>(v)); }
    Bin& Ints(const std::vector<uint32_t>& v) {
        Put16(6);
        Put32(uint32_t(v.size()));
        for (uint32_t x : v) Put32(x);
        return *this;
    }
    Bin& Floats(std::initializer_list<double> v) { return Floats(std::vector<double>(v)); }
    Bin& Floats(const std::vector<double>& v) {
        Put16(7);
        Put32(uint32_t(v.size()));
        for (double x : v) {
            if (doubles_) {
                uint64_t u;
                std::memcpy(&u, &x, 8);
                Put32(uint32_t(u));
                Put32(uint32_t(u >> 32));
            } else {
                float f = float(x);
                uint32_t u;
                std::memcpy(&u, &f, 4);
                Put32(u);
            }
        }
        return *this;
    }
    Bin& Open() { return Tok(10); }
    Bin& Close() { return Tok(11); }
    Bin& Semi() { return Tok(20); }
    Bin& Comma() { return Tok(19); }
    const Bytes& bytes() const { return b_; }

private:
    void Put16(uint16_t v) {
        b_.push_back(uint8_t(v));
        b_.push_back(uint8_t(v >> 8));
    }
    void Put32(uint32_t v) {
        for (int i = 0; i < 4; ++i) b_.push_back(uint8_t(v >> (8 * i)));
    }
    bool doubles_;
    Bytes b_;
};

// MSZIP-compresses the body (everything after the 16-byte header) of a text or binary file,
// in blocks of blockSize bytes, each primed with the previous 32 KiB as the decoder expects.
inline Bytes Compress(const Bytes& file, size_t blockSize = 32768) {
    Bytes out(file.begin(), file.begin() + 16);
    std::memcpy(out.data() + 8, std::memcmp(file.data() + 8, "txt ", 4) == 0 ? "tzip" : "bzip", 4);
    uint32_t total = uint32_t(file.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(total >> (8 * i)));
    size_t pos = 16;
    while (pos < file.size()) {
        size_t n = std::min(blockSize, file.size() - pos);
        z_stream z{};
        deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        size_t dict = std::min<size_t>(pos - 16, 32768);
        if (dict) deflateSetDictionary(&z, file.data() + pos - dict, uInt(dict));
        Bytes buf(deflateBound(&z, uLong(n)) + 16);
        z.next_in = const_cast<Bytef*>(file.data() + pos);
        z.avail_in = uInt(n);
        z.next_out = buf.data();
        z.avail_out = uInt(buf.size());
        deflate(&z, Z_FINISH);
        size_t c = buf.size() - z.avail_out;
        deflateEnd(&z);
        out.push_back(uint8_t(n));
        out.push_back(uint8_t(n >> 8));
        out.push_back(uint8_t((c + 2)));
        out.push_back(uint8_t((c + 2) >> 8));
        out.push_back('C');
        out.push_back('K');
        out.insert(out.end(), buf.begin(), buf.begin() + long(c));
        pos += n;
    }
    return out;
}

inline bool Parse(const Bytes& b, xfile::Scene* s, xfile::Error* e, unsigned threads = 1) {
    xfile::ParseOptions o;
    o.threads = threads;
    return xfile::Parse(b.data(), b.size(), s, e, o);
}

// The face across each edge, worked out from the finished arrays alone: every directed edge
// between two positions (by their bits) belongs to the first face in index order that has it,
// and a face's neighbour across an edge is the face that has it reversed, when that is another.
inline std::vector<uint32_t> AdjacencyOf(const d3dx8::MeshData& md) {
    std::map<std::array<uint32_t, 3>, uint32_t> firstAt;
    std::vector<uint32_t> representative(md.vertexCount);
    for (uint32_t v = 0; v < md.vertexCount; v++) {
        std::array<uint32_t, 3> bits;
        std::memcpy(bits.data(), &md.vertices[size_t(v) * md.stride], 12);
        representative[v] = firstAt.emplace(bits, v).first->second;
    }
    const size_t faces = md.indices.size() / 3;
    auto edge = [&](size_t f, int e) {
        return std::make_pair(representative[md.indices[f * 3 + e]],
                              representative[md.indices[f * 3 + (e + 1) % 3]]);
    };
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> faceOf;
    for (size_t f = 0; f < faces; f++)
        for (int e = 0; e < 3; e++) faceOf.emplace(edge(f, e), uint32_t(f));
    std::vector<uint32_t> across(faces * 3, 0xffffffffu);
    for (size_t f = 0; f < faces; f++)
        for (int e = 0; e < 3; e++) {
            const auto found = faceOf.find({edge(f, e).second, edge(f, e).first});
            if (found != faceOf.end() && found->second != f) across[f * 3 + e] = found->second;
        }
    return across;
}

// Builds again stage by stage into places of the caller's (as D3DXLoadMeshFromX does into its
// locked buffers), with 32-bit and, when they fit, 16-bit indices, and with adjacency: the same
// bytes and indices as in MeshData, every byte written, the same counts known before anything is
// written, and per subset the lowest and highest vertex its indices name; the adjacency as
// AdjacencyOf finds it. Returns what differs, empty when nothing does.
inline std::string CompareWrittenElsewhere(const Bytes& b, const d3dx8::MeshData& md,
                                           unsigned threads) {
    for (bool wide : {true, false}) {
        if (!wide && md.vertexCount > 0x10000) continue;
        d3dx8::BuildOptions o;
        o.threads = threads;
        d3dx8::MeshBuild build;
        if (!build.Prepare(b.data(), b.size(), o)) return "prepared elsewhere: " + build.error();
        const d3dx8::MeshData& sizes = build.sizes();
        if (sizes.vertexCount != md.vertexCount || sizes.fvf != md.fvf ||
            sizes.stride != md.stride || sizes.indexCount != md.indices.size() ||
            sizes.subsets.size() != md.subsets.size())
            return "the counts known before writing differ";
        // Filled with a pattern no build writes, so that a byte left out shows.
        std::vector<uint32_t> indices32(wide ? sizes.indexCount : 0, 0xcdcdcdcdu);
        std::vector<uint16_t> indices16(wide ? 0 : sizes.indexCount, 0xcdcd);
        std::vector<uint32_t> adjacency(sizes.indexCount, 0xcdcdcdcdu);
        if (!build.WriteIndices(wide ? static_cast<void*>(indices32.data()) : indices16.data(),
                                wide, adjacency.data()))
            return "indices written elsewhere: " + build.error();
        std::vector<uint8_t> vertices(size_t(sizes.vertexCount) * sizes.stride, 0xcd);
        if (!build.WriteVertices(vertices.data(), adjacency.data()))
            return "vertices written elsewhere: " + build.error();
        const d3dx8::MeshData other = build.Finish();
        if (!other.vertices.empty() || !other.indices.empty())
            return "MeshData's arrays were filled too";
        if (vertices != md.vertices) return "the vertices differ";
        for (size_t i = 0; i < md.indices.size(); i++)
            if ((wide ? indices32[i] : indices16[i]) != md.indices[i])
                return "index " + std::to_string(i) + " differs";
        if (other.indexCount != md.indexCount || other.subsets.size() != md.subsets.size())
            return "the counts differ";
        if (adjacency != AdjacencyOf(md)) return "the adjacency differs";
    }
    if (md.subsetVertices.size() != md.subsets.size()) return "no vertex span per subset";
    for (size_t s = 0; s < md.subsets.size(); s++) {
        uint32_t low = 0xffffffffu, high = 0;
        for (uint32_t i = 0; i < md.subsets[s].indexCount; i++) {
            low = std::min(low, md.indices[md.subsets[s].firstIndex + i]);
            high = std::max(high, md.indices[md.subsets[s].firstIndex + i]);
        }
        if (md.subsets[s].indexCount == 0) low = high = 0;
        if (md.subsetVertices[s].low != low || md.subsetVertices[s].high != high)
            return "subset " + std::to_string(s) + "'s vertex span differs";
    }
    return "";
}

// Every successful build is also checked written elsewhere (CompareWrittenElsewhere).
inline bool Build(const Bytes& b, d3dx8::MeshData* md, std::string* err, unsigned threads = 1) {
    d3dx8::BuildOptions o;
    o.threads = threads;
    failure::Failure why;
    if (!d3dx8::BuildMeshFromMemory(b.data(), b.size(), md, &why, o)) {
        if (err != nullptr) *err = why.message;
        return false;
    }
    const std::string differs = CompareWrittenElsewhere(b, *md, threads);
    if (!differs.empty() && err != nullptr) *err = differs;
    return differs.empty();
}

// A strip of n vertices and n - 2 triangles, with normals and a material list, large enough
// (120000 and more) for every array to take the multi-threaded path.
inline std::string StripMesh(int n) {
    std::string s = "Mesh strip {\n" + std::to_string(n) + ";\n";
    for (int i = 0; i < n; ++i)
        s += std::to_string(i * 0.25) + ";" + std::to_string((i % 2) * 1.5) + ";-" +
             std::to_string(i % 1000) + ".125;" + (i + 1 < n ? ",\n" : ";\n");
    s += std::to_string(n - 2) + ";\n";
    for (int i = 0; i + 2 < n; ++i)
        s += "3;" + std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + 2) +
             (i + 3 < n ? ";,\n" : ";;\n");
    s += "MeshNormals { " + std::to_string(n) + ";\n";
    for (int i = 0; i < n; ++i) s += std::string("0.0;0.0;1.0;") + (i + 1 < n ? ",\n" : ";\n");
    s += std::to_string(n - 2) + ";\n";
    for (int i = 0; i + 2 < n; ++i)
        s += "3;" + std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + 2) +
             (i + 3 < n ? ";,\n" : ";;\n");
    s += "}\nMeshMaterialList { 2; " + std::to_string(n - 2) + ";\n";
    for (int i = 0; i + 2 < n; ++i)
        s += std::string(i % 3 ? "0" : "1") + (i + 3 < n ? ",\n" : ";;\n");
    s +=
        "Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } Material { 1;0;0;1;; 0; 0;0;0;; 0;0;0;; } }\n}\n";
    return s;
}

// Reads vertex v's float at byte offset `at` within the vertex.
inline float VertexFloat(const d3dx8::MeshData& md, uint32_t v, uint32_t at) {
    float f;
    std::memcpy(&f, md.vertices.data() + size_t(v) * md.stride + at, 4);
    return f;
}

}  // namespace xtest

#endif
