// Stands in for the CPU half of D3DXLoadMeshFromX: collapses every mesh of a parsed X file
// into one mesh, written into the arrays its caller hands over stage by stage (mesh_builder.h),
// the way the D3DX8 loader presents a file to its caller.
//
// Implemented:
// - every mesh, top level or in frames at any depth, transformed by its frame chain
//   (v * frame * parent * ... * root); normals by the inverse transpose, renormalised;
// - materials appended mesh by mesh in file order, face material ids offset to match; subset i
//   holds the faces of material i, indices grouped by subset; a file material's ambient is
//   (0, 0, 0, 1), its specular and emissive alpha 1, its diffuse alpha as stored;
// - frame matrices: see the parser (a second FrameTransformMatrix in a frame, or one after a
//   mesh, applies to what follows it on top of the earlier ones);
// - faces fanned (0,1,2), (0,2,3), ... in their winding; faces of fewer than 3 corners dropped;
// - MeshNormals' own face list: corners are walked face by face in file order; a vertex takes
//   the normal of its first use, and each other normal value it is used with gets one copy
//   (position, colour and texture coordinates kept) after the mesh's own vertices, in order of
//   first use; a vertex no face uses has normal (0, 0, 0);
// - output FVF: XYZ, NORMAL when any mesh has normals, DIFFUSE when any has vertex colours,
//   TEX1 when any has texture coordinates.
// Fill rules where meshes are merged or data is partial:
// - a mesh without normals in an output that has them: normal (0, 0, 0);
// - a vertex without a colour (unlisted, or its mesh has none): opaque white 0xFFFFFFFF;
// - a mesh without texture coordinates: (0, 0);
// - no mesh of the file has a MeshMaterialList: one default material for the whole file, as the
//   platform gives: diffuse and specular (0.5, 0.5, 0.5, 0), ambient and emissive 0, power 0,
//   no texture;
// - some meshes have one and this one has not: the same default material, one of its own (the
//   platform's result is not known here; it keeps the mesh drawn).
// - vertex colours: 0xAARRGGBB, each channel clamped to 0..1 and rounded (x * 255 + 0.5).
// - adjacency, when asked for: per face the face across each edge, the first face (in index
//   order) that has the edge reversed, 0xFFFFFFFF for none; edges are matched by the exact
//   positions written, so vertices split for normals or texture coordinates still join.
// Faces whose material id names no material (see object_parser.h) belong to no subset.
// Big meshes are split over BuildOptions::threads workers (parse, vertex writing, face counting,
// index writing); the output does not depend on the thread count.
// Leaves out: skinning, attribute sorting beyond grouping, vertex welding.
#include "mesh_builder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <d3d8.h>

#include "matrix/matrix4.h"
#include "vertex/format.h"
#include "xfile/workers.h"
#include "xfile/xfile.h"

namespace d3dx8 {

namespace {

// The finished vertices and indices of one mesh. A 32-bit Windows process has 2 GiB, the scene
// they are made from is alive beside them (xfile::kMaxSceneBytes); on 64 bits, what a device
// at the largest caps could be given (2^32 vertices and indices are refused above anyway).
constexpr uint64_t kMaxOutputBytes = sizeof(void*) >= 8 ? uint64_t(64) << 30 : uint64_t(768) << 20;
constexpr uint32_t kNone = 0xffffffffu;

struct Mat4 {
    float m[16];
};

bool IsIdentity(const float* m) {
    static const float kId[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return std::memcmp(m, kId, sizeof kId) == 0;
}

// Normals go through the inverse transpose of the upper 3x3: that is the cofactor matrix
// divided by the determinant; only the determinant's sign matters once renormalised.
void NormalMatrix(const float* m, float out[9]) {
    auto at = [&](int r, int c) { return m[r * 4 + c]; };
    float cof[9];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r * 3 + c] = at(r1, c1) * at(r2, c2) - at(r1, c2) * at(r2, c1);
        }
    }
    float det = at(0, 0) * cof[0] + at(0, 1) * cof[1] + at(0, 2) * cof[2];
    float s = det < 0 ? -1.0f : 1.0f;
    for (int i = 0; i < 9; ++i) out[i] = cof[i] * s;
}

uint32_t ToD3dColor(const float* rgba) {
    auto q = [](float v) -> uint32_t {
        if (!(v > 0.0f)) return 0;  // NaN too
        if (v >= 1.0f) return 255;
        return uint32_t(v * 255.0f + 0.5f);
    };
    return q(rgba[3]) << 24 | q(rgba[0]) << 16 | q(rgba[1]) << 8 | q(rgba[2]);
}

