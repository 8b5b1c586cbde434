#!/usr/bin/env python3
"""Models whose sizes once took the program down, or could have: each is named after its fault,
written here (the big ones are a few MB that inflate to hundreds, so none is committed), and
refused by the loader with one line naming why.

Used by the Linux start-failure test (start_failures.py), the Wine tests of both Windows builds
(tests/wine), and, run as a script, by the X-file fuzzer for its seeds:

  hostile_models.py --seeds DIR   writes each one's small form, for a fuzzer whose limits are
                                  FUZZ_LIMITS (fuzz/xfile/xfile_fuzz.cpp)

What the loader says depends on the device's caps and on the process's word size; Caps holds
them and reason() gives the line's cause for a platform.
"""
import argparse
import collections
import os
import struct
import sys
import zlib

BLOCK = 32768
MIB = 1 << 20

# MaxVertexIndex and MaxPrimitiveCount of a device, and whether the process is 64-bit.
Caps = collections.namedtuple("Caps", "max_vertex_index max_primitive_count bits")
OURS = Caps(0xFFFFFF, 0xFFFFFF, 64)  # platform/d3d8/device.cpp
# What the fuzzer's build is given as its device's caps: small, so that small seeds reach them.
FUZZ_LIMITS = Caps(4095, 4096, 64)


def max_compressed_body(caps):
    return (512 << 20) if caps.bits == 64 else (256 << 20)  # xfile::kMaxCompressedBody


def max_scene_bytes(caps):
    return (512 << 20) if caps.bits == 64 else (256 << 20)  # xfile::kMaxSceneBytes


FRAME_COST = 256  # what the parser counts an unnamed frame as (xfile's kFrameCost)


# Binary tokens (the binary X format).
def tok(t):
    return struct.pack("<H", t)


def name(s):
    return tok(1) + struct.pack("<I", len(s)) + s.encode()


def ints(values):
    return tok(6) + struct.pack("<I", len(values)) + struct.pack(f"<{len(values)}I", *values)


def int_list_head(count):
    return tok(6) + struct.pack("<I", count)


def float_list_head(count):
    return tok(7) + struct.pack("<I", count)


OPEN, CLOSE = tok(10), tok(11)


def mszip(header, body):
    """The MSZIP form of body, in blocks of 32 KiB; identical blocks are compressed once (each
    stands alone, so it reads the same whatever window comes before it)."""
    out = [header, struct.pack("<I", len(body) + 16)]
    cache = {}
    for at in range(0, len(body), BLOCK):
        block = body[at:at + BLOCK]
        packed = cache.get(block)
        if packed is None:
            z = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = z.compress(block) + z.flush()
            cache[block] = packed
        out.append(struct.pack("<HH", len(block), len(packed) + 2) + b"CK" + packed)
    return b"".join(out)


def declared_past_its_blocks(blocks):
    """A text body whose header declares almost 4 GiB over `blocks` stored blocks of 32 KiB of
    spaces: the 32-bit program reserved up to 1032 times the input for it and died."""
    stored = b"\x01" + struct.pack("<HH", BLOCK, BLOCK ^ 0xFFFF) + b" " * BLOCK
    one = struct.pack("<HH", BLOCK, len(stored) + 2) + b"CK" + stored
    return b"xof 0303tzip0032" + struct.pack("<I", 0xFFFFFFF0) + one * blocks


def past_the_body_bound(caps):
    """Block headers that together claim one block more than a compressed body may hold, each
    over one byte of deflate data: refused from the headers alone."""
    blocks = max_compressed_body(caps) // BLOCK + 1
    head = b"xof 0303bzip0032" + struct.pack("<I", blocks * BLOCK + 16)
    return head + (struct.pack("<HH", BLOCK, 3) + b"CK\x00") * blocks


def mesh_head(vertices, mesh_name=None):
    """A binary Mesh up to its positions (all zero); returns the bytes and the body offset the
    parser reports a refused vertex count at (just past the count's list)."""
    head = name("Mesh") + (name(mesh_name) if mesh_name else b"") + OPEN + ints([vertices])
    return head + float_list_head(vertices * 3) + b"\0" * (12 * vertices), len(head)


def vertices_past_the_device(caps):
    """One vertex more than the device can index."""
    vertices = caps.max_vertex_index + 2
    body, at = mesh_head(vertices)
    body += ints([1, 3, 0, 1, 2]) + CLOSE
    return mszip(b"xof 0303bzip0032", body), at


def triangles_past_the_device(caps):
    """One polygon whose fan is one triangle more than the device can draw: a few MB inflating
    to four bytes a triangle. Returns the file and where its faces start."""
    corners = caps.max_primitive_count + 3
    body, _ = mesh_head(3)
    at = len(body) + 6 + 4  # the first face, past the list's head and the face count
    body += int_list_head(2 + corners) + struct.pack("<II", 1, corners) + b"\0" * (4 * corners) + CLOSE
    return mszip(b"xof 0303bzip0032", body), at


def copies_past_their_bound(vertices):
    """A text mesh placed again by references until the copies hold more than 16 times the
    file's own meshes and 1 MiB: the 17th is refused. Returns the file and the 17th reference's
    line and column in the decompressed text."""
    lines = ["Mesh shared {", f" {vertices};"]
    lines += ["0;0;0;,"] * (vertices - 1) + ["0;0;0;;", " 1; 3; 0,1,2;;", "}", "Frame f {"]
    first_reference = len(lines) + 1
    lines += [" { shared }"] * 17 + ["}", ""]
    body = "\n".join(lines).encode()
    return mszip(b"xof 0303tzip0032", body), first_reference + 16


