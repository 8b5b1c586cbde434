// The parser's output: the frames, meshes and materials of one X file, as stored in it, but for
// one thing: a frame's several FrameTransformMatrix objects are multiplied into the matrix of
// each part they apply to (see Frame). No vertex is transformed, no mesh merged, no polygon
// triangulated here; the D3DX mesh builder does that.
#ifndef VARNELLE_XFILE_SCENE_H
#define VARNELLE_XFILE_SCENE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace xfile {

namespace detail {
void* AllocateArray(size_t bytes);
void FreeArray(void* p, size_t bytes) noexcept;
// Gives the whole pages of the first `prefix` bytes of a block from AllocateArray back to the
// system (they read as zeros afterwards); only large blocks, which have pages of their own.
void ReleaseArrayPrefix(void* p, size_t bytes, size_t prefix) noexcept;
}  // namespace detail

// The allocator of the big number arrays: resize() leaves new elements uninitialised. The
// parser writes every element right after growing an array, and zero-filling hundreds of
// megabytes first would cost about as much as parsing them. Large blocks ask for huge pages.
template <class T>
struct NoInitAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = NoInitAllocator<U>;
    };
    NoInitAllocator() = default;
    template <class U>
    NoInitAllocator(const NoInitAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(detail::AllocateArray(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { detail::FreeArray(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const NoInitAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const NoInitAllocator<U>&) const noexcept {
        return false;
    }
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <class T>
using Array = std::vector<T, NoInitAllocator<T>>;

struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Guid& o) const;
};

// A Material object as the file gives it. A value-initialised one is the plain white
// material (PlainWhiteMaterial).
struct Material {
    std::string name;  // empty when unnamed
    bool hasGuid = false;
    Guid guid;
    float faceColor[4] = {1, 1, 1, 1};
    float power = 0;
    float specular[3] = {0, 0, 0};
    float emissive[3] = {0, 0, 0};
    bool hasTexture = false;
    std::string textureFilename;  // as stored in the file ("\\\\" stays two backslashes)
};

// What fills a material list's slot the file leaves empty: a reference that names no material,
// or a Material object fewer than the list declares (src/object_parser.h): opaque white, with
// no power, specular, emissive or texture. Not the platform's default material, which the mesh
// builder gives a mesh that has no material list at all (mid-grey, as D3DX does).
inline Material PlainWhiteMaterial() { return Material(); }

// A polygon list: faceSizes[f] corners for face f, their indices consecutive in indices.
struct FaceList {
    Array<uint32_t> faceSizes;
    Array<uint32_t> indices;
};

struct VertexColor {
    uint32_t index;
    float rgba[4];
};

struct Mesh {
    std::string name;
    int frame = -1;          // index into Scene::frames, -1 at top level
    Array<float> positions;  // 3 per vertex
    FaceList faces;          // every index < vertex count (checked while parsing)

    // From MeshNormals.
    bool hasNormals = false;
    Array<float> normals;  // 3 per normal
    FaceList normalFaces;  // same face count and sizes as faces, indices < normal count

    bool hasTexCoords = false;
    Array<float> texCoords;  // 2 per vertex (exactly vertex count of them)

    std::vector<VertexColor> vertexColors;  // indices < vertex count

    // From MeshMaterialList: materials (resolved copies) and one id per face (already extended
    // over all faces when the file listed fewer). Ids are < materials.size() or kNoMaterial.
    bool hasMaterialList = false;
    std::vector<Material> materials;
    Array<uint32_t> faceMaterials;
};

constexpr uint32_t kNoMaterial = 0xffffffffu;

// A frame's matrices accumulate in file order, each applying to what follows it. Where a
// FrameTransformMatrix comes after a matrix, mesh or child frame of the same frame, the frame
// goes on as a new entry of the same name and parent whose matrix includes it, so that what
// came before keeps the matrix it was read under.
struct Frame {
    std::string name;
    int parent = -1;  // index into Scene::frames
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major, v * M
};

struct Scene {
    uint16_t versionMajor = 0, versionMinor = 0;  // from the 16-byte header
    bool binary = false;
    bool compressed = false;
    unsigned floatBits = 32;
    std::vector<Frame> frames;  // parents come before their children
    std::vector<Mesh> meshes;   // in file order
    // Repairs made to inconsistent but usable data, each with its position.
    std::vector<std::string> warnings;
};

}  // namespace xfile

#endif
