#!/usr/bin/python3
"""The anchor of bench_triangulate: times Debian's earcut (python3-mapbox-earcut, a binding of the C++
library) on the polygon sets that the benchmark wrote, each set repeated for at least 0.3 seconds (best of
five such runs). The file holds one polygon per line: "set ring_sizes... ; x y pairs". Prints one line per
set: the set's name and earcut's points per second."""
import sys
import time

import mapbox_earcut
import numpy as np


def main():
    sets = {}
    order = []
    with open(sys.argv[1]) as f:
        for line in f:
            head, coords = line.split(";")
            words = head.split()
            name, counts = words[0], [int(w) for w in words[1:]]
            points = np.array([float(v) for v in coords.split()], dtype=np.float32).reshape(-1, 2)
            ends = np.cumsum(counts).astype(np.uint32)
            if name not in sets:
                sets[name] = []
                order.append(name)
            sets[name].append((points, ends))
    for name in order:
        polygons = sets[name]
        total = sum(len(p) for p, _ in polygons)
        best = 0.0
        for _ in range(5):
            rounds, start = 0, time.perf_counter()
            while True:
                for points, ends in polygons:
                    mapbox_earcut.triangulate_float32(points, ends)
                rounds += 1
                elapsed = time.perf_counter() - start
                if elapsed >= 0.3:
                    break
            best = max(best, rounds * total / elapsed)
        print("%s %.1f" % (name, best))


if __name__ == "__main__":
    main()
