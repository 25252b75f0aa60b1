#!/usr/bin/python3
"""Writes archives of the figure shapes, one per schema branch, from the field lists.

Usage: write_wrap_fixtures.py <folder>. Each file <name>.bin holds one archived shape.
"""
import os
import struct
import sys


def new_class(name, schema=1):
    n = name.encode("ascii")
    return struct.pack("<HHH", 0xFFFF, schema, len(n)) + n


def wstr(text):
    data = text.encode("utf-16-le")
    return b"\xff\xfe\xff" + struct.pack("<B", len(text)) + data


def point(x, y):
    if -32768 <= x <= 32767 and -32768 <= y <= 32767:
        return struct.pack("<Bhh", 1, x, y)
    return struct.pack("<Bii", 0, x, y)


def rect_body(cx, cy, w, h, rot):
    return struct.pack("<B", 1) + point(cx, cy) + struct.pack("<iid", w, h, rot)


NULL_OBJECT = struct.pack("<H", 0)


def shape_part(shape_id=7, line_weight=0):
    # kShape: schema 5, id, no flag word, no properties; the style head: schema 2,
    # line weight, then the base part: schema 2, include and flag bytes, empty profile,
    # no further element.
    return (struct.pack("<BiBH", 5, shape_id, 0, 0) + struct.pack("<BH", 2, line_weight)
            + struct.pack("<BBB", 2, 0, 0) + wstr("") + NULL_OBJECT)


def wrap(schema, figure, flags=None):
    out = struct.pack("<B", schema)
    if schema >= 2:
        out += struct.pack("<B", 0) if not flags else struct.pack("<BI", 1, flags)
    return out + shape_part() + figure


RECT = new_class("cfRect") + rect_body(0, 0, 100, 40, 0.0)
CROSSWALK = new_class("wtCrossWalk") + rect_body(0, 0, 60, 300, 0.0)
ARC = new_class("olArc") + struct.pack("<B", 2) + point(0, 0) + point(10, 0) + struct.pack("<B", 0)


def dib24(width, height):
    # 24 bits a pixel, rows padded to four bytes; every pixel blue.
    row = (b"\xff\x00\x00" * width).ljust((width * 3 + 3) // 4 * 4, b"\x00")
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, 0, 0, 0, 0, 0)
    return header + row * abs(height)


def bmp_file(dib):
    return b"BM" + struct.pack("<IHHI", len(dib) + 14, 0, 0, 54) + dib


BMP = bmp_file(dib24(2, 2))

FIXTURES = {
    "wrap_s1": new_class("kCfWrap") + wrap(1, RECT),
    "wrap_s2_crosswalk": new_class("kCfWrap") + wrap(2, CROSSWALK),
    "wrap_s3_crosswalk": new_class("kCfWrap") + wrap(3, CROSSWALK),
    "wrap_s2_plain_wrapper": new_class("kCfWrap") + wrap(2, new_class("cfWrap") + CROSSWALK),
    "wrap_s3_flags": new_class("kCfWrap") + wrap(3, RECT, flags=0x5),
    "wrap_s3_noflags": new_class("kCfWrap") + wrap(3, RECT),
    "wrap_wrong_figure": new_class("kCfWrap") + wrap(3, ARC),
    "wrap_no_figure": new_class("kCfWrap") + wrap(3, NULL_OBJECT),
    "bm_s1": new_class("kBM") + struct.pack("<B", 1) + wrap(3, RECT) + struct.pack("<I", len(BMP)) + BMP,
    "bm_s2_path": new_class("kBM") + struct.pack("<B", 2) + wrap(3, RECT) + struct.pack("<I", 0)
    + wstr("case/att1"),
    "bm_s2_bytes": new_class("kBM") + struct.pack("<B", 2) + wrap(3, RECT) + struct.pack("<I", len(BMP)) + BMP
    + wstr(""),
    "bm_count_too_big": new_class("kBM") + struct.pack("<B", 2) + wrap(3, RECT) + struct.pack("<I", 0x7fffffff)
    + BMP,
    "bm_header_too_short": new_class("kBM") + struct.pack("<B", 2) + wrap(3, RECT) + struct.pack("<I", 20)
    + BMP[:20] + wstr(""),
    "lasso_s1": new_class("kLasso") + struct.pack("<B", 1) + wrap(3, RECT),
    "rsect_s1": new_class("kRSect") + struct.pack("<B", 1) + wrap(3, RECT) + struct.pack("<H", 6),
    "cmdbtn_s1": new_class("kCmdBtn") + struct.pack("<B", 1) + wrap(3, RECT),
    "txt_s1": new_class("kCfTxt") + struct.pack("<B", 1) + wrap(3, RECT),
    "txt_s2": new_class("kCfTxt") + struct.pack("<BB", 2, 1) + wrap(3, RECT),
}

if __name__ == "__main__":
    out = sys.argv[1]
    for name, data in FIXTURES.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
