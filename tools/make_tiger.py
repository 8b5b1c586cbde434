#!/usr/bin/env python3
"""Builds the model the program ships with: a striped big cat, written as the text X file
Tiger.x, and its painted skin, tiger_skin.bmp (256x256, 24-bit).

The cat is made of swept ellipsoids (body, neck, head, muzzle, cheek ruffs, ears, legs, paws,
tail) in one mesh with four materials: the fur (white, textured) and three plain colours for
the eyes, the pupils and the nose. The program draws without any light (white ambient, ambient = diffuse),
so what shows is the texture exactly as painted: shading, occlusion where parts meet, a lighter
belly and the stripes are all painted into it here, texel by texel, from the 3D point and
normal each texel lands on.

Front faces are clockwise on screen in the left-handed convention the program draws with; the
script checks every triangle against its outward normal before writing anything.

Only the standard library is used, and the output is the same byte for byte on every run, so
that tools/check_assets.py can tell whether the committed files are current.

Usage: make_tiger.py [--out DIR]   (default: the repository's assets/ folder)
"""
import argparse
import math
import os
import struct
import sys

TEXTURE_SIZE = 256
TEXTURE_FILE = "tiger_skin.bmp"
MODEL_FILE = "Tiger.x"
# The mesh is authored standing on y = 0, in its own units; the frame scales it up and lowers it
# so that the cat's middle sits at the origin, where the camera looks, and it fills the view.
FRAME_SCALE = 1.1
FRAME_DROP = 0.72


# ---------------------------------------------------------------- small vector helpers
def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, k):
    return (a[0] * k, a[1] * k, a[2] * k)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def normalize(a):
    n = length(a)
    if n < 1e-12:
        return (0.0, 0.0, 0.0)
    return (a[0] / n, a[1] / n, a[2] / n)


def lerp(a, b, t):
    return a + (b - a) * t


def mix3(a, b, t):
    return (lerp(a[0], b[0], t), lerp(a[1], b[1], t), lerp(a[2], b[2], t))


def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def smoothstep(e0, e1, x):
    t = clamp((x - e0) / (e1 - e0))
    return t * t * (3.0 - 2.0 * t)


# ---------------------------------------------------------------- deterministic noise
def hash3(i, j, k):
    h = (i * 374761393 + j * 668265263 + k * 2147483647) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    h ^= h >> 16
    return h / 4294967295.0


def value_noise(p):
    x, y, z = p
    ix, iy, iz = math.floor(x), math.floor(y), math.floor(z)
    fx, fy, fz = x - ix, y - iy, z - iz
    ux, uy, uz = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy), fz * fz * (3 - 2 * fz)
    c = [[[hash3(ix + a, iy + b, iz + d) for d in (0, 1)] for b in (0, 1)] for a in (0, 1)]
    x00 = lerp(c[0][0][0], c[1][0][0], ux)
    x10 = lerp(c[0][1][0], c[1][1][0], ux)
    x01 = lerp(c[0][0][1], c[1][0][1], ux)
    x11 = lerp(c[0][1][1], c[1][1][1], ux)
    return lerp(lerp(x00, x10, uy), lerp(x01, x11, uy), uz)


def fbm(p, octaves=3):
    total, amp, norm = 0.0, 1.0, 0.0
    for _ in range(octaves):
        total += amp * value_noise(p)
        norm += amp
        amp *= 0.5
        p = (p[0] * 2.03 + 17.0, p[1] * 2.03 + 31.0, p[2] * 2.03 + 7.0)
    return total / norm


# ---------------------------------------------------------------- curves
def catmull_rom(points, t):
    """Point on the uniform Catmull-Rom spline through `points`, t in [0, 1]."""
    n = len(points) - 1
    x = clamp(t) * n
    i = min(int(x), n - 1)
    u = x - i
    p0 = points[max(i - 1, 0)]
    p1 = points[i]
    p2 = points[i + 1]
    p3 = points[min(i + 2, n)]
    if i == 0:
        p0 = sub(mul(p1, 2.0), p2)
    if i + 2 > n:
        p3 = sub(mul(p2, 2.0), p1)
    u2, u3 = u * u, u * u * u
    out = []
    for k in range(3):
        out.append(0.5 * ((2 * p1[k]) + (-p0[k] + p2[k]) * u
                          + (2 * p0[k] - 5 * p1[k] + 4 * p2[k] - p3[k]) * u2
                          + (-p0[k] + 3 * p1[k] - 3 * p2[k] + p3[k]) * u3))
    return tuple(out)


def piecewise(table, t):
    """Linear interpolation in a table of (t, value) pairs, smoothed between entries."""
    if t <= table[0][0]:
        return table[0][1]
    for (t0, v0), (t1, v1) in zip(table, table[1:]):
        if t <= t1:
            u = (t - t0) / (t1 - t0)
            u = u * u * (3 - 2 * u)
            return lerp(v0, v1, u)
    return table[-1][1]


