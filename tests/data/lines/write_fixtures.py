#!/usr/bin/python3
"""Writes line archive fixtures from the field lists with struct (little-endian)."""
import os
import struct
import sys

out = sys.argv[1]


def put(name, data):
    with open(os.path.join(out, name + ".bin"), "wb") as f:
        f.write(data)


def term(present, style=0, width=0, mult=0.0, request=0):
    b = struct.pack("<BB", 1, present)
    if present == 1:
        b += struct.pack("<BidI", style, width, mult, request)
    return b


put("term_absent", term(0))
put("term_style0_width", term(1, 0, 25, 0.0, 0))
put("term_following", term(1, 3, 72, 6.0, 30))
# a present byte other than 1 resets and reads nothing more
put("term_present2", struct.pack("<BB", 1, 2))
# a non-finite multiplier is read as 0
put("term_nan", term(1, 1, 40, float("nan"), 0))


# ---- line shapes ----------------------------------------------------------------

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


NULL_OBJECT = struct.pack("<H", 0)


def shape_part(shape_id=7, line_weight=0, flag_word=0):
    # kShape: schema 5, id, the optional flag word, no properties; the style head:
    # schema 2, line weight, then the base part: schema 2, include and flag bytes,
    # empty profile, no further element.
    flags = struct.pack("<B", 0) if not flag_word else struct.pack("<BI", 1, flag_word)
    return (struct.pack("<Bi", 5, shape_id) + flags + struct.pack("<H", 0) + struct.pack("<BH", 2, line_weight)
            + struct.pack("<BBB", 2, 1 if line_weight else 0, 0) + wstr("") + NULL_OBJECT)


def ol_ln(x0, y0, x1, y1):
    return new_class("olLn") + struct.pack("<B", 1) + point(x0, y0) + point(x1, y1)


def line(schema, outline, flags=0, text_pos=1, dim=0, tail=b"", flag_word=0, weight=0):
    out = struct.pack("<B", schema)
    if schema >= 3:
        out += struct.pack("<B", 0) if not flags else struct.pack("<BI", 1, flags)
    out += shape_part(flag_word=flag_word, line_weight=weight) + outline
    if schema >= 2:
        out += struct.pack("<BB", text_pos, dim)
    return out + tail


def obj(cls, body):
    return new_class(cls) + body


LN = ol_ln(0, 0, 1000, 0)
BOTH = 0x20000 | 0x40000
put("ln_s1", obj("kLnWrap", line(1, LN)))
put("ln_s2", obj("kLnWrap", line(2, LN, text_pos=4, dim=1)))
put("ln_s3", obj("kLnWrap", line(3, LN, flags=0x8, text_pos=0)))
put("ln_s4_term", obj("kLnWrap", line(4, LN, flag_word=BOTH, tail=struct.pack("<Bi", 1, 30))))
put("ln_s4_noterm", obj("kLnWrap", line(4, LN, tail=struct.pack("<Bi", 0, 30))))
put("ln_s5_term", obj("kLnWrap", line(5, LN, flags=0x1, flag_word=BOTH, tail=term(1, 3, 40, 0.0, 0))))
put("ln_s5_noterm", obj("kLnWrap", line(5, LN, tail=term(0))))
# What schemas 1-4 are stored as once read.
put("ln_s1_as5", obj("kLnWrap", line(5, LN, tail=term(0))))
put("ln_s4_term_as5", obj("kLnWrap", line(5, LN, flag_word=BOTH, tail=term(1, 1, 30, 0.0, 0))))
# An arc outline (straight, schema 2 of olArc) and a poly-arc of two segments.
ARC = new_class("olArc") + struct.pack("<B", 2) + point(0, 0) + point(500, 0) + struct.pack("<B", 0)
put("arc_s5", obj("kLnWrap", line(5, ARC, tail=term(0))))
# Untrusted: the outline is a closed figure, or missing.
RECT = new_class("cfRect") + struct.pack("<B", 1) + point(0, 0) + struct.pack("<iid", 10, 10, 0.0)
put("bad_outline_rect", obj("kLnWrap", line(5, RECT, tail=term(0))))
put("bad_outline_null", obj("kLnWrap", line(5, NULL_OBJECT, tail=term(0))))
put("bad_truncated", obj("kLnWrap", line(5, LN, tail=struct.pack("<BB", 1, 1))))

# A shadow line: its schema byte, the whole line archive, the connection record.
put("shadow_s1", obj("kLnShadow", struct.pack("<B", 1) + line(5, ol_ln(0, 100, 1000, 100), tail=term(0))
                     + struct.pack("<Bii", 1, 0, 100)))
# A multi-figure wrap: schema, shape part, placement, unit object, mode.
put("multifig_s1", obj("kMultiFigWrap", struct.pack("<B", 1) + shape_part() + struct.pack("<Bii", 1, 10, -20)
                       + ol_ln(0, 0, 50, 0) + struct.pack("<i", 200)))
# Its unit must be a figure: a shape there fails the load.
put("multifig_bad_unit", obj("kMultiFigWrap", struct.pack("<B", 1) + shape_part() + struct.pack("<Bii", 1, 10, -20)
                             + obj("kLnWrap", line(5, LN, tail=term(0))) + struct.pack("<i", 200)))
