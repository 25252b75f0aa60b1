#!/usr/bin/python3
"""Writes wall, door, window and structure archives from the field lists with struct."""
import os
import struct
import sys

out = sys.argv[1]


def put(name, data):
    with open(os.path.join(out, name + ".bin"), "wb") as f:
        f.write(data)


def wstr(text):
    data = text.encode("utf-16-le")
    return b"\xff\xfe\xff" + struct.pack("<B", len(text)) + data


def point(x, y):
    if -32768 <= x <= 32767 and -32768 <= y <= 32767:
        return struct.pack("<Bhh", 1, x, y)
    return struct.pack("<Bii", 0, x, y)


def ol_ln(x0, y0, x1, y1):
    # the line archive held by value: schema 1 and the two points
    return struct.pack("<B", 1) + point(x0, y0) + point(x1, y1)


# The registered schema of each class (its class record carries it).
SCHEMA = {"seWall": 2, "seWallElement": 1, "seDoor": 3, "seFrenchDoor": 3, "seGarageDoor": 3,
          "seSlidingDoor": 3, "sePocketDoor": 3, "seWin": 1, "scStructure": 1, "scStruct": 1, "kShape": 1,
          "kCtrTop": 2, "kCtrSeg": 1}


class Archive:
    """Object references as the object archive writes them: a class record the first
    time a class appears, a class back-reference after that; classes and objects share
    one index counter starting at 1."""

    def __init__(self):
        self.classes = {}
        self.count = 1

    def obj(self, cls, body):
        if cls in self.classes:
            head = struct.pack("<H", 0x8000 | self.classes[cls])
        else:
            n = cls.encode("ascii")
            head = struct.pack("<HHH", 0xFFFF, SCHEMA[cls], len(n)) + n
            self.classes[cls] = self.count
            self.count += 1
        self.count += 1
        return head + body()


NULL = struct.pack("<H", 0)


def props(d):
    b = struct.pack("<H", len(d))
    for k, v in sorted(d.items()):
        b += struct.pack("<H", k) + wstr(v)
    return b


def shape_part(shape_id, weight=0, properties=None):
    # kShape: schema 5, id, no flag word, properties; the style head: schema 2, line
    # weight, then the base part: schema 2, include and flag bytes, empty profile, no
    # further element.
    return (struct.pack("<Bi", 5, shape_id) + struct.pack("<B", 0) + props(properties or {})
            + struct.pack("<BH", 2, weight) + struct.pack("<BBB", 2, 1 if weight else 0, 0) + wstr("") + NULL)


def wall(shape_id, line, drawn=None, flags=0, schema=2, weight=0):
    b = struct.pack("<B", schema)
    if schema >= 2:
        b += struct.pack("<B", 0) if not flags else struct.pack("<BI", 1, flags)
    b += shape_part(shape_id, weight)
    if drawn is None:
        return b + struct.pack("<B", 1) + ol_ln(*line)
    return b + struct.pack("<B", 0) + ol_ln(*line) + ol_ln(*drawn)


def element(shape_id, wall_id, line, pos, size, properties=None):
    return (struct.pack("<B", 1) + shape_part(shape_id, 0, properties) + struct.pack("<I", wall_id) + ol_ln(*line)
            + struct.pack("<dd", pos, size))


def door(shape_id, wall_id, line, pos, size, style, angles=(0, 0), thick=127, depth=0, overhead=1, schema=3,
         flags=0, properties=None):
    b = struct.pack("<B", schema) + element(shape_id, wall_id, line, pos, size, properties)
    if schema >= 2:
        b += struct.pack("<IB", flags, style)
    if schema >= 2:
        b += struct.pack("<iii", angles[0], angles[1], thick)
    if schema >= 3:
        b += struct.pack("<ii", depth, overhead)
    return b


def pocket(shape_id, wall_id, line, pos, size, side, angles=(0, 0), thick=127, schema=3):
    b = struct.pack("<B", schema) + element(shape_id, wall_id, line, pos, size) + struct.pack("<IB", 0, 6)
    if schema >= 2:
        b += struct.pack("<B", side)
        b += struct.pack("<iii", angles[0], angles[1], thick)
    if schema >= 3:
        b += struct.pack("<ii", 0, 1)
    return b


def window(shape_id, wall_id, line, pos, size):
    return struct.pack("<B", 1) + element(shape_id, wall_id, line, pos, size)


def single(cls, body):
    return Archive().obj(cls, lambda: body)