# ---------------------------------------------------------------- parts
class Part:
    """A closed swept ellipsoid: a spine curve, a cross-section ellipse whose two radii follow
    the spine, rounded shut at both ends. s runs around the section, f from one end to the
    other; both map linearly onto the part's rectangle of the texture."""

    def __init__(self, name, spine, width, height, up, rings, segments, material=0,
                 rect=None, paint=None, fullness=0.5, side_sign=1.0, lengthwise=False):
        self.name = name
        # Lengthwise parts run f along the texture's rows instead of its columns: long parts
        # with bands around them (body, tail) then get their texels where the band edges are.
        self.lengthwise = lengthwise
        self.spine = spine            # control points
        self.width = width            # table f -> radius along the section's side axis
        self.height = height          # table f -> radius along the section's up axis
        self.up = up                  # reference up for the section frame
        self.rings = rings
        self.segments = segments
        self.material = material
        self.rect = rect              # (x, y, w, h) in texels, or None when untextured
        self.paint = paint
        self.fullness = fullness      # exponent on the end rounding: lower is blunter
        self.side_sign = side_sign

    def axis(self, f):
        # Cosine spacing puts more rings near the rounded ends.
        return (1.0 - math.cos(math.pi * f)) * 0.5

    def frame(self, t):
        """Tangent, side and up at t. The side axis is carried along the spine by parallel
        transport, so a curling spine (the tail) does not twist or flip its sections."""
        if not hasattr(self, "_frames"):
            self._frames = self._transport(512)
        x = clamp(t) * (len(self._frames) - 1)
        i = min(int(x), len(self._frames) - 2)
        u = x - i
        (t0, s0), (t1, s1) = self._frames[i], self._frames[i + 1]
        tangent = normalize(mix3(t0, t1, u))
        side = mix3(s0, s1, u)
        side = normalize(sub(side, mul(tangent, dot(side, tangent))))
        return tangent, side, cross(tangent, side)

    def _tangent(self, t):
        e = 1e-4
        a = catmull_rom(self.spine, max(t - e, 0.0))
        b = catmull_rom(self.spine, min(t + e, 1.0))
        return normalize(sub(b, a))

    def _transport(self, steps):
        tangent = self._tangent(0.0)
        side = normalize(cross(self.up, tangent))
        frames = [(tangent, side)]
        for k in range(1, steps + 1):
            nt = self._tangent(k / steps)
            side = normalize(sub(side, mul(nt, dot(side, nt))))
            frames.append((nt, side))
        return frames

    def centre(self, f):
        return catmull_rom(self.spine, self.axis(f))

    def point(self, s, f):
        t = self.axis(f)
        c = catmull_rom(self.spine, t)
        tangent, side, up = self.frame(t)
        round_off = math.sin(math.pi * clamp(f)) ** self.fullness
        rw = piecewise(self.width, f) * round_off
        rh = piecewise(self.height, f) * round_off
        a = 2.0 * math.pi * s
        return add(c, add(mul(side, rw * math.cos(a)), mul(up, rh * math.sin(a))))

    def normal(self, s, f):
        """Outward normal from the parametric derivatives; at the closed ends, the spine."""
        e = 1e-4
        ff = clamp(f, e, 1.0 - e)
        ps = sub(self.point(s + e, ff), self.point(s - e, ff))
        pf = sub(self.point(s, ff + e), self.point(s, ff - e))
        n = normalize(cross(ps, pf))
        if length(n) < 0.5 or f <= e or f >= 1.0 - e:
            tangent, _, _ = self.frame(self.axis(ff))
            n = mul(tangent, -1.0 if f < 0.5 else 1.0)
        radial = sub(self.point(s, ff), self.centre(ff))
        if dot(n, radial) < 0.0 and length(radial) > 1e-6:
            n = mul(n, -1.0)
        return normalize(n)

    def uv(self, s, f):
        x, y, w, h = self.rect
        a, b = (f, s) if self.lengthwise else (s, f)
        return ((x + 0.5 + a * (w - 1)) / TEXTURE_SIZE, (y + 0.5 + b * (h - 1)) / TEXTURE_SIZE)


# Colours, linear 0..1.
ORANGE = (0.93, 0.50, 0.12)
DEEP_ORANGE = (0.78, 0.34, 0.07)
CREAM = (0.98, 0.93, 0.80)
WHITE = (1.0, 0.98, 0.94)
BLACK = (0.06, 0.04, 0.03)


def surface_point(part, x, y, front=-1.0):
    """The point of `part` nearest to (x, y) in the view along z, on its front (-z) side;
    used to set the eyes and the nose onto the head."""
    best = None
    for r in range(1, 160):
        f = r / 160
        for c in range(160):
            s = c / 160
            n = part.normal(s, f)
            if n[2] * front <= 0.0:
                continue
            p = part.point(s, f)
            score = (p[0] - x) ** 2 + (p[1] - y) ** 2
            if best is None or score < best[0]:
                best = (score, p, n)
    return best[1], best[2]


