#!/usr/bin/python3
"""Writes placed-symbol and articulated-symbol archives from the field lists with struct."""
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


class Archive:
    """Object references as the object archive writes them: a class record the first
    time a class appears (0xFFFF, schema, name), a class back-reference after that;
    classes and objects share one index counter starting at 1."""

    def __init__(self):
        self.classes = {}
        self.count = 1

    def obj(self, cls, body_fn, schema=1):
        if cls in self.classes:
            head = struct.pack("<H", 0x8000 | self.classes[cls])
        else:
            n = cls.encode("ascii")
            head = struct.pack("<HHH", 0xFFFF, schema, len(n)) + n
            self.classes[cls] = self.count
            self.count += 1
        self.count += 1  # the object
        return head + body_fn()


NULL = struct.pack("<H", 0)


def props(d):
    b = struct.pack("<H", len(d))
    for k, v in sorted(d.items()):
        b += struct.pack("<H", k) + wstr(v)
    return b


def shape_part(shape_id, flag_word=0, properties=None, weight=0):
    flags = struct.pack("<B", 0) if not flag_word else struct.pack("<BI", 1, flag_word)
    return (struct.pack("<Bi", 5, shape_id) + flags + props(properties or {}) + struct.pack("<BH", 2, weight)
            + struct.pack("<BBB", 2, 1 if weight else 0, 0) + wstr("") + NULL)


def rect_shape(ar, shape_id, cx, cy, w, h, properties=None, flag_word=0):
    def body():
        fig = ar.obj("cfRect", lambda: struct.pack("<B", 1) + point(cx, cy) + struct.pack("<iid", w, h, 0.0))
        return struct.pack("<BB", 3, 0) + shape_part(shape_id, flag_word, properties) + fig
    return ar.obj("kCfWrap", body)


def coll(ar, makers, max_id):
    b = struct.pack("<B", 1) + struct.pack("<H", len(makers))
    for m in makers:
        b += m()
    return b + struct.pack("<i", max_id)


def matrix(rows, cols, values):
    return struct.pack("<BHHH", 1, rows, cols, len(values)) + b"".join(struct.pack("<d", v) for v in values)


IDENT = [1, 0, 0, 0, 1, 0, 0, 0, 1]


def translate(dx, dy):
    return [1, 0, 0, 0, 1, 0, dx, dy, 1]


def rsymb(ar, schema, shape_id, makers, max_id, mat, text_pos=None, properties=None, cls="kRSymb"):
    def body():
        b = struct.pack("<B", schema) + shape_part(shape_id, properties=properties) + coll(ar, makers, max_id)
        b += matrix(3, 3, mat) if isinstance(mat, list) else mat
        if schema > 1:
            b += struct.pack("<B", text_pos or 0)
        return b
    return ar.obj(cls, body)


def symbol_file(schema, text_pos, mat=None, nested=True, properties=None):
    ar = Archive()
    makers = [lambda: rect_shape(ar, 1, 0, 0, 200, 100), lambda: rect_shape(ar, 2, 300, 0, 100, 100)]
    if nested:
        makers.append(lambda: rsymb(ar, 3, 3, [lambda: rect_shape(ar, 1, 0, 0, 50, 50)], 1, translate(600, 0), 0))
    return rsymb(ar, schema, 9, makers, 3, mat if mat is not None else translate(1000, 500), text_pos, properties)


put("rsymb_s3", symbol_file(3, 2))
put("rsymb_s2", symbol_file(2, 1, nested=False))
put("rsymb_s1", symbol_file(1, None, nested=False))
put("rsymb_unit", symbol_file(3, 0, IDENT, nested=False, properties={21: "Unit"}))
put("rsymb_bad_shape", symbol_file(3, 0, matrix(2, 3, [1, 0, 0, 0, 1, 0])))
put("rsymb_nan", symbol_file(3, 0, [1, 0, 0, 0, float("nan"), 0, 0, 0, 1]))
put("rsymb_inf", symbol_file(3, 0, [1, 0, 0, 0, 1, 0, float("inf"), 0, 1]))


def kinds(cls):
    ar = Archive()
    inner = lambda: struct.pack("<B", 3) + shape_part(4) + coll(ar, [lambda: rect_shape(ar, 1, 0, 0, 100, 60)], 1) \
        + matrix(3, 3, IDENT) + struct.pack("<B", 0)
    if cls == "kLinkSymb":
        tail = struct.pack("<BB", 5, 2) + wstr("") + wstr("Scene 2") + struct.pack("<H", 2) + wstr("Name~Photo") \
            + wstr("Taken~Today")
    else:
        tail = b""
    return ar.obj(cls, lambda: struct.pack("<B", 1) + inner() + tail)


