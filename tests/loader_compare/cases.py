"""Generated X files for the loader comparison: each case is small, built to show one rule of
the loader, and written in text; some are also written in binary, 64-bit binary and the two
compressed encodings by a converter from the text form.

Several-mesh cases use meshes of separate triangles (three vertices of their own per face): a
known Wine fault offsets the indices of every mesh after the first by the indices before it
(three per face) instead of the vertices, and with such meshes that fault cannot show, so the
rest of the comparison still says something."""

import math
import re
import struct
import zlib

HEADER = "xof 0303txt 0032\n"


def fmt(v):
    """A float literal as exporters write them, always with a decimal point (the binary
    converter tells floats from integers by it)."""
    return "%.6f" % v


def vec_list(vs):
    return ",\n".join(";".join(fmt(c) for c in v) + ";" for v in vs) + ";\n"


def face_list(fs):
    return ",\n".join("%d;%s;" % (len(f), ",".join(str(i) for i in f)) for f in fs) + ";\n"


def mesh(name, positions, faces, normals=None, normal_faces=None, uvs=None, colors=None,
         materials=None, face_materials=None, extra=""):
    out = "Mesh %s {\n%d;\n%s%d;\n%s" % (name, len(positions), vec_list(positions), len(faces), face_list(faces))
    if normals is not None:
        nf = normal_faces if normal_faces is not None else faces
        out += "MeshNormals {\n%d;\n%s%d;\n%s}\n" % (len(normals), vec_list(normals), len(nf), face_list(nf))
    if uvs is not None:
        out += "MeshTextureCoords {\n%d;\n%s}\n" % (len(uvs), vec_list(uvs))
    if colors is not None:
        body = ",\n".join("%d;%s;" % (i, ";".join(fmt(c) for c in rgba)) for i, rgba in colors) + ";\n"
        out += "MeshVertexColors {\n%d;\n%s}\n" % (len(colors), body)
    if materials is not None:
        ids = face_materials if face_materials is not None else [0] * len(faces)
        out += "MeshMaterialList {\n%d;\n%d;\n%s;\n" % (len(materials), len(ids), ",\n".join(str(i) for i in ids))
        out += "".join(materials)
        out += "}\n"
    return out + extra + "}\n"


def material(rgba, power, specular, emissive, texture=None, name=""):
    out = "Material %s {\n%s;;\n%s;\n%s;;\n%s;;\n" % (
        name, ";".join(fmt(c) for c in rgba), fmt(power), ";".join(fmt(c) for c in specular),
        ";".join(fmt(c) for c in emissive))
    if texture is not None:
        out += 'TextureFilename {\n"%s";\n}\n' % texture
    return out + "}\n"


def matrix(m):
    return "FrameTransformMatrix {\n%s;;\n}\n" % ",".join(fmt(c) for c in m)


def frame(name, body):
    return "Frame %s {\n%s}\n" % (name, body)


def translate(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


def rotate_z(a):
    c, s = math.cos(a), math.sin(a)
    return [c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]


def rotate_x(a, t=(0, 0, 0)):
    c, s = math.cos(a), math.sin(a)
    return [1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, t[0], t[1], t[2], 1]


def scale(x, y, z):
    return [x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1]


TETRA_P = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)]
TETRA_F = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]
TETRA_N = [(-0.5773503, -0.5773503, -0.5773503), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)]


def tetra(name, **kw):
    return mesh(name, TETRA_P, TETRA_F, **kw)


SOUP_P = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0), (1.0, 0.0, 1.0), (0.0, 1.0, 1.0)]
SOUP_F = [(0, 1, 2), (3, 5, 4)]


def soup(name, **kw):
    """Two triangles that share no vertex."""
    return mesh(name, SOUP_P, SOUP_F, **kw)


RED = material((1.0, 0.0, 0.0, 1.0), 10.0, (0.25, 0.25, 0.25), (0.0, 0.0, 0.0))
GREEN = material((0.0, 1.0, 0.0, 0.5), 20.0, (0.5, 0.5, 0.5), (0.125, 0.0, 0.0))
BLUE = material((0.0, 0.0, 1.0, 0.25), 5.0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.25), texture="tex\\\\blue.bmp")

# A cube of 8 corners with one normal per face: every corner meets three normals, so the loader
# must copy vertices (the order of those copies is what the platform pins).
CUBE_P = [(x, y, z) for x in (-1.0, 1.0) for y in (-1.0, 1.0) for z in (-1.0, 1.0)]
CUBE_F = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
CUBE_N = [(-1.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, -1.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, -1.0), (0.0, 0.0, 1.0)]
CUBE_NF = [(f,) * 4 for f in range(6)]
CUBE_UV = [((i & 1) * 1.0, ((i >> 1) & 1) * 1.0) for i in range(8)]


