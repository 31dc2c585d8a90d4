#!/usr/bin/env python3
"""Draw the program's icon and write every file made from it.

Four rounded screens in a 2x2 grid, each with a white play triangle, on a
dark blue background: 107x96 pixels, 24 bits per pixel, no alpha.

Writes into the output folder (default: the folder of this script):
  fourplayers.png         the picture, 24-bit RGB (window icon, Qt resource)
  fourplayers-128.png     the picture centred on a transparent 128x128 square
                          (icon themes only take square sizes)
  fourplayers.ico         one 107x96 24-bpp image, for the Windows executable
  icon30001.bin           that image's data, raw RT_ICON resource 30001
  icongroup1.bin          raw RT_GROUP_ICON resource 1 pointing at icon 30001

Everything is drawn with integer arithmetic and the PNGs use stored
(uncompressed) deflate blocks, so the output is the same byte for byte on
every machine and zlib build. A test checks the committed files against it.
"""

import os
import struct
import sys
import zlib

WIDTH = 107
HEIGHT = 96
ICON_ID = 30001
THEME_SIZE = 128

# Sub-samples per pixel along each axis; coordinates below are in
# 1/SUB-pixel units so that all inside tests stay in integers.
SUB = 4

BACKGROUND_TOP = (20, 24, 52)
BACKGROUND_BOTTOM = (8, 9, 24)
WHITE = (255, 255, 255)

SCREEN_WIDTH = 46
SCREEN_HEIGHT = 41
SCREEN_RADIUS = 7
# (left, top, colour) of each screen, in pixels.
SCREENS = (
    (5, 4, (231, 76, 60)),
    (56, 4, (46, 190, 110)),
    (5, 51, (52, 140, 219)),
    (56, 51, (240, 180, 20)),
)


