#!/usr/bin/env python3
"""Draws the shipped model the way the program does, without the program: a small software
rasteriser for looking at the generated assets while changing tools/make_tiger.py.

Same camera (eye (0,3,-5) looking at the origin, up +y, vertical field of view pi/4, aspect 1,
near 1, far 100, left-handed), the model turned about +y, back faces (counter-clockwise on
screen) culled, depth test, point-sampled texture times the material's diffuse colour and no
shading, over a blue background. Writes one PNG with the views at the given angles side by
side.

It reads only the X-file layout make_tiger.py writes (text, one Frame with one Mesh), and the
24-bit BMP it paints; it is a look-at tool, not a loader.

Usage: preview.py [--assets DIR] [--size N] [--angles A,B,...] [--zoom K] [--target X,Y,Z]
                  [--out FILE.png]
"""
import argparse
import math
import os
import re
import struct
import sys
import zlib


def tokens(text):
    text = re.sub(r"(//|#)[^\n]*", "", text)
    for m in re.finditer(r'"[^"]*"|[{}]|[-+]?\d+\.\d*(?:[eE][-+]?\d+)?|[-+]?\d+|[A-Za-z_][\w.-]*', text):
        yield m.group(0)


def parse(text):
    """Nested objects as (type, name, values, children); values are numbers and strings."""
    toks = list(tokens(text[16:]))
    pos = 0

    def obj():
        nonlocal pos
        kind = toks[pos]
        pos += 1
        name = None
        if toks[pos] != "{":
            name = toks[pos]
            pos += 1
        pos += 1  # {
        values, children = [], []
        while toks[pos] != "}":
            t = toks[pos]
            if t[0] == '"':
                values.append(t[1:-1])
                pos += 1
            elif re.match(r"[-+\d]", t):
                values.append(float(t) if "." in t else int(t))
                pos += 1
            else:
                children.append(obj())
        pos += 1
        return (kind, name, values, children)

    out = []
    while pos < len(toks):
        out.append(obj())
    return out


def find(objs, kind):
    for o in objs:
        if o[0] == kind:
            return o
        r = find(o[3], kind)
        if r:
            return r
    return None


def load_model(path):
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    objs = parse(text)
    frame_matrix = find(objs, "FrameTransformMatrix")[2]
    mesh = find(objs, "Mesh")
    v = mesh[2]
    n = v[0]
    positions = [tuple(v[1 + 3 * i:4 + 3 * i]) for i in range(n)]
    k = 1 + 3 * n
    nf = v[k]
    k += 1
    faces = []
    for _ in range(nf):
        c = v[k]
        faces.append(v[k + 1:k + 1 + c])
        k += 1 + c
    uvs = find(mesh[3], "MeshTextureCoords")[2]
    uvs = [(uvs[1 + 2 * i], uvs[2 + 2 * i]) for i in range(uvs[0])]
    ml = find(mesh[3], "MeshMaterialList")
    face_mat = ml[2][2:2 + ml[2][1]]
    materials = []
    for m in ml[3]:
        tex = find(m[3], "TextureFilename")
        materials.append((tuple(m[2][0:4]), tex[2][0] if tex else None))
    # Apply the frame's transform (row vectors).
    M = frame_matrix
    positions = [(p[0] * M[0] + p[1] * M[4] + p[2] * M[8] + M[12],
                  p[0] * M[1] + p[1] * M[5] + p[2] * M[9] + M[13],
                  p[0] * M[2] + p[1] * M[6] + p[2] * M[10] + M[14]) for p in positions]
    return positions, faces, uvs, face_mat, materials


def load_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack_from("<I", data, 10)[0]
    w, h = struct.unpack_from("<ii", data, 18)
    bpp = struct.unpack_from("<H", data, 28)[0]
    assert bpp == 24
    row = (w * 3 + 3) & ~3
    pix = []
    for y in range(abs(h)):
        src = (abs(h) - 1 - y) if h > 0 else y
        base = offset + src * row
        pix.append([(data[base + 3 * x + 2], data[base + 3 * x + 1], data[base + 3 * x]) for x in range(w)])
    return w, abs(h), pix


def matrices(angle, zoom=1.0, target=(0.0, 0.0, 0.0)):
    c, s = math.cos(angle), math.sin(angle)
    world = [[c, 0, -s, 0], [0, 1, 0, 0], [s, 0, c, 0], [0, 0, 0, 1]]
    eye, at, up = (0.0, 3.0, -5.0), (0.0, 0.0, 0.0), (0.0, 1.0, 0.0)

    def norm(a):
        l = math.sqrt(sum(x * x for x in a))
        return tuple(x / l for x in a)

    def crs(a, b):
        return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])

    def dt(a, b):
        return sum(x * y for x, y in zip(a, b))

    at = target
    eye = tuple(e + t for e, t in zip(eye, target))
    z = norm(tuple(a - e for a, e in zip(at, eye)))
    x = norm(crs(up, z))
    y = crs(z, x)
    view = [[x[0], y[0], z[0], 0], [x[1], y[1], z[1], 0], [x[2], y[2], z[2], 0],
            [-dt(x, eye), -dt(y, eye), -dt(z, eye), 1]]
    ys = zoom / math.tan(math.pi / 8)
    zn, zf = 1.0, 100.0
    proj = [[ys, 0, 0, 0], [0, ys, 0, 0], [0, 0, zf / (zf - zn), 1], [0, 0, -zn * zf / (zf - zn), 0]]

    def mm(a, b):
        return [[sum(a[i][k] * b[k][j] for k in range(4)) for j in range(4)] for i in range(4)]

    return mm(mm(world, view), proj)