def dwords(floats):
    """Floats as the DWORDs that DeclData and FVFData hold them in."""
    return [struct.unpack("<I", struct.pack("<f", f))[0] for f in floats]


def vertex_data(template, header, per_vertex):
    """A DeclData or FVFData object: its layout members, then every vertex's floats as DWORDs."""
    data = dwords([f for v in per_vertex for f in v])
    return "%s {\n%s%d;\n%s;;\n}\n" % (template, header, len(data), ",".join(str(d) for d in data))


# Normals and texture coordinates carried only in a vertex declaration's data, as later exporters
# write them: DeclData elements are (type, method, usage, usage index); FLOAT3 NORMAL then
# FLOAT2 TEXCOORD. FVFData's 0x110 is D3DFVF_NORMAL | D3DFVF_TEX1, in the same order.
TETRA_NUV = [n + uv for n, uv in zip(TETRA_N, [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0), (0.5, 0.5)])]
DECL_DATA = vertex_data("DeclData", "2;\n2;0;3;0;,\n1;0;5;0;;\n", TETRA_NUV)
FVF_DATA = vertex_data("FVFData", "272;\n", TETRA_NUV)
# Exporters declare these templates in the file, and a loader that does not know one refuses an
# object of it: Wine does so without the declarations.
DECL_TEMPLATES = """template VertexElement {
 <f752461c-1e23-48f6-b9f8-8350850f336f>
 DWORD Type;
 DWORD Method;
 DWORD Usage;
 DWORD UsageIndex;
}
template DeclData {
 <bf22e553-292c-4781-9fea-62bd554bdd93>
 DWORD nElements;
 array VertexElement Elements[nElements];
 DWORD nDWords;
 array DWORD data[nDWords];
}
template FVFData {
 <b6e70a0e-8ef9-4e83-94ad-ecc8b0c04897>
 DWORD dwFVF;
 DWORD nDWords;
 array DWORD data[nDWords];
}
"""


