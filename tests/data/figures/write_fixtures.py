#!/usr/bin/python3
"""Writes figure archives, one per schema branch, from the stored field lists.

Usage: write_fixtures.py <folder>. Each file <name>.bin holds one archived object.
"""
import os
import struct
import sys


def point(x, y):
    if -32768 <= x <= 32767 and -32768 <= y <= 32767:
        return struct.pack("<Bhh", 1, x, y)
    return struct.pack("<Bii", 0, x, y)


def new_class(name, schema=1):
    n = name.encode("ascii")
    return struct.pack("<HHH", 0xFFFF, schema, len(n)) + n


def rect_body(cx, cy, w, h, rot):
    return struct.pack("<B", 1) + point(cx, cy) + struct.pack("<iid", w, h, rot)


FIXTURES = {
    "rect_short": new_class("cfRect") + rect_body(0, 0, 5, 3, 0.0),
    "rect_long": new_class("cfRect") + rect_body(100000, -5, 40, 20, 0.5),
    "rect_nan_rotation": new_class("cfRect") + rect_body(0, 0, 10, 10, float("nan")),
    "square": new_class("cfSq") + struct.pack("<B", 1) + rect_body(10, 10, 20, 20, 0.0),
    "ellipse": new_class("cfEllip") + struct.pack("<B", 1) + rect_body(0, 0, 100, 60, 0.0) + struct.pack("<d", 12.5),
    # circle: schema byte, then the wrapped square as an object
    "circle": new_class("cfCirc") + struct.pack("<B", 1) + new_class("cfSq") + struct.pack("<B", 1)
    + rect_body(0, 0, 100, 100, 0.0),
    # a circle whose stored square is turned and one holding a rectangle: kept as read
    "circle_turned_square": new_class("cfCirc") + struct.pack("<B", 1) + new_class("cfSq") + struct.pack("<B", 1)
    + rect_body(0, 0, 100, 100, 0.5),
    "circle_rect_inner": new_class("cfCirc") + struct.pack("<B", 1) + new_class("cfRect") + rect_body(0, 0, 100, 60, 0.0),
    # a wrapper whose inner object is no closed figure must fail
    "circle_bad_inner": new_class("cfCirc") + struct.pack("<B", 1) + new_class("olArc") + struct.pack("<B", 2)
    + point(0, 0) + point(1, 1) + struct.pack("<B", 0),
    "arc_v2_straight": new_class("olArc") + struct.pack("<B", 2) + point(0, 0) + point(100, 0) + struct.pack("<B", 0),
    "arc_v2_curved": new_class("olArc") + struct.pack("<B", 2) + point(-50, 0) + point(50, 0) + struct.pack("<B", 2)
    + point(0, 0) + struct.pack("<i", 50),
    "arc_v1": new_class("olArc") + struct.pack("<B", 1) + point(-50, 0) + point(50, 0) + point(0, 0)
    + struct.pack("<iB", 50, 1),
    "arc_v2_zero_radius": new_class("olArc") + struct.pack("<B", 2) + point(0, 0) + point(10, 0)
    + struct.pack("<B", 1) + point(5, 0) + struct.pack("<i", 0),
    "rounded_rect": new_class("cfRndRect") + struct.pack("<B", 1) + rect_body(0, 0, 100, 40, 0.0)
    + struct.pack("<i", 30),
    "outline_wrap": new_class("olWrap") + new_class("olArc") + struct.pack("<B", 2) + point(0, 0) + point(0, 70)
    + struct.pack("<B", 0),
    # a wrapper whose inner object is a closed figure must fail
    "outline_wrap_bad": new_class("olWrap") + new_class("cfRect") + rect_body(0, 0, 5, 3, 0.0),
    "offset_arc": new_class("olOffsetArc") + struct.pack("<B", 1) + struct.pack("<B", 2) + point(0, 0)
    + point(1000, 0) + struct.pack("<B", 0) + struct.pack("<ddd", 50.0, 1.33, 0.5),
    "offset_arc_nan": new_class("olOffsetArc") + struct.pack("<B", 1) + struct.pack("<B", 2) + point(0, 0)
    + point(1000, 0) + struct.pack("<B", 0) + struct.pack("<ddd", float("inf"), 0.0, float("nan")),
    "truncated_rect": new_class("cfRect") + struct.pack("<B", 1) + point(0, 0) + struct.pack("<i", 5),
}

if __name__ == "__main__":
    out = sys.argv[1]
    for name, data in FIXTURES.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