W = (0, 0, 1000, 0)
put("wall_s2", single("seWall", wall(3, W, flags=3)))
put("wall_s2_drawn", single("seWall", wall(4, W, drawn=(500, -500, 500, 500), weight=100)))
put("wall_s1", single("seWall", wall(5, (0, 0, 70000, 0), schema=1)))
put("wall_s1_as2", single("seWall", wall(5, (0, 0, 70000, 0))))
put("door_s3", single("seDoor", door(7, 3, W, 0.5, 300.0, 1, (90, 0), properties={23: "ColorRed"})))
put("door_s2", single("seDoor", door(7, 3, W, 0.25, 300.0, 2, (0, 45), schema=2)))
put("door_s2_as3", single("seDoor", door(7, 3, W, 0.25, 300.0, 2, (0, 45))))
put("door_s1", single("seDoor", door(7, 3, W, 0.5, 300.0, 0, schema=1)))
put("door_s1_as3", single("seDoor", door(7, 3, W, 0.5, 300.0, 0, thick=0)))
put("french_s3", single("seFrenchDoor", door(8, 3, W, 0.5, 400.0, 3, (45, -45))))
put("garage_s3", single("seGarageDoor", door(9, 3, W, 0.5, 600.0, 4, depth=5320)))
put("sliding_s3", single("seSlidingDoor", door(10, 3, W, 0.5, 400.0, 5, (30, 0))))
put("pocket_s3", single("sePocketDoor", pocket(11, 3, W, 0.5, 300.0, 2, (0, -40))))
put("pocket_s1", single("sePocketDoor", struct.pack("<B", 1) + element(11, 3, W, 0.5, 300.0) + struct.pack("<IB", 0, 6)))
put("pocket_s1_as3", single("sePocketDoor", pocket(11, 3, W, 0.5, 300.0, 0, thick=0)))
put("win_s1", single("seWin", window(12, 3, W, 0.5, 200.0)))

A = (0, 0, 8000, 0)
B = (0, 6000, 8000, 6000)


def network(ar, makers, max_id):
    # two schema bytes 1, the indexed collection (schema 2), then the plain collection
    # (schema 1, the objects, the highest id)
    b = struct.pack("<BBBB", 1, 1, 2, 1) + struct.pack("<H", len(makers))
    for m in makers:
        b += m()
    return b + struct.pack("<i", max_id)


def structure(cls, members, max_id, rotation=0.0, flags=0, weight=100):
    ar = Archive()

    def body():
        return (struct.pack("<B", 1) + shape_part(21, weight) + network(ar, [lambda m=m: m(ar) for m in members], max_id)
                + struct.pack("<dB", rotation, flags))
    return ar.obj(cls, body)


PLAIN = [lambda ar: ar.obj("seWall", lambda: wall(1, A)),
         lambda ar: ar.obj("seWall", lambda: wall(2, B)),
         lambda ar: ar.obj("seDoor", lambda: door(3, 1, A, 0.25, 900.0, 1, (90, 0))),
         lambda ar: ar.obj("seWin", lambda: window(4, 2, B, 0.5, 1200.0)),
         lambda ar: ar.obj("sePocketDoor", lambda: pocket(5, 2, B, 0.75, 800.0, 1))]
put("structure", structure("scStructure", PLAIN, 5, flags=1))
put("struct", structure("scStruct", PLAIN, 5, rotation=1.5707963267948966, flags=2))
# A quarter turn: the drawn lines are the plan lines turned about the network centre.
put("structure_turned", structure("scStructure", PLAIN[:2], 2, rotation=1.5707963267948966))
# Untrusted: a network member outside the family, a truncated list, a window whose
# wall is missing, numbers that are no numbers.
put("bad_member", structure("scStructure", [PLAIN[0], lambda ar: ar.obj("kShape", lambda: shape_part(9))], 9))
put("bad_truncated", structure("scStructure", PLAIN, 5)[:-30])
put("orphan", structure("scStructure", PLAIN[:2] + [lambda ar: ar.obj("seWin", lambda: window(6, 77, W, 0.5, 200.0))], 6))
put("nan_values", structure("scStructure", PLAIN[:2] + [
    lambda ar: ar.obj("seWin", lambda: window(6, 1, A, float("nan"), float("inf")))], 6, rotation=float("nan")))


def countertop(origin, sections, corners, shape_id=30):
    # schema 2, the shape part, the origin, the sections as an object array, the
    # corner map (count, then key and value of each entry)
    ar = Archive()

    def body():
        b = struct.pack("<B", 2) + shape_part(shape_id, 12) + point(*origin) + struct.pack("<H", len(sections))
        for length, depth, angle in sections:
            b += ar.obj("kCtrSeg", lambda: struct.pack("<Bddd", 1, length, depth, angle))
        b += struct.pack("<H", len(corners))
        for key, value in corners:
            b += struct.pack("<II", key, value)
        return b
    return ar.obj("kCtrTop", body)


HALF_PI = 1.5707963267948966
put("countertop", countertop((100, -200), [(3000.0, 600.0, 0.0), (2400.0, 600.0, HALF_PI)],
                             [(65536 + 1, 300), (2, 65536 + 200), (99, 50)]))
put("countertop_far", countertop((100000, -70000), [(1e12, float("nan"), float("inf"))], []))