HEAD_PIVOT = (0.0, 1.0, -1.45)
HEAD_SCALE = 1.12


def scale_part(part, pivot, k):
    part.spine = [add(pivot, mul(sub(p, pivot), k)) for p in part.spine]
    part.width = [(f, r * k) for f, r in part.width]
    part.height = [(f, r * k) for f, r in part.height]


def head_point(x, y):
    """(x, y) of the head as drawn before it grew, in the grown head."""
    return (HEAD_PIVOT[0] + (x - HEAD_PIVOT[0]) * HEAD_SCALE, HEAD_PIVOT[1] + (y - HEAD_PIVOT[1]) * HEAD_SCALE)


def head_local(point):
    """Where a point of the grown head was before it grew: the head is painted in those terms."""
    return add(HEAD_PIVOT, mul(sub(point, HEAD_PIVOT), 1.0 / HEAD_SCALE))


def build_parts():
    parts = []

    # Body: rump at +z, chest at -z; a deep chest and a tucked-in waist under a level back.
    parts.append(Part(
        "body", [(0, 0.80, 0.92), (0, 0.81, 0.35), (0, 0.79, -0.30), (0, 0.77, -0.85)],
        width=[(0.0, 0.28), (0.2, 0.32), (0.45, 0.28), (0.75, 0.34), (1.0, 0.30)],
        height=[(0.0, 0.32), (0.2, 0.36), (0.45, 0.31), (0.75, 0.40), (1.0, 0.36)],
        up=(0, 1, 0), rings=28, segments=28, rect=(0, 0, 256, 96), paint="body", fullness=0.35,
        lengthwise=True))

    # Neck, buried in the chest and the back of the head.
    parts.append(Part(
        "neck", [(0, 0.86, -0.60), (0, 0.97, -0.88), (0, 1.05, -1.04)],
        width=[(0.0, 0.28), (1.0, 0.25)], height=[(0.0, 0.31), (1.0, 0.25)],
        up=(0, 1, 0), rings=10, segments=20, rect=(0, 96, 64, 40), paint="neck", fullness=0.3))

    # Head: a broad skull with cheek ruffs.
    head = Part(
        "head", [(0, 1.08, -0.90), (0, 1.10, -1.10), (0, 1.07, -1.32)],
        width=[(0.0, 0.24), (0.45, 0.34), (0.75, 0.29), (1.0, 0.20)],
        height=[(0.0, 0.22), (0.45, 0.28), (0.75, 0.25), (1.0, 0.17)],
        up=(0, 1, 0), rings=20, segments=28, rect=(64, 96, 128, 64), paint="head", fullness=0.45)
    parts.append(head)

    # Muzzle, low on the front of the head.
    muzzle = Part(
        "muzzle", [(0, 0.99, -1.20), (0, 0.98, -1.38), (0, 0.96, -1.50)],
        width=[(0.0, 0.17), (0.6, 0.16), (1.0, 0.11)],
        height=[(0.0, 0.13), (0.6, 0.12), (1.0, 0.09)],
        up=(0, 1, 0), rings=12, segments=20, rect=(192, 96, 64, 40), paint="muzzle", fullness=0.45)
    parts.append(muzzle)

    # Ears: flat rounded cones, tipped back and out.
    for sign, rect in ((1.0, (0, 136, 32, 24)), (-1.0, (32, 136, 32, 24))):
        parts.append(Part(
            "ear", [(sign * 0.18, 1.26, -1.06), (sign * 0.23, 1.37, -1.04), (sign * 0.26, 1.45, -1.02)],
            width=[(0.0, 0.105), (0.45, 0.095), (1.0, 0.03)],
            height=[(0.0, 0.032), (0.45, 0.028), (1.0, 0.012)],
            up=(0, 0, -1), rings=10, segments=14, rect=rect, paint="ear", fullness=0.55, side_sign=sign))

    # Cheek ruffs: the wide white-and-black whiskered jowls that make the face a tiger's.
    for sign, rect in ((1.0, (192, 136, 32, 24)), (-1.0, (224, 136, 32, 24))):
        parts.append(Part(
            "cheek", [(sign * 0.14, 1.01, -1.21), (sign * 0.28, 0.98, -1.13), (sign * 0.37, 0.93, -1.02)],
            width=[(0.0, 0.10), (0.5, 0.09), (1.0, 0.05)],
            height=[(0.0, 0.11), (0.5, 0.08), (1.0, 0.03)],
            up=(0, 1, 0), rings=10, segments=16, rect=rect, paint="cheek", fullness=0.5, side_sign=sign))

    # A big cat's head is big: the whole head grows about the tip of the muzzle.
    for part in parts[2:]:
        scale_part(part, HEAD_PIVOT, HEAD_SCALE)

    # Legs. Front: shoulder, elbow, wrist, down to the paw.
    for sign, rect in ((1.0, (0, 160, 48, 64)), (-1.0, (48, 160, 48, 64))):
        parts.append(Part(
            "front_leg", [(sign * 0.19, 0.86, -0.58), (sign * 0.21, 0.42, -0.66),
                          (sign * 0.20, 0.18, -0.66), (sign * 0.20, 0.04, -0.68)],
            width=[(0.0, 0.17), (0.35, 0.14), (0.75, 0.10), (1.0, 0.11)],
            height=[(0.0, 0.21), (0.35, 0.16), (0.75, 0.10), (1.0, 0.11)],
            up=(0, 0, -1), rings=16, segments=16, rect=rect, paint="leg", fullness=0.25, side_sign=sign))
    # Hind: hip, knee forward, hock back, paw.
    for sign, rect in ((1.0, (96, 160, 48, 64)), (-1.0, (144, 160, 48, 64))):
        parts.append(Part(
            "hind_leg", [(sign * 0.17, 0.88, 0.60), (sign * 0.23, 0.46, 0.50),
                         (sign * 0.22, 0.22, 0.68), (sign * 0.21, 0.04, 0.68)],
            width=[(0.0, 0.20), (0.35, 0.14), (0.7, 0.09), (1.0, 0.10)],
            height=[(0.0, 0.28), (0.35, 0.14), (0.7, 0.09), (1.0, 0.10)],
            up=(0, 0, -1), rings=18, segments=16, rect=rect, paint="leg", fullness=0.25, side_sign=sign))
    # Paws: big flattened ovals pointing forward.
    for sign, z, rect in ((1.0, -0.72, (192, 160, 32, 32)), (-1.0, -0.72, (224, 160, 32, 32)),
                          (1.0, 0.65, (192, 192, 32, 32)), (-1.0, 0.65, (224, 192, 32, 32))):
        parts.append(Part(
            "paw", [(sign * 0.20, 0.065, z + 0.11), (sign * 0.20, 0.06, z - 0.11)],
            width=[(0.0, 0.125), (1.0, 0.125)], height=[(0.0, 0.075), (1.0, 0.065)],
            up=(0, 1, 0), rings=8, segments=16, rect=rect, paint="paw", fullness=0.5, side_sign=sign))

    # Tail: out of the rump, hanging, the tip curling up and to the side.
    parts.append(Part(
        "tail", [(0, 0.98, 0.88), (0, 0.93, 1.10), (0.05, 0.64, 1.27), (0.12, 0.32, 1.33),
                 (0.26, 0.15, 1.29), (0.42, 0.18, 1.15)],
        width=[(0.0, 0.075), (0.8, 0.06), (1.0, 0.055)], height=[(0.0, 0.075), (0.8, 0.06), (1.0, 0.055)],
        up=(1, 0, 0), rings=30, segments=10, rect=(0, 224, 256, 16), paint="tail", fullness=0.15,
        lengthwise=True))

    # Eyes, pupils and nose: plain materials, no texture, set onto the head's surface.
    for sign in (1.0, -1.0):
        p, n = surface_point(head, *head_point(sign * 0.125, 1.15))
        parts.append(Part(
            "eye", [sub(p, mul(n, 0.03)), add(p, mul(n, 0.012))],
            width=[(0.0, 0.052 * HEAD_SCALE), (1.0, 0.052 * HEAD_SCALE)], height=[(0.0, 0.038 * HEAD_SCALE), (1.0, 0.038 * HEAD_SCALE)],
            up=(0, 1, 0), rings=6, segments=14, material=1, fullness=0.5))
        q = add(p, mul(n, 0.004))
        parts.append(Part(
            "pupil", [q, add(q, mul(n, 0.02))],
            width=[(0.0, 0.018 * HEAD_SCALE), (1.0, 0.018 * HEAD_SCALE)], height=[(0.0, 0.03 * HEAD_SCALE), (1.0, 0.03 * HEAD_SCALE)],
            up=(0, 1, 0), rings=5, segments=10, material=2, fullness=0.5))
    p, n = surface_point(muzzle, *head_point(0.0, 1.05))
    parts.append(Part(
        "nose", [sub(p, mul(n, 0.03)), add(p, mul(n, 0.02))],
        width=[(0.0, 0.07 * HEAD_SCALE), (1.0, 0.05 * HEAD_SCALE)], height=[(0.0, 0.045 * HEAD_SCALE), (1.0, 0.035 * HEAD_SCALE)],
        up=(0, 1, 0), rings=6, segments=14, material=3, fullness=0.5))
    return parts


