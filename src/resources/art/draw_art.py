#!/usr/bin/env python3
"""Draws the program's artwork and writes it as BMP, ICO and PNG files into ../images.

Every picture is a list of filled shapes in a unit square, painted in order and sampled 4 x 4 times per pixel,
so the same drawing comes out clean at 16, 32 and 64 pixels (the 64-pixel files, named *_192dpi, are the
artwork for a 192-dpi screen). Bitmaps that the program makes transparent by a
key colour are written with that colour (magenta) wherever no shape touches a pixel; edge pixels are blended
with white, the background that they are shown on. The ICO files and image 208 keep real alpha.

Only the standard library is used; run it from anywhere: python3 src/resources/art/draw_art.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(os.path.dirname(HERE), "images")
KEY = (255, 0, 255)
SAMPLES = 4


# ---- shapes: functions of (x, y) in the unit square that say whether the point is inside

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in <= (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def rounded(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                hit = not hit
        return hit
    return inside


def stroke(points, width):
    half = width / 2

    def inside(x, y):
        for (xa, ya), (xb, yb) in zip(points, points[1:]):
            dx, dy = xb - xa, yb - ya
            t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
            if (x - xa - t * dx) ** 2 + (y - ya - t * dy) ** 2 <= half * half:
                return True
        return False
    return inside


def gear(cx, cy, r_out, r_in, teeth, hole):
    def inside(x, y):
        dx, dy = x - cx, y - cy
        d = math.hypot(dx, dy)
        if d < hole:
            return False
        a = (math.atan2(dy, dx) / (2 * math.pi) * teeth) % 1.0
        return d <= (r_out if a < 0.5 else r_in)
    return inside


def arc(cx, cy, r, width, a0, a1):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        a = math.degrees(math.atan2(cy - y, x - cx)) % 360
        return a0 <= a <= a1
    return inside


# ---- the pictures: lists of (shape, (r, g, b, a))

def program_icon():
    return [
        (rounded(0.22, 0.04, 0.78, 0.96, 0.09), (52, 58, 70, 255)),
        (rect(0.28, 0.12, 0.72, 0.70), (40, 120, 215, 255)),
        (rect(0.32, 0.17, 0.48, 0.33), (255, 255, 255, 255)),
        (rect(0.52, 0.17, 0.68, 0.33), (255, 210, 70, 255)),
        (rect(0.32, 0.37, 0.48, 0.53), (120, 210, 120, 255)),
        (rect(0.52, 0.37, 0.68, 0.53), (255, 140, 90, 255)),
        (rect(0.32, 0.58, 0.68, 0.64), (200, 225, 250, 255)),
        (circle(0.50, 0.83, 0.07), (150, 160, 175, 255)),
    ]


def arrow_icon():
    return [(stroke([(0.36, 0.20), (0.66, 0.50), (0.36, 0.80)], 0.14), (120, 130, 145, 255))]


def device_info():
    return [
        (circle(0.5, 0.5, 0.44), (30, 100, 200, 255)),
        (circle(0.5, 0.5, 0.36), (60, 140, 230, 255)),
        (circle(0.5, 0.28, 0.07), (255, 255, 255, 255)),
        (rect(0.43, 0.40, 0.57, 0.76), (255, 255, 255, 255)),
        (rect(0.38, 0.72, 0.62, 0.78), (255, 255, 255, 255)),
    ]


def contacts():
    return [
        (rounded(0.10, 0.06, 0.90, 0.94, 0.08), (235, 240, 248, 255)),
        (rounded(0.10, 0.06, 0.90, 0.20, 0.06), (40, 110, 190, 255)),
        (circle(0.50, 0.45, 0.15), (70, 90, 120, 255)),
        (polygon([(0.22, 0.88), (0.30, 0.68), (0.42, 0.62), (0.58, 0.62), (0.70, 0.68), (0.78, 0.88)]),
         (70, 90, 120, 255)),
    ]


def file_explorer():
    return [
        (rounded(0.06, 0.18, 0.46, 0.36, 0.05), (215, 160, 30, 255)),
        (rounded(0.06, 0.26, 0.94, 0.86, 0.06), (215, 160, 30, 255)),
        (rounded(0.10, 0.36, 0.90, 0.82, 0.04), (250, 205, 80, 255)),
        (rect(0.10, 0.36, 0.90, 0.42), (255, 228, 140, 255)),
    ]


def provisioning():
    return [
        (polygon([(0.12, 0.04), (0.62, 0.04), (0.80, 0.22), (0.80, 0.92), (0.12, 0.92)]), (250, 250, 250, 255)),
        (stroke([(0.12, 0.04), (0.62, 0.04), (0.80, 0.22), (0.80, 0.92), (0.12, 0.92), (0.12, 0.04)], 0.04),
         (110, 120, 135, 255)),
        (polygon([(0.62, 0.04), (0.62, 0.22), (0.80, 0.22)]), (190, 198, 210, 255)),
        (rect(0.20, 0.20, 0.52, 0.25), (140, 150, 165, 255)),
        (rect(0.20, 0.32, 0.62, 0.37), (140, 150, 165, 255)),
        (rect(0.20, 0.44, 0.45, 0.49), (140, 150, 165, 255)),
        (circle(0.70, 0.70, 0.28), (20, 140, 110, 110)),
        (gear(0.70, 0.70, 0.26, 0.19, 8, 0.08), (20, 140, 110, 255)),
    ]


# The text box's menu images, 16 x 16 each, at the positions that the menu's commands use.
def cut():
    return [
        (stroke([(0.30, 0.08), (0.62, 0.62)], 0.10), (90, 95, 105, 255)),
        (stroke([(0.70, 0.08), (0.38, 0.62)], 0.10), (90, 95, 105, 255)),
        (ring(0.30, 0.76, 0.17, 0.08), (200, 40, 40, 255)),
        (ring(0.70, 0.76, 0.17, 0.08), (200, 40, 40, 255)),
    ]


def page(x0, y0, x1, y1):
    return [(rect(x0, y0, x1, y1), (90, 95, 105, 255)), (rect(x0 + 0.07, y0 + 0.07, x1 - 0.07, y1 - 0.07),
                                                         (255, 255, 255, 255))]


def copy():
    return page(0.08, 0.06, 0.60, 0.66) + page(0.38, 0.34, 0.92, 0.94)


def paste():
    return [
        (rect(0.12, 0.14, 0.78, 0.94), (160, 110, 50, 255)),
        (rect(0.32, 0.06, 0.58, 0.22), (90, 95, 105, 255)),
    ] + page(0.44, 0.40, 0.94, 0.96)


def undo():
    return [
        (arc(0.52, 0.58, 0.30, 0.12, 0, 200), (40, 100, 190, 255)),
        (polygon([(0.04, 0.52), (0.40, 0.52), (0.20, 0.86)]), (40, 100, 190, 255)),
    ]


def erase():
    return [
        (stroke([(0.18, 0.18), (0.82, 0.82)], 0.16), (200, 30, 30, 255)),
        (stroke([(0.82, 0.18), (0.18, 0.82)], 0.16), (200, 30, 30, 255)),
    ]


STRIP = {3: cut, 4: copy, 5: paste, 17: undo, 20: erase}
STRIP_IMAGES = 21


# ---- rasterising

def render(shapes, size, ox=0, total=None):
    """Premultiplied-free RGBA rows of one picture, size x size, sampled SAMPLES x SAMPLES per pixel."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    r = g = b = a = 0.0
                    for inside, (cr, cg, cb, ca) in shapes:
                        if inside(x, y):
                            k = ca / 255.0
                            r, g, b = r * (1 - k) + cr * k, g * (1 - k) + cg * k, b * (1 - k) + cb * k
                            a = a * (1 - k) + k
                    # Samples are added premultiplied so that uncovered samples do not darken the edge.
                    acc[0] += r * a if a else 0
                    acc[1] += g * a if a else 0
                    acc[2] += b * a if a else 0
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                colour = tuple(int(round(c / acc[3])) for c in acc[:3])
            else:
                colour = (0, 0, 0)
            row.append(colour + (int(round(alpha * 255)),))
        rows.append(row)
    return rows


