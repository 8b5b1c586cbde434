#!/usr/bin/env python3
"""Draws the shipped model the way the program does, without the program: a small software
rasteriser for looking at the generated assets while changing tools/make_tiger.py, and the
reference the end-to-end picture test compares the screen with (render_pixels: the picture for
one angle and back-buffer size, as RGB bytes; the parsed model and texture are kept between
calls).

Same camera (eye (0,3,-5) looking at the origin, up +y, vertical field of view pi/4, aspect 1,
near 1, far 100, left-handed), the model turned about +y, back faces (counter-clockwise on
screen) culled, depth test, point-sampled texture times the material's diffuse colour and no
shading, over a blue background, with Direct3D 8's rasterisation rules (see render_pixels).
From the command line it writes one PNG with the views at the given angles side by side, and
can draw the faults the test must tell apart: no texture, the other faces culled, mirrored,
upside down.

It reads only the X-file layout make_tiger.py writes (text, one Frame with one Mesh), and the
24-bit BMP it paints; it is a look-at tool, not a loader.

Usage: preview.py [--assets DIR] [--size N|WxH] [--angles A,B,...] [--zoom K] [--target X,Y,Z]
                  [--untextured] [--cull ccw|cw|none] [--mirror] [--upside-down]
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


_CACHE = {}


def load_assets(assets):
    """The model and its texture from an assets folder, parsed once per process."""
    assets = os.path.abspath(assets)
    if assets not in _CACHE:
        model = load_model(os.path.join(assets, "Tiger.x"))
        textures = {}
        for _, name in model[4]:
            if name and name not in textures:
                w, h, rows = load_bmp(os.path.join(assets, name))
                textures[name] = (w, h, b"".join(bytes(c for px in row for c in px) for row in rows))
        _CACHE[assets] = (model, textures)
    return _CACHE[assets]


def transform(model, angle, width, height, zoom=1.0, target=(0.0, 0.0, 0.0)):
    """Each vertex in screen space: (x, y, z, 1/w), or None behind the eye. Direct3D's viewport
    mapping with pixel centres at integer coordinates: the pixel (px, py) is drawn when the
    point (px, py) is covered, so no half-pixel shift appears here."""
    m = matrices(angle, zoom, target)
    (m00, m01, m02, m03), (m10, m11, m12, m13), (m20, m21, m22, m23), (m30, m31, m32, m33) = m
    hw, hh = 0.5 * width, 0.5 * height
    out = []
    for x, y, z in model[0]:
        w = x * m03 + y * m13 + z * m23 + m33
        if w <= 1e-6:
            out.append(None)
            continue
        q = 1.0 / w
        out.append(((x * m00 + y * m10 + z * m20 + m30) * q * hw + hw,
                    hh - (x * m01 + y * m11 + z * m21 + m31) * q * hh,
                    (x * m02 + y * m12 + z * m22 + m32) * q, q))
    return out


BACKGROUND = (0, 0, 255)


def render_pixels(assets, angle, width, height, textured=True, cull="ccw", mirror=False,
                  upside_down=False, zoom=1.0, target=(0.0, 0.0, 0.0)):
    """The frame the program draws at this angle into a back buffer of width x height, from
    the model and texture in the folder assets, as bytes, RGB, rows top down.

    Direct3D 8's rules as the program leaves them: no lighting but the white ambient light, so
    each face shows its material's diffuse colour (times the texture, point-sampled from the
    top mip level, texel floor(u * size) with wrap addressing); the top-left fill rule; faces
    counter-clockwise on screen culled; a 16-bit depth buffer compared LESSEQUAL; the 8-bit
    result rounded to nearest.

    For showing what a broken program would draw: textured=False drops the texture, cull="cw"
    culls the other way (cull="none" culls nothing), mirror and upside_down flip the picture.
    """
    model, textures = load_assets(assets)
    colour = draw(model, textures if textured else {}, angle, width, height, cull, zoom, target)
    if mirror:
        colour = flip_horizontally(colour, width, height)
    if upside_down:
        colour = flip_vertically(colour, width, height)
    return colour


def render(model, texture, angle, size, zoom=1.0, target=(0.0, 0.0, 0.0)):
    """A square picture as rows of (r, g, b), with `texture` (width, height, rows of (r, g, b))
    on every textured material."""
    tw, th, rows = texture
    texels = b"".join(bytes(c for px in row for c in px) for row in rows)
    textures = {name: (tw, th, texels) for _, name in model[4] if name}
    pixels = draw(model, textures, angle, size, size, "ccw", zoom, target)
    return [[tuple(pixels[3 * (y * size + x):3 * (y * size + x) + 3]) for x in range(size)]
            for y in range(size)]


def draw(model, textures, angle, width, height, cull="ccw", zoom=1.0, target=(0.0, 0.0, 0.0)):
    """The rasteriser behind render_pixels; textures maps file names to (width, height, RGB
    bytes), and a material whose texture is not there shows its plain colour."""
    return rasterise(model, transform(model, angle, width, height, zoom, target), textures,
                     width, height, cull)


def rasterise(model, screen, textures, width, height, cull="ccw"):
    """Draws the model's faces with its vertices already in screen space (see transform)."""
    _, faces, uvs, face_mat, materials = model
    colour = bytearray(bytes(BACKGROUND) * (width * height))
    depth = [65535] * (width * height)
    keep = {"ccw": 1, "cw": -1, "none": 0}[cull]
    floor, ceil = math.floor, math.ceil
    inf = float("inf")
    nmat = len(face_mat)
    for fi, face in enumerate(faces):
        diffuse, texname = materials[face_mat[min(fi, nmat - 1)]]
        tex = textures.get(texname) if texname else None
        if tex:
            tw, th, texels = tex
            dr, dg, db = diffuse[0], diffuse[1], diffuse[2]
            plain = dr == 1.0 and dg == 1.0 and db == 1.0
        else:
            flat = bytes(max(0, min(255, int(floor(c * 255.0 + 0.5)))) for c in diffuse[:3])
        for t in range(1, len(face) - 1):
            ia, ib, ic = face[0], face[t], face[t + 1]
            a, b, c = screen[ia], screen[ib], screen[ic]
            if a is None or b is None or c is None:
                continue
            ax, ay = a[0], a[1]
            e1x, e1y = b[0] - ax, b[1] - ay
            e2x, e2y = c[0] - ax, c[1] - ay
            # Screen y grows downwards: clockwise on screen is a positive area here.
            area = e1x * e2y - e1y * e2x
            if area == 0.0:
                continue
            if area < 0.0:
                if keep == 1:
                    continue
                b, c = c, b  # the rest works on clockwise triangles
                ib, ic = ic, ib
                e1x, e1y, e2x, e2y = e2x, e2y, e1x, e1y
                area = -area
            elif keep == -1:
                continue
            ymin = max(int(ceil(min(ay, b[1], c[1]))), 0)
            ymax = min(int(floor(max(ay, b[1], c[1]))), height - 1)
            if ymin > ymax:
                continue
            # Attributes linear in screen space: depth, 1/w, u/w and v/w.
            inv = 1.0 / area

            def plane(fa, fb, fc):
                d1, d2 = fb - fa, fc - fa
                return ((d1 * e2y - d2 * e1y) * inv, (d2 * e1x - d1 * e2x) * inv)

            za = a[2]
            zx, zy = plane(za, b[2], c[2])
            if tex:
                qa = a[3]
                qx, qy = plane(qa, b[3], c[3])
                ua, ub, uc = uvs[ia], uvs[ib], uvs[ic]
                uqa = ua[0] * qa
                ux, uy = plane(uqa, ub[0] * b[3], uc[0] * c[3])
                vqa = ua[1] * qa
                vx, vy = plane(vqa, ub[1] * b[3], uc[1] * c[3])
            # The three edges, clockwise: each keeps the points on its inner side. A point
            # exactly on an edge is kept only for a left edge (going up the screen) or a top
            # edge (horizontal, going right): the top-left rule.
            edges = ((a, b), (b, c), (c, a))
            for py in range(ymin, ymax + 1):
                lo, hi = -inf, inf
                empty = False
                for p, q in edges:
                    dy = q[1] - p[1]
                    if dy == 0.0:
                        dx = q[0] - p[0]
                        e = dx * (py - p[1])
                        if e < 0.0 or (e == 0.0 and dx < 0.0):
                            empty = True
                            break
                        continue
                    xe = p[0] + (q[0] - p[0]) * (py - p[1]) / dy
                    if dy < 0.0:  # left edge: inside from xe on, xe itself included
                        if xe > lo:
                            lo = xe
                    else:  # right edge: inside before xe, xe itself excluded
                        if xe < hi:
                            hi = xe
                if empty:
                    continue
                x0 = max(int(ceil(lo)), 0)
                x1 = min(int(ceil(hi)) - 1, width - 1)
                if x0 > x1:
                    continue
                fy = py - ay
                fx = x0 - ax
                z = za + zx * fx + zy * fy
                row = py * width
                if tex:
                    q = qa + qx * fx + qy * fy
                    uq = uqa + ux * fx + uy * fy
                    vq = vqa + vx * fx + vy * fy
                for px in range(x0, x1 + 1):
                    zq = int(z * 65535.0 + 0.5)
                    i = row + px
                    if 0 <= zq <= depth[i]:
                        depth[i] = zq
                        o = 3 * i
                        if tex:
                            k = 3 * ((floor(vq / q * th) % th) * tw + floor(uq / q * tw) % tw)
                            if plain:
                                colour[o:o + 3] = texels[k:k + 3]
                            else:
                                colour[o] = int(texels[k] * dr + 0.5)
                                colour[o + 1] = int(texels[k + 1] * dg + 0.5)
                                colour[o + 2] = int(texels[k + 2] * db + 0.5)
                        else:
                            colour[o:o + 3] = flat
                    z += zx
                    if tex:
                        q += qx
                        uq += ux
                        vq += vx
    return bytes(colour)


