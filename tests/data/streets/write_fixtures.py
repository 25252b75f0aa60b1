#!/usr/bin/python3
"""Writes street archive fixtures from the field lists with struct (little-endian).

Each fixture is one archive: class records are numbered as the archive numbers them
(a class seen before is written as its index with the high bit set)."""
import os
import struct
import sys

out = sys.argv[1]


class Ar:
    def __init__(self):
        self.classes = {}
        self.count = 1  # index 0 is the null object

    def obj(self, cls, body_fn, schema=1):
        if cls in self.classes:
            head = struct.pack("<H", 0x8000 | self.classes[cls])
        else:
            n = cls.encode("ascii")
            head = struct.pack("<HHH", 0xFFFF, schema, len(n)) + n
            self.classes[cls] = self.count
            self.count += 1
        self.count += 1  # the object itself
        return head + body_fn()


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


NULL = struct.pack("<H", 0)


def shape_part(shape_id, props=None, weight=0):
    # kShape schema 5: id, no flag word, the properties (sorted by key), the style head
    # (schema 2, weight, base part schema 2, include and flag bytes, empty profile, no
    # further element).
    props = props or {}
    b = struct.pack("<Bi", 5, shape_id) + struct.pack("<B", 0) + struct.pack("<H", len(props))
    for k in sorted(props):
        b += struct.pack("<H", k) + wstr(props[k])
    return (b + struct.pack("<BH", 2, weight) + struct.pack("<BBB", 2, 1 if weight else 0, 0) + wstr("") + NULL)


def ol_ln_body(x0, y0, x1, y1):
    return struct.pack("<B", 1) + point(x0, y0) + point(x1, y1)


def pattern(ar, kind, position=0.0, inner=0, dash=100.0, gap=50.0, first_dash=100.0, first_gap=0.0):
    def body():
        b = struct.pack("<BdHH", 2, position, kind, inner)
        if kind == 2 or kind >= 4:
            b += struct.pack("<dddd", dash, gap, first_dash, first_gap)
        return b
    return ar.obj("kStrpPtrn", body)


def ol_strp(ar, x0, y0, x1, y1, patterns):
    # schema 2, the figure, the pattern array, no hidden zones
    b = struct.pack("<B", 2) + ar.obj("olLn", lambda: ol_ln_body(x0, y0, x1, y1))
    b += struct.pack("<H", len(patterns))
    for p in patterns:
        b += p(ar)
    return b + struct.pack("<H", 0)


def stripe(ar, sid, y, kinds, second=None):
    def body():
        b = struct.pack("<B", 1) + shape_part(sid)
        b += ol_strp(ar, 0, y, 10000, y, [lambda a, k=k: pattern(a, k) for k in kinds])
        b += struct.pack("<BB", 0, 1 if second is not None else 0)
        if second is not None:
            b += ol_strp(ar, 0, y, 10000, y, [lambda a, k=k, p=p: pattern(a, k, p) for k, p in second])
        return b
    return ar.obj("kSCStrp", body)


def band(ar, cls, sid, y, width, kind=None):
    def body():
        b = b"" if cls == "kSCRgn" else struct.pack("<B", 1)
        b += struct.pack("<B", 1) + shape_part(sid)
        b += ar.obj("olLn", lambda: ol_ln_body(0, y, 10000, y))
        b += struct.pack("<i", width)
        if kind is not None:
            b += struct.pack("<B", kind)
        return b
    return ar.obj(cls, body)


def name_label(ar, sid):
    def body():
        b = struct.pack("<B", 1) + shape_part(sid)
        b += struct.pack("<B", 1) + point(3000, 700) + struct.pack("<iid", 400, 100, 0.0)
        return b + struct.pack("<dd", 0.3, 600.0)
    return ar.obj("kSCName", body)


def area(ar, sid):
    def body():
        b = struct.pack("<B", 1) + shape_part(sid)
        b += struct.pack("<IIIIBB", 11, 12, 13, 14, 3, 1)
        b += ol_ln_body(4000, 1200, 4000, -1200) + ol_ln_body(6000, 1200, 6000, -1200)
        return b
    return ar.obj("kSCInt", body)


def comp_list(ar, items, max_id):
    b = struct.pack("<BBB", 1, 1, 2) + struct.pack("<B", 1) + struct.pack("<H", len(items))
    for it in items:
        b += it(ar)
    return b + struct.pack("<i", max_id)


