#!/usr/bin/python3
"""Writes crosswalk archives, one per schema branch, from the stored field list.

Usage: write_crosswalk_fixtures.py <folder>. Each file <name>.bin holds one archived object.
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


def line(x1, y1, x2, y2):
    return struct.pack("<B", 1) + point(x1, y1) + point(x2, y2)


def crosswalk(schema, axis, street, width, insets, style, slants):
    b = new_class("cfCrossWalk") + struct.pack("<B", schema) + line(*axis)
    if schema >= 2:
        b += struct.pack("<i", street)
    b += struct.pack("<iiiiii", width, *insets, style)
    if schema >= 3:
        b += struct.pack("<hhhh", *slants)
    return b


FIXTURES = {
    "crosswalk_v3": crosswalk(3, (0, 0, 1000, 0), 77, 600, (500, 500, 400, 450), 1, (30, -30, 15, -15)),
    "crosswalk_v2": crosswalk(2, (0, 0, 1000, 0), 77, 600, (500, 500, 500, 500), 0, ()),
    "crosswalk_v1": crosswalk(1, (0, 0, 0, 0), 0, 600, (500, 500, 500, 500), 9, ()),
    "crosswalk_long": crosswalk(3, (-100000, 5, 100000, 5), 0, 2147483647, (-5, 0, 2147483647, -2147483648), 3,
                                (-32768, 32767, 0, 90)),
    "crosswalk_truncated": crosswalk(3, (0, 0, 1000, 0), 1, 600, (5, 5, 5, 5), 0, (0, 0, 0, 0))[:-3],
}

if __name__ == "__main__":
    out = sys.argv[1]
    for name, data in FIXTURES.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