def mix(a, b, num, den):
    """a + (b - a) * num / den per channel, rounded half up."""
    return tuple((x * (den - num) + y * num + den // 2) // den for x, y in zip(a, b))


def in_rounded_rect(px, py, left, top, width, height, radius):
    """Whether the point (px, py) lies inside the rounded rectangle.

    All values are in the same (sub-pixel) units.
    """
    right = left + width
    bottom = top + height
    if px < left or px >= right or py < top or py >= bottom:
        return False
    cx = min(max(px, left + radius), right - radius)
    cy = min(max(py, top + radius), bottom - radius)
    dx = px - cx
    dy = py - cy
    return dx * dx + dy * dy <= radius * radius


def in_triangle(px, py, tri):
    (ax, ay), (bx, by), (cx, cy) = tri
    d1 = (px - bx) * (ay - by) - (ax - bx) * (py - by)
    d2 = (px - cx) * (by - cy) - (bx - cx) * (py - cy)
    d3 = (px - ax) * (cy - ay) - (cx - ax) * (py - ay)
    has_neg = d1 < 0 or d2 < 0 or d3 < 0
    has_pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (has_neg and has_pos)


def play_triangle(left, top):
    """The play sign of the screen at (left, top), pointing right, in
    sub-pixel units. Nudged right so that it looks centred."""
    cx2 = 2 * left + SCREEN_WIDTH  # twice the centre, to stay in integers
    cy2 = 2 * top + SCREEN_HEIGHT
    s = SUB
    return (
        ((cx2 - 12) * s // 2, (cy2 - 21) * s // 2),
        ((cx2 - 12) * s // 2, (cy2 + 21) * s // 2),
        ((cx2 + 22) * s // 2, cy2 * s // 2),
    )


def sample_colour(px, py, y_pixel):
    """Colour at sub-pixel point (px, py) of pixel row y_pixel."""
    s = SUB
    for left, top, colour in SCREENS:
        if in_rounded_rect(px, py, left * s, top * s, SCREEN_WIDTH * s,
                           SCREEN_HEIGHT * s, SCREEN_RADIUS * s):
            if in_triangle(px, py, play_triangle(left, top)):
                return WHITE
            # A soft top-to-bottom shine: lighter at the top of the screen.
            row = y_pixel - top
            shine = SCREEN_HEIGHT - 1 - row
            return mix(colour, WHITE, shine, SCREEN_HEIGHT * 4)
    return mix(BACKGROUND_TOP, BACKGROUND_BOTTOM, y_pixel, HEIGHT - 1)


def draw():
    """The picture as rows of (r, g, b) tuples, top row first."""
    rows = []
    samples = SUB * SUB
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            total = [0, 0, 0]
            for j in range(SUB):
                for i in range(SUB):
                    colour = sample_colour(x * SUB + i, y * SUB + j, y)
                    for c in range(3):
                        total[c] += colour[c]
            row.append(tuple((t + samples // 2) // samples for t in total))
        rows.append(row)
    return rows


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def zlib_stored(data):
    """A zlib stream of stored deflate blocks: the same bytes on any zlib."""
    out = bytearray(b"\x78\x01")
    limit = 0xFFFF
    pos = 0
    while True:
        block = data[pos:pos + limit]
        pos += len(block)
        final = 1 if pos >= len(data) else 0
        out += struct.pack("<BHH", final, len(block), len(block) ^ 0xFFFF)
        out += block
        if final:
            break
    out += struct.pack(">I", zlib.adler32(data) & 0xFFFFFFFF)
    return bytes(out)


def png(width, height, rows, alpha):
    """rows: top row first, each a list of (r, g, b) or (r, g, b, a)."""
    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter type None
        for pixel in row:
            raw += bytes(pixel)
    colour_type = 6 if alpha else 2
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + png_chunk(b"IDAT", zlib_stored(bytes(raw))) + png_chunk(b"IEND", b""))


def theme_rows(rows):
    """The picture centred on a transparent THEME_SIZE square."""
    left = (THEME_SIZE - WIDTH) // 2
    top = (THEME_SIZE - HEIGHT) // 2
    clear = (0, 0, 0, 0)
    out = []
    for y in range(THEME_SIZE):
        line = [clear] * THEME_SIZE
        if top <= y < top + HEIGHT:
            for x, (r, g, b) in enumerate(rows[y - top]):
                line[left + x] = (r, g, b, 255)
        out.append(line)
    return out


def row_bytes(bits_per_row):
    """Bytes in one bitmap row, padded to a multiple of 4."""
    return (bits_per_row + 31) // 32 * 4


def icon_image(rows):
    """The image data of an icon entry: BITMAPINFOHEADER (height doubled for
    the mask), bottom-up BGR rows, then an all-opaque 1-bpp AND mask."""
    xor_stride = row_bytes(WIDTH * 24)
    and_stride = row_bytes(WIDTH)
    size_image = HEIGHT * (xor_stride + and_stride)
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT * 2, 1, 24, 0,
                         size_image, 0, 0, 0, 0)
    data = bytearray(header)
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += bytes(xor_stride - len(line))
        data += line
    data += bytes(and_stride * HEIGHT)
    return bytes(data)


def ico(image):
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", WIDTH, HEIGHT, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image


def icon_group(image):
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHIH", WIDTH, HEIGHT, 0, 0, 1, 24, len(image), ICON_ID)
    return directory + entry


def main(argv):
    if len(argv) > 2:
        sys.stderr.write("usage: make_icon.py [output-folder]\n")
        return 2
    out_dir = argv[1] if len(argv) == 2 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)

    rows = draw()
    image = icon_image(rows)
    files = {
        "fourplayers.png": png(WIDTH, HEIGHT, rows, alpha=False),
        "fourplayers-128.png": png(THEME_SIZE, THEME_SIZE, theme_rows(rows), alpha=True),
        "fourplayers.ico": ico(image),
        "icon30001.bin": image,
        "icongroup1.bin": icon_group(image),
    }
    for name, data in files.items():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
