#!/usr/bin/python3
"""Writes form line, tag, form layout, wire, circuit element and circuit archives from the
field lists with struct."""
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
    return struct.pack("<B", 1) + point(x0, y0) + point(x1, y1)


SCHEMA = {"flLine": 1, "flElement": 3, "flInline": 1, "kFormLayout": 1, "kShape": 1, "ceWire": 1, "ceElement": 2,
          "ceInline": 1, "kCircuit": 1}


class Archive:
    """Class records the first time a class appears, back-references after; classes and
    objects share one index counter starting at 1."""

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
    return (struct.pack("<Bi", 5, shape_id) + struct.pack("<B", 0) + props(properties or {})
            + struct.pack("<BH", 2, weight) + struct.pack("<BBB", 2, 1 if weight else 0, 0) + wstr("") + NULL)


def optional_u32(value):
    return struct.pack("<B", 0) if not value else struct.pack("<BI", 1, value)


def line(shape_id, ln, drawn=None, flags=0, weight=0, properties=None):
    b = struct.pack("<B", 1) + optional_u32(flags) + shape_part(shape_id, weight, properties)
    if drawn is None:
        return b + struct.pack("<B", 1) + ol_ln(*ln)
    return b + struct.pack("<B", 0) + ol_ln(*ln) + ol_ln(*drawn)


def element(shape_id, line_id, ln, pos, size, schema=3, flags=0, properties=None):
    b = struct.pack("<B", schema)
    if schema >= 2:
        b += optional_u32(flags)
    return (b + shape_part(shape_id, 0, properties) + struct.pack("<i", line_id) + ol_ln(*ln)
            + struct.pack("<dd", pos, size))


def tag(ar, shape_id, line_id, ln, pos, size, properties=None, symbol=None):
    def body():
        b = struct.pack("<B", 1) + element(shape_id, line_id, ln, pos, size, properties=properties)
        return b + (symbol(ar) if symbol else NULL)
    return ar.obj("flInline", body)


def single(cls, body):
    return Archive().obj(cls, lambda: body)


V = (0, 0, 0, 6000)
put("line", single("flLine", line(3, (0, 0, 8000, 0), flags=1)))
put("line_drawn", single("flLine", line(4, (0, 0, 8000, 0), drawn=(0, 10, 8000, 10), weight=20)))
put("element_s3", single("flElement", element(5, 1, V, 0.25, 300.0, flags=0x5)))
put("element_s2", single("flElement", element(5, 1, V, 0.25, 300.0, schema=2, flags=0x6)))
put("element_s2_as3", single("flElement", element(5, 1, V, 0.25, 300.0, flags=0x4, properties={1912: "20"})))
put("element_s1", single("flElement", element(5, 1, V, 0.75, 300.0, schema=1)))
put("element_s1_as3", single("flElement", element(5, 1, V, 0.75, 300.0)))
put("inline", tag(Archive(), 6, 1, V, 0.25, 300.0, {17: "Header", 1901: "0", 1908: "10"}))
put("inline_old_type", tag(Archive(), 6, 1, V, 0.25, 300.0, {1901: "13"}))
put("inline_old_type_as1", tag(Archive(), 6, 1, V, 0.25, 300.0, {1901: "20", 1908: "20"}))


def network(makers, max_id):
    b = struct.pack("<BBBB", 1, 1, 2, 1) + struct.pack("<H", len(makers))
    for m in makers:
        b += m()
    return b + struct.pack("<i", max_id)


def layout(members, max_id, flag=0):
    ar = Archive()

    def body():
        return (struct.pack("<B", 1) + shape_part(21, 10) + network([lambda m=m: m(ar) for m in members], max_id)
                + struct.pack("<QB", 0, flag))
    return ar.obj("kFormLayout", body)


RULES = [lambda ar: ar.obj("flLine", lambda: line(1, (0, 0, 0, 6000))),
         lambda ar: ar.obj("flLine", lambda: line(2, (8000, 0, 8000, 6000))),
         lambda ar: ar.obj("flLine", lambda: line(3, (0, 0, 8000, 0))),
         lambda ar: ar.obj("flLine", lambda: line(4, (0, 3000, 8000, 3000))),
         lambda ar: ar.obj("flLine", lambda: line(5, (0, 6000, 8000, 6000))),
         lambda ar: tag(ar, 6, 1, V, 0.25, 300.0, {17: "Lower", 1901: "0", 1908: "0"}),
         lambda ar: tag(ar, 7, 1, V, 0.75, 300.0, {1901: "10", 1908: "0"})]
