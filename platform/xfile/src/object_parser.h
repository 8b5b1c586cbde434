// The data-object layer shared by both encodings. One loop reads the children of every object
// (ReadChildren): each template this parser knows (kTemplates, a row each) goes to the member
// that reads it through a token reader (TextReader or BinaryReader), everything else is
// skipped by brace matching. Frames nest on an explicit stack; material references are
// resolved at the end.
// Internal to the parser; included by parse.cpp only.
//
// Repairs (each recorded as a warning, the mesh still loads):
// - MeshNormals whose face list does not match the mesh's faces: when it has one normal per
//   vertex, normal i goes with vertex i; otherwise the normals are dropped.
// - MeshTextureCoords with fewer entries than vertices: the rest get (0, 0); extras are ignored.
// - MeshVertexColors entries naming a vertex that does not exist are ignored.
// - MeshMaterialList with fewer face indexes than faces: the last one repeats (none: 0).
//   Fewer Material objects than declared: padded with the plain white material (scene.h) as far
//   as the face ids need (at most 256 more). A face id beyond the materials gets kNoMaterial
//   (drawn by no subset). A list that declares no material counts as no list: the mesh builder
//   gives the mesh the platform's default material.
// - A material reference that names nothing: the plain white material takes its place.
// Refused: a face corner naming a vertex the mesh does not have (IndexOutOfRange).
#ifndef VARNELLE_XFILE_OBJECT_PARSER_H
#define VARNELLE_XFILE_OBJECT_PARSER_H

#include <functional>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "matrix/matrix4.h"
#include "reader_common.h"
#include "xfile/scene.h"
#include "xfile/xfile.h"

namespace xfile {
namespace detail {

struct Warning {
    size_t offset;
    std::string what;
};

// One entry of a MeshMaterialList: an inline Material or a reference to a named one.
struct MaterialSlot {
    bool isRef = false;
    uint32_t material = 0;  // index into ObjectParser::materials_ when !isRef
    std::string refName;
    bool refHasGuid = false;
    Guid refGuid;
    size_t offset = 0;
};

struct MeshMaterials {
    std::vector<MaterialSlot> slots;
    uint32_t declared = 0;
    size_t offset = 0;
};

// Where the child-object loop is reading. Bits, so that a template may be known in more
// than one place (a Material at top level and in a material list).
enum Within : unsigned {
    kInFrame = 1,  // the top level and every frame: they hold the same things
    kInMesh = 2,
    kInMaterialList = 4,
    kInMaterial = 8,
    kInOther = 16,  // an object read for its members alone: its children are skipped
};

// The object whose children the loop reads, and what their handlers fill.
struct Scope {
    explicit Scope(Within w, std::string_view n = {}) : where(w), name(n) {}
    Within where;
    std::string_view name;             // the object's own, for "input ends inside ..."
    Mesh* mesh = nullptr;              // kInMesh
    uint32_t vertices = 0, faces = 0;  // kInMesh: the mesh's counts
    MeshMaterials* list = nullptr;     // kInMesh (for its MeshMaterialList), kInMaterialList
    Material* material = nullptr;      // kInMaterial
};

// A child object's header, read by the loop before its handler runs.
struct Header {
    std::string_view name;  // empty when unnamed
    Guid guid;
    bool hasGuid = false;
    size_t at = 0;  // the reader's offset after the type name, where failures about it point
};

template <class Reader>
class ObjectParser {
public:
    // progress, when set, is told the reader's offset after each large array.
    // limits, when set, are the caller's (ParseOptions::maxVertices, maxTriangles).
    ObjectParser(Reader& reader, Scene* scene,
                 const std::function<void(size_t)>* progress = nullptr,
                 const ParseOptions* limits = nullptr)
        : r_(reader), scene_(scene), progress_(progress) {
        if (limits) maxVertices_ = limits->maxVertices, maxTriangles_ = limits->maxTriangles;
    }

