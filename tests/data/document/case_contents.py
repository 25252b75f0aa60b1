#!/usr/bin/python3
"""Writes the "Contents" stream of a case file byte by byte, independently of the
program: header (version, family magic, kind id, product and version texts, from
version 154 the saved-by text and the trailing archive string), an empty workbook
object, then the property section.

usage: case_contents.py <version> <output file>
"""
import struct
import sys

KIND_ID = bytes([0x77, 0xF6, 0x85, 0x3E, 0xBF, 0x6A, 0xD2, 0x11])


def text_field(text, size):
    b = text.encode("ascii")
    return b + b"\0" * (size - len(b))


def archive_string(text):
    units = text.encode("utf-16-le")
    n = len(units) // 2
    out = b"\xff" + struct.pack("<H", 0xFFFE)
    if n < 0xFF:
        out += struct.pack("<B", n)
    else:
        out += b"\xff" + struct.pack("<H", n)
    return out + units


def header(version, product, version_text, saved_by, trailing):
    out = struct.pack("<B", version) + b"KMW" + KIND_ID
    if version >= 125:
        out += text_field(product, 32) + text_field(version_text, 12) + struct.pack("<I", 0)
    if version >= 154:
        out += text_field(saved_by, 32) + archive_string(trailing)
    return out


def empty_workbook():
    # New class record: tag 0xFFFF, class schema 1, name length and name.
    out = struct.pack("<HHH", 0xFFFF, 1, 6) + b"kWrkBk"
    out += struct.pack("<B", 5)              # workbook schema
    out += struct.pack("<B", 1)              # scene list schema
    out += struct.pack("<H", 0)              # no scenes
    out += struct.pack("<i", 0)              # highest scene id
    out += struct.pack("<H", 0)              # no workbook properties
    return out


def properties(carried, props):
    out = b""
    if carried:
        out += struct.pack("<BI", 1, carried)
    else:
        out += struct.pack("<B", 0)
    if props:
        out += struct.pack("<BH", 1, len(props))
        for pid, value in props:
            out += struct.pack("<H", pid) + archive_string(value)
    else:
        out += struct.pack("<B", 0)
    return out


def main():
    version = int(sys.argv[1])
    data = header(version, "Vistrel", "8.1", "8.1.0.12", "")
    data += empty_workbook()
    if version < 115:
        data += struct.pack("<BH", 4, 0)     # attachment collection: schema 4, no workbooks
    data += properties(0x1234, [(1, "Traffic.zkvt"), (22, "7"), (23, "8.0"), (24, "8.1")])
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