MeshMaterial ToMeshMaterial(const xfile::Material& m) {
    MeshMaterial r;
    std::memcpy(r.diffuse, m.faceColor, sizeof r.diffuse);
    const float ambient[4] = {0, 0, 0, 1};
    std::memcpy(r.ambient, ambient, sizeof r.ambient);
    std::memcpy(r.specular, m.specular, 3 * sizeof(float));
    r.specular[3] = 1.0f;
    std::memcpy(r.emissive, m.emissive, 3 * sizeof(float));
    r.emissive[3] = 1.0f;
    r.power = m.power;
    r.hasTexture = m.hasTexture;
    r.textureFilename = m.textureFilename;
    return r;
}

// What the platform hands out for a file none of whose meshes has a material list (not the
// parser's plain white material, which fills the slots a list leaves empty).
MeshMaterial DefaultMaterial() {
    MeshMaterial r{};
    r.diffuse[0] = r.diffuse[1] = r.diffuse[2] = 0.5f;
    r.specular[0] = r.specular[1] = r.specular[2] = 0.5f;
    r.hasTexture = false;
    return r;
}

// Runs body(begin, end) over [0, n) in up to one share per worker, each of minPerThread items
// at least.
template <class F>
void ParallelFor(xfile::Workers* workers, size_t n, size_t minPerThread, F body) {
    size_t t = std::min<size_t>(workers->Size(),
                                std::max<size_t>(1, n / std::max<size_t>(1, minPerThread)));
    if (t <= 1) {
        body(size_t(0), n);
        return;
    }
    // In 64 bits: n * i passes a 32-bit size_t on a 32-bit build with many threads.
    workers->Run(t, [&](size_t i) {
        body(size_t(uint64_t(n) * i / t), size_t(uint64_t(n) * (i + 1) / t));
    });
}

struct Layout {
    uint32_t fvf = D3DFVF_XYZ;
    uint32_t stride = 12;
    uint32_t normalAt = 0, colorAt = 0, uvAt = 0;
};

// Per mesh: where each face corner's vertex lands, and which source entries each new vertex
// takes (position index, normal index).
struct VertexMap {
    bool normalPerVertex = false;  // normal v goes with vertex v (normalOf unused)...
    // ...when some face uses vertex v (else it gets 0, 0, 0). Marked from all threads at once
    // while the indices are written: relaxed byte stores, as cheap as plain ones.
    std::unique_ptr<std::atomic<uint8_t>[]> used;
    const uint32_t* corners = nullptr;   // per corner, mesh-local output vertex
    std::vector<uint32_t> cornerVertex;  // storage for corners when they differ from the positions
    std::vector<uint32_t> dupPosition;   // output vertices past the positions: their position
    std::vector<uint32_t> normalOf;      // per output vertex: normal index or kNone
};

bool SameNormal(const xfile::Mesh& m, uint32_t a, uint32_t b) {
    return a == b || std::memcmp(&m.normals[size_t(a) * 3], &m.normals[size_t(b) * 3],
                                 3 * sizeof(float)) == 0;
}

// Whether two index lists are equal, compared on all threads.
bool SameIndices(const uint32_t* a, const uint32_t* b, size_t n, xfile::Workers* workers) {
    size_t shares = std::max<size_t>(1, std::min<size_t>(workers->Size(), n / (1 << 18)));
    std::vector<char> differs(shares, 0);
    ParallelFor(workers, shares, 1, [&](size_t s0, size_t s1) {
        for (size_t s = s0; s < s1; ++s) {
            size_t b0 = size_t(uint64_t(n) * s / shares),
                   b1 = size_t(uint64_t(n) * (s + 1) / shares);
            differs[s] = b1 > b0 && std::memcmp(a + b0, b + b0, (b1 - b0) * sizeof(uint32_t)) != 0;
        }
    });
    for (char d : differs)
        if (d) return false;
    return true;
}

