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
