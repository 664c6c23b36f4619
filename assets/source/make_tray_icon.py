#!/usr/bin/env python3
"""Draws the program icon and writes assets/tray.ico (256, 64, 48, 32, 24 and 16 pixels, 32-bit) and the
same picture as PNG files for the Linux icon theme, assets/icons/<size>.png (16 to 256 pixels).

The picture is a stopwatch: a teal disc with a white ring, a crown and two hands. Each pixel is
sampled 8 x 8 times so the small sizes stay smooth. Standard library only; run it again after a change:
    python3 assets/source/make_tray_icon.py
"""
import math
import os
import struct
import zlib

SIZES = [256, 64, 48, 32, 24, 16]
THEME_SIZES = [16, 24, 32, 48, 64, 128, 256]
TEAL = (0x14, 0xB8, 0xA6)
NAVY = (0x10, 0x16, 0x2F)
WHITE = (0xEE, 0xF1, 0xF8)


def _segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def _colour_at(x, y, size):
    """Colour and coverage of one sample; coordinates in 0..1, y down."""
    # Small sizes get thicker strokes so the hands survive at 16 pixels.
    bold = 1.0 if size >= 48 else 1.35
    cx, cy, r = 0.5, 0.54, 0.42
    d = math.hypot(x - cx, y - cy)
    # Crown on top of the case.
    if abs(x - cx) < 0.07 * bold and 0.02 <= y <= cy - r + 0.02:
        return TEAL
    if d > r:
        return None
    if d > r - 0.06 * bold:
        return TEAL
    hand = 0.045 * bold
    if _segment_distance(x, y, cx, cy, cx, cy - 0.26) < hand:
        return WHITE
    if _segment_distance(x, y, cx, cy, cx + 0.19, cy + 0.08) < hand:
        return WHITE
    if d < 0.07 * bold:
        return WHITE
    return NAVY if size >= 24 else TEAL if d > r - 0.12 else NAVY


def render(size, samples=8):
    """Rows top-down of (r, g, b, a)."""
    rows = []
    for j in range(size):
        row = []
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(samples):
                for si in range(samples):
                    c = _colour_at((i + (si + 0.5) / samples) / size, (j + (sj + 0.5) / samples) / size, size)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = acc[3]
            if n == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((acc[0] // n, acc[1] // n, acc[2] // n, round(255 * n / (samples * samples))))
        rows.append(row)
    return rows


def png(rows):
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def dib(rows):
    """A 32-bit BMP image as an icon holds it: bottom-up BGRA, then a 1-bit AND mask."""
    size = len(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(stride)
        for i, px in enumerate(row):
            if px[3] == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + colour + bytes(mask)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    pictures = {size: render(size) for size in sorted(set(SIZES + THEME_SIZES))}
    images = [(size, png(pictures[size]) if size >= 256 else dib(pictures[size])) for size in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(os.path.join(here, "..", "tray.ico"), "wb") as f:
        f.write(out)
    icons = os.path.join(here, "..", "icons")
    os.makedirs(icons, exist_ok=True)
    for size in THEME_SIZES:
        with open(os.path.join(icons, f"{size}.png"), "wb") as f:
            f.write(png(pictures[size]))


if __name__ == "__main__":
    main()
