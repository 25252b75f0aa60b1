#!/usr/bin/python3
"""Independent answers for segment and circle crossings.

Each input line is a case; each output line its answer:
  seg x1 y1 x2 y2 x3 y3 x4 y4   ->  "0" or "1 px py"   (exact, fractions)
  circ x1 y1 r1 x2 y2 r2        ->  "n [px py px py]"  (math, rounded as the model rounds)
"""
import math
import sys
from fractions import Fraction


def round_model(v):
    """Truncate toward zero, one step away when the dropped part exceeds one half."""
    t = math.trunc(v)
    if abs(v - t) > Fraction(1, 2) if isinstance(v, Fraction) else abs(v - t) > 0.5:
        t += 1 if v > 0 else -1
    return int(t)


def seg(a):
    x1, y1, x2, y2, x3, y3, x4, y4 = a
    if (min(x1, x2) > max(x3, x4) or max(x1, x2) < min(x3, x4) or
            min(y1, y2) > max(y3, y4) or max(y1, y2) < min(y3, y4)):
        return "0"
    d1x, d1y, d2x, d2y = x2 - x1, y2 - y1, x4 - x3, y4 - y3
    wx, wy = x1 - x3, y1 - y3
    den = d1x * d2y - d1y * d2x
    if den == 0:
        return "0"
    t = Fraction(d2x * wy - d2y * wx, den)
    s = Fraction(d1x * wy - d1y * wx, den)
    if not (0 <= t <= 1 and 0 <= s <= 1):
        return "0"
    px = x1 + round_model(t * d1x)
    py = y1 + round_model(t * d1y)
    px = max(-2**31, min(2**31 - 1, px))
    py = max(-2**31, min(2**31 - 1, py))
    return "1 %d %d" % (px, py)


def rotate(px, py, a, cx, cy):
    c, s = math.cos(a), math.sin(a)
    x = cx + c * (px - cx) - s * (py - cy)
    y = cy + s * (px - cx) + c * (py - cy)
    return round_model(x), round_model(y)


def circ(a):
    x1, y1, r1, x2, y2, r2 = a
    if r1 <= 0 or r2 <= 0:
        return "0"
    if r1 >= r2:
        cl, rl, cm, rm = (x1, y1), r1, (x2, y2), r2
    else:
        cl, rl, cm, rm = (x2, y2), r2, (x1, y1), r1
    dx, dy = cm[0] - cl[0], cm[1] - cl[1]
    d2 = dx * dx + dy * dy
    if d2 <= (rl - rm) ** 2 or d2 >= (rl + rm) ** 2:
        return "0"
    d = math.sqrt(d2)
    cosa = max(-1.0, min(1.0, (d2 + rl * rl - rm * rm) / (2 * d * rl)))
    alpha = math.acos(cosa)
    q = (cl[0] + round_model(rl / d * dx), cl[1] + round_model(rl / d * dy))
    p1 = rotate(q[0], q[1], alpha, cl[0], cl[1])
    p2 = rotate(q[0], q[1], -alpha, cl[0], cl[1])
    n = 1 if p1 == p2 else 2
    return "%d %d %d %d %d" % (n, p1[0], p1[1], p2[0], p2[1])


for line in sys.stdin:
    parts = line.split()
    if not parts:
        continue
    nums = [int(v) for v in parts[1:]]
    print(seg(nums) if parts[0] == "seg" else circ(nums))