// Returns false, with the map unfinished, as soon as the mesh would need more than maxCopies
// copies: the map of copies takes tens of bytes for each, and a device's limit says early that
// they could not be drawn.
bool MapVertices(const xfile::Mesh& m, xfile::Workers* workers, uint64_t maxCopies, VertexMap* vm) {
    const size_t nV = m.positions.size() / 3;
    const size_t corners = m.faces.indices.size();
    vm->dupPosition.clear();
    vm->corners = m.faces.indices.data();
    vm->normalOf.clear();
    if (!m.hasNormals) return true;
    const uint32_t* pos = m.faces.indices.data();
    const uint32_t* nrm = m.normalFaces.indices.data();
    // Exporters mostly index normals exactly like positions: nothing can need a copy then, and
    // vertex v takes normal v (a vertex no face uses is never drawn, whatever its normal).
    if (SameIndices(pos, nrm, corners, workers)) {
        vm->normalPerVertex = true;
        vm->used.reset(new std::atomic<uint8_t>[nV]());  // marked while the indices are written
        return true;
    }
    vm->normalOf.assign(nV, kNone);
    vm->cornerVertex.resize(corners);
    // A position keeps its first normal; each other normal value it meets gets one copy, found
    // again through a hash of (position, normal bits) so that no input makes this quadratic.
    struct Key {
        uint32_t p, x, y, z;
        bool operator==(const Key& o) const { return p == o.p && x == o.x && y == o.y && z == o.z; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = k.p * 0x9e3779b97f4a7c15ull;
            h ^= (uint64_t(k.x) << 32 | k.y) * 0xc2b2ae3d27d4eb4full;
            h ^= uint64_t(k.z) * 0x165667b19e3779f9ull;
            return size_t(h ^ (h >> 29));
        }
    };
    std::unordered_map<Key, uint32_t, KeyHash> copies;
    for (size_t c = 0; c < corners; ++c) {
        uint32_t p = pos[c], n = nrm[c];
        uint32_t v = p;
        if (vm->normalOf[p] == kNone) {
            vm->normalOf[p] = n;
        } else if (!SameNormal(m, vm->normalOf[p], n)) {
            Key key{p, 0, 0, 0};
            std::memcpy(&key.x, &m.normals[size_t(n) * 3], 12);
            auto it = copies.find(key);
            if (it != copies.end()) {
                v = it->second;
            } else if (vm->dupPosition.size() >= maxCopies) {
                return false;
            } else {
                v = uint32_t(vm->normalOf.size());
                vm->normalOf.push_back(n);
                vm->dupPosition.push_back(p);
                copies.emplace(key, v);
            }
        }
        vm->cornerVertex[c] = v;
    }
    vm->corners = vm->cornerVertex.data();
    return true;
}

// Faces are cut into chunks that count, then write, their triangles in parallel. Each chunk
// knows its first corner and, per material, where its triangles go.
struct FaceChunks {
    size_t count = 1;
    size_t materials = 1;
    std::vector<size_t> firstFace, firstCorner;
    std::vector<uint64_t> triangles;  // [chunk * materials + material]
};

uint32_t FaceMaterial(const xfile::Mesh& m, size_t f) {
    return m.hasMaterialList ? m.faceMaterials[f] : 0;
}

void CountFaces(const xfile::Mesh& m, xfile::Workers* workers, FaceChunks* fc) {
    const size_t nF = m.faces.faceSizes.size();
    fc->materials = m.hasMaterialList ? m.materials.size() : 1;
    fc->count = fc->materials <= 1024
                    ? std::max<size_t>(1, std::min<size_t>(workers->Size(), nF / 65536))
                    : 1;
    fc->firstFace.resize(fc->count + 1);
    fc->firstCorner.assign(fc->count + 1, 0);
    fc->triangles.assign(fc->count * fc->materials, 0);
    for (size_t c = 0; c <= fc->count; ++c) fc->firstFace[c] = size_t(uint64_t(nF) * c / fc->count);
    ParallelFor(workers, fc->count, 1, [&](size_t b, size_t e) {
        // Counted in a local array: neighbouring chunks' counters share cache lines.
        std::vector<uint64_t> tri(fc->materials);
        for (size_t c = b; c < e; ++c) {
            std::fill(tri.begin(), tri.end(), 0);
            size_t corners = 0;
            for (size_t f = fc->firstFace[c]; f < fc->firstFace[c + 1]; ++f) {
                uint32_t k = m.faces.faceSizes[f];
                corners += k;
                uint32_t id = FaceMaterial(m, f);
                if (k >= 3 && id != xfile::kNoMaterial) tri[id] += k - 2;
            }
            std::copy(tri.begin(), tri.end(), fc->triangles.begin() + long(c * fc->materials));
            fc->firstCorner[c + 1] = corners;  // turned into a prefix sum below
        }
    });
    for (size_t c = 0; c < fc->count; ++c) fc->firstCorner[c + 1] += fc->firstCorner[c];
}