put("layout", layout(RULES, 7, flag=1))
# Untrusted: a member outside the family, a symbol of another class, a tag whose line
# is missing, numbers that are no numbers, a cut-off archive.
put("bad_member", layout(RULES[:2] + [lambda ar: ar.obj("kShape", lambda: shape_part(9))], 9))
put("bad_symbol", layout(RULES[:1] + [lambda ar: tag(ar, 6, 1, V, 0.5, 300.0, {1908: "0"},
                                                     symbol=lambda a: a.obj("kShape", lambda: shape_part(8)))], 8))
put("bad_truncated", layout(RULES, 7)[:-20])
put("orphan", layout(RULES[:5] + [lambda ar: tag(ar, 6, 77, V, 0.5, 300.0, {1908: "0"})], 6))
put("nan_values", layout(RULES[:5] + [lambda ar: tag(ar, 6, 1, V, float("nan"), float("inf"), {1908: "0"})], 6))


# ---- circuits ----
def ce_element(shape_id, wire_id, ln, pos, size, schema=2, flags=0):
    b = struct.pack("<B", schema)
    if schema >= 2:
        b += optional_u32(flags)
    return b + shape_part(shape_id) + struct.pack("<i", wire_id) + ol_ln(*ln) + struct.pack("<dd", pos, size)


def ce_inline(ar, shape_id, wire_id, ln, pos, size, flags=0):
    return ar.obj("ceInline", lambda: struct.pack("<B", 1) + ce_element(shape_id, wire_id, ln, pos, size, flags=flags)
                  + NULL)


H = (0, 0, 8000, 0)
put("wire", single("ceWire", line(3, H, flags=4)))
put("wire_drawn", single("ceWire", line(4, H, drawn=(0, 10, 8000, 10), weight=20)))
put("ce_element_s2", single("ceElement", ce_element(5, 1, H, 0.25, 300.0, flags=1)))
put("ce_element_s1", single("ceElement", ce_element(5, 1, H, 0.25, 300.0, schema=1)))
put("ce_element_s1_as2", single("ceElement", ce_element(5, 1, H, 0.25, 300.0)))
put("ce_inline", ce_inline(Archive(), 6, 1, H, 0.5, 900.0, flags=1))


def circuit(members, max_id, angle=0.0, reserved=0):
    ar = Archive()

    def body():
        return (struct.pack("<B", 1) + shape_part(21, 100) + network([lambda m=m: m(ar) for m in members], max_id)
                + struct.pack("<dB", angle, reserved))
    return ar.obj("kCircuit", body)


WIRES = [lambda ar: ar.obj("ceWire", lambda: line(1, (0, 0, 8000, 0), weight=100)),
         lambda ar: ar.obj("ceWire", lambda: line(2, (0, 6000, 8000, 6000), weight=100)),
         lambda ar: ar.obj("ceWire", lambda: line(3, (4000, 0, 4000, 6000), weight=100)),
         lambda ar: ce_inline(ar, 4, 3, (4000, 0, 4000, 6000), 0.5, 900.0)]
put("circuit", circuit(WIRES, 4, reserved=1))
# Stored back, the upright wire carries its two T-junctions and the ids of the wires met.
put("circuit_stored", circuit(WIRES[:2] + [
    lambda ar: ar.obj("ceWire", lambda: line(3, (4000, 0, 4000, 6000), flags=12, weight=100,
                                             properties={101: "1", 102: "2"}))] + WIRES[3:], 4, reserved=1))
put("circuit_turned", circuit(WIRES[:2], 2, angle=1.5707963267948966))
# Stored back, the turned wires carry their drawn lines.
put("circuit_turned_stored", circuit(
    [lambda ar: ar.obj("ceWire", lambda: line(1, (0, 0, 8000, 0), drawn=(7000, -1000, 7000, 7000), weight=100)),
     lambda ar: ar.obj("ceWire", lambda: line(2, (0, 6000, 8000, 6000), drawn=(1000, -1000, 1000, 7000), weight=100))],
    2, angle=1.5707963267948966))
put("circuit_bad_member", circuit(WIRES[:1] + [lambda ar: ar.obj("kShape", lambda: shape_part(9))], 9))
put("circuit_nan", circuit(WIRES[:3], 3, angle=float("nan")))