def copies_past_the_device(caps, faces):
    """A binary mesh of `faces` triangles placed again by references until the file holds more
    triangles than the device can draw: refused at that reference, before its copy is made.
    Returns the file and that reference's body offset (just past its '{')."""
    body, _ = mesh_head(3, "shared")
    body += int_list_head(1 + 4 * faces) + struct.pack("<I", faces) + struct.pack("<4I", 3, 0, 1, 2) * faces
    body += CLOSE + name("Frame") + name("f") + OPEN
    reference = OPEN + name("shared") + CLOSE
    refused = caps.max_primitive_count // faces  # the copy that passes the caps
    at = len(body) + reference_index_offset(refused)
    body += reference * (refused + 1) + CLOSE
    return mszip(b"xof 0303bzip0032", body), at


def reference_index_offset(n):
    """Where the n-th reference (from 1) starts its name, past its '{'."""
    return (n - 1) * (2 + 2 + 4 + len("shared") + 2) + 2


def frames_past_the_scene_bound(caps):
    """Empty frames, one a line, one more than the scene's bound counts: each costs 7 bytes of
    text, a few bytes compressed, and a hundred or more in memory. Returns the file and the
    refused frame's line."""
    frames = max_scene_bytes(caps) // FRAME_COST + 1
    return mszip(b"xof 0303tzip0032", b"Frame{}\n" * frames), frames


def mesh_cost(vertices, faces, corners, mesh_name):
    """What the parser counts a mesh without normals, texture coordinates or materials as: its
    numbers, 4 bytes each, its records (xfile's kMeshCost) and its name."""
    return 4 * (3 * vertices + faces + corners) + 512 + len(mesh_name)


Model = collections.namedtuple("Model", "name content reason")


def models(caps):
    """Each fault's model at full size for a device with these caps, and its cause line."""
    size_cut = declared_past_its_blocks(116)
    held = 116 * BLOCK
    out = [Model("compressed_body_declared_past_its_blocks", size_cut,
                 f"unexpected_end: input ends after compressed blocks holding {held} bytes of the "
                 f"4294967264 the header declares (byte {len(size_cut)})")]
    bound = past_the_body_bound(caps)
    total = struct.unpack("<I", bound[16:20])[0]
    out.append(Model("compressed_body_past_the_bound", bound,
                     f"too_large: declared decompressed size {total} is more than the "
                     f"{max_compressed_body(caps) >> 20} MiB a compressed body may hold (byte 16)"))
    content, at = vertices_past_the_device(caps)
    out.append(Model("vertices_past_the_device", content,
                     f"too_large: the vertex count of a mesh would bring the file to "
                     f"{caps.max_vertex_index + 2} vertices, more than the {caps.max_vertex_index + 1} "
                     f"the device can index (byte {at} of the decompressed data)"))
    content, at = triangles_past_the_device(caps)
    out.append(Model("triangles_past_the_device", content,
                     f"too_large: the faces of a mesh would bring the file to "
                     f"{caps.max_primitive_count + 1} triangles, more than the "
                     f"{caps.max_primitive_count} the device can draw (byte {at} of the decompressed data)"))
    content, line = frames_past_the_scene_bound(caps)
    out.append(Model("frames_past_the_scene_bound", content,
                     f"too_large: a frame would bring the file to {line * FRAME_COST} bytes of "
                     f"scene data, more than the {max_scene_bytes(caps) >> 20} MiB a file may hold "
                     f"(line {line}, column 6 of the decompressed data)"))
    vertices = 100000
    content, line = copies_past_their_bound(vertices)
    own = mesh_cost(vertices, 1, 3, "shared")
    out.append(Model("references_past_their_bound", content,
                     f"too_large: reference 'shared' would bring the copies references place "
                     f"to {17 * own} bytes, more than 16 times the file's own meshes ({own} bytes) and "
                     f"1 MiB (line {line}, column 3 of the decompressed data)"))
    faces = 1 << 20
    content, at = copies_past_the_device(caps, faces)
    refused = caps.max_primitive_count // faces
    out.append(Model("references_past_the_device", content,
                     f"too_large: reference 'shared' would bring the file to "
                     f"{(refused + 1) * faces} triangles, more than the {caps.max_primitive_count} "
                     f"the device can draw (byte {at} of the decompressed data)"))
    return out


def seeds():
    """Each fault's small form, refused by the fuzzer's build for the same reason."""
    caps = FUZZ_LIMITS
    return {
        "compressed_body_declared_past_its_blocks": declared_past_its_blocks(1),
        "vertices_past_the_device": vertices_past_the_device(caps)[0],
        "triangles_past_the_device": triangles_past_the_device(caps)[0],
        "references_past_their_bound": copies_past_their_bound(100000)[0],
        "references_past_the_device": copies_past_the_device(caps, 1000)[0],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seeds", required=True, help="folder to write the small forms to")
    args = parser.parse_args()
    os.makedirs(args.seeds, exist_ok=True)
    for seed, content in seeds().items():
        with open(os.path.join(args.seeds, f"regression-{seed}.x"), "wb") as f:
            f.write(content)


if __name__ == "__main__":
    sys.exit(main())
