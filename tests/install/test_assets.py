#!/usr/bin/env python3
"""Checks on what we ship: the winding rule the model generator enforces, the shipped model and
texture as the program will meet them (layout, materials, size in view, faces pointing out),
and the icon file against its PNG twin.

Usage: test_assets.py --source DIR
"""
import argparse
import math
import os
import struct
import sys
import unittest
import zlib

SOURCE = None


def tools():
    sys.path.insert(0, os.path.join(SOURCE, "tools"))
    import make_tiger
    import preview
    return make_tiger, preview


def read(relative):
    with open(os.path.join(SOURCE, relative), "rb") as f:
        return f.read()


class WindingRule(unittest.TestCase):
    """Front faces are clockwise on screen, left-handed: (b - a) x (c - a) points outwards."""

    # A tetrahedron around its centroid, each face wound clockwise seen from outside.
    POSITIONS = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, 0.0, 1.0)]
    GOOD = [(0, 2, 1), (0, 1, 3), (0, 3, 2), (1, 2, 3)]

    def normals(self):
        c = tuple(sum(p[k] for p in self.POSITIONS) / 4.0 for k in range(3))
        return [tuple(p[k] - c[k] for k in range(3)) for p in self.POSITIONS]

    def test_accepts_outward_clockwise_and_rejects_the_rest(self):
        make_tiger, _ = tools()
        cases = [
            ("all faces outward", self.GOOD, True),
            ("one face reversed", [self.GOOD[0], (0, 3, 1)] + self.GOOD[2:], False),
            ("all reversed", [(a, c, b) for a, b, c in self.GOOD], False),
            ("degenerate face", self.GOOD + [(0, 1, 1)], False),
        ]
        for name, faces, ok in cases:
            with self.subTest(name):
                if ok:
                    make_tiger.check_winding(self.POSITIONS, self.normals(), faces)
                else:
                    with self.assertRaises(SystemExit):
                        make_tiger.check_winding(self.POSITIONS, self.normals(), faces)

    def test_the_rule_matches_what_the_camera_keeps(self):
        """A face the rule calls front, turned towards the camera, is drawn; reversed it is culled."""
        _, preview = tools()
        # Facing the camera at (0, 3, -5): normal towards the eye.
        eye = (0.0, 3.0, -5.0)
        n = tuple(e / math.sqrt(34.0) for e in eye)
        up = (0.0, 5.0 / math.sqrt(34.0), 3.0 / math.sqrt(34.0))   # in the face's plane
        side = (1.0, 0.0, 0.0)
        a = tuple(0.5 * u for u in up)
        b = tuple(-0.5 * u + 0.5 * s for u, s in zip(up, side))
        c = tuple(-0.5 * u - 0.5 * s for u, s in zip(up, side))
        make_tiger, _ = tools()
        front = make_tiger.cross(make_tiger.sub(b, a), make_tiger.sub(c, a))
        self.assertGreater(make_tiger.dot(front, n), 0.0)
        white = ((1.0, 1.0, 1.0, 1.0), None)
        for name, face, drawn in (("front", [0, 1, 2], True), ("back", [0, 2, 1], False)):
            with self.subTest(name):
                model = ([a, b, c], [face], [(0.0, 0.0)] * 3, [0], [white])
                image = preview.render(model, (1, 1, [[(255, 255, 255)]]), 0.0, 64)
                lit = sum(1 for row in image for px in row if px == (255, 255, 255))
                self.assertEqual(lit > 0, drawn)


