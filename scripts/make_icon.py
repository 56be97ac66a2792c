#!/usr/bin/env python3
"""Writes the program's Windows icon: one .ico with 16, 24, 32, 48, 64, 72, 96 and
128 pixel images in 32-bit colour, drawn like the Linux window's icon (a blue
rounded tile with a sun of eight rays).
Usage: make_icon.py OUT.ico"""
import math
import struct
import sys

SIZES = (16, 24, 32, 48, 64, 72, 96, 128)
SAMPLES = 4  # per pixel side: 16 samples smooth the edges
RAYS = 8
SKY_TOP = (0x3C, 0x9A, 0xF0)
SKY_BOTTOM = (0x14, 0x4A, 0xA8)
RAY = (0xFF, 0xE0, 0x66)
SUN = (0xFF, 0xD2, 0x3F)
GLEAM = (0xFF, 0xF4, 0xC2)


def in_rounded_square(x, y, lo, hi, radius):
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return lo <= x <= hi and lo <= y <= hi and (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def near_segment(x, y, a, b, half_width):
    dx, dy = b[0] - a[0], b[1] - a[1]
    t = ((x - a[0]) * dx + (y - a[1]) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    px, py = a[0] + t * dx, a[1] + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= half_width * half_width


def draw(size):
    """The image as rows of (r, g, b, a), top row first, straight alpha."""
    s = float(size)
    inset = s / 32
    centre = (s / 2, s / 2)
    core = s * 0.19
    half_ray = max(1.0, s * 0.075) / 2
    rays = []
    for i in range(RAYS):
        angle = i * 2 * math.pi / RAYS
        d = (math.cos(angle), math.sin(angle))
        inner, outer = core + s * 0.07, s * 0.39
        rays.append(((centre[0] + d[0] * inner, centre[1] + d[1] * inner),
                     (centre[0] + d[0] * outer, centre[1] + d[1] * outer)))
    gleam_at = (centre[0] - core * 0.3, centre[1] - core * 0.3)
    gleam_radius = core * 0.35
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = px + (sx + 0.5) / SAMPLES
                    y = py + (sy + 0.5) / SAMPLES
                    colour = None
                    if (x - gleam_at[0]) ** 2 + (y - gleam_at[1]) ** 2 <= gleam_radius ** 2:
                        colour = GLEAM
                    elif (x - centre[0]) ** 2 + (y - centre[1]) ** 2 <= core * core:
                        colour = SUN
                    elif any(near_segment(x, y, p, q, half_ray) for p, q in rays):
                        colour = RAY
                    elif in_rounded_square(x, y, inset, s - inset, s * 0.2):
                        f = y / s
                        colour = tuple(SKY_TOP[k] + (SKY_BOTTOM[k] - SKY_TOP[k]) * f for k in range(3))
                    if colour:
                        r, g, b, a = r + colour[0], g + colour[1], b + colour[2], a + 1
            n = SAMPLES * SAMPLES
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
        rows.append(row)
    return rows


def bitmap(size, rows):
    """One icon image: a BITMAPINFOHEADER, BGRA rows bottom-up, an all-clear mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b''.join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row = ((size + 31) // 32) * 4
    return header + pixels + bytes(mask_row * size)


def main():
    images = [bitmap(size, draw(size)) for size in SIZES]
    out = struct.pack('<HHH', 0, 1, len(SIZES))
    offset = 6 + 16 * len(SIZES)
    for size, image in zip(SIZES, images):
        out += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    out += b''.join(images)
    with open(sys.argv[1], 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