def cases():
    """(name, text) pairs, in a fixed order."""
    c = []
    ngon_p = [(math.cos(a * math.pi / 3), math.sin(a * math.pi / 3), 0.0) for a in range(6)] + [(2.0, 0.0, 0.0), (2.0, 1.0, 0.0), (3.0, 1.0, 0.0), (3.0, 0.0, 0.0)]
    c.append(("ngons", mesh("ngons", ngon_p, [(0, 1, 2, 3, 4, 5), (6, 7, 8, 9), (0, 2, 4)])))
    c.append(("ngons_materials", mesh("ngons", ngon_p, [(0, 1, 2, 3, 4, 5), (6, 7, 8, 9), (0, 2, 4)],
                                      materials=[RED, GREEN], face_materials=[1, 0, 1])))
    c.append(("two_meshes_materials", soup("a", materials=[RED, GREEN], face_materials=[0, 1]) +
              soup("b", materials=[BLUE], face_materials=[0, 0])))
    c.append(("two_meshes_no_materials", soup("a") + frame("f", matrix(translate(0, 0, 2)) + soup("b"))))
    c.append(("three_meshes_no_materials", frame("f1", matrix(translate(1, 0, 0)) + soup("a")) +
              frame("f2", matrix(translate(0, 1, 0)) + soup("b")) + frame("f3", matrix(translate(0, 0, 1)) + soup("c"))))
    c.append(("first_mesh_without_materials", soup("a") + soup("b", materials=[RED, GREEN], face_materials=[1, 0])))
    c.append(("second_mesh_without_materials", soup("a", materials=[RED, GREEN], face_materials=[1, 0]) + soup("b")))
    c.append(("nested_rotations", frame("outer", matrix([a * 2 if i < 12 and i % 4 < 3 else a for i, a in enumerate(rotate_z(0.5))]) +
              frame("inner", matrix(rotate_x(0.75, (0.0, 1.0, 2.0))) + tetra("t", normals=TETRA_N)))))
    c.append(("nested_rotations_translated_normals", frame("outer", matrix(translate(3, 4, 5)) +
              frame("inner", matrix(rotate_z(1.0)) + tetra("t", normals=TETRA_N)))))
    c.append(("mirrored_frame_normals", frame("m", matrix(scale(-1, 1, 1)) + tetra("t", normals=TETRA_N))))
    c.append(("matrices_in_file_order", frame("f", soup("a") + matrix(translate(0, 0, 2)) + soup("b") +
              matrix(translate(0, 0, 3)) + soup("c"))))
    c.append(("matrices_in_file_order_rotated", frame("f", matrix(translate(0, 0, 2)) + matrix(rotate_z(0.5)) + tetra("a"))))
    c.append(("matrix_then_child_frame", frame("f", matrix(translate(1, 0, 0)) + frame("g", matrix(rotate_z(0.5)) + tetra("a")) +
              matrix(translate(0, 0, 3)))))
    c.append(("top_level_matrix", matrix(translate(0, 0, 4)) + tetra("a")))
    c.append(("mesh_reference_in_frame", tetra("shared") + frame("f", matrix(translate(0, 0, 4)) + "{ shared }\n")))
    c.append(("mesh_reference_with_materials", tetra("shared", materials=[RED, GREEN], face_materials=[0, 1, 1, 0]) +
              frame("f", matrix(rotate_z(0.5)) + "{ shared }\n" + frame("g", matrix(translate(1, 2, 3)) + "{ shared }\n"))))
    c.append(("normals_own_faces", mesh("cube", CUBE_P, CUBE_F, normals=CUBE_N, normal_faces=CUBE_NF)))
    c.append(("normals_own_faces_uv_colors", mesh("cube", CUBE_P, CUBE_F, normals=CUBE_N, normal_faces=CUBE_NF, uvs=CUBE_UV,
                                                  colors=[(i, (i / 7.0, 0.5, 1.0 - i / 7.0, 0.1)) for i in range(8)],
                                                  materials=[RED, BLUE], face_materials=[0, 1, 0, 1, 0, 1])))
    c.append(("normals_shared_values", mesh("quad", [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0), (5.0, 5.0, 5.0)],
                                            [(0, 1, 2), (0, 2, 3)], normals=[(0.0, 0.0, 1.0), (0.0, 0.0, 1.0), (0.0, 1.0, 0.0)],
                                            normal_faces=[(0, 1, 0), (1, 0, 2)])))
    c.append(("unused_vertex_normals", mesh("tri", [(0.0, 0.0, 0.0), (9.0, 9.0, 9.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)], [(0, 2, 3)],
                                            normals=[(0.0, 0.0, 1.0), (1.0, 0.0, 0.0), (0.0, 0.0, 1.0), (0.0, 0.0, 1.0)])))
    c.append(("vertex_colors", mesh("tri", [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (1.0, 1.0, 0.0)], [(0, 1, 2), (1, 3, 2)],
                                    colors=[(0, (0.1, 0.2, 0.3, 0.1)), (1, (1.5, -0.5, 0.501960814, 1.0)),
                                            (2, (0.00196, 0.998, 0.5, 0.0)), (3, (0.25, 0.75, 0.0039, 0.5))])))
    c.append(("vertex_colors_partial", mesh("tri", [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)], [(0, 1, 2)],
                                            colors=[(1, (0.5, 0.5, 0.5, 0.5))])))
    c.append(("colors_in_one_mesh_only", soup("a", colors=[(i, (0.25, 0.5, 0.75, 1.0)) for i in range(6)]) + soup("b")))
    c.append(("normals_and_uvs_in_one_mesh_only", soup("a") + soup("b", normals=[(0.0, 0.0, 1.0)] * 6,
                                                               uvs=[(0.5, 0.25)] * 6)))
    c.append(("textured_materials", mesh("quad", [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0)], [(0, 1, 2, 3), (0, 3, 2)],
                                         uvs=[(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)], materials=[BLUE, GREEN], face_materials=[0, 1])))
    c.append(("material_by_reference", material((0.25, 0.5, 0.75, 0.125), 3.0, (0.1, 0.2, 0.3), (0.4, 0.5, 0.6), name="shared") +
              mesh("tri", [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)], [(0, 1, 2)], materials=["{ shared }\n"])))
    c.append(("short_material_list", mesh("quad", [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (1.0, 1.0, 0.0), (0.0, 1.0, 0.0)], [(0, 1, 2), (0, 2, 3)],
                                          materials=[GREEN], face_materials=[0])))
    c.append(("decl_data_normals_uvs", DECL_TEMPLATES + tetra("t", materials=[BLUE], extra=DECL_DATA)))
    c.append(("fvf_data_normals_uvs", DECL_TEMPLATES + tetra("t", materials=[BLUE], extra=FVF_DATA)))
    # Big enough that its compressed forms take several 32 KiB blocks.
    n = 40
    grid_p = [(x * 0.25, y * 0.25, ((x * 7 + y * 3) % 5) * 0.1) for y in range(n) for x in range(n)]
    grid_f = [(y * n + x, y * n + x + 1, (y + 1) * n + x + 1, (y + 1) * n + x) for y in range(n - 1) for x in range(n - 1)]
    c.append(("grid", mesh("grid", grid_p, grid_f, normals=[(0.0, 0.0, 1.0)] * len(grid_p),
                           uvs=[(p[0] / 10.0, p[1] / 10.0) for p in grid_p],
                           materials=[RED, GREEN], face_materials=[i % 2 for i in range(len(grid_f))])))
    tri = mesh("tri", [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)], [(0, 1, 2)])
    for i, spelling in enumerate(["1e0", "1.0e+000", "1.000000E-001", "5.0e-1"]):
        c.append(("exponent_notation_%d" % i, tri.replace("1.000000;0.000000;0.000000", spelling + ";0.000000;0.000000", 1)))
    return c


