// The X-file parser: the bytes of a whole .x file in memory in, a scene description out.
// Reads the text, binary and MSZIP-compressed (tzip/bzip) encodings, versions 0302 and 0303,
// 32- and 64-bit floats. Understands the templates a static mesh needs (Frame,
// FrameTransformMatrix, Mesh, MeshNormals, MeshTextureCoords, MeshVertexColors,
// MeshMaterialList, Material, TextureFilename: the table kTemplates in src/object_parser.h
// says where each is read); every other object is skipped, DeclData and FVFData included, as
// the platform's loader does. Leaves out: skinning, animation, user templates' data, file I/O,
// anything GPU-side.
//
// Hostile input is expected: no declared count is trusted further than the remaining input
// can back it, frame nesting is bounded (kMaxDepth), decompression never exceeds the size the
// file declares nor the size its blocks hold, what one file may ask for is bounded (below,
// kMaxSceneBytes), and nothing the input controls drives recursion.
//
// Decisions where files disagree with themselves (each repair leaves a Scene::warnings entry):
// - refused: a face corner naming a vertex the mesh lacks (IndexOutOfRange);
// - repaired: mismatched MeshNormals face lists, short MeshTextureCoords, vertex colours for
//   missing vertices, short or long MeshMaterialList index lists (the last index repeats),
//   missing or unresolvable materials (a plain white one, scene.h), material ids past the list
//   (the face belongs to no subset); see src/object_parser.h for each rule;
// - a reference inside a frame ({ Name }) to a mesh read before places a copy of that mesh in
//   the frame; a file whose copies pass kMaxCopies is refused; other references are ignored;
// - FrameTransformMatrix objects accumulate in file order, each applying to what follows it in
//   its frame (see Frame in scene.h); one at top level, outside any frame, is ignored;
// - text strings are taken as stored, as the platform returns texture names: a doubled
//   backslash stays doubled; only \" is read as a quote; binary strings are taken as stored,
//   less trailing NULs; an empty texture name ("") still counts as a texture name;
// - 1.#INF00, 1.#QNAN0 and -1.#IND00 (Microsoft C runtime spellings) read as inf and NaN.
#ifndef VARNELLE_XFILE_XFILE_H
#define VARNELLE_XFILE_XFILE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "failure.h"
#include "xfile/scene.h"

namespace xfile {

// The parser reports in the platform's failure type (failure.h): each failure's Status names
// its cause, its message quotes the position (line and column for text, byte offset for binary).
using Status = failure::Status;
using Error = failure::Failure;
using failure::StatusName;

constexpr unsigned kMaxDepth = 128;

class Workers;  // xfile/workers.h

struct ParseOptions {
    // The load's worker pool (workers.h), made by whoever loads and shared with what comes after
    // the parse; it must outlive the call. Null: the parse makes one of `threads` for itself.
    Workers* workers = nullptr;
    // Worker threads for the large number arrays of text input when no pool is given: 0 = one
    // per core, 1 = this thread only. The result does not depend on it.
    unsigned threads = 1;
    // Text arrays shorter than this are read on one thread whatever `threads` says. Only tests
    // and the fuzzer lower it, to run the multi-threaded reader on small inputs.
    size_t parallelThreshold = 65536;
    // When set, called now and then with an offset into the input before which the parse
    // needs no more bytes (a message may still quote a line and column from there): after each
    // large array of an uncompressed file, and with the whole size once a compressed file's
    // body is inflated. The caller may give those pages back.
    std::function<void(size_t)> inputDone;
    // What the scene's consumer can take, for the whole scene (references' copies included):
    // a mesh that would pass either is refused (TooLarge) as its count is read, before its
    // arrays are taken. 0: no limit beyond the parser's own (kMaxSceneBytes).
    uint64_t maxVertices = 0;
    uint64_t maxTriangles = 0;  // a face of k corners counts k - 2
};

// The parser's own bounds on what a file may ask for, whatever its size. No exporter's file
// comes near them; they keep a small file from asking for gigabytes and a 32-bit process
// inside its address space.
// - A compressed body holds at most kMaxCompressedBody bytes once inflated.
// - The scene holds at most kMaxSceneBytes: its mesh arrays (positions, normals, texture
//   coordinates, face lists, material ids, 4 bytes an element) and a fixed cost for each mesh,
//   frame and material (src/object_parser.h), the same on every word size. D3DX8 reads files
//   of at most 256 MiB, so only a compressed one, or text of short numbers, comes near it.
// - The copies that references place ({ name } inside a frame) hold at most kMaxCopies times
//   the data of the file's own meshes, and kMaxCopiesExtra bytes more.
// Past a bound the file is refused (TooLarge), not loaded in part.
constexpr uint64_t kMaxCompressedBody = sizeof(void*) >= 8 ? uint64_t(512) << 20
                                                           : uint64_t(256) << 20;
constexpr uint64_t kMaxSceneBytes = sizeof(void*) >= 8 ? uint64_t(512) << 20 : uint64_t(256) << 20;
constexpr uint64_t kMaxCopies = 16;
constexpr uint64_t kMaxCopiesExtra = uint64_t(1) << 20;

// Parses size bytes at data into *scene (cleared first). Returns true on success; on failure
// returns false, fills *error when given, and leaves *scene in an unspecified but valid state.
bool Parse(const uint8_t* data, size_t size, Scene* scene, Error* error,
           const ParseOptions& options = ParseOptions());

}  // namespace xfile

#endif
