#!/usr/bin/python3
"""Where street borders cross, by shapely: reads a scene file and prints one line per
expected curb return ("x y"), sorted.

Scene file: one street a line, "street <n> | x y x y ... | x y x y ..." giving the
first and the last border as point lists. A crossing of two borders of different
streets counts unless a third street's area (first border, then the last border
backwards) holds it."""
import sys

from shapely.geometry import LineString, MultiPoint, Point, Polygon

streets = []
for line in open(sys.argv[1]):
    parts = line.strip().split("|")
    if len(parts) != 3:
        continue
    def pts(t):
        v = [float(x) for x in t.split()]
        return list(zip(v[0::2], v[1::2]))
    first, last = pts(parts[1]), pts(parts[2])
    streets.append((LineString(first), LineString(last), Polygon(first + last[::-1])))

found = []
borders = [(i, b) for i, s in enumerate(streets) for b in s[:2]]
for a in range(len(borders)):
    for b in range(a + 1, len(borders)):
        ia, la = borders[a]
        ib, lb = borders[b]
        if ia == ib:
            continue
        x = la.intersection(lb)
        if x.is_empty:
            continue
        points = [x] if isinstance(x, Point) else list(x.geoms) if isinstance(x, MultiPoint) else []
        for p in points:
            inside = any(k not in (ia, ib) and s[2].buffer(-0.5).contains(p) for k, s in enumerate(streets))
            if not inside:
                found.append((round(p.x), round(p.y)))
for p in sorted(found):
    print(p[0], p[1])