// positions: null, or where each vertex's position goes too (three floats), as written.
void WriteVertices(const xfile::Mesh& m, const VertexMap& vm, const float* world, const Layout& lay,
                   uint8_t* dst, float* positions, xfile::Workers* workers) {
    const size_t nV = m.positions.size() / 3;
    const size_t total = nV + vm.dupPosition.size();
    bool identity = !world || IsIdentity(world);
    float nm[9];
    if (!identity) NormalMatrix(world, nm);
    // Colours are sparse in the file: expand them to one per position first.
    std::vector<uint32_t> colors;
    if (lay.fvf & D3DFVF_DIFFUSE) {
        colors.assign(nV, 0xffffffffu);
        for (const xfile::VertexColor& c : m.vertexColors) colors[c.index] = ToD3dColor(c.rgba);
    }
    ParallelFor(workers, total, 1 << 16, [&](size_t b, size_t e) {
        for (size_t v = b; v < e; ++v) {
            uint32_t p = v < nV ? uint32_t(v) : vm.dupPosition[v - nV];
            uint8_t* out = dst + v * lay.stride;
            const float* s = &m.positions[size_t(p) * 3];
            float xyz[3];
            if (identity) {
                std::memcpy(xyz, s, sizeof xyz);
            } else {
                for (int j = 0; j < 3; ++j)
                    xyz[j] = s[0] * world[0 * 4 + j] + s[1] * world[1 * 4 + j] +
                             s[2] * world[2 * 4 + j] + world[12 + j];
            }
            std::memcpy(out, xyz, sizeof xyz);
            if (positions) std::memcpy(positions + v * 3, xyz, sizeof xyz);
            if (lay.fvf & D3DFVF_NORMAL) {
                float n[3] = {0, 0, 0};
                uint32_t ni = !m.hasNormals ? kNone
                              : vm.normalPerVertex
                                  ? (v < m.normals.size() / 3 &&
                                             vm.used[v].load(std::memory_order_relaxed)
                                         ? uint32_t(v)
                                         : kNone)
                                  : vm.normalOf[v];
                if (ni != kNone) {
                    const float* sn = &m.normals[size_t(ni) * 3];
                    if (identity) {
                        std::memcpy(n, sn, sizeof n);
                    } else {
                        // + 0.0f: a mirrored zero comes out as 0, not -0.
                        for (int j = 0; j < 3; ++j)
                            n[j] = sn[0] * nm[0 * 3 + j] + sn[1] * nm[1 * 3 + j] +
                                   sn[2] * nm[2 * 3 + j] + 0.0f;
                        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                        if (len > 0) {
                            n[0] /= len;
                            n[1] /= len;
                            n[2] /= len;
                        }
                    }
                }
                std::memcpy(out + lay.normalAt, n, sizeof n);
            }
            if (lay.fvf & D3DFVF_DIFFUSE) std::memcpy(out + lay.colorAt, &colors[p], 4);
            if (lay.fvf & D3DFVF_TEX1) {
                float uv[2] = {0, 0};
                if (m.hasTexCoords) std::memcpy(uv, &m.texCoords[size_t(p) * 2], sizeof uv);
                std::memcpy(out + lay.uvAt, uv, sizeof uv);
            }
        }
    });
}

// Reserves a big output array and asks for huge pages for it before anything touches it:
// first-touch page faults are a large part of filling a few hundred megabytes.
template <class V>
void ReserveLarge(V* v, size_t count) {
    v->reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const size_t bytes = count * sizeof(typename V::value_type);
    const uintptr_t huge = uintptr_t(2) << 20;
    if (bytes >= 4 * huge) {
        uintptr_t b = (reinterpret_cast<uintptr_t>(v->data()) + huge - 1) & ~(huge - 1);
        uintptr_t e = (reinterpret_cast<uintptr_t>(v->data()) + bytes) & ~(huge - 1);
        if (e > b) madvise(reinterpret_cast<void*>(b), e - b, MADV_HUGEPAGE);
    }
#endif
}

// Every message starts with its status's name, as the parser's do.
bool Fail(failure::Failure* error, failure::Status status, const std::string& message) {
    if (error) {
        *error = failure::Failure();
        error->status = status;
        error->message = std::string(failure::StatusName(status)) + ": " + message;
    }
    return false;
}

// Per face, the face across each edge, from each triangle's corners (global vertex numbers,
// written there while the indices were) and each vertex's position as written; in place.
void ResolveAdjacency(uint32_t* adjacency, uint64_t indexCount, std::vector<float>* positions) {
    const size_t vertices = positions->size() / 3;
    // One representative per distinct position (its bits), the first vertex that has it.
    struct Key {
        uint32_t x, y, z;
        bool operator==(const Key& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = (uint64_t(k.x) << 32 | k.y) * 0x9e3779b97f4a7c15ull;
            h ^= uint64_t(k.z) * 0xc2b2ae3d27d4eb4full;
            return size_t(h ^ (h >> 29));
        }
    };
    std::vector<uint32_t> representative(vertices);
    {
        std::unordered_map<Key, uint32_t, KeyHash> firstAt;
        firstAt.reserve(vertices);
        for (size_t v = 0; v < vertices; ++v) {
            Key key;
            std::memcpy(&key, &(*positions)[v * 3], sizeof key);
            representative[v] = firstAt.emplace(key, uint32_t(v)).first->second;
        }
    }
    *positions = std::vector<float>();
    const size_t n = size_t(indexCount);
    for (size_t i = 0; i < n; ++i) adjacency[i] = representative[adjacency[i]];
    representative = std::vector<uint32_t>();

    const size_t faces = n / 3;
    auto edgeKey = [&](size_t face, int edge) {
        return uint64_t(adjacency[face * 3 + edge]) << 32 | adjacency[face * 3 + (edge + 1) % 3];
    };
    std::unordered_map<uint64_t, uint32_t> edgeFace;  // directed edge -> the first face with it
    edgeFace.reserve(n);
    for (size_t f = 0; f < faces; ++f)
        for (int e = 0; e < 3; ++e) edgeFace.emplace(edgeKey(f, e), uint32_t(f));
    // A face's own slots are read before they are overwritten, and only they are.
    for (size_t f = 0; f < faces; ++f) {
        const uint64_t keys[3] = {edgeKey(f, 0), edgeKey(f, 1), edgeKey(f, 2)};
        for (int e = 0; e < 3; ++e) {
            const uint64_t reversed = keys[e] << 32 | keys[e] >> 32;
            const auto found = edgeFace.find(reversed);
            adjacency[f * 3 + e] = found != edgeFace.end() && found->second != f ? found->second
                                                                                 : kNone;
        }
    }
}

}  // namespace