def render(model, texture, angle, size, zoom=1.0, target=(0.0, 0.0, 0.0)):
    positions, faces, uvs, face_mat, materials = model
    tw, th, tex = texture
    m = matrices(angle, zoom, target)
    clip = []
    for p in positions:
        v = (p[0], p[1], p[2], 1.0)
        clip.append(tuple(sum(v[k] * m[k][j] for k in range(4)) for j in range(4)))
    screen = []
    for x, y, z, w in clip:
        screen.append(((x / w + 1.0) * 0.5 * size, (1.0 - y / w) * 0.5 * size, z / w, 1.0 / w))
    colour = [[(0, 0, 255)] * size for _ in range(size)]
    depth = [[1.0] * size for _ in range(size)]
    for fi, face in enumerate(faces):
        mat = materials[face_mat[min(fi, len(face_mat) - 1)]]
        diffuse, texname = mat
        for t in range(1, len(face) - 1):
            ia, ib, ic = face[0], face[t], face[t + 1]
            a, b, c = screen[ia], screen[ib], screen[ic]
            if min(clip[i][3] for i in (ia, ib, ic)) <= 0:
                continue
            # Screen y grows downwards, so clockwise on screen is a positive area here.
            area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])
            if area <= 0:
                continue
            x0 = max(int(math.floor(min(a[0], b[0], c[0]))), 0)
            x1 = min(int(math.ceil(max(a[0], b[0], c[0]))), size - 1)
            y0 = max(int(math.floor(min(a[1], b[1], c[1]))), 0)
            y1 = min(int(math.ceil(max(a[1], b[1], c[1]))), size - 1)
            ua, ub, uc = uvs[ia], uvs[ib], uvs[ic]
            for py in range(y0, y1 + 1):
                for px in range(x0, x1 + 1):
                    # Pixel centres at integer coordinates, as Direct3D 8 samples them.
                    w0 = (b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)
                    w1 = (c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)
                    w2 = area - w0 - w1
                    if w0 < 0 or w1 < 0 or w2 < 0:
                        continue
                    w0 /= area
                    w1 /= area
                    w2 /= area
                    z = w0 * a[2] + w1 * b[2] + w2 * c[2]
                    if z < 0 or z > depth[py][px]:
                        continue
                    depth[py][px] = z
                    r, g, bl = diffuse[0], diffuse[1], diffuse[2]
                    if texname:
                        q = w0 * a[3] + w1 * b[3] + w2 * c[3]
                        u = (w0 * ua[0] * a[3] + w1 * ub[0] * b[3] + w2 * uc[0] * c[3]) / q
                        v = (w0 * ua[1] * a[3] + w1 * ub[1] * b[3] + w2 * uc[1] * c[3]) / q
                        tx = int(math.floor(u * tw)) % tw
                        ty = int(math.floor(v * th)) % th
                        t_r, t_g, t_b = tex[ty][tx]
                        colour[py][px] = (int(r * t_r), int(g * t_g), int(bl * t_b))
                    else:
                        colour[py][px] = (int(r * 255), int(g * 255), int(bl * 255))
    return colour


def write_png(path, rows):
    h = len(rows)
    w = len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw += bytes(px)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--assets", default=os.path.join(here, "..", "assets"))
    parser.add_argument("--size", type=int, default=300)
    parser.add_argument("--angles", default="0,1.57,3.14,4.71")
    parser.add_argument("--zoom", type=float, default=1.0,
                        help="narrow the field of view by this factor, for a close look")
    parser.add_argument("--target", default="0,0,0",
                        help="move the camera so that it looks at this point (after the turn)")
    parser.add_argument("--out", default="/tmp/tiger_preview.png")
    args = parser.parse_args()
    model = load_model(os.path.join(args.assets, "Tiger.x"))
    textures = {}
    for _, name in model[4]:
        if name and name not in textures:
            textures[name] = load_bmp(os.path.join(args.assets, name))
    texture = next(iter(textures.values()))
    angles = [float(a) for a in args.angles.split(",")]
    target = tuple(float(t) for t in args.target.split(","))
    images = [render(model, texture, a, args.size, args.zoom, target) for a in angles]
    sheet = [sum((img[y] for img in images), []) for y in range(args.size)]
    write_png(args.out, sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
