#!/usr/bin/python3
"""Writes archives of form items, one per schema branch, from the field lists.

Usage: write_item_fixtures.py <folder>. Each file <name>.bin holds one archived item.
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
    return struct.pack("<Bhh", 1, x, y)


RECT = new_class("cfRect") + struct.pack("<B", 1) + point(0, 0) + struct.pack("<iid", 1000, 400, 0.0)
NULL_OBJECT = struct.pack("<H", 0)


def shape_part(props, shape_id=7):
    # kShape schema 5: id, no flag word, the property map, then the style head
    # (schema 2, line weight) and its base part (schema 2, include and flag bytes,
    # empty profile, no further element).
    out = struct.pack("<BiBH", 5, shape_id, 0, len(props))
    for key in sorted(props):
        out += struct.pack("<H", key) + wstr(props[key])
    return out + struct.pack("<BH", 2, 0) + struct.pack("<BBB", 2, 0, 0) + wstr("") + NULL_OBJECT


def wrap(props, figure_flags=0):
    out = struct.pack("<B", 3)
    out += struct.pack("<B", 0) if not figure_flags else struct.pack("<BI", 1, figure_flags)
    return out + shape_part(props) + RECT


def item(schema, props, flags=0, name=None):
    out = struct.pack("<B", schema)
    if schema >= 4:
        out += struct.pack("<B", 0) if not flags else struct.pack("<BI", 1, flags)
    out += wrap(props)
    if schema == 2:
        out += wstr(name or "")
    return out


FIXTURES = {
    # schema 5: the stored flag word; paths, tables and formulas repaired on load
    "item_s5": new_class("formItem") + item(5, {1114: "64", 1101: "  \\\\Root\\A ", 1103: "a+b",
                                               63: "Tables/Colors", 55: "old", 56: "old"}, flags=0x10),
    "item_s5_table": new_class("formItem") + item(5, {63: "Tables/Sub/Colors"}),
    "item_s5_blanks": new_class("formItem") + item(5, {1101: " ///x ", 1103: "PROP(Label)", 1114: "32"}),
    "item_s5_flagformula": new_class("formItem") + item(5, {1103: "Flag(ReadOnly)"}, flags=0x4),
    # schema 4: the obsolete bit hides the item; briefing output 10 makes a case note
    "item_s4_obsolete": new_class("formItem") + item(4, {1115: "10"}, flags=0x4000 | 0x4),
    # schema 3: no flag word
    "item_s3": new_class("formItem") + item(3, {17: "Speed"}),
    # schema 2: the name follows the closed-figure part
    "item_s2": new_class("formItem") + item(2, {}, name="Speed"),
    "item_s6": new_class("formItem") + item(6, {}),
    "item_s0": new_class("formItem") + item(0, {}),
    "text_s2": new_class("fiText") + struct.pack("<B", 2) + item(5, {17: "Make", 1103: "=Model"}, flags=0x2),
    "text_s1": new_class("fiText") + struct.pack("<B", 1) + item(5, {17: "Make"}, flags=0x2),
    "combo_s3": new_class("fiCombo") + struct.pack("<B", 3) + item(5, {68: "M", 69: "Male", 66: "3"}),
    "combo_s2": new_class("fiCombo") + struct.pack("<B", 2) + item(5, {66: "3"}) + wstr("F") + wstr("Female"),
    "combo_s2_cut": new_class("fiCombo") + struct.pack("<B", 2) + item(5, {66: "3"}) + wstr("F"),
}


def main():
    folder = sys.argv[1]
    for name, data in FIXTURES.items():
        with open(os.path.join(folder, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