def street(ar, sid=3, surface="10", with_name=False):
    def body():
        items = [lambda a: stripe(a, 1, 1200, [1]), lambda a: band(a, "kSCLane", 2, 600, 1200, 0),
                 lambda a: stripe(a, 3, 0, [2]), lambda a: band(a, "kSCLane", 4, -600, 1200, 0),
                 lambda a: stripe(a, 5, -1200, [1])]
        if with_name:
            items.append(lambda a: name_label(a, 6))
        b = struct.pack("<B", 1) + shape_part(sid, {21: "Street", 5901: surface}, weight=5)
        b += ar.obj("olArc", lambda: struct.pack("<B", 2) + point(0, 0) + point(10000, 0) + struct.pack("<B", 0))
        b += comp_list(ar, items, len(items))
        b += ol_ln_body(0, 1200, 0, -1200) + ol_ln_body(10000, 1200, 10000, -1200)
        return b + struct.pack("<i", 1200)
    return ar.obj("kStrt", body)


def curb(ar, sid=9):
    def body():
        b = struct.pack("<B", 1) + shape_part(sid)
        b += point(0, 0) + point(500, 0) + point(0, 500)
        b += struct.pack("<dddddd", 1000.0, 2000.0, 1500.0, 2500.0, 500.0, 500.0)
        return b + struct.pack("<IIII", 3, 5, 4, 1)
    return ar.obj("kCrbRet", body)


def one(fn):
    return fn(Ar())


put("stripe_plain", one(lambda a: stripe(a, 7, 0, [2])))
put("stripe_second", one(lambda a: stripe(a, 7, 0, [1], second=[(1, 0.0), (0, 0.25)])))
put("lane", one(lambda a: band(a, "kSCLane", 7, 0, 1200, 1)))
put("shoulder", one(lambda a: band(a, "kSCShldr", 7, 0, 480)))
put("divider", one(lambda a: band(a, "kSCDiv", 7, 0, 2400, 3)))
put("region", one(lambda a: band(a, "kSCRgn", 7, 0, 300)))
put("name", one(lambda a: name_label(a, 7)))
put("area", one(lambda a: area(a, 7)))
put("street", one(lambda a: street(a)))
put("street_named", one(lambda a: street(a, with_name=True)))
put("curb", one(lambda a: curb(a)))


def layer(ar):
    def body():
        b = struct.pack("<B", 1)  # street layer schema
        b += struct.pack("<BB", 3, 0)  # layer schema 3, no flag word
        b += shape_part(2)
        b += struct.pack("<BB", 1, 2) + struct.pack("<B", 1) + struct.pack("<H", 2)
        b += street(ar) + curb(ar)
        b += struct.pack("<i", 9)
        return b + wstr("Streets")
    return ar.obj("kStrtLayer", body)


put("layer", one(layer))

# Untrusted: a component that is no street component, an axis that is not an outline.
def bad_component(ar):
    def body():
        b = struct.pack("<B", 1) + shape_part(3, {21: "Street", 5901: "10"}, weight=5)
        b += ar.obj("olLn", lambda: ol_ln_body(0, 0, 10000, 0))
        b += comp_list(ar, [lambda a: curb(a, 1)], 1)
        b += ol_ln_body(0, 0, 0, 0) + ol_ln_body(0, 0, 0, 0)
        return b + struct.pack("<i", 1200)
    return ar.obj("kStrt", body)


def bad_axis(ar):
    def body():
        b = struct.pack("<B", 1) + shape_part(3)
        b += ar.obj("cfRect", lambda: struct.pack("<B", 1) + point(0, 0) + struct.pack("<iid", 10, 10, 0.0))
        return b
    return ar.obj("kStrt", body)


def nan_curb(ar):
    def body():
        b = struct.pack("<B", 1) + shape_part(9)
        b += point(0, 0) + point(500, 0) + point(0, 500)
        b += struct.pack("<dddddd", float("nan"), float("inf"), 1.0, 2.0, float("-inf"), 3.0)
        return b + struct.pack("<IIII", 3, 5, 4, 1)
    return ar.obj("kCrbRet", body)


put("bad_component", one(bad_component))
put("bad_axis", one(bad_axis))
put("curb_nan", one(nan_curb))
