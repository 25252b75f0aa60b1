#!/usr/bin/python3
"""Builds each counter of the cases file with shapely from its sections and corner
styles and compares it with the traced outline the program drew."""
import math
import sys

from shapely.geometry import LineString, Point, Polygon
from shapely.ops import unary_union

failed = False


def check(name, sections, corners, points):
    global failed
    # The centre chain; equal depths give the mitred band.
    chain = [(0.0, 0.0)]
    for length, depth, angle in sections:
        x, y = chain[-1]
        chain.append((x + round(length) * math.cos(angle), y + round(length) * math.sin(angle)))
    depth = sections[0][1]
    band = LineString(chain).buffer(depth / 2, cap_style=2, join_style=2, mitre_limit=100)
    square = list(band.exterior.coords)[:-1]
    expected = band
    for side, index, kind, setback in corners:
        # The corner of the band nearest to the chain end on that side.
        end = chain[index]
        seg = (chain[index], chain[index + 1]) if index < len(sections) else (chain[index - 1], chain[index])
        dx, dy = seg[1][0] - seg[0][0], seg[1][1] - seg[0][1]
        n = math.hypot(dx, dy)
        off = (-dy / n * depth / 2, dx / n * depth / 2)
        sign = 1 if side == "left" else -1
        guess = (end[0] + sign * off[0], end[1] + sign * off[1])
        k = min(range(len(square)), key=lambda i: math.dist(square[i], guess))
        v, p, q = square[k], square[k - 1], square[(k + 1) % len(square)]
        s = min(setback, math.dist(v, p) / 2, math.dist(v, q) / 2)
        up = ((p[0] - v[0]) / math.dist(v, p), (p[1] - v[1]) / math.dist(v, p))
        uq = ((q[0] - v[0]) / math.dist(v, q), (q[1] - v[1]) / math.dist(v, q))
        a = (v[0] + up[0] * s, v[1] + up[1] * s)
        b = (v[0] + uq[0] * s, v[1] + uq[1] * s)
        cut = Polygon([v, a, b])
        if kind == 1:
            expected = expected.difference(cut)
        else:
            # Right-angled corners: the arc's centre completes the square on A and B.
            c = (a[0] + b[0] - v[0], a[1] + b[1] - v[1])
            box = Polygon([v, a, c, b])
            expected = unary_union([expected.difference(box), Point(c).buffer(s, 256).intersection(box)])
    got = Polygon(points)
    if not got.is_valid:
        print(name, ": the outline crosses itself")
        failed = True
        return
    diff = got.symmetric_difference(expected).area
    if diff > 0.002 * expected.area:
        print(name, ": differs by", diff, "of", expected.area)
        failed = True


name, sections, corners = None, [], []
for line in open(sys.argv[1]):
    words = line.split()
    if not words:
        continue
    if words[0] == "case":
        name, sections, corners = " ".join(words[1:]), [], []
    elif words[0] == "section":
        sections.append(tuple(float(w) for w in words[1:]))
    elif words[0] == "corner":
        corners.append((words[1], int(words[2]), int(words[3]), int(words[4])))
    elif words[0] == "points":
        check(name, sections, corners, [tuple(int(v) for v in w.split(",")) for w in words[1:]])
sys.exit(1 if failed else 0)
