#!/usr/bin/python3
"""Writes archives of callouts, tapes and the other linear kinds from their field lists.

Usage: write_fixtures.py <folder>. Each file <name>.bin holds one archived shape.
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


def shape_part(shape_id=7, line_weight=0, props=None, flag_word=0):
    # kShape: schema 5, id, optional flag word, properties; the style head: schema 2,
    # line weight, then the base part: schema 2, include and flag bytes, empty profile,
    # no further element.
    out = struct.pack("<Bi", 5, shape_id)
    out += struct.pack("<B", 0) if not flag_word else struct.pack("<BI", 1, flag_word)
    props = props or {}
    out += struct.pack("<H", len(props))
    for key, value in sorted(props.items()):
        out += struct.pack("<H", key) + wstr(value)
    return out + struct.pack("<BH", 2, line_weight) + struct.pack("<BBB", 2, 0, 0) + wstr("") + NULL_OBJECT


def term(present, style=0, width=0, mult=0.0, request=0):
    b = struct.pack("<BB", 1, present)
    if present == 1:
        b += struct.pack("<BidI", style, width, mult, request)
    return b


def leader(x0, y0, x1, y1):
    return struct.pack("<B", 1) + point(x0, y0) + point(x1, y1)


def callout(class_schema, own, style, props=None, weight=5, terminator=None, angle=0.0):
    out = new_class("kCallout", class_schema) + shape_part(line_weight=weight, props=props)
    out += leader(0, 0, 400, 300) + struct.pack("<d", angle)
    if own is not None:
        out += struct.pack("<B", own)
    out += struct.pack("<h", style)
    if terminator is not None:
        out += terminator
    return out


# A straight olArc outline as a new class record in the line record.
def arc_outline(x0, y0, x1, y1):
    return new_class("olArc") + struct.pack("<B", 2) + point(x0, y0) + point(x1, y1) + struct.pack("<B", 0)


def line_record(schema, outline, flags=0, text_position=1, dimension=0, terminator=None, flag_word=0,
                weight=0):
    out = struct.pack("<B", schema)
    if schema >= 3:
        out += struct.pack("<B", 0) if not flags else struct.pack("<BI", 1, flags)
    out += shape_part(line_weight=weight, flag_word=flag_word) + outline
    if schema >= 2:
        out += struct.pack("<BB", text_position, dimension)
    if schema == 4:
        out += struct.pack("<Bi", 1, 30)
    if schema >= 5:
        out += terminator if terminator is not None else term(0)
    return out


def tape(schema, print_byte=1, font=9, unit=2):
    out = new_class("kLnTp") + struct.pack("<B", schema)
    out += line_record(5, arc_outline(0, 0, 1000, 0), flag_word=0x2000 if schema >= 3 else 0)
    out += struct.pack("<H", unit)
    if schema <= 2:
        out += struct.pack("<B", print_byte)
    if schema >= 2:
        out += struct.pack("<b", font)
    return out


FIXTURES = {
    # The current form: own schema 2 and a terminator.
    "callout_s2": callout(2, 2, 3, terminator=term(1, 3, 40, 0.0, 0), angle=0.5),
    # Own schema 1 (older class schema): property 501 = 1 asks for an arrow of
    # (weight / 2) x 8 = 16 units; the property goes.
    "callout_s1_arrow": callout(1, None, 1, props={501: "1", 900: "note"}),
    "callout_s1_arrow_saved": callout(2, 2, 1, props={900: "note"}, terminator=term(1, 1, 16, 0.0, 0)),
    "callout_s1_plain": callout(1, None, 0),
    # Clipboard data of the older class schema that still carries the own schema.
    "callout_clip": callout(1, 2, 0, terminator=term(1, 1, 24, 0.0, 0)),
    # Tapes: schema 1 (print byte, font from the settings), 2 (print byte and font), 3.
    "tape_s1_noprint": tape(1, print_byte=0),
    "tape_s2_print": tape(2, print_byte=1, font=11),
    "tape_s3": tape(3, font=9),
    # A non-finite text angle loads as 0.
    "callout_nan_angle": callout(2, 2, 0, terminator=term(0), angle=float("nan")),
}

if __name__ == "__main__":
    out = sys.argv[1]
    for name, data in FIXTURES.items():
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)
