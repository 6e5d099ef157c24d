#!/usr/bin/env python3
"""Writes torus.obj: a torus about +y (radii 1 and 0.35), with normals and texture coordinates."""
import math

MAJOR, MINOR, AROUND, ACROSS = 1.0, 0.35, 32, 16

lines = ["# torus: radii %g and %g, %d x %d quads" % (MAJOR, MINOR, AROUND, ACROSS)]
for i in range(AROUND + 1):
    a = 2 * math.pi * i / AROUND
    for j in range(ACROSS + 1):
        b = 2 * math.pi * j / ACROSS
        n = (math.cos(b) * math.cos(a), math.sin(b), math.cos(b) * math.sin(a))
        p = ((MAJOR + MINOR * math.cos(b)) * math.cos(a), MINOR * math.sin(b), (MAJOR + MINOR * math.cos(b)) * math.sin(a))
        lines.append("v %.6f %.6f %.6f" % p)
        lines.append("vn %.6f %.6f %.6f" % n)
        lines.append("vt %.6f %.6f" % (i / AROUND, j / ACROSS))
for i in range(AROUND):
    for j in range(ACROSS):
        k = [(i + di) * (ACROSS + 1) + (j + dj) + 1 for di, dj in ((0, 0), (0, 1), (1, 1), (1, 0))]
        lines.append("f " + " ".join("%d/%d/%d" % (v, v, v) for v in k))
open("torus.obj", "w").write("\n".join(lines) + "\n")