    bool Run();
    const std::vector<Warning>& Warnings() const { return warnings_; }

private:
    // What this parser knows: one row per template it reads (kTemplates, below the class).
    using Read = bool (ObjectParser::*)(const Header& header, Scope& scope);
    struct Template {
        const char* name;
        unsigned within;  // Within bits: where the template is read
        Read read;        // called once the header is read, to read the rest up to its '}'
    };
    static const Template kTemplates[];

    bool ReadChildren(Scope& scope);
    bool ReadReference(Scope& scope);
    bool EndOfInput(const Scope& scope);

    bool ReadFrame(const Header& header, Scope& scope);
    bool ReadFrameMatrix(const Header& header, Scope& scope);
    bool ReadMesh(const Header& header, Scope& scope);
    bool ReadMeshNormals(const Header& header, Scope& scope);
    bool ReadTexCoords(const Header& header, Scope& scope);
    bool ReadVertexColors(const Header& header, Scope& scope);
    bool ReadMaterialList(const Header& header, Scope& scope);
    bool ReadMaterial(const Header& header, Scope& scope);
    bool ReadTextureFilename(const Header& header, Scope& scope);

    bool FinishObject();
    bool SkipObject();
    bool ReadSized(uint32_t* count, uint64_t numbersEach, const char* what);
    void ResolveMaterials();
    bool InstanceMesh(std::string_view name, int frame, size_t at, bool* placed);
    bool Admit(uint64_t vertices, uint64_t triangles, uint64_t bytes, const std::string& what,
               size_t at);
    bool Charge(uint64_t bytes, const char* what, size_t at);
    void WarnAt(size_t offset, std::string what) {
        if (warnings_.size() < 64) warnings_.push_back({offset, std::move(what)});
    }
    void Warn(std::string what) { WarnAt(r_.Offset(), std::move(what)); }
    void Progress() {
        if (progress_ && *progress_) (*progress_)(r_.DoneOffset());
    }

    Reader& r_;