ENCODED = ["ngons_materials", "normals_own_faces_uv_colors", "textured_materials", "two_meshes_materials", "grid"]

# Binary tokens.
T_NAME, T_STRING, T_INTEGER, T_GUID, T_INT_LIST, T_FLOAT_LIST = 1, 2, 3, 5, 6, 7
PUNCT = {"{": 10, "}": 11, "(": 12, ")": 13, "[": 14, "]": 15, "<": 16, ">": 17, ".": 18, ",": 19, ";": 20}
TOKEN = re.compile(r'\s*(?:(//[^\n]*|#[^\n]*)|("(?:[^"\\]|\\.)*")|(-?\d+\.\d*(?:[eE][-+]?\d+)?)|(-?\d+)|([A-Za-z_][A-Za-z0-9_.-]*)|([{}();,<>\[\].]))')


def to_binary(text, float_bits=32):
    """The same objects in binary tokens: numbers run together into integer and float lists,
    the separators between them dropped, as exporters write binary files."""
    body = text.split("\n", 1)[1]
    toks = []
    pos = 0
    while pos < len(body):
        m = TOKEN.match(body, pos)
        if not m or m.end() == pos:
            if body[pos:].strip() == "":
                break
            raise ValueError("cannot tokenise at %r" % body[pos:pos + 20])
        pos = m.end()
        if m.group(1):
            continue
        if m.group(2):
            toks.append(("s", m.group(2)[1:-1].encode()))
        elif m.group(3):
            toks.append(("f", float(m.group(3))))
        elif m.group(4):
            toks.append(("i", int(m.group(4))))
        elif m.group(5):
            toks.append(("n", m.group(5).encode()))
        elif m.group(6):
            toks.append(("p", m.group(6)))
    out = bytearray()
    i = 0
    ff = "<d" if float_bits == 64 else "<f"
    while i < len(toks):
        kind, v = toks[i]
        if kind in ("i", "f"):
            run = []
            while i < len(toks) and (toks[i][0] == kind or (toks[i][0] == "p" and toks[i][1] in ";,")):
                if toks[i][0] == kind:
                    run.append(toks[i][1])
                i += 1
            if kind == "i":
                out += struct.pack("<HI", T_INT_LIST, len(run)) + b"".join(struct.pack("<I", x) for x in run)
            else:
                out += struct.pack("<HI", T_FLOAT_LIST, len(run)) + b"".join(struct.pack(ff, x) for x in run)
            continue
        if kind == "s":
            v = v.replace(b"\\\\", b"\\")  # binary strings are not escaped
            out += struct.pack("<HI", T_STRING, len(v)) + v
            i += 1
            term = PUNCT[";"]
            if i < len(toks) and toks[i] in (("p", ";"), ("p", ",")):
                term = PUNCT[toks[i][1]]
                i += 1
            out += struct.pack("<H", term)
            continue
        if kind == "n":
            out += struct.pack("<HI", T_NAME, len(v)) + v
        else:
            out += struct.pack("<H", PUNCT[v])
        i += 1
    return ("xof 0303bin 00%d" % float_bits).encode() + bytes(out)


def compress(data, fmt4):
    """MSZIP: the 16-byte header with its format replaced, the whole size, then CK blocks."""
    header = data[:8] + fmt4 + data[12:16]
    body = data[16:]
    out = bytearray(header + struct.pack("<I", len(data)))
    prev = b""
    for at in range(0, len(body), 32768):
        block = body[at:at + 32768]
        co = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=prev[-32768:]) if prev else zlib.compressobj(9, zlib.DEFLATED, -15)
        packed = co.compress(block) + co.flush()
        out += struct.pack("<HH", len(block), len(packed) + 2) + b"CK" + packed
        prev += block
    return bytes(out)


def write_all(folder):
    """Writes every case into folder; returns [(name, path)]."""
    import os
    os.makedirs(folder, exist_ok=True)
    written = []
    for name, body in cases():
        text = HEADER + body
        path = os.path.join(folder, name + ".x")
        with open(path, "w") as f:
            f.write(text)
        written.append((name, path))
        if name in ENCODED:
            binary = to_binary(text)
            for suffix, data in (("bin", binary), ("bin64", to_binary(text, 64)), ("bzip", compress(binary, b"bzip")),
                                 ("tzip", compress(text.encode(), b"tzip"))):
                p = os.path.join(folder, "%s.%s.x" % (name, suffix))
                with open(p, "wb") as f:
                    f.write(data)
                written.append(("%s.%s" % (name, suffix), p))
    return written