// What lives from one stage to the next.
struct MeshBuild::State {
    BuildOptions options;
    xfile::Scene scene;
    std::unique_ptr<xfile::Workers> ownWorkers;  // when the caller gave none
    xfile::Workers* workers = nullptr;           // the load's one pool, for parse and build
    Layout lay;
    std::vector<Mat4> world;  // of each frame
    MeshData md;
    std::vector<uint32_t> materialBase;  // per mesh, its first material
    std::vector<FaceChunks> chunks;      // per mesh
    std::vector<uint64_t> cursor;        // per subset, where its next triangle goes
    std::vector<VertexMap> maps;         // per mesh
    std::vector<uint32_t> meshBase;      // per mesh, its first vertex
    bool adjacency = false;              // corners were staged in the adjacency array
};

namespace {

bool PrepareStage(MeshBuild::State& st, const uint8_t* bytes, size_t size,
                  failure::Failure* error) {
    const BuildOptions& options = st.options;
    st.workers = options.workers;
    if (st.workers == nullptr) {
        st.ownWorkers.reset(
            new xfile::Workers(options.threads ? options.threads : xfile::Workers::Available()));
        st.workers = st.ownWorkers.get();
    }
    xfile::Workers& workers = *st.workers;
    xfile::Scene& scene = st.scene;
    xfile::ParseOptions popt;
    popt.workers = &workers;
    popt.inputDone = options.inputDone;
    popt.maxVertices = options.maxVertices;
    popt.maxTriangles = options.maxTriangles;
    if (!xfile::Parse(bytes, size, &scene, error, popt)) return false;
    if (options.parsed) options.parsed();
    if (options.repairs != nullptr) *options.repairs = std::move(scene.warnings);
    if (scene.meshes.empty())
        return Fail(error, failure::Status::EmptyScene, "the file holds no mesh");

    Layout& lay = st.lay;
    for (const xfile::Mesh& m : scene.meshes) {
        if (m.hasNormals) lay.fvf |= D3DFVF_NORMAL;
        if (!m.vertexColors.empty()) lay.fvf |= D3DFVF_DIFFUSE;
        if (m.hasTexCoords) lay.fvf |= D3DFVF_TEX1;
    }
    const vertex::Layout offsets = vertex::LayoutOf(lay.fvf);
    lay.stride = offsets.stride;
    lay.normalAt = offsets.normal;
    lay.colorAt = offsets.diffuse;
    lay.uvAt = offsets.texCoord;

    // World matrices of the frames; parents come first in the list.
    std::vector<Mat4>& world = st.world;
    world.resize(scene.frames.size());
    for (size_t i = 0; i < scene.frames.size(); ++i) {
        const xfile::Frame& f = scene.frames[i];
        if (f.parent >= 0)
            matrix4::Multiply(f.matrix, world[size_t(f.parent)].m, world[i].m);
        else
            std::memcpy(world[i].m, f.matrix, sizeof f.matrix);
    }

    // Materials, and how many triangles each one gets.
    MeshData& md = st.md;
    std::vector<uint32_t>& materialBase = st.materialBase;
    materialBase.resize(scene.meshes.size());
    bool anyMaterialList = false;
    for (const xfile::Mesh& m : scene.meshes) anyMaterialList |= m.hasMaterialList;
    if (!anyMaterialList) md.materials.push_back(DefaultMaterial());  // one for the whole file
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        const xfile::Mesh& m = scene.meshes[i];
        materialBase[i] = anyMaterialList ? uint32_t(md.materials.size()) : 0;
        if (m.hasMaterialList)
            for (const xfile::Material& mat : m.materials)
                md.materials.push_back(ToMeshMaterial(mat));
        else if (anyMaterialList)
            md.materials.push_back(DefaultMaterial());
    }
    std::vector<FaceChunks>& chunks = st.chunks;
    chunks.resize(scene.meshes.size());
    std::vector<uint64_t> triangles(md.materials.size(), 0);
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        CountFaces(scene.meshes[i], &workers, &chunks[i]);
        const FaceChunks& fc = chunks[i];
        for (size_t c = 0; c < fc.count; ++c)
            for (size_t k = 0; k < fc.materials; ++k)
                triangles[materialBase[i] + k] += fc.triangles[c * fc.materials + k];
    }
    uint64_t totalIndices = 0;
    st.cursor.resize(md.materials.size());
    md.subsets.resize(md.materials.size());
    for (size_t s = 0; s < md.materials.size(); ++s) {
        st.cursor[s] = totalIndices;
        md.subsets[s].firstIndex = uint32_t(totalIndices);
        md.subsets[s].indexCount = uint32_t(triangles[s] * 3);
        totalIndices += triangles[s] * 3;
        if (totalIndices > 0xffffffffull)
            return Fail(error, failure::Status::TooLarge, "mesh too large: more than 2^32 indices");
    }

    // Which vertices each mesh gets (the copies for differing normals included).
    std::vector<VertexMap>& maps = st.maps;
    maps.resize(scene.meshes.size());
    uint64_t totalVertices = 0;
    for (const xfile::Mesh& m : scene.meshes) totalVertices += m.positions.size() / 3;
    // The parser checked the file's own vertices against the limit; the copies come now.
    const uint64_t maxVertices = options.maxVertices ? options.maxVertices
                                                     : uint64_t(0xffffffffu) + 1;
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        const uint64_t room = maxVertices > totalVertices ? maxVertices - totalVertices : 0;
        if (!MapVertices(scene.meshes[i], &workers, room, &maps[i])) {
            if (!options.maxVertices)
                return Fail(error, failure::Status::TooLarge,
                            "mesh too large: more than 2^32 vertices");
            return Fail(
                error, failure::Status::TooLarge,
                "the mesh needs more than the " + std::to_string(options.maxVertices) +
                    " vertices the device can index (one for each distinct normal of a position)");
        }
        // The map holds what the normals' own face list said: the list can go before the
        // buffers are made.
        scene.meshes[i].normalFaces = xfile::FaceList();
        totalVertices += maps[i].dupPosition.size();
    }
    if (totalVertices > 0xffffffffull)
        return Fail(error, failure::Status::TooLarge, "mesh too large: more than 2^32 vertices");
    // A 32-bit process must hold the finished arrays next to the scene they are made from.
    const uint64_t outputBytes = totalVertices * lay.stride + totalIndices * 4;
    if (outputBytes > kMaxOutputBytes)
        return Fail(error, failure::Status::TooLarge,
                    "the mesh's vertices and indices take " + std::to_string(outputBytes) +
                        " bytes, more than the " + std::to_string(kMaxOutputBytes >> 20) +
                        " MiB this process can give them");
    md.vertexCount = uint32_t(totalVertices);
    md.fvf = lay.fvf;
    md.stride = lay.stride;
    md.indexCount = totalIndices;
    st.meshBase.resize(scene.meshes.size());
    uint64_t vertexBase = 0;
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        st.meshBase[i] = uint32_t(vertexBase);
        vertexBase += scene.meshes[i].positions.size() / 3 + maps[i].dupPosition.size();
    }
    return true;
}

