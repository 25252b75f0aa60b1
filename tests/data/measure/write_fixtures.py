#!/usr/bin/python3
"""Writes archives of the measurement shapes from their field lists.

Usage: write_fixtures.py <folder>. Each file <name>.bin holds one archived object.
"""
import os
import struct
import sys


def new_class(name, schema=1):
    n = name.encode("ascii")
    return struct.pack("<HHH", 0xFFFF, schema, len(n)) + n


def class_ref(index):
    return struct.pack("<H", 0x8000 | index)


def wstr(text):
    data = text.encode("utf-16-le")
    return b"\xff\xfe\xff" + struct.pack("<B", len(text)) + data


def point(x, y):
    if -32768 <= x <= 32767 and -32768 <= y <= 32767:
        return struct.pack("<Bhh", 1, x, y)
    return struct.pack("<Bii", 0, x, y)


NULL_OBJECT = struct.pack("<H", 0)


def base_part(next_element=NULL_OBJECT, include=0):
    return struct.pack("<BBB", 2, include, 0) + wstr("") + next_element


def line_element(color):
    # ksLn schema 2: viColor (schema 1, colour, brightness, flags), pattern, dash, gap.
    return new_class("ksLn", 1) + struct.pack("<BBiHB", 2, 1, color, 0, 0) + struct.pack("<HHH", 0, 0, 0) \
        + base_part(include=1)


def shape_part(shape_id=7, flag_word=0, line_color=None):
    out = struct.pack("<Bi", 5, shape_id)
    out += struct.pack("<B", 0) if not flag_word else struct.pack("<BI", 1, flag_word)
    out += struct.pack("<H", 0)
    chain = NULL_OBJECT if line_color is None else line_element(line_color)
    return out + struct.pack("<BH", 2, 0) + base_part(chain)


def fm_point(schema, x, y, marker=2, enclosure=1):
    out = new_class("kFMPt") + struct.pack("<B", schema) + shape_part()
    if schema >= 2:
        out += struct.pack("<BB", marker, enclosure)
    return out + point(x, y)


def station(first, st, off, ident, desc):
    head = new_class("kStationPt") if first else class_ref(first_station_index)
    return head + struct.pack("<Bii", 1, st, off) + wstr(ident) + wstr(desc)


def station_line(stations, line_color=None, flags=0, flag_word=0, extra=b""):
    out = new_class("kStationLn") + struct.pack("<B", 1) + shape_part(flag_word=flag_word, line_color=line_color)
    out += struct.pack("<BBBBB", ord("E"), ord("W"), ord("N"), ord("S"), flags)
    out += point(100, -200) + struct.pack("<ddiih", 0.0, 0.0, 5500, 500, 100)
    out += struct.pack("<H", len(stations) + len(extra and [1] or []))
    for i, s in enumerate(stations):
        out += s
    return out + extra


def ref_point(x, y, label, shape_id):
    return struct.pack("<B", 1) + shape_part(shape_id=shape_id) + struct.pack("<BB", 2, 1) + wstr(label) + wstr("") \
        + point(x, y)


def marker_point(flags, r1, r2, d1, d2, ident, desc, shape_id):
    out = struct.pack("<B", 1)
    out += struct.pack("<B", 0) if not flags else struct.pack("<BI", 1, flags)
    return out + shape_part(shape_id=shape_id) + struct.pack("<iidd", r1, r2, d1, d2) + wstr(ident) + wstr(desc)


def network(flags, upm):
    out = new_class("kTriangNet") + struct.pack("<B", 1) + shape_part(line_color=0xFF0000)
    out += struct.pack("<B", 0) if not flags else struct.pack("<BI", 1, flags)
    out += struct.pack("<i", upm)
    # References: collection schema 1, count, objects, maxId. Classes and objects share
    # the index count: kTriangNet 1 (object 2), ksLn 3 (4), kRefPt 5 (6).
    out += struct.pack("<BH", 1, 2)
    out += new_class("kRefPt") + ref_point(0, 0, "A", 1)
    out += class_ref(5) + ref_point(3000, 0, "B", 2)
    out += struct.pack("<i", 2)
    out += struct.pack("<BH", 1, 1)
    out += new_class("kMarkerTrPt") + marker_point(1, 1, 2, 25.0, 25.0, "M1", "tyre mark", 1)
    out += struct.pack("<i", 1)
    return out


first_station_index = 0


def main():
    global first_station_index
    folder = sys.argv[1]
    files = {
        "fmpt_s1": fm_point(1, 40000, -5),
        "fmpt_s2": fm_point(2, 12, 34, 0, 0),
        "fmpt_s2_cross": fm_point(2, -70000, 9, 3, 3),
    }
    # Classes and objects share the index count: kStationLn 1 and its object 2, then
    # ksLn 3 and 4 when present, then the first kStationPt.
    first_station_index = 3
    files["station_plain"] = station_line(
        [station(True, 1000, 200, "1", "skid"), station(False, 2500, -300, "", "glass")])
    first_station_index = 5
    files["station_blue_noprint"] = station_line(
        [station(True, 1000, 200, "1", "skid"), station(False, 2500, -300, "", "glass")],
        line_color=0x00FF00, flag_word=0x2000)
    # A station array that holds a reference point: the load must fail.
    files["station_foreign"] = station_line(
        [], line_color=0x00FF00, flag_word=0x2000, extra=new_class("kRefPt") + ref_point(1, 1, "A", 1))
    files["network"] = network(3, 100)
    for name, data in files.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(data)


main()
