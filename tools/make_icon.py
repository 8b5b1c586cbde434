#!/usr/bin/env python3
"""Draws the program's icon, a tiger's face in 16 colours at 32x32, and writes it twice:
packaging/MAINICON.ico, an icon file holding one 4-bit palette bitmap with its transparency
mask (the image a Windows build names MAINICON), and packaging/varnelle.png, the same picture
as an RGBA PNG for the freedesktop icon theme.

The face is made of simple shapes sampled 4x4 times per pixel; each pixel takes the colour
that covers most of it, so edges stay crisp instead of blending into colours outside the
palette. Standard library only; the output is the same byte for byte on every run.

Usage: make_icon.py [--out DIR]   (default: the repository's packaging/ folder)
"""
import argparse
import os
import struct
import sys
import zlib

SIZE = 32
ICON_FILE = "MAINICON.ico"
PNG_FILE = "varnelle.png"

# The 16 colours (r, g, b). Index 0 is also what transparent pixels hold in the colour bitmap.
PALETTE = [
    (0, 0, 0),         # 0 black
    (52, 26, 10),      # 1 near-black brown: outline and stripes
    (196, 86, 18),     # 2 deep orange
    (240, 138, 36),    # 3 orange
    (250, 186, 92),    # 4 light orange
    (255, 255, 255),   # 5 white
    (238, 226, 196),   # 6 cream
    (128, 128, 128),   # 7 grey
    (206, 222, 52),    # 8 yellow-green eyes
    (226, 118, 128),   # 9 pink nose
    (140, 56, 66),     # 10 dark pink
    (120, 62, 22),     # 11 brown
    (200, 200, 200),   # 12 light grey
    (64, 64, 64),      # 13 dark grey
    (214, 66, 20),     # 14 red-orange
    (255, 226, 150),   # 15 pale yellow
]
OUTLINE, ORANGE, DEEP, LIGHT, WHITE, CREAM = 1, 3, 2, 4, 5, 6
EYE, NOSE, NOSE_DARK, PUPIL = 8, 9, 10, 0


def ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2


def sample(x, y):
    """Palette index at a point of the 32x32 square, or None where the icon is transparent."""
    ax = abs(x - 16.0)       # the face is symmetric about x = 16
    sx = 16.0 + ax           # the same point mirrored onto the right half

    # Head: a broad face, widest at the cheek ruffs.
    head = ellipse(x, y, 16.0, 17.0, 13.0, 11.8)
    ruff = ellipse(sx, y, 24.5, 21.5, 6.8, 5.8)
    inside_head = head <= 1.0 or ruff <= 1.0
    ear = ellipse(sx, y, 25.0, 7.5, 5.0, 5.0)

    if not inside_head:
        if ear <= 1.0:
            if ellipse(sx, y, 25.0, 8.0, 2.6, 2.8) <= 1.0:
                return CREAM
            return OUTLINE if ear > 0.55 else DEEP
        return None
    # Outline just inside the edge of the head.
    edge_head = head > 0.84 and ruff > 0.80
    if edge_head:
        return OUTLINE

    # Eyes with upright pupils.
    eye = ellipse(sx, y, 21.0, 14.5, 2.5, 1.8)
    if eye <= 1.0:
        if ellipse(sx, y, 21.0, 14.5, 0.55, 1.6) <= 1.0:
            return PUPIL
        return EYE
    if eye <= 1.55 and y >= 14.0:
        return OUTLINE
    # Nose: a rounded triangle pointing down.
    if 18.0 <= y <= 21.0 and ax <= (21.0 - y) * 0.9 + 0.4:
        return NOSE_DARK if y > 20.4 or ax > (21.0 - y) * 0.9 - 0.5 else NOSE
    # Mouth: down from the nose, then out to both sides.
    if 21.0 < y <= 23.0 and ax < 0.5:
        return OUTLINE
    if 22.5 <= y <= 24.5 and ax <= 2.6 and abs(y - (22.6 + 0.45 * ax)) < 0.55:
        return OUTLINE

    # Whisker pads and chin: white; whisker spots on them.
    pads = ellipse(sx, y, 18.6, 22.3, 3.4, 2.6) <= 1.0
    chin = ellipse(x, y, 16.0, 25.6, 3.0, 2.0) <= 1.0
    if pads or chin:
        if pads and y < 23.5 and ((round(sx) - 18) % 2 == 0) and ((round(y) - 21) % 2 == 0) and sx > 18.5:
            return OUTLINE if y > 21.5 else WHITE
        return WHITE
    # Cheek ruffs: white below, with two dark bands sweeping back.
    if ruff <= 1.0 and y > 18.0:
        band = abs(y - (17.0 + 0.55 * (sx - 20.0)) - 2.2) < 0.6 or abs(y - (17.0 + 0.55 * (sx - 20.0)) - 4.6) < 0.6
        if band and sx > 25.0:
            return OUTLINE
        return WHITE if y > 23.5 - 0.35 * (sx - 22.0) else LIGHT
    # White patches over the eyes.
    if ellipse(sx, y, 21.5, 11.5, 2.6, 1.1) <= 1.0:
        return WHITE

    # Forehead: a central upright mark and arcs either side of it.
    if 5.5 <= y <= 10.5 and ax < 0.8:
        return OUTLINE
    if ax < 4.5 and 1.5 < ax and abs(y - (7.0 + 0.25 * ax * ax) + 0.5) < 0.55 and y < 11.0:
        return OUTLINE
    # Side stripes: wedges running in from the edge of the face.
    for yy, reach in ((12.0, 5.5), (15.5, 4.5)):
        if sx > 29.0 - reach and abs(y - yy) < 0.45 + 0.25 * (sx - (29.0 - reach)):
            return OUTLINE

    # Fur: lighter low on the face, deeper on the top of the head.
    if y < 9.0:
        return DEEP
    if y > 18.0:
        return LIGHT
    return ORANGE


def draw():
    """Rows of palette indices, None where transparent."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            counts = {}
            for sy in range(4):
                for sx in range(4):
                    v = sample(px + (sx + 0.5) / 4.0, py + (sy + 0.5) / 4.0)
                    counts[v] = counts.get(v, 0) + 1
            # The most frequent colour wins; ties go to the lower index, with transparent last.
            row.append(max(sorted(counts, key=lambda k: (k is None, k if k is not None else 0)),
                           key=lambda k: counts[k]))
        rows.append(row)
    return rows


def encode_ico(rows):
    h = len(rows)
    w = len(rows[0])
    xor = bytearray()
    mask = bytearray()
    for row in reversed(rows):               # bottom-up, as in any BMP
        for x in range(0, w, 2):
            a = row[x] or 0
            b = row[x + 1] or 0
            xor.append((a << 4) | b)
        bits = 0
        line = bytearray()
        for x in range(w):
            bits = (bits << 1) | (1 if row[x] is None else 0)
            if x % 8 == 7:
                line.append(bits)
                bits = 0
        line += b"\0" * ((4 - len(line) % 4) % 4)
        mask += line
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    # The bitmap's height counts the colour bitmap and the mask together.
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    image = info + palette + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def encode_png(rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for v in row:
            if v is None:
                raw += b"\0\0\0\0"
            else:
                raw += bytes(PALETTE[v]) + b"\xff"

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def generate():
    """Returns {file name: bytes} for everything this script makes."""
    rows = draw()
    return {ICON_FILE: encode_ico(rows), PNG_FILE: encode_png(rows)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--out", default=os.path.join(here, "..", "packaging"))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, data in generate().items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
