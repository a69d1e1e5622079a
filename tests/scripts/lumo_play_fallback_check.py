#!/usr/bin/env python3
"""Draws the device-font movie twice with lumo-play, with the system fonts and then with only a Times New Roman
face of the user's own (so without a fallback font), and compares a field's text "A" + U+2603, which that face
lacks: the "A" is drawn alike in both, the second character differs (the fallback font's glyph in place of
the face's missing-glyph box).
Usage: lumo_play_fallback_check.py PLAYER MOVIE TIMES_FACE OUTPUT_DIR"""
import os
import struct
import subprocess
import sys
import zlib


def read_png(path):
    """RGBA rows (bytes) of an 8-bit RGBA PNG, without interlacing."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit("%s is not a PNG" % path)
    pos, idat = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 6, 0):
                sys.exit("%s: unexpected PNG format" % path)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, previous = zlib.decompress(idat), width * 4, [], bytearray(width * 4)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, rows


def region(rows, x0, x1, y0, y1):
    return [row[x0 * 4:x1 * 4] for row in rows[y0:y1]]


def main():
    player, movie, face, out = sys.argv[1:5]
    runs = {"system": [], "own": ["--no-system-fonts", "--font", "Times New Roman=" + face]}
    images = {}
    for name, options in runs.items():
        png = os.path.join(out, "fallback_%s.png" % name)
        run = subprocess.run([player] + options + ["--png", png, movie], capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("lumo-play %s failed (%d): %s" % (" ".join(options), run.returncode, run.stderr))
        images[name] = read_png(png)[1]
    # The field sits at (120, 5); its text starts 2 pixels in, "A" is about 9 pixels wide at 14 pixels.
    first = [region(images[n], 120, 130, 5, 35) for n in runs]
    second = [region(images[n], 131, 150, 5, 35) for n in runs]
    if first[0] != first[1]:
        sys.exit("the A differs between the runs: the field was not laid out alike")
    if second[0] == second[1]:
        sys.exit("the character the face lacks is drawn alike with and without the fallback font")
    ink = sum(1 for row in second[0] for i in range(0, len(row), 4) if row[i] < 128)
    if ink == 0:
        sys.exit("the fallback glyph left no ink")
    print("fallback glyph drawn (%d dark pixels)" % ink)


main()
