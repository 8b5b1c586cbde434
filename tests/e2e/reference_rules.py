#!/usr/bin/env python3
"""The rules tools/preview.py draws by, on triangles placed straight in screen space: the
picture test trusts its renderings only as far as these hold.

Pixel centres at integer coordinates and the top-left fill rule, culling by winding, point
sampling with wrap addressing, LESSEQUAL depth, colours rounded to nearest.
"""
import math
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import preview  # noqa: E402

A, B = ((1.0, 0.0, 0.0, 1.0), None), ((0.0, 1.0, 0.0, 1.0), None)  # plain: red, green
RED, GREEN, BLUE = (255, 0, 0), (0, 255, 0), preview.BACKGROUND


def draw(triangles, size=4, textures=None, cull="ccw"):
    """triangles: ([(x, y, z, u, v)] * 3, material); returns rows of (r, g, b)."""
    screen, uvs, faces, face_mat, materials = [], [], [], [], []
    for corners, material in triangles:
        faces.append(list(range(len(screen), len(screen) + 3)))
        for x, y, z, u, v in corners:
            screen.append((x, y, z, 1.0))
            uvs.append((u, v))
        if material not in materials:
            materials.append(material)
        face_mat.append(materials.index(material))
    model = (None, faces, uvs, face_mat, materials)
    pixels = preview.rasterise(model, screen, textures or {}, size, size, cull)
    return [[tuple(pixels[3 * (y * size + x):3 * (y * size + x) + 3]) for x in range(size)]
            for y in range(size)]


def flat(x, y, z=0.5):
    return (x, y, z, 0.0, 0.0)


# A 2x2 square cut along its diagonal from (0,0) to (2,2), both halves clockwise on screen.
UPPER = [flat(0, 0), flat(2, 0), flat(2, 2)]
LOWER = [flat(0, 0), flat(2, 2), flat(0, 2)]


class Rules(unittest.TestCase):
    def test_pixel_centres_and_the_top_left_rule(self):
        # Every sample on an edge: the top and left edges keep theirs, the right and bottom
        # ones do not, and the diagonal goes to the half for which it is a left edge.
        image = draw([(UPPER, A), (LOWER, B)])
        expected = [[RED, RED, BLUE, BLUE],
                    [GREEN, RED, BLUE, BLUE],
                    [BLUE] * 4,
                    [BLUE] * 4]
        self.assertEqual(image, expected)

    def test_culling_by_winding(self):
        reversed_upper = [UPPER[0], UPPER[2], UPPER[1]]
        cases = [  # (triangle, cull, drawn)
            (UPPER, "ccw", True), (reversed_upper, "ccw", False),
            (UPPER, "cw", False), (reversed_upper, "cw", True),
            (UPPER, "none", True), (reversed_upper, "none", True),
        ]
        for corners, cull, drawn in cases:
            with self.subTest(corners=corners, cull=cull):
                image = draw([(corners, A)], cull=cull)
                self.assertEqual(image[0][1] == RED, drawn)
                # Drawn either way round, the rule picks the same pixels.
                if drawn:
                    self.assertEqual([image[0][0], image[0][1], image[1][1], image[0][2]],
                                     [RED, RED, RED, BLUE])

    def test_point_sampling_wraps(self):
        # A 4x2 texture, each texel its own colour; u and v constant over the triangle.
        texels = bytes(c for i in range(8) for c in (10 * i, 100 + i, 200 - i))
        textures = {"t": (4, 2, texels)}
        fur = ((1.0, 1.0, 1.0, 1.0), "t")
        cases = [  # (u, v, texel index: row * 4 + column)
            (0.0, 0.0, 0), (0.249, 0.0, 0), (0.25, 0.0, 1), (0.99, 0.49, 3), (0.5, 0.5, 6),
            (1.30, 0.0, 1), (-0.2, 0.0, 3), (0.0, -0.25, 4), (2.75, 1.75, 7),
        ]
        for u, v, index in cases:
            with self.subTest(u=u, v=v):
                corners = [(x, y, 0.5, u, v) for x, y, _, _, _ in UPPER]
                image = draw([(corners, fur)], textures=textures)
                self.assertEqual(image[0][1], tuple(texels[3 * index:3 * index + 3]))

    def test_texture_times_diffuse_rounds_to_nearest(self):
        textures = {"t": (1, 1, bytes((201, 101, 3)))}
        tinted = ((0.5, 0.5, 0.5, 1.0), "t")
        image = draw([([(x, y, 0.5, 0.0, 0.0) for x, y, _, _, _ in UPPER], tinted)],
                     textures=textures)
        self.assertEqual(image[0][1], (101, 51, 2))  # 100.5, 50.5 and 1.5 round up
        image = draw([(UPPER, ((0.5, 0.2, 0.0, 1.0), None))])
        self.assertEqual(image[0][1], (128, 51, 0))  # 127.5 rounds up

    def test_depth_is_less_or_equal(self):
        near = [flat(x, y, 0.25) for x, y, _, _, _ in UPPER]
        far = [flat(x, y, 0.75) for x, y, _, _, _ in UPPER]
        cases = [  # (first, second, colour left at (1, 0))
            ((far, A), (near, B), GREEN),   # nearer later: replaces
            ((near, A), (far, B), RED),     # further later: hidden
            ((near, A), (near, B), GREEN),  # equal: LESSEQUAL passes, the later one shows
        ]
        for first, second, colour in cases:
            with self.subTest(first=first[0][0][2], second=second[0][0][2]):
                self.assertEqual(draw([first, second])[0][1], colour)


class Camera(unittest.TestCase):
    def place(self, point, angle, width, height):
        model = ([point], [], [], [], [])
        return preview.transform(model, angle, width, height)[0]

    def test_the_point_looked_at_is_the_centre_of_the_viewport(self):
        # No half-pixel shift: the centre of a 300-pixel viewport is the point 150, which is
        # the centre of pixel 150; in 275 rows it falls between two pixels.
        for width, height in ((300, 300), (298, 275)):
            with self.subTest(size=(width, height)):
                x, y, _, _ = self.place((0.0, 0.0, 0.0), 0.0, width, height)
                self.assertAlmostEqual(x, width / 2, places=9)
                self.assertAlmostEqual(y, height / 2, places=9)

    def test_left_handed_view_and_turning_direction(self):
        cx, cy = 150.0, 150.0
        right = self.place((1.0, 0.0, 0.0), 0.0, 300, 300)
        above = self.place((0.0, 1.0, 0.0), 0.0, 300, 300)
        self.assertGreater(right[0], cx)  # +x is to the right
        self.assertLess(above[1], cy)     # +y is up the screen, rows count down
        # D3DXMatrixRotationY(a) for row vectors: x' = x cos a + z sin a, z' = z cos a - x sin a.
        # A positive angle takes +x towards -z, towards the camera at z = -5.
        a = 0.3
        for p in ((1.0, 0.2, 0.0), (0.0, -0.4, 1.0), (-0.7, 0.1, 0.5)):
            with self.subTest(point=p):
                turned = (p[0] * math.cos(a) + p[2] * math.sin(a), p[1],
                          p[2] * math.cos(a) - p[0] * math.sin(a))
                for got, want in zip(self.place(p, a, 300, 300), self.place(turned, 0.0, 300, 300)):
                    self.assertAlmostEqual(got, want, places=9)
        self.assertLess(self.place((1.0, 0.0, 0.0), a, 300, 300)[2], right[2])  # nearer


if __name__ == "__main__":
    unittest.main()