bool IndexStage(MeshBuild::State& st, void* indices, bool wide, uint32_t* adjacency) {
    xfile::Scene& scene = st.scene;
    MeshData& md = st.md;
    xfile::Workers& workers = *st.workers;
    // Per subset, the lowest and highest vertex its indices name.
    std::vector<uint32_t> subsetLow(md.materials.size(), kNone), subsetHigh(md.materials.size(), 0);
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        xfile::Mesh& m = scene.meshes[i];
        const VertexMap& vm = st.maps[i];
        // Where each chunk's triangles of each material start.
        const FaceChunks& fc = st.chunks[i];
        std::vector<uint64_t> at(fc.count * fc.materials);
        for (size_t k = 0; k < fc.materials; ++k) {
            uint64_t& cur = st.cursor[st.materialBase[i] + k];
            for (size_t c = 0; c < fc.count; ++c) {
                at[c * fc.materials + k] = cur;
                cur += fc.triangles[c * fc.materials + k] * 3;
            }
        }
        // Each chunk's lowest and highest written vertex per material (mesh-local).
        std::vector<uint32_t> chunkLow(fc.count * fc.materials, kNone),
            chunkHigh(fc.count * fc.materials, 0);
        const uint32_t base = st.meshBase[i];
        // The adjacency's array holds each triangle's corners, as indices at the same place,
        // until the vertices' positions are known (ResolveAdjacency).
        auto writeIndices = [&](auto* out, auto staged) {
            using Index = typename std::remove_pointer<decltype(out)>::type;
            constexpr bool kStaged = decltype(staged)::value;
            ParallelFor(&workers, fc.count, 1, [&](size_t b, size_t e) {
                const uint32_t* sizes = m.faces.faceSizes.data();
                const uint32_t* ids = m.hasMaterialList ? m.faceMaterials.data() : nullptr;
                std::atomic<uint8_t>* used = vm.used.get();    // set when normals go per vertex
                std::vector<uint64_t> cursorOf(fc.materials);  // local: see CountFaces
                std::vector<uint32_t> low(fc.materials), high(fc.materials);
                for (size_t c = b; c < e; ++c) {
                    std::copy(at.begin() + long(c * fc.materials),
                              at.begin() + long((c + 1) * fc.materials), cursorOf.begin());
                    std::fill(low.begin(), low.end(), kNone);
                    std::fill(high.begin(), high.end(), 0);
                    uint64_t* myAt = cursorOf.data();
                    const uint32_t* cv = vm.corners + fc.firstCorner[c];
                    for (size_t f = fc.firstFace[c]; f < fc.firstFace[c + 1]; ++f) {
                        const uint32_t k = sizes[f];
                        const uint32_t id = ids ? ids[f] : 0;
                        if (used)
                            for (uint32_t j = 0; j < k; ++j)
                                used[cv[j]].store(1, std::memory_order_relaxed);
                        if (k >= 3 && id != xfile::kNoMaterial) {
                            Index* dst = out + myAt[id];
                            uint32_t* corners = kStaged ? adjacency + myAt[id] : nullptr;
                            uint32_t lo = low[id], hi = high[id];
                            for (uint32_t j = 0; j < k; ++j) {
                                lo = std::min(lo, cv[j]);
                                hi = std::max(hi, cv[j]);
                            }
                            low[id] = lo;
                            high[id] = hi;
                            for (uint32_t t = 1; t + 1 < k; ++t) {
                                dst[0] = Index(base + cv[0]);
                                dst[1] = Index(base + cv[t]);
                                dst[2] = Index(base + cv[t + 1]);
                                dst += 3;
                                if (kStaged) {
                                    corners[0] = base + cv[0];
                                    corners[1] = base + cv[t];
                                    corners[2] = base + cv[t + 1];
                                    corners += 3;
                                }
                            }
                            myAt[id] += uint64_t(k - 2) * 3;
                        }
                        cv += k;
                    }
                    std::copy(low.begin(), low.end(), chunkLow.begin() + long(c * fc.materials));
                    std::copy(high.begin(), high.end(), chunkHigh.begin() + long(c * fc.materials));
                }
            });
        };
        using Plain = std::false_type;
        using Staged = std::true_type;
        if (wide && adjacency)
            writeIndices(static_cast<uint32_t*>(indices), Staged());
        else if (wide)
            writeIndices(static_cast<uint32_t*>(indices), Plain());
        else if (adjacency)
            writeIndices(static_cast<uint16_t*>(indices), Staged());
        else
            writeIndices(static_cast<uint16_t*>(indices), Plain());
        for (size_t c = 0; c < fc.count; ++c)
            for (size_t k = 0; k < fc.materials; ++k) {
                const size_t slot = c * fc.materials + k;
                if (chunkLow[slot] == kNone) continue;
                uint32_t& lo = subsetLow[st.materialBase[i] + k];
                uint32_t& hi = subsetHigh[st.materialBase[i] + k];
                lo = std::min(lo, base + chunkLow[slot]);
                hi = std::max(hi, base + chunkHigh[slot]);
            }
        // The faces are written: their lists are not needed any more.
        m.faces = xfile::FaceList();
        m.faceMaterials = decltype(m.faceMaterials)();
        st.maps[i].cornerVertex = std::vector<uint32_t>();
    }
    md.subsetVertices.resize(md.materials.size());
    for (size_t s = 0; s < md.materials.size(); ++s)
        md.subsetVertices[s] = subsetLow[s] == kNone
                                   ? MeshData::VertexSpan{0, 0}
                                   : MeshData::VertexSpan{subsetLow[s], subsetHigh[s]};
    st.adjacency = adjacency != nullptr;
    return true;
}