put("icon_s1", kinds("kIcon"))
put("navitem_s1", kinds("kNavItem"))
put("linksymb_s1", kinds("kLinkSymb"))


# ---- articulated symbols -----------------------------------------------------------

def conn(ar, parent, child, mx, my, px=None, py=None):
    px = mx if px is None else px
    py = my if py is None else py
    return ar.obj("kArticConn", lambda: struct.pack("<ii", parent, child) + point(mx, my) + point(px, py))


def ev_cr(ar, part, angle):
    return ar.obj("kArticEvCR", lambda: struct.pack("<BBi", 1, 1, part) + struct.pack("<d", angle))


def ev_cs(ar, part, sx, sy):
    return ar.obj("kArticEvCS", lambda: struct.pack("<BBi", 1, 1, part) + struct.pack("<dd", sx, sy))


def artic(schema, parts, max_id, primary, joints, events, mat=IDENT, flag_word=0, ar=None):
    ar = ar or Archive()

    def body():
        b = struct.pack("<B", schema) + shape_part(20, flag_word) + struct.pack("<i", primary)
        # the parts: kShapeManager (u8 1), kNdxOrdShapeColl (u8 2), kShapeColl
        b += struct.pack("<BB", 1, 2) + coll(ar, [lambda p=p: p(ar) for p in parts], max_id)
        b += struct.pack("<H", len(joints)) + b"".join(j(ar) for j in joints)
        if schema >= 2:
            b += struct.pack("<H", len(events)) + b"".join(e(ar) for e in events)
        b += matrix(3, 3, mat) if isinstance(mat, list) else mat
        return b
    return ar.obj("kArtic", body)


# A body (1) with an upper arm (2) hanging at (100, 0) and a forearm (3) at (300, 0),
# whose free end is at (500, 0).
BODY = lambda ar: rect_shape(ar, 1, 0, 0, 200, 200, {17: "ArticPrimary"})
UPPER = lambda ar: rect_shape(ar, 2, 200, 0, 200, 20, {17: "Upper"})
FORE = lambda ar: rect_shape(ar, 3, 400, 0, 200, 20, {17: "Fore"})
ARM_JOINTS = [lambda ar: conn(ar, 1, 2, 100, 0), lambda ar: conn(ar, 2, 3, 300, 0), lambda ar: conn(ar, 3, 0, 500, 0)]

put("artic_s2", artic(2, [BODY, UPPER, FORE], 3, 1, ARM_JOINTS,
                      [lambda ar: ev_cr(ar, 2, 1.5707963267948966), lambda ar: ev_cs(ar, 3, 2.0, 1.0)],
                      translate(1000, 0)))
put("artic_s1", artic(1, [BODY, UPPER, FORE], 3, 1, ARM_JOINTS, [], translate(1000, 0)))
# Crafted: a cycle 2 -> 3 -> 2, a self-joint on 3, a cycle outside the primary's tree
# (4 <-> 5) and events naming a missing part and a non-finite angle.
P4 = lambda ar: rect_shape(ar, 4, 0, 500, 50, 50, {17: "Four"})
P5 = lambda ar: rect_shape(ar, 5, 100, 500, 50, 50, {17: "Five"})
put("artic_cycles", artic(2, [BODY, UPPER, FORE, P4, P5], 5, 1,
                          [lambda ar: conn(ar, 1, 2, 100, 0), lambda ar: conn(ar, 2, 3, 300, 0),
                           lambda ar: conn(ar, 3, 2, 300, 0), lambda ar: conn(ar, 3, 3, 400, 0),
                           lambda ar: conn(ar, 4, 5, 50, 500), lambda ar: conn(ar, 5, 4, 50, 500)],
                          [lambda ar: ev_cr(ar, 3, 0.5), lambda ar: ev_cr(ar, 4, 0.5), lambda ar: ev_cr(ar, 5, 0.5),
                           lambda ar: ev_cr(ar, 99, 1.0), lambda ar: ev_cr(ar, 2, float("nan")),
                           lambda ar: ev_cs(ar, 2, float("inf"), 1.0)]))
put("artic_bad_matrix", artic(2, [BODY], 1, 1, [], [], matrix(3, 2, [1, 0, 0, 1, 0, 0])))
