#!/usr/bin/python3
"""Compares the library's triangulation areas (from triangulate_dump, on standard input or run from the
path given) with the areas of Debian's earcut (python3-mapbox-earcut) on the same rings: outer ring first,
holes after it. Exits 1 on any difference beyond 1e-4 of the area."""
import subprocess
import sys

import mapbox_earcut
import numpy as np


def earcut_area(rings):
    points = np.array([p for ring in rings for p in ring], dtype=np.float64).reshape(-1, 2)
    ends = np.cumsum([len(r) for r in rings]).astype(np.uint32)
    tri = mapbox_earcut.triangulate_float64(points, ends).reshape(-1, 3)
    a, b, c = points[tri[:, 0]], points[tri[:, 1]], points[tri[:, 2]]
    return float(np.sum(np.abs((b[:, 0] - a[:, 0]) * (c[:, 1] - a[:, 1]) - (c[:, 0] - a[:, 0]) * (b[:, 1] - a[:, 1]))) / 2)


def main():
    text = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    bad = 0
    lines = text.splitlines()
    for number, line in enumerate(lines):
        head, coords, ours = line.split(";")
        counts = [int(v) for v in head.split()][1:]
        values = [float(v) for v in coords.split()]
        rings, at = [], 0
        for n in counts:
            rings.append([(values[at + 2 * i], values[at + 2 * i + 1]) for i in range(n)])
            at += 2 * n
        theirs, ours = earcut_area(rings), float(ours)
        if abs(theirs - ours) > 1e-4 * max(theirs, 1.0):
            print("case %d: library %.6f, earcut %.6f (%d rings)" % (number, ours, theirs, len(rings)))
            bad += 1
    print("%d cases, %d differ" % (len(lines), bad))
    return 1 if bad or not lines else 0


if __name__ == "__main__":
    sys.exit(main())