class ShippedModel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.make_tiger, cls.preview = tools()
        cls.text = read("assets/Tiger.x").decode("ascii")
        cls.model = cls.preview.load_model(os.path.join(SOURCE, "assets", "Tiger.x"))
        cls.objects = cls.preview.parse(cls.text)

    def test_header_and_layout(self):
        self.assertTrue(self.text.startswith("xof 0303txt 0032"))
        frame = self.preview.find(self.objects, "Frame")
        self.assertIsNotNone(frame)
        kinds = [child[0] for child in frame[3]]
        self.assertEqual(kinds, ["FrameTransformMatrix", "Mesh"])
        mesh = self.preview.find(frame[3], "Mesh")
        self.assertEqual([c[0] for c in mesh[3]], ["MeshNormals", "MeshTextureCoords", "MeshMaterialList"])

    def test_materials_one_textured_white_and_plain_colours(self):
        positions, faces, uvs, face_mat, materials = self.model
        self.assertGreaterEqual(len(materials), 2)
        textured = [m for m in materials if m[1]]
        plain = [m for m in materials if not m[1]]
        self.assertEqual(len(textured), 1)
        self.assertEqual(textured[0][0], (1.0, 1.0, 1.0, 1.0))
        self.assertGreaterEqual(len(plain), 1)
        colours = [m[0] for m in plain]
        self.assertEqual(len(set(colours)), len(colours), "plain materials share a colour")
        self.assertEqual(len(face_mat), len(faces))
        for i in range(len(materials)):
            with self.subTest(material=i):
                self.assertIn(i, face_mat, "material without faces: its subset would be empty")

    def test_texture_is_a_power_of_two_24_bit_bitmap(self):
        name = [m[1] for m in self.model[4] if m[1]][0]
        self.assertEqual(os.path.basename(name), name, "the texture must sit beside the model")
        data = read(os.path.join("assets", name))
        self.assertEqual(data[:2], b"BM")
        w, h = struct.unpack_from("<ii", data, 18)
        bpp, compression = struct.unpack_from("<HI", data, 28)
        self.assertEqual((bpp, compression), (24, 0))
        for size in (w, abs(h)):
            self.assertTrue(size >= 64 and size & (size - 1) == 0, f"{w}x{h}")
        self.assertEqual(len(data), struct.unpack_from("<I", data, 10)[0] + w * abs(h) * 3)

    def test_indices_and_coordinates_in_range(self):
        positions, faces, uvs, _, _ = self.model
        self.assertEqual(len(uvs), len(positions))
        for face in faces:
            self.assertEqual(len(face), 3)
            self.assertTrue(all(0 <= i < len(positions) for i in face))
        self.assertTrue(all(0.0 <= u <= 1.0 and 0.0 <= v <= 1.0 for u, v in uvs))

    def test_faces_point_out_along_the_file_normals(self):
        positions, faces, _, _, _ = self.model
        mesh = self.preview.find(self.objects, "Mesh")
        values = self.preview.find(mesh[3], "MeshNormals")[2]
        count = values[0]
        normals = [tuple(values[1 + 3 * i:4 + 3 * i]) for i in range(count)]
        k = 1 + 3 * count
        self.assertEqual(values[k], len(faces))
        k += 1
        wrong = 0
        for face in faces:
            self.assertEqual(values[k], 3)
            corner = values[k + 1:k + 4]
            k += 4
            a, b, c = (positions[i] for i in face)
            n = self.make_tiger.cross(self.make_tiger.sub(b, a), self.make_tiger.sub(c, a))
            m = [sum(normals[i][j] for i in corner) for j in range(3)]
            if self.make_tiger.dot(n, m) <= 0.0:
                wrong += 1
        self.assertEqual(wrong, 0, f"{wrong} of {len(faces)} faces are wound inwards")

    def test_fits_the_view_at_every_turn(self):
        positions = self.model[0]
        self.assertLess(max(math.sqrt(x * x + y * y + z * z) for x, y, z in positions), 1.8)
        lo = [min(p[k] for p in positions) for k in range(3)]
        hi = [max(p[k] for p in positions) for k in range(3)]
        for k in range(3):
            self.assertLess(abs(lo[k] + hi[k]) / 2.0, 0.25, f"off centre on axis {k}")
        name = [m[1] for m in self.model[4] if m[1]][0]
        texture = self.preview.load_bmp(os.path.join(SOURCE, "assets", name))
        largest = 0.0
        for angle in (0.0, 1.2, 2.4, 3.6, 4.8):
            with self.subTest(angle=angle):
                image = self.preview.render(self.model, texture, angle, 150)
                covered = sum(1 for row in image for px in row if px != (0, 0, 255)) / (150.0 * 150.0)
                largest = max(largest, covered)
                # Head-on the cat is narrow; side-on it spans most of the width.
                self.assertGreater(covered, 0.04)
                self.assertLess(covered, 0.6)
                border = image[0] + image[-1] + [row[0] for row in image] + [row[-1] for row in image]
                self.assertTrue(all(px == (0, 0, 255) for px in border), "the model touches the edge")
        self.assertGreater(largest, 0.08, "the model is too small in the view")


class Icon(unittest.TestCase):
    def test_ico_is_32x32_16_colours_and_matches_the_png(self):
        ico = read("packaging/MAINICON.ico")
        reserved, kind, count = struct.unpack_from("<HHH", ico, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 1))
        w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", ico, 6)
        self.assertEqual((w, h, colours, planes, bits), (32, 32, 16, 1, 4))
        self.assertEqual(offset + size, len(ico))
        header = struct.unpack_from("<IiiHHI", ico, offset)
        self.assertEqual(header, (40, 32, 64, 1, 4, 0))
        palette = [tuple(ico[offset + 40 + 4 * i + k] for k in (2, 1, 0)) for i in range(16)]
        xor = offset + 40 + 64
        mask = xor + 32 * 16

        png = read("packaging/varnelle.png")
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        pos, idat, ihdr = 8, b"", None
        while pos < len(png):
            n, tag = struct.unpack_from(">I4s", png, pos)
            body = png[pos + 8:pos + 8 + n]
            if tag == b"IHDR":
                ihdr = struct.unpack(">IIBBBBB", body)
            elif tag == b"IDAT":
                idat += body
            pos += 12 + n
        self.assertEqual(ihdr[:4], (32, 32, 8, 6))
        raw = zlib.decompress(idat)
        mismatches = 0
        for y in range(32):
            row = raw[y * (1 + 128):(y + 1) * (1 + 128)]
            self.assertEqual(row[0], 0, "only unfiltered rows are expected")
            bottom_up = 31 - y
            for x in range(32):
                r, g, b, a = row[1 + 4 * x:5 + 4 * x]
                byte = ico[xor + bottom_up * 16 + x // 2]
                index = byte >> 4 if x % 2 == 0 else byte & 15
                transparent = (ico[mask + bottom_up * 4 + x // 8] >> (7 - x % 8)) & 1
                if a == 0:
                    ok = transparent == 1 and index == 0
                else:
                    ok = a == 255 and transparent == 0 and palette[index] == (r, g, b)
                mismatches += 0 if ok else 1
        self.assertEqual(mismatches, 0)
        used = set()
        for i in range(32 * 16):
            used.add(ico[xor + i] >> 4)
            used.add(ico[xor + i] & 15)
        self.assertGreaterEqual(len(used), 6, "a 16-colour icon that uses hardly any colours")


def main():
    global SOURCE
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    args, rest = parser.parse_known_args()
    SOURCE = os.path.abspath(args.source)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