MATERIALS = [
    # name, diffuse rgba, power, specular, emissive, texture
    ("Fur", (1.0, 1.0, 1.0, 1.0), 0.0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), TEXTURE_FILE),
    ("Eyes", (0.78, 0.86, 0.18, 1.0), 0.0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), None),
    ("Pupils", (0.02, 0.02, 0.02, 1.0), 0.0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), None),
    ("Nose", (0.80, 0.42, 0.45, 1.0), 0.0, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), None),
]


# ---------------------------------------------------------------- mesh
def build_mesh(parts):
    positions, normals, uvs, faces, face_materials = [], [], [], [], []
    for part in parts:
        base = len(positions)
        rows = part.rings + 1
        cols = part.segments + 1   # the seam column is repeated for its own texture coordinate
        for r in range(rows):
            f = r / part.rings
            for c in range(cols):
                s = c / part.segments
                positions.append(part.point(s, f))
                normals.append(part.normal(s, f))
                uvs.append(part.uv(s, f) if part.rect else (0.0, 0.0))
        part_faces = []
        for r in range(part.rings):
            for c in range(part.segments):
                a = base + r * cols + c
                b = a + 1
                d = a + cols
                e = d + 1
                if r != 0:
                    part_faces.append((a, b, e))
                if r != part.rings - 1:
                    part_faces.append((a, e, d))
        # Orient the whole part by one triangle in its middle, then check every triangle.
        probe = part_faces[len(part_faces) // 2]
        if dot(face_normal(positions, probe), mean_normal(normals, probe)) < 0.0:
            part_faces = [(a, c, b) for a, b, c in part_faces]
        for tri in part_faces:
            faces.append(tri)
            face_materials.append(part.material)
    check_winding(positions, normals, faces)
    return positions, normals, uvs, faces, face_materials


def face_normal(positions, tri):
    a, b, c = (positions[i] for i in tri)
    return cross(sub(b, a), sub(c, a))


def mean_normal(normals, tri):
    return add(add(normals[tri[0]], normals[tri[1]]), normals[tri[2]])


def check_winding(positions, normals, faces):
    """Front faces are clockwise on screen. With +x right, +y up and +z away from the viewer,
    a triangle a, b, c seen from outside is clockwise exactly when (b - a) x (c - a) points out
    of the surface, towards the viewer. Every non-degenerate triangle must agree with the
    outward normals at its corners."""
    for tri in faces:
        n = face_normal(positions, tri)
        if length(n) < 1e-10:
            raise SystemExit(f"degenerate triangle {tri}")
        if dot(n, mean_normal(normals, tri)) <= 0.0:
            raise SystemExit(f"triangle {tri} is wound against its outward normal")


# ---------------------------------------------------------------- painting
def occluder_spheres(parts):
    spheres = []
    for index, part in enumerate(parts):
        if part.rect is None:
            continue
        steps = max(3, part.rings // 2)
        for k in range(1, steps):
            f = k / steps
            c = part.centre(f)
            r = min(piecewise(part.width, f), piecewise(part.height, f)) * math.sin(math.pi * f) ** part.fullness
            spheres.append((index, c, r))
    return spheres


def occlusion(point, normal, own, spheres):
    """Analytic sphere occlusion from the other parts, plus the ground the cat stands on."""
    total = 0.0
    for index, c, r in spheres:
        if index == own:
            continue
        d = sub(c, point)
        dist = length(d)
        if dist < 1e-6:
            continue
        cos_term = dot(normal, d) / dist
        if cos_term <= 0.0:
            continue
        dist = max(dist, r)
        total += cos_term * (r * r) / (dist * dist)
    ground = clamp(1.0 - point[1] / 0.35) * clamp(-normal[1] * 0.5 + 0.5)
    return clamp(1.0 - 0.6 * total - 0.35 * ground, 0.35, 1.0)


LIGHT = normalize((-0.35, 0.85, -0.45))


def shade(normal):
    """Soft light from above, a little from the front and the cat's right side."""
    key = max(0.0, dot(normal, LIGHT))
    sky = 0.5 + 0.5 * normal[1]
    return 0.38 + 0.42 * key + 0.30 * sky


def stripe(phase, width, wobble):
    """1 inside a dark band: the bands are where cos(phase) is near 1."""
    v = math.cos(phase + wobble)
    edge = 1.0 - width
    return smoothstep(edge - 0.06, edge + 0.03, v)


def band_index(phase):
    return math.floor((phase + math.pi) / (2.0 * math.pi))


def flank_stripes(q, rel, side, n1, n2, density=1.0):
    """Tiger stripes across a flank: dark at the spine (rel = 1), each band reaching its own
    way down and ending in a point, with thinner bands between some of them."""
    k = band_index(q)
    reach = hash3(k, side, 3)
    low = 0.55 - 1.1 * reach              # where this band runs out
    taper = smoothstep(low, low + 0.6, rel)
    width = density * 0.32 * taper * (0.75 + 0.5 * n2)
    dark = stripe(q, width, 0.0)
    # A thin band between, shorter; sometimes forked off the main one.
    k2 = band_index(q + math.pi)
    reach2 = hash3(k2, side, 5)
    if reach2 > 0.35:
        low2 = 0.85 - 0.9 * reach2
        taper2 = smoothstep(low2, low2 + 0.4, rel)
        dark = max(dark, stripe(q + math.pi, density * 0.16 * taper2 * (0.7 + 0.6 * n2), 0.0))
    return dark


def paint_texel(part, s, f, point, normal):
    x, y, z = point
    nx, ny, nz = normal
    side = 1 if x > 0 else 0
    n1 = fbm((x * 3.1, y * 3.1, z * 3.1))
    n2 = fbm((x * 7.3 + 5.0, y * 7.3, z * 7.3), 2)
    base = mix3(ORANGE, DEEP_ORANGE, clamp(0.5 * ny + 0.35 + 0.8 * (n1 - 0.5)))
    colour = base
    dark = 0.0

    if part.paint == "body":
        centre = part.centre(f)
        rel = (y - centre[1]) / 0.36          # -1 belly .. +1 spine
        colour = mix3(base, CREAM, smoothstep(-0.25, -0.6, rel + 0.15 * (n1 - 0.5)))
        q = z * 15.0 + 2.6 * (n1 - 0.5) + 1.3 * (1.0 - rel) ** 2 * (0.5 - z) + 0.9 * (1.0 - rel)
        dark = flank_stripes(q, rel, side, n1, n2, 0.85)
        # A darker saddle along the spine where the bands meet.
        colour = mix3(colour, DEEP_ORANGE, 0.5 * smoothstep(0.75, 0.98, rel))
    elif part.paint == "neck":
        centre = part.centre(f)
        rel = (y - centre[1]) / 0.28
        colour = mix3(base, CREAM, smoothstep(-0.2, -0.6, rel))
        q = z * 13.0 + 1.2 + 2.0 * (n1 - 0.5) + 0.8 * (1.0 - rel)
        dark = flank_stripes(q, rel, side + 2, n1, n2, 0.9) * smoothstep(0.9, 0.5, f)
    elif part.paint == "head":
        x, y, z = head_local(point)
        hx, hy, hz = x, y - 1.10, z + 1.10
        ax = abs(hx)
        # White cheek ruffs, white patches over the eyes, white chin.
        cheek = smoothstep(0.0, -0.10, hy) * smoothstep(0.08, 0.18, ax) * smoothstep(0.10, -0.05, hz)
        brow = math.exp(-(((ax - 0.12) / 0.07) ** 2 + ((hy - 0.12) / 0.04) ** 2)) * smoothstep(-0.05, -0.15, hz)
        chin = smoothstep(-0.10, -0.20, hy)
        colour = mix3(base, WHITE, clamp(max(cheek, 1.3 * brow, chin)))
        # Forehead: stacked short arcs, the middle ones joined into a mark between the ears.
        top = smoothstep(0.14, 0.19, hy) * smoothstep(0.10, -0.02, hz)
        q = hy * 55.0 + 18.0 * hx * hx + 2.0 * hz + 1.2 * (n1 - 0.5)
        dark = top * stripe(q, 0.36 * (0.6 + 0.6 * n2) * smoothstep(0.26, 0.06, ax), 0.0)
        # Short upright marks in the middle of the forehead.
        mid = smoothstep(0.16, 0.21, hy) * smoothstep(0.08, 0.03, ax) * smoothstep(0.08, -0.05, hz)
        dark = max(dark, mid * stripe(hx * 70.0 + 1.2 * (n1 - 0.5), 0.3, 0.0))
        # Cheeks: bands sweeping back and down from behind the eyes.
        cheek_bands = smoothstep(0.14, 0.22, ax) * smoothstep(0.10, -0.02, hy)
        q = hy * 30.0 - hz * 10.0 + 1.5 * (n1 - 0.5)
        dark = max(dark, cheek_bands * stripe(q, 0.36 * (0.6 + 0.6 * n2), 0.0))
        # Sides and back of the head: ordinary flank bands.
        back = smoothstep(-0.02, 0.10, hz)
        rel = hy / 0.28
        dark = max(dark, back * flank_stripes(hz * 22.0 + 0.5, rel, side + 4, n1, n2, 0.8))
        # Dark lines from the outer corners of the eyes.
        line = math.exp(-(((hy - 0.045 + 0.30 * (hz + 0.20)) / 0.013) ** 2))
        dark = max(dark, 0.95 * line * smoothstep(0.15, 0.19, ax) * smoothstep(0.05, -0.15, hz))
    elif part.paint == "cheek":
        colour = mix3(base, WHITE, clamp(smoothstep(0.3, -0.3, ny) + 0.5 * smoothstep(0.3, 0.0, f)))
        # Two bands sweeping back along the ruff, over the white.
        across = (y - part.centre(f)[1]) * 50.0 + 1.0 * (n1 - 0.5)
        dark = smoothstep(0.2, 0.45, f) * smoothstep(-0.6, -0.1, ny) * stripe(across, 0.32 * (0.7 + 0.6 * n2), 0.0)
    elif part.paint == "muzzle":
        x, y, z = head_local(point)
        mx, my = x, y - 0.98
        # Orange over the bridge of the nose, white whisker pads and chin.
        bridge = smoothstep(0.06, 0.11, my) * smoothstep(0.09, 0.03, abs(mx))
        colour = mix3(WHITE, base, bridge)
        # The line under the nose, the mouth, and rows of whisker spots.
        lip = math.exp(-((mx / 0.012) ** 2)) * smoothstep(0.02, -0.05, my) * smoothstep(-1.44, -1.52, z)
        mouth = math.exp(-(((my + 0.06 + 5.0 * mx * mx) / 0.012) ** 2)) * smoothstep(-1.30, -1.45, z)
        spots = 0.0
        if 0.05 < abs(mx) < 0.15 and -0.04 < my < 0.04 and z < -1.32:
            g = math.cos(abs(mx) * 95.0) * math.cos(my * 95.0)
            spots = smoothstep(0.75, 0.92, g) * 0.85
        dark = max(lip, mouth, spots)
    elif part.paint == "ear":
        # Black backs with a white spot; inside, pale fur in the middle of an orange rim with a
        # dark edge.
        back = smoothstep(-0.1, 0.25, nz)
        ex = (x - part.centre(f)[0]) * part.side_sign
        width = max(piecewise(part.width, f) * math.sin(math.pi * f) ** part.fullness, 1e-3)
        middle = clamp(1.0 - abs(ex) / width)
        inside = smoothstep(0.25, 0.6, middle) * smoothstep(0.95, 0.6, f)
        front = mix3(mix3(ORANGE, BLACK, smoothstep(0.2, 0.0, middle) * 0.8), CREAM, 0.9 * inside)
        colour = mix3(front, BLACK, back)
        spot = back * math.exp(-((ex / 0.035) ** 2 + ((f - 0.4) / 0.18) ** 2))
        colour = mix3(colour, WHITE, spot)
    elif part.paint == "leg":
        out = nx * part.side_sign                 # 1 facing away from the body
        front = -nz if part.name == "front_leg" else nz
        colour = mix3(base, CREAM, clamp(smoothstep(0.1, -0.6, out) + 0.3 * smoothstep(0.2, 0.9, -front)
                                         + 0.25 * smoothstep(0.35, 0.1, y)))
        q = y * 20.0 + 3.0 * z + 2.2 * (n1 - 0.5)
        rel = out + 0.3 * front
        dark = flank_stripes(q, rel * 0.9 + 0.1, side + 6 + (2 if part.name == "hind_leg" else 0), n1, n2, 0.9)
        dark *= smoothstep(0.12, 0.28, y)
    elif part.paint == "paw":
        colour = mix3(base, CREAM, 0.5)
        toes = 0.0
        if ny > 0.1 and part.centre(f)[2] - z > 0.03:
            toes = 0.7 * smoothstep(0.9, 0.99, abs(math.cos((s - 0.25) * 2.0 * math.pi * 3.0)))
        dark = toes
    elif part.paint == "tail":
        colour = mix3(base, CREAM, smoothstep(0.0, -0.8, ny) * 0.4)
        dark = stripe(f * 2.0 * math.pi * 8.0 + 0.8 * (n1 - 0.5), 0.30 + 0.25 * f, 0.0)
        dark = max(dark, smoothstep(0.87, 0.91, f))   # black tip

    colour = mix3(colour, BLACK, clamp(dark))
    return colour, n2


def paint_texture(parts):
    pixels = [[(0.0, 0.0, 0.0)] * TEXTURE_SIZE for _ in range(TEXTURE_SIZE)]
    spheres = occluder_spheres(parts)
    for index, part in enumerate(parts):
        if part.rect is None:
            continue
        rx, ry, rw, rh = part.rect
        for j in range(rh):
            for i in range(rw):
                s, f = i / (rw - 1), j / (rh - 1)
                if part.lengthwise:
                    s, f = f, s
                p = part.point(s, f)
                n = part.normal(s, f)
                colour, grain = paint_texel(part, s, f, p, n)
                light = shade(n) * occlusion(p, n, index, spheres)
                # Fine fur grain, keyed to the texel so neighbouring texels differ.
                hair = 0.92 + 0.16 * hash3(rx + i, ry + j, 91)
                k = light * hair * (0.94 + 0.12 * grain)
                # Shadows run warm, towards brown, rather than to grey.
                pixels[ry + j][rx + i] = (clamp(colour[0] * k), clamp(colour[1] * k ** 1.15),
                                          clamp(colour[2] * k ** 1.35))
    return pixels


def encode_bmp(pixels):
    """24-bit bottom-up BMP, rows padded to four bytes (256 texels need none)."""
    h = len(pixels)
    w = len(pixels[0])
    row_size = (w * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((int(b * 255.0 + 0.5), int(g * 255.0 + 0.5), int(r * 255.0 + 0.5)))
        line += b"\0" * (row_size - len(line))
        body += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(body), 0, 0, 14 + 40)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return header + info + bytes(body)


# ---------------------------------------------------------------- X file
def fmt(x):
    s = f"{x:.6f}"
    return "0.000000" if s == "-0.000000" else s


def write_x(positions, normals, uvs, faces, face_materials):
    out = []
    w = out.append
    w("xof 0303txt 0032")
    w("// Striped big cat, generated by tools/make_tiger.py. Edit the script, not this file.")
    w("")
    w("Header {")
    w(" 1;")
    w(" 0;")
    w(" 1;")
    w("}")
    w("")
    w("Frame Tiger {")
    w("")
    w(" FrameTransformMatrix {")
    k = fmt(FRAME_SCALE)
    w(f"  {k},0.000000,0.000000,0.000000,")
    w(f"  0.000000,{k},0.000000,0.000000,")
    w(f"  0.000000,0.000000,{k},0.000000,")
    w(f"  0.000000,{fmt(-FRAME_DROP * FRAME_SCALE)},0.000000,1.000000;;")
    w(" }")
    w("")
    w(" Mesh TigerMesh {")
    w(f"  {len(positions)};")
    for i, p in enumerate(positions):
        end = ";;" if i == len(positions) - 1 else ";,"
        w(f"  {fmt(p[0])};{fmt(p[1])};{fmt(p[2])}{end}")
    w(f"  {len(faces)};")
    for i, (a, b, c) in enumerate(faces):
        end = ";;" if i == len(faces) - 1 else ";,"
        w(f"  3;{a},{b},{c}{end}")
    w("")
    # Normals are shared where they coincide, so the normal list indexes differently from the
    # position list, as exporters write it.
    unique, index_of, normal_index = [], {}, []
    for n in normals:
        key = (fmt(n[0]), fmt(n[1]), fmt(n[2]))
        if key not in index_of:
            index_of[key] = len(unique)
            unique.append(key)
        normal_index.append(index_of[key])
    w("  MeshNormals {")
    w(f"   {len(unique)};")
    for i, key in enumerate(unique):
        end = ";;" if i == len(unique) - 1 else ";,"
        w(f"   {key[0]};{key[1]};{key[2]}{end}")
    w(f"   {len(faces)};")
    for i, (a, b, c) in enumerate(faces):
        end = ";;" if i == len(faces) - 1 else ";,"
        w(f"   3;{normal_index[a]},{normal_index[b]},{normal_index[c]}{end}")
    w("  }")
    w("")
    w("  MeshTextureCoords {")
    w(f"   {len(uvs)};")
    for i, (u, v) in enumerate(uvs):
        end = ";;" if i == len(uvs) - 1 else ";,"
        w(f"   {fmt(u)};{fmt(v)}{end}")
    w("  }")
    w("")
    w("  MeshMaterialList {")
    w(f"   {len(MATERIALS)};")
    w(f"   {len(face_materials)};")
    for i, m in enumerate(face_materials):
        end = ";" if i == len(face_materials) - 1 else ","
        w(f"   {m}{end}")
    for name, diffuse, power, specular, emissive, texture in MATERIALS:
        w("")
        w(f"   Material {name} {{")
        w(f"    {fmt(diffuse[0])};{fmt(diffuse[1])};{fmt(diffuse[2])};{fmt(diffuse[3])};;")
        w(f"    {fmt(power)};")
        w(f"    {fmt(specular[0])};{fmt(specular[1])};{fmt(specular[2])};;")
        w(f"    {fmt(emissive[0])};{fmt(emissive[1])};{fmt(emissive[2])};;")
        if texture:
            w("")
            w("    TextureFilename {")
            w(f"     \"{texture}\";")
            w("    }")
        w("   }")
    w("  }")
    w(" }")
    w("}")
    return ("\r\n".join(out) + "\r\n").encode("ascii")


def generate():
    """Returns {file name: bytes} for everything this script makes."""
    parts = build_parts()
    positions, normals, uvs, faces, face_materials = build_mesh(parts)
    return {
        MODEL_FILE: write_x(positions, normals, uvs, faces, face_materials),
        TEXTURE_FILE: encode_bmp(paint_texture(parts)),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "assets"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, data in generate().items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
