#!/usr/bin/python3
"""Prints the two triangulated points of a base line: x0 y0 x1 y1 d1 d2 -> qx qy (left first)."""
import math
import sys

x0, y0, x1, y1, d1, d2 = (float(v) for v in sys.argv[1:7])
L = math.hypot(x1 - x0, y1 - y0)
a = (d1 * d1 - d2 * d2 + L * L) / (2 * L)
h = math.sqrt(max(d1 * d1 - a * a, 0.0))
ux, uy = (x1 - x0) / L, (y1 - y0) / L
mx, my = x0 + a * ux, y0 + a * uy
left = (mx - h * uy, my + h * ux)
right = (mx + h * uy, my - h * ux)
print("%.3f %.3f %.3f %.3f" % (left[0], left[1], right[0], right[1]))
