#!/usr/bin/env python3
"""Writes the seed corpus of the outline fuzz harness (tests/fuzz/corpus/outline): squares, holes, curves,
morphs, every join and cap, degenerate and non-finite points, and the fill-style limit. Deterministic.
Run it again after changing it; files named regression_* that it does not write are kept as they are."""
import math
import os
import random
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "outline")

MOVE, LINE, CURVE, OTHER = 1, 2, 3, 0


def header(fills=1, lines=(), modes=0, ratio=50, tolerance=6, scale=12):
    """fills: fill-style count; lines: (width*4, end width, caps|join<<4|gradient<<6, flags, miter*16, alpha)."""
    data = struct.pack("<HB", fills, len(lines))
    for line in lines:
        data += bytes(line)
    return data + bytes([modes, ratio, tolerance, scale])


def vertex(kind, x, y, cx=0, cy=0, f0=1, f1=0, line=0, special=0):
    """Coordinates in quarter units; special: flag bits 4 (end) and 8 (control) with a code in the high bits."""
    t = kind | special
    return struct.pack("<B4h3B", t, int(x * 4), int(y * 4), int(cx * 4), int(cy * 4), f0, f1, line)


def polygon(points, f0=1, f1=0, line=0):
    data = vertex(MOVE, *points[0], f0=0)
    for p in points[1:] + points[:1]:
        data += vertex(LINE, *p, f0=f0, f1=f1, line=line)
    return data


def write(name, data):
    os.makedirs(OUT, exist_ok=True)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


SQUARE = [(0, 0), (100, 0), (100, 100), (0, 100)]
HOLE = [(30, 30), (30, 70), (70, 70), (70, 30)]
STYLE = (8, 16, 0, 0, 48, 255)


def main():
    random.seed(20261218)
    write("square", header() + polygon(SQUARE))
    write("square_reversed", header() + polygon(SQUARE, 0, 1))
    write("square_hole", header() + polygon(SQUARE) + polygon(HOLE))
    write("two_fills", header(2) + polygon(SQUARE, 1, 2) + polygon([(100, 0), (200, 0), (200, 100), (100, 100)], 2, 0))
    curve = vertex(MOVE, 0, 0) + vertex(CURVE, 100, 0, 50, 80) + vertex(CURVE, 0, 0, 50, -80)
    write("curves", header() + curve)
    write("curves_fine", header(tolerance=0) + curve)
    for join in range(3):
        for cap in range(3):
            style = (16, 40, cap | cap << 2 | join << 4, 0, 32, 255)
            path = vertex(MOVE, 0, 0)
            for x, y in [(60, 0), (60, 50), (10, 20), (80, 90), (0, 0)]:
                path += vertex(LINE, x, y, f0=0, line=1)
            path += vertex(CURVE, 40, 40, 90, -20, f0=0, line=1)
            write("stroke_join%d_cap%d" % (join, cap), header(0, [style], modes=join & 1) + path)
            write("stroke_join%d_cap%d_translucent" % (join, cap),
                  header(0, [style[:5] + (128,)], modes=1 | 2) + path)
    u_turn = vertex(MOVE, 0, 0) + vertex(LINE, 50, 0, f0=0, line=1) + vertex(LINE, 0, 0, f0=0, line=1)
    write("stroke_u_turn", header(0, [(40, 0, 0x08, 8, 16, 255)], modes=2) + u_turn)
    write("morph", header(1, [STYLE], modes=4, ratio=50) + polygon(SQUARE, line=1))
    write("morph_short", header(1, [STYLE], modes=4 | 8, ratio=150) + polygon(SQUARE, line=1) + polygon(HOLE, line=1))
    write("mirrored_skewed", header(1, [STYLE], modes=0x80 | 0x10 | 1) + polygon(SQUARE, line=1) + polygon(HOLE))
    spike = polygon([(0, 0), (100, 0), (100, 100), (150, 100), (100, 100), (0, 100), (0, 100)])
    write("spike_and_duplicates", header() + spike)
    odd = vertex(MOVE, 0, 0) + vertex(LINE, 10, 0, line=1, special=0x04 | 0x80) + \
        vertex(CURVE, 5, 5, 20, 20, line=1, special=0x08 | 0x30 | 0x80) + vertex(OTHER, 3, 3) + \
        vertex(LINE, 0, 0, line=1, special=0x04 | 0x50 | 0x80)
    write("non_finite", header(1, [STYLE], modes=1) + odd)
    write("fill_limit", header(5000) + polygon(SQUARE, 255))
    write("fill_below_limit", header(4999) + polygon(SQUARE, 255))
    write("fill_past_styles", header(2) + polygon(SQUARE, 7))
    star = []
    for i in range(120):
        a = 2 * math.pi * i / 120
        r = 100 if i % 2 else 40
        star.append((round(r * math.cos(a), 2), round(r * math.sin(a), 2)))
    write("star", header(1, [STYLE], modes=1) + polygon(star, line=1))
    pts = [(random.randint(-500, 500), random.randint(-500, 500)) for _ in range(60)]
    write("random_lines", header(3, [STYLE, (0, 0, 0x25, 3, 0, 200)]) +
          b"".join(vertex(random.choice([MOVE, LINE, LINE, CURVE]), x, y, x // 2, y // 3,
                          random.randint(0, 3), random.randint(0, 3), random.randint(0, 2)) for x, y in pts))
    # Loops that cross themselves: a star through every second point, the same as a hole, a scribble.
    pentagram = [(round(100 * math.cos(math.pi / 2 + 4 * math.pi * i / 5), 2),
                  round(100 * math.sin(math.pi / 2 + 4 * math.pi * i / 5), 2)) for i in range(5)]
    write("pentagram", header(1, [STYLE]) + polygon(pentagram, line=1))
    write("pentagram_hole", header() + polygon([(-200, -200), (200, -200), (200, 200), (-200, 200)]) +
          polygon(pentagram, 0, 1))
    scribble = [(random.randint(-300, 300), random.randint(-300, 300)) for _ in range(100)]
    write("scribble", header(1, [STYLE], modes=4, ratio=30) + polygon(scribble, line=1))
    # Holes bridged into one polygon, whose ring passes the bridges' points twice.
    holes = polygon([(0, 0), (400, 0), (400, 400), (0, 400)])
    for k in range(12):
        cx, cy = 50 + 100 * (k % 4), 70 + 120 * (k // 4)
        holes += polygon([(cx + round(20 * math.cos(a / 4 * math.pi), 2), cy + round(20 * math.sin(a / 4 * math.pi), 2))
                          for a in range(8, 0, -1)])
    write("many_holes", header() + holes)


if __name__ == "__main__":
    main()