    Scene* scene_;
    const std::function<void(size_t)>* progress_;
    std::vector<Warning> warnings_;
    std::vector<int>
        open_;  // open frames, innermost last: frames nest on this, not on the call stack
    // Per entry of scene_->frames: whether it already holds something a later
    // FrameTransformMatrix must not change: a matrix, a mesh or a child frame (ReadFrameMatrix).
    std::vector<char> used_;
    std::vector<Material> materials_;           // every Material object seen, for references
    std::vector<MeshMaterials> meshMaterials_;  // parallel to scene_->meshes
    uint64_t meshBytes_ = 0;                    // of the meshes read from the file...
    uint64_t instanceBytes_ = 0;                // ...and of the copies references made...
    uint64_t otherBytes_ = 0;                   // ...and of frames and materials (kFrameCost, ...)
    struct Counts {
        uint64_t vertices, triangles, bytes;
    };
    std::vector<Counts> meshCounts_;         // parallel to scene_->meshes
    uint64_t vertices_ = 0, triangles_ = 0;  // of the whole scene so far, copies included
    uint64_t maxVertices_ = 0, maxTriangles_ = 0;
};

// What this parser knows: each template it reads, where, and what reads it. Names match in
// any case (TextureFileName is TextureFilename). Every other object is skipped by brace
// matching, DeclData and FVFData included: the platform's vertex format comes from the four
// mesh children alone, and its D3DX has no vertex elements to read a declaration with.
// Handlers only nest downwards through these rows (frame, mesh, material list, material,
// texture name), so input cannot make them recurse: frames nest on open_.
template <class R>
const typename ObjectParser<R>::Template ObjectParser<R>::kTemplates[] = {
    {"Frame", kInFrame, &ObjectParser::ReadFrame},                       // opens a frame on open_
    {"FrameTransformMatrix", kInFrame, &ObjectParser::ReadFrameMatrix},  // ignored at top level
    {"Mesh", kInFrame, &ObjectParser::ReadMesh},
    {"Material", kInFrame | kInMaterialList,
     &ObjectParser::ReadMaterial},  // outside a list: for references
    {"MeshNormals", kInMesh, &ObjectParser::ReadMeshNormals},
    {"MeshTextureCoords", kInMesh, &ObjectParser::ReadTexCoords},
    {"MeshVertexColors", kInMesh, &ObjectParser::ReadVertexColors},
    {"MeshMaterialList", kInMesh, &ObjectParser::ReadMaterialList},
    {"TextureFilename", kInMaterial, &ObjectParser::ReadTextureFilename},
};

// What the parser and the mesh builder keep for each object beyond its number arrays, counted
// against kMaxSceneBytes the same whatever the word size: a mesh (its records, its subset's and
// its place in the builder), a frame (and its world matrix), a material or a material list's
// slot (the resolved material, the builder's and the materials buffer's copies of it).
constexpr uint64_t kMeshCost = 512, kFrameCost = 256, kMaterialCost = 384;
constexpr uint32_t kMaxPadding = 256;

inline uint64_t MeshBytes(const Mesh& m) {
    return 4 * (uint64_t(m.positions.size()) + m.faces.faceSizes.size() + m.faces.indices.size() +
                m.normals.size() + m.normalFaces.faceSizes.size() + m.normalFaces.indices.size() +
                m.texCoords.size() + m.faceMaterials.size()) +
           sizeof(VertexColor) * uint64_t(m.vertexColors.size());
}

// A mesh's part of the scene: its arrays, its records, and the materials its list will hold
// once resolved, the plain white ones it may be padded with included.
inline uint64_t MeshCost(const Mesh& m, const MeshMaterials& mm) {
    uint64_t slots = mm.slots.size(), names = 0;
    for (const MaterialSlot& slot : mm.slots) names += slot.refName.size();
    const uint64_t padding = mm.declared > slots
                                 ? std::min<uint64_t>(mm.declared - slots, kMaxPadding)
                                 : 0;
    return MeshBytes(m) + kMeshCost + m.name.size() + (slots + padding) * kMaterialCost + names;
}

inline std::string Quoted(std::string_view s) {
    std::string q = "'";
    q.append(s.data(), std::min<size_t>(s.size(), 64));
    q += "'";
    return q;
}

inline std::string MeshLabel(std::string_view name) {
    return name.empty() ? std::string("a mesh") : "mesh " + Quoted(name);
}

template <class R>
bool ObjectParser<R>::ReadSized(uint32_t* count, uint64_t numbersEach, const char* what) {
    if (!r_.ReadUInt(count)) return false;
    if (!r_.CanHold(uint64_t(*count) * std::max<uint64_t>(numbersEach, 1)))
        return r_.FailAtLast(Status::TooLarge, std::string(what) + " " + std::to_string(*count) +
                                                   " is more than the rest of the input can hold");
    return true;
}

// Whether the scene may grow by a mesh (or a copy of one) of this size: within the caller's
// vertex and triangle limits and the parser's own bound on the scene's arrays. Refuses at `at`
// (a body offset) otherwise. Nothing is added to the totals here.
template <class R>
bool ObjectParser<R>::Admit(uint64_t vertices, uint64_t triangles, uint64_t bytes,
                            const std::string& what, size_t at) {
    const std::string where = what + " would bring the file to ";
    if (maxVertices_ && vertices_ + vertices > maxVertices_)
        return r_.FailAt(Status::TooLarge, at,
                         where + std::to_string(vertices_ + vertices) +
                             " vertices, more than the " + std::to_string(maxVertices_) +
                             " the device can index");
    if (maxTriangles_ && triangles_ + triangles > maxTriangles_)
        return r_.FailAt(Status::TooLarge, at,
                         where + std::to_string(triangles_ + triangles) +
                             " triangles, more than the " + std::to_string(maxTriangles_) +
                             " the device can draw");
    const uint64_t scene = meshBytes_ + instanceBytes_ + otherBytes_ + bytes;
    if (scene > kMaxSceneBytes)
        return r_.FailAt(Status::TooLarge, at,
                         where + std::to_string(scene) + " bytes of scene data, more than the " +
                             std::to_string(kMaxSceneBytes >> 20) + " MiB a file may hold");
    return true;
}

// Counts a frame or a material against the scene's bound.
template <class R>
bool ObjectParser<R>::Charge(uint64_t bytes, const char* what, size_t at) {
    otherBytes_ += bytes;
    const uint64_t scene = meshBytes_ + instanceBytes_ + otherBytes_;
    if (scene <= kMaxSceneBytes) return true;
    return r_.FailAt(Status::TooLarge, at,
                     std::string(what) + " would bring the file to " + std::to_string(scene) +
                         " bytes of scene data, more than the " +
                         std::to_string(kMaxSceneBytes >> 20) + " MiB a file may hold");
}

inline uint64_t TrianglesOf(const Array<uint32_t>& faceSizes) {
    uint64_t n = 0;
    for (uint32_t k : faceSizes) n += k > 2 ? k - 2 : 0;
    return n;
}

// The one child-object loop: reads the children of `scope` up to its '}' (or, at top level,
// to the end of the input), hands each template kTemplates knows there to its row, each
// reference to ReadReference, and skips everything else.
template <class R>
bool ObjectParser<R>::ReadChildren(Scope& scope) {
    for (;;) {
        std::string_view type;
        switch (r_.NextStructural(&type)) {
            case Sym::Bad: return false;
            case Sym::End: return EndOfInput(scope);
            case Sym::Close:
                if (scope.where != kInFrame) return true;
                if (open_.empty())
                    return r_.FailAtLast(Status::Corrupt, "'}' without an open object");
                open_.pop_back();
                break;
            case Sym::Template: break;
            case Sym::Data:
                if (!r_.SkipDataToken()) return false;
                break;
            case Sym::Open:
                if (!ReadReference(scope)) return false;
                break;
            case Sym::Name: {
                const Template* known = nullptr;
                for (const Template& t : kTemplates) {
                    if ((t.within & scope.where) && IEquals(type, t.name)) {
                        known = &t;
                        break;
                    }
                }
                if (!known) {
                    if (!SkipObject()) return false;
                    break;
                }
                Header header;
                header.at = r_.Offset();
                if (!r_.ReadObjectHeader(&header.name, &header.guid, &header.hasGuid)) return false;
                if (!(this->*known->read)(header, scope)) return false;
                break;
            }
        }
    }
}

// The input ended where `scope` was reading: only the top level may end there.
template <class R>
bool ObjectParser<R>::EndOfInput(const Scope& scope) {
    switch (scope.where) {
        case kInFrame:
            if (open_.empty()) return true;
            return r_.FailHere(Status::UnexpectedEnd,
                               "input ends inside frame " +
                                   Quoted(scene_->frames[size_t(open_.back())].name));
        case kInMesh:
            return r_.FailHere(Status::UnexpectedEnd,
                               "input ends inside mesh " + Quoted(scope.name));
        case kInMaterialList:
            return r_.FailHere(Status::UnexpectedEnd, "input ends inside a material list");
        case kInMaterial:
            return r_.FailHere(Status::UnexpectedEnd,
                               "input ends inside material " + Quoted(scope.name));
        case kInOther: break;
    }
    return r_.FailHere(Status::UnexpectedEnd, "input ends inside an object");
}

// After '{' where a child object may stand: a reference { name }, { <GUID> } or { name <GUID> }.
// In a frame it may place a mesh read before again; in a material list it takes a slot; anywhere
// else it is skipped.
template <class R>
bool ObjectParser<R>::ReadReference(Scope& scope) {
    std::string_view n;
    Guid g;
    bool hg;
    switch (scope.where) {
        case kInFrame: {
            const size_t at = r_.Offset();
            if (!r_.ReadReferenceBody(&n, &g, &hg)) return false;
            bool placed = false;
            if (!open_.empty() && !InstanceMesh(n, open_.back(), at, &placed)) return false;
            if (placed) {
                used_[size_t(open_.back())] = 1;
                return true;
            }
            Warn("reference " + Quoted(n) +
                 " ignored: only a mesh already read is placed again, inside a frame");
            return true;
        }
        case kInMaterialList: {
            MaterialSlot slot;
            slot.isRef = true;
            slot.offset = r_.Offset();
            if (!r_.ReadReferenceBody(&n, &slot.refGuid, &slot.refHasGuid)) return false;
            slot.refName.assign(n.data(), n.size());
            scope.list->slots.push_back(std::move(slot));
            return true;
        }
        case kInMesh:
        case kInMaterial:
        case kInOther: break;
    }
    return r_.SkipBody();
}

// Skips what remains of the current object (extra data, unknown children), '}' included.
template <class R>
bool ObjectParser<R>::FinishObject() {
    Scope rest(kInOther);
    return ReadChildren(rest);
}

// After a type name: the optional name, '{', and everything up to the matching '}'.
template <class R>
bool ObjectParser<R>::SkipObject() {
    std::string_view n;
    Guid g;
    bool hg;
    return r_.ReadObjectHeader(&n, &g, &hg) && r_.SkipBody();
}

template <class R>
bool ObjectParser<R>::Run() {
    Scope top(kInFrame);
    if (!ReadChildren(top)) return false;
    ResolveMaterials();
    return true;
}

template <class R>
bool ObjectParser<R>::ReadFrame(const Header& header, Scope&) {
    if (open_.size() >= kMaxDepth)
        return r_.FailHere(Status::NestingTooDeep,
                           "frames nested deeper than " + std::to_string(kMaxDepth));
    if (!Charge(kFrameCost + header.name.size(), "a frame", header.at)) return false;
    const int parent = open_.empty() ? -1 : open_.back();
    Frame f;
    f.name.assign(header.name.data(), header.name.size());
    f.parent = parent;
    scene_->frames.push_back(std::move(f));
    if (parent >= 0) used_[size_t(parent)] = 1;
    used_.push_back(0);
    open_.push_back(int(scene_->frames.size() - 1));
    return true;
}

template <class R>
bool ObjectParser<R>::ReadFrameMatrix(const Header&, Scope&) {
    float m[16];
    if (!r_.ReadFloats(m, 16)) return false;
    if (!open_.empty()) {
        // Matrices accumulate in file order: each applies to what follows it in the frame, on
        // top of the ones before (v * later * earlier * parent). What came before keeps the
        // matrix it was read under, so the frame goes on as a new entry of the same name and
        // parent.
        const size_t parent = size_t(open_.back());
        Frame& cur = scene_->frames[parent];
        float acc[16];
        matrix4::Multiply(m, cur.matrix, acc);
        if (used_[parent]) {
            if (!Charge(kFrameCost + cur.name.size(), "a frame's matrix", r_.Offset()))
                return false;
            Frame next;
            next.name = cur.name;
            next.parent = cur.parent;
            std::memcpy(next.matrix, acc, sizeof acc);
            scene_->frames.push_back(std::move(next));
            used_.push_back(1);
            open_.back() = int(scene_->frames.size() - 1);
        } else {
            std::memcpy(cur.matrix, acc, sizeof acc);
            used_[parent] = 1;
        }
    }
    return FinishObject();
}

template <class R>
bool ObjectParser<R>::ReadMesh(const Header& header, Scope&) {
    const std::string_view name = header.name;
    const int frame = open_.empty() ? -1 : open_.back();
    if (frame >= 0) used_[size_t(frame)] = 1;
    Mesh m;
    m.name.assign(name.data(), name.size());
    m.frame = frame;
    uint32_t nV, nF;
    if (!ReadSized(&nV, 3, "vertex count")) return false;
    const size_t meshAt = r_.Offset();
    if (!Admit(nV, 0, uint64_t(nV) * 12 + kMeshCost, "the vertex count of " + MeshLabel(name),
               meshAt))
        return false;
    m.positions.resize(size_t(nV) * 3);
    if (!r_.ReadFloats(m.positions.data(), m.positions.size())) return false;
    Progress();
    if (!ReadSized(&nF, 1, "face count")) return false;
    const size_t facesAt = r_.DoneOffset();  // where the first face starts
    if (r_.CanHold(uint64_t(nF) * 4)) m.faces.indices.reserve(size_t(nF) * 3);
    uint32_t maxIndex = 0;
    if (!r_.ReadFaces(nF, nV, &m.faces.faceSizes, &m.faces.indices, &maxIndex)) return false;
    Progress();
    const uint64_t meshTriangles = TrianglesOf(m.faces.faceSizes);
    if (!Admit(nV, meshTriangles, MeshBytes(m) + kMeshCost, "the faces of " + MeshLabel(name),
               facesAt))
        return false;

    MeshMaterials mm;
    Scope children(kInMesh, name);
    children.mesh = &m;
    children.vertices = nV;
    children.faces = nF;
    children.list = &mm;
    if (!ReadChildren(children)) return false;
    const uint64_t bytes = MeshCost(m, mm);
    if (!Admit(nV, meshTriangles, bytes, MeshLabel(name), meshAt)) return false;
    meshBytes_ += bytes;
    vertices_ += nV;
    triangles_ += meshTriangles;
    scene_->meshes.push_back(std::move(m));
    meshMaterials_.push_back(std::move(mm));
    meshCounts_.push_back({nV, meshTriangles, bytes});
    return true;
}

template <class R>
bool ObjectParser<R>::ReadMeshNormals(const Header&, Scope& scope) {
    Mesh* m = scope.mesh;
    const uint32_t nFaces = scope.faces, nVertices = scope.vertices;
    uint32_t nN, nFN;
    if (!ReadSized(&nN, 3, "normal count")) return false;
    Array<float> normals(size_t(nN) * 3);
    if (!r_.ReadFloats(normals.data(), normals.size())) return false;
    Progress();
    if (!ReadSized(&nFN, 1, "normal face count")) return false;
    FaceList fl;
    if (r_.CanHold(uint64_t(nFN) * 4)) fl.indices.reserve(size_t(nFN) * 3);
    uint32_t maxIndex = 0;
    if (!r_.ReadFaces(nFN, 0xffffffffu, &fl.faceSizes, &fl.indices, &maxIndex)) return false;
    Progress();
    if (!FinishObject()) return false;

    bool fits = nFN == nFaces && fl.faceSizes == m->faces.faceSizes &&
                (fl.indices.empty() || maxIndex < nN);
    if (!fits) {
        if (nN == nVertices) {
            Warn("MeshNormals face list does not match the mesh: normal i used for vertex i");
            fl = m->faces;
        } else {
            Warn("MeshNormals face list does not match the mesh or its normals: normals ignored");
            return true;
        }
    }
    m->hasNormals = true;
    m->normals = std::move(normals);
    m->normalFaces = std::move(fl);
    return true;
}

template <class R>
bool ObjectParser<R>::ReadTexCoords(const Header&, Scope& scope) {
    Mesh* m = scope.mesh;
    const uint32_t nVertices = scope.vertices;
    uint32_t n;
    if (!ReadSized(&n, 2, "texture coordinate count")) return false;
    Array<float> uv(size_t(n) * 2);
    if (!r_.ReadFloats(uv.data(), uv.size())) return false;
    Progress();
    if (!FinishObject()) return false;
    if (n != nVertices) {
        Warn(std::to_string(n) + " texture coordinates for " + std::to_string(nVertices) +
             " vertices: missing ones are (0, 0)");
        uv.resize(size_t(nVertices) * 2, 0.0f);
    }
    m->hasTexCoords = true;
    m->texCoords = std::move(uv);
    return true;
}

template <class R>
bool ObjectParser<R>::ReadVertexColors(const Header&, Scope& scope) {
    Mesh* m = scope.mesh;
    const uint32_t nVertices = scope.vertices;
    uint32_t n;
    if (!ReadSized(&n, 5, "vertex colour count")) return false;
    m->vertexColors.clear();
    m->vertexColors.reserve(n);
    uint32_t dropped = 0;
    for (uint32_t i = 0; i < n; ++i) {
        VertexColor c;
        if (!r_.ReadUInt(&c.index) || !r_.ReadFloats(c.rgba, 4)) return false;
        if (c.index < nVertices)
            m->vertexColors.push_back(c);
        else
            ++dropped;
    }
    if (dropped)
        Warn(std::to_string(dropped) +
             " vertex colours name vertices the mesh does not have: ignored");
    return FinishObject();
}

template <class R>
bool ObjectParser<R>::ReadMaterialList(const Header&, Scope& scope) {
    Mesh* m = scope.mesh;
    const uint32_t nFaces = scope.faces;
    MeshMaterials* mm = scope.list;
    uint32_t nMat, nIdx;
    mm->offset = r_.Offset();
    if (!ReadSized(&nMat, 1, "material count")) return false;
    if (!ReadSized(&nIdx, 1, "face index count")) return false;
    Array<uint32_t> ids(nIdx);
    if (!r_.ReadUInts(ids.data(), ids.size())) return false;
    Progress();
    mm->slots.clear();
    Scope materials(kInMaterialList);
    materials.list = mm;
    if (!ReadChildren(materials)) return false;
    if (nMat == 0) {
        Warn("material list without materials: the default material is used");
        return true;
    }
    if (mm->slots.size() > nMat) {
        Warn("material list holds " + std::to_string(mm->slots.size()) + " materials, declares " +
             std::to_string(nMat) + ": extra ones ignored");
        mm->slots.resize(nMat);
    }
    if (nIdx != nFaces) {
        if (nIdx == 0) {
            Warn("material list without face indexes: every face uses material 0");
            ids.assign(nFaces, 0);
        } else if (nIdx < nFaces) {
            Warn("material list has " + std::to_string(nIdx) + " face indexes for " +
                 std::to_string(nFaces) + " faces: the last one repeats");
            ids.resize(nFaces, ids.back());
        } else {
            Warn("material list has more face indexes than the mesh has faces: extra ones ignored");
            ids.resize(nFaces);
        }
    }
    mm->declared = nMat;
    m->hasMaterialList = true;
    m->faceMaterials = std::move(ids);
    return true;
}

// A Material object, at top level (kept for references) or in a material list (its slot).
template <class R>
bool ObjectParser<R>::ReadMaterial(const Header& header, Scope& scope) {
    Material mat;
    mat.name.assign(header.name.data(), header.name.size());
    mat.hasGuid = header.hasGuid;
    mat.guid = header.guid;
    if (!r_.ReadFloats(mat.faceColor, 4) || !r_.ReadFloat(&mat.power) ||
        !r_.ReadFloats(mat.specular, 3) || !r_.ReadFloats(mat.emissive, 3))
        return false;
    Scope children(kInMaterial, header.name);
    children.material = &mat;
    if (!ReadChildren(children)) return false;
    if (!Charge(kMaterialCost + mat.name.size() + mat.textureFilename.size(), "a material",
                r_.Offset()))
        return false;
    materials_.push_back(std::move(mat));
    if (scope.where == kInMaterialList) {
        MaterialSlot slot;
        slot.material = uint32_t(materials_.size() - 1);
        slot.offset = header.at;
        scope.list->slots.push_back(std::move(slot));
    }
    return true;
}

template <class R>
bool ObjectParser<R>::ReadTextureFilename(const Header&, Scope& scope) {
    if (!r_.ReadString(&scope.material->textureFilename)) return false;
    scope.material->hasTexture = true;
    return FinishObject();
}

// A reference { name } inside a frame to a mesh read before places that mesh again, in this
// frame, as D3DX's loader does (*placed). The copies together may hold at most kMaxCopies
// times the data of the file's own meshes (and kMaxCopiesExtra more), so that a small file
// cannot multiply itself into gigabytes; a file past that, or past the limits, is refused.
template <class R>
bool ObjectParser<R>::InstanceMesh(std::string_view name, int frame, size_t at, bool* placed) {
    *placed = false;
    if (name.empty()) return true;
    for (size_t i = 0; i < scene_->meshes.size(); ++i) {
        if (scene_->meshes[i].name != name) continue;
        const Counts counts = meshCounts_[i];
        const uint64_t bytes = counts.bytes;
        if (instanceBytes_ + bytes > kMaxCopies * meshBytes_ + kMaxCopiesExtra)
            return r_.FailAt(Status::TooLarge, at,
                             "reference " + Quoted(name) +
                                 " would bring the copies references place to " +
                                 std::to_string(instanceBytes_ + bytes) + " bytes, more than " +
                                 std::to_string(kMaxCopies) + " times the file's own meshes (" +
                                 std::to_string(meshBytes_) + " bytes) and 1 MiB");
        if (!Admit(counts.vertices, counts.triangles, bytes, "reference " + Quoted(name), at))
            return false;
        instanceBytes_ += bytes;
        vertices_ += counts.vertices;
        triangles_ += counts.triangles;
        Mesh copy = scene_->meshes[i];
        copy.frame = frame;
        MeshMaterials mm = meshMaterials_[i];
        scene_->meshes.push_back(std::move(copy));
        meshMaterials_.push_back(std::move(mm));
        meshCounts_.push_back(counts);
        *placed = true;
        return true;
    }
    return true;
}

template <class R>
void ObjectParser<R>::ResolveMaterials() {
    const Material plain = PlainWhiteMaterial();
    for (size_t i = 0; i < scene_->meshes.size(); ++i) {
        Mesh& m = scene_->meshes[i];
        MeshMaterials& mm = meshMaterials_[i];
        if (!m.hasMaterialList) continue;
        for (const MaterialSlot& s : mm.slots) {
            if (!s.isRef) {
                m.materials.push_back(materials_[s.material]);
                continue;
            }
            const Material* found = nullptr;
            for (const Material& c : materials_) {
                if ((!s.refName.empty() && c.name == s.refName) ||
                    (s.refHasGuid && c.hasGuid && c.guid == s.refGuid)) {
                    found = &c;
                    break;
                }
            }
            if (found) {
                m.materials.push_back(*found);
            } else {
                WarnAt(s.offset, "material reference " + Quoted(s.refName) +
                                     " names no material: a plain white one used");
                m.materials.push_back(plain);
            }
        }
        uint32_t maxId = 0;
        for (uint32_t id : m.faceMaterials) maxId = std::max(maxId, id);
        uint32_t have = uint32_t(m.materials.size());
        if (have < mm.declared && maxId >= have && !m.faceMaterials.empty()) {
            // Padding is bounded: a hostile id must not make millions of materials.
            uint32_t target = std::min({mm.declared, maxId + 1, have + kMaxPadding});
            WarnAt(mm.offset, "material list declares " + std::to_string(mm.declared) +
                                  " materials, holds " + std::to_string(have) +
                                  ": plain white ones added for the missing ones");
            m.materials.resize(target, plain);
        }
        uint32_t count = uint32_t(m.materials.size());
        bool bad = false;
        if (maxId >= count) {
            for (uint32_t& id : m.faceMaterials) {
                if (id >= count) {
                    id = kNoMaterial;
                    bad = true;
                }
            }
        }
        if (bad)
            WarnAt(mm.offset, "faces with a material id beyond the material list are not drawn");
        if (m.materials.empty()) {
            m.hasMaterialList = false;
            m.faceMaterials.clear();
        }
    }
}

}  // namespace detail
}  // namespace xfile

#endif