def keyed(rows):
    """RGB rows: the key colour where nothing is drawn, partly covered pixels blended with white."""
    out = []
    for row in rows:
        line = []
        for r, g, b, a in row:
            if a == 0:
                line.append(KEY)
            else:
                k = a / 255.0
                line.append(tuple(int(round(c * k + 255 * (1 - k))) for c in (r, g, b)))
        out.append(line)
    return out


# ---- file formats

def bmp24(rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    return header + info + bytes(pixels)


def ico(images):
    """An ICO file with one 32-bit entry (BGRA and AND mask) per RGBA picture."""
    entries = []
    for rows in images:
        size = len(rows)
        xor = bytearray()
        mask = bytearray()
        mask_stride = ((size + 31) // 32) * 4
        for row in reversed(rows):
            bits = bytearray(mask_stride)
            for x, (r, g, b, a) in enumerate(row):
                xor += bytes((b, g, r, a))
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            mask += bits
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        entries.append((size, info + bytes(xor) + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, data in entries:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in entries:
        out += data
    return out


def png(rows, alpha):
    h, w = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for px in row:
            raw += bytes(px[:4] if alpha else px[:3])

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
    print("wrote", name, len(data), "bytes")


def main():
    os.makedirs(OUT, exist_ok=True)
    write("icon_128.ico", ico([render(program_icon(), 32), render(program_icon(), 64)]))
    write("icon_209.ico", ico([render(arrow_icon(), 32), render(arrow_icon(), 64)]))
    write("bitmap_202.bmp", bmp24(keyed(render(device_info(), 32))))
    write("bitmap_205.bmp", bmp24(keyed(render(contacts(), 32))))
    strip = [[] for _ in range(16)]
    for index in range(STRIP_IMAGES):
        picture = keyed(render(STRIP[index](), 16)) if index in STRIP else [[KEY] * 16 for _ in range(16)]
        for y in range(16):
            strip[y] += picture[y]
    write("bitmap_204.bmp", bmp24(strip))
    write("png_207.png", png(keyed(render(file_explorer(), 32)), alpha=False))
    write("png_208.png", png(render(provisioning(), 32), alpha=True))
    # The views' icons again for a 192-dpi screen, drawn at 64 pixels rather than enlarged, so that the
    # screen looks like the 96-dpi one, only finer. The program picks them by the screen's density.
    write("bitmap_202_192dpi.bmp", bmp24(keyed(render(device_info(), 64))))
    write("bitmap_205_192dpi.bmp", bmp24(keyed(render(contacts(), 64))))
    write("png_207_192dpi.png", png(keyed(render(file_explorer(), 64)), alpha=False))
    write("png_208_192dpi.png", png(render(provisioning(), 64), alpha=True))


if __name__ == "__main__":
    main()
