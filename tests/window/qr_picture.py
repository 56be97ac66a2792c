"""Reads a screen capture (binary PNM) of the window 二维码 and prints the pixels a
module of its code measures, and whether the quiet zone of 4 modules lies light
left of and above the code: the top row of the top-left finder pattern is the first
dark run of 7 modules (21 pixels or more), and the module a seventh of it.
Prints "MODULE quiet" or "MODULE crowded"; "0 none" when it finds no code.
Usage: qr_picture.py CAPTURE.pnm"""
import sys


def pixels(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    kind, width, height = fields[0], int(fields[1]), int(fields[2])
    depth = 3 if kind == b"P6" else 1
    return width, height, depth, data[at + 1:]


def main():
    width, height, depth, raster = pixels(sys.argv[1])

    def dark(x, y):
        return raster[(y * width + x) * depth] < 128

    for y in range(height):
        x = 0
        while x < width:
            if not dark(x, y):
                x += 1
                continue
            start = x
            while x < width and dark(x, y):
                x += 1
            if x - start < 21:
                continue
            module = (x - start) // 7
            zone = 4 * module
            quiet = start >= zone and y >= zone and not any(
                dark(qx, qy) for qy in range(y - zone, y + 7 * module) for qx in range(start - zone, start)
            ) and not any(dark(qx, qy) for qy in range(y - zone, y) for qx in range(start, x))
            print(module, "quiet" if quiet else "crowded")
            return
    print(0, "none")


main()