bool VertexStage(MeshBuild::State& st, uint8_t* vertices, uint32_t* adjacency) {
    xfile::Scene& scene = st.scene;
    MeshData& md = st.md;
    // Where adjacency was asked for, the positions as written, for matching edges by position.
    std::vector<float> positions;
    if (st.adjacency) positions.resize(size_t(md.vertexCount) * 3);
    for (size_t i = 0; i < scene.meshes.size(); ++i) {
        xfile::Mesh& m = scene.meshes[i];
        const VertexMap& vm = st.maps[i];
        const uint32_t base = st.meshBase[i];
        // After the indices: they mark the vertices faces use.
        const float* w = m.frame >= 0 ? st.world[size_t(m.frame)].m : nullptr;
        WriteVertices(m, vm, w, st.lay, vertices + size_t(base) * st.lay.stride,
                      st.adjacency ? positions.data() + size_t(base) * 3 : nullptr, st.workers);
        const uint32_t meshVertices = uint32_t(m.positions.size() / 3 + vm.dupPosition.size());
        m.positions = decltype(m.positions)();
        m.normals = decltype(m.normals)();
        m.texCoords = decltype(m.texCoords)();
        uint64_t meshTriangles = 0;
        for (uint64_t t : st.chunks[i].triangles) meshTriangles += t;
        md.sourceMeshes.push_back({base, meshVertices, uint32_t(meshTriangles)});
        st.maps[i] = VertexMap();
    }
    if (st.adjacency) ResolveAdjacency(adjacency, md.indexCount, &positions);
    return true;
}

}  // namespace

