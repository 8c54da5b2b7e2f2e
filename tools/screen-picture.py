#!/usr/bin/env python3
"""Reads a rectangle of an Xvfb screen file (Xvfb -fbdir: an XWD image), saves it as a PNG
and tells whether it is blank.

    screen-picture.py <Xvfb_screen0> <x> <y> <width> <height> <out.png>

Prints "not blank: ..." and exits 0 when the rectangle's brightness varies and its upper
part (a tour page's picture area) holds many colours; prints "blank: ..." and exits 1
otherwise. Standard library only: it runs on the machine that checks a clean install."""
import statistics
import struct
import sys
import zlib


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = struct.unpack(">25I", data[:100])
    header_size, version = fields[0], fields[1]
    if version != 7:
        raise ValueError("not an XWD file (version %d)" % version)
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    ncolors = fields[19]
    if bits_per_pixel != 32:
        raise ValueError("%d bits a pixel: only 32 are read" % bits_per_pixel)
    start = header_size + 12 * ncolors
    return data[start:], width, height, bytes_per_line, "<I" if byte_order == 0 else ">I", masks


def channel(value, mask):
    shift = (mask & -mask).bit_length() - 1
    return (value & mask) >> shift


def crop(path, x, y, w, h):
    pixels, width, height, stride, fmt, masks = read_xwd(path)
    x, y = max(0, x), max(0, y)
    w, h = min(w, width - x), min(h, height - y)
    rows = []
    for j in range(y, y + h):
        row = []
        line = pixels[j * stride:(j + 1) * stride]
        for i in range(x, x + w):
            (v,) = struct.unpack_from(fmt, line, i * 4)
            row.append(tuple(channel(v, m) for m in masks))
        rows.append(row)
    return rows


def write_png(path, rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def main():
    path, x, y, w, h, out = sys.argv[1], *map(int, sys.argv[2:6]), sys.argv[6]
    rows = crop(path, x, y, w, h)
    if not rows or not rows[0]:
        print("blank: the window lies off the screen")
        return 1
    write_png(out, rows)
    luma = [0.299 * r + 0.587 * g + 0.114 * b for row in rows[::2] for (r, g, b) in row[::2]]
    spread = statistics.pstdev(luma)
    # A tour page's picture fills its upper 318 of 580 points.
    top = {p for row in rows[: len(rows) * 318 // 580] for p in row}
    verdict = "not blank" if spread >= 12 and len(top) >= 1000 else "blank"
    print("%s: %dx%d window, brightness spread %.1f, %d colours in its picture area"
          % (verdict, len(rows[0]), len(rows), spread, len(top)))
    return 0 if verdict == "not blank" else 1


if __name__ == "__main__":
    sys.exit(main())