def flip_horizontally(pixels, width, height):
    out = bytearray()
    for y in range(height):
        backwards = pixels[3 * width * y:3 * width * (y + 1)][::-1]  # pixels reversed, as BGR
        row = bytearray(len(backwards))
        row[0::3], row[1::3], row[2::3] = backwards[2::3], backwards[1::3], backwards[0::3]
        out += row
    return bytes(out)


def flip_vertically(pixels, width, height):
    return b"".join(pixels[3 * width * y:3 * width * (y + 1)] for y in reversed(range(height)))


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
    parser.add_argument("--size", default="300",
                        help="the back buffer, N or WxH (the window's client area)")
    parser.add_argument("--angles", default="0,1.57,3.14,4.71")
    parser.add_argument("--zoom", type=float, default=1.0,
                        help="narrow the field of view by this factor, for a close look")
    parser.add_argument("--target", default="0,0,0",
                        help="move the camera so that it looks at this point (after the turn)")
    parser.add_argument("--untextured", action="store_true", help="material colours only")
    parser.add_argument("--cull", choices=("ccw", "cw", "none"), default="ccw",
                        help="which faces to cull (ccw, counter-clockwise on screen, as the "
                             "program does)")
    parser.add_argument("--mirror", action="store_true", help="flip the picture left to right")
    parser.add_argument("--upside-down", action="store_true", help="flip it top to bottom")
    parser.add_argument("--out", default="/tmp/tiger_preview.png")
    args = parser.parse_args()
    width, _, height = args.size.partition("x")
    width = int(width)
    height = int(height or width)
    angles = [float(a) for a in args.angles.split(",")]
    target = tuple(float(t) for t in args.target.split(","))
    images = []
    for angle in angles:
        pixels = render_pixels(args.assets, angle, width, height, textured=not args.untextured,
                               cull=args.cull, mirror=args.mirror,
                               upside_down=args.upside_down, zoom=args.zoom, target=target)
        images.append([[tuple(pixels[3 * (y * width + x):3 * (y * width + x) + 3])
                        for x in range(width)] for y in range(height)])
    sheet = [sum((img[y] for img in images), []) for y in range(height)]
    write_png(args.out, sheet)
    return 0


if __name__ == "__main__":
    sys.exit(main())