namespace {

// Runs body(); memory running out inside becomes a failure like any other. On failure, *error
// is what body set, or Internal where it set nothing (a failure of ours without its reason).
template <class Body>
bool MemoryGuarded(Body body, failure::Failure* error) {
    try {
        if (body()) return true;
    } catch (const std::bad_alloc&) {
        return Fail(error, failure::Status::OutOfMemory, "not enough memory for this mesh");
    } catch (const std::length_error& e) {
        return Fail(error, failure::Status::OutOfMemory,
                    std::string("a size too large to allocate (") + e.what() + ")");
    }
    if (error->status == failure::Status::Ok)
        Fail(error, failure::Status::Internal,
             "a step of the mesh build failed without saying why");
    return false;
}

}  // namespace

MeshBuild::MeshBuild() = default;
MeshBuild::~MeshBuild() = default;

// Each stage runs once, in order, and nothing it throws for memory leaves it.
template <class Stage>
bool MeshBuild::Run(int stage, Stage body) {
    if (done_ != stage - 1) {
        if (done_ >= 0)
            Fail(&failure_, failure::Status::BadCall,
                 "the mesh's build stages were run out of order");
        done_ = -1;
        return false;
    }
    if (!MemoryGuarded([&] { return body(&failure_); }, &failure_)) {
        done_ = -1;
        return false;
    }
    done_ = stage;
    return true;
}

bool MeshBuild::Prepare(const uint8_t* bytes, size_t size, const BuildOptions& options) {
    return Run(1, [&](failure::Failure* error) {
        state_.reset(new State);
        state_->options = options;
        return PrepareStage(*state_, bytes, size, error);
    });
}

const MeshData& MeshBuild::sizes() const {
    static const MeshData kNothing;
    return state_ ? state_->md : kNothing;
}

bool MeshBuild::WriteIndices(void* indices, bool wide, uint32_t* adjacency) {
    return Run(2, [&](failure::Failure* error) {
        if (indices == nullptr && state_->md.indexCount > 0)
            return Fail(error, failure::Status::BadCall, "no place for the mesh's indices");
        // A 16-bit index names vertices 0 to 65535 only; past that it would silently wrap.
        if (!wide && state_->md.vertexCount > 0x10000u)
            return Fail(error, failure::Status::BadCall,
                        "16-bit indices cannot name the mesh's " +
                            std::to_string(state_->md.vertexCount) + " vertices (at most 65536)");
        return IndexStage(*state_, indices, wide, adjacency);
    });
}

bool MeshBuild::WriteVertices(uint8_t* vertices, uint32_t* adjacency) {
    return Run(3, [&](failure::Failure* error) {
        if (vertices == nullptr && state_->md.vertexCount > 0)
            return Fail(error, failure::Status::BadCall, "no place for the mesh's vertices");
        if ((adjacency != nullptr) != state_->adjacency)
            return Fail(error, failure::Status::BadCall, "the adjacency's place changed");
        return VertexStage(*state_, vertices, adjacency);
    });
}

MeshData MeshBuild::Finish() {
    MeshData md = state_ ? std::move(state_->md) : MeshData();
    state_.reset();
    return md;
}

bool BuildMeshFromMemory(const uint8_t* bytes, size_t size, MeshData* out, failure::Failure* error,
                         const BuildOptions& options) {
    if (error) *error = failure::Failure();
    MeshBuild build;
    std::vector<uint8_t> vertices;
    std::vector<uint32_t> indices, adjacency;
    // Each array is made when its stage needs it, in the order the device's buffers are.
    failure::Failure own;
    const bool built = MemoryGuarded(
        [&] {
            if (!build.Prepare(bytes, size, options)) return false;
            const MeshData& sizes = build.sizes();
            ReserveLarge(&indices, size_t(sizes.indexCount));
            indices.resize(size_t(sizes.indexCount));
            if (options.adjacency) adjacency.resize(size_t(sizes.indexCount));
            uint32_t* across = options.adjacency ? adjacency.data() : nullptr;
            if (!build.WriteIndices(indices.data(), true, across)) return false;
            ReserveLarge(&vertices, size_t(sizes.vertexCount) * sizes.stride);
            vertices.resize(size_t(sizes.vertexCount) * sizes.stride);
            return build.WriteVertices(vertices.data(), across);
        },
        &own);
    if (!built) {
        // A stage's own failure, or this function's arrays that could not be made.
        const bool stageFailed = build.reason().status != failure::Status::Ok;
        if (error) *error = stageFailed ? build.reason() : own;
        return false;
    }
    *out = build.Finish();
    out->vertices = std::move(vertices);
    out->indices = std::move(indices);
    out->adjacency = std::move(adjacency);
    return true;
}

}  // namespace d3dx8
