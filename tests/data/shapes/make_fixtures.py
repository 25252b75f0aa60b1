#!/usr/bin/env python3
"""Writes the byte fixtures of older shape and collection archives, byte by byte
from the archive format (independent of the C++ writer)."""
import struct

def u8(v): return struct.pack('<B', v)
def u16(v): return struct.pack('<H', v)
def i32(v): return struct.pack('<i', v)
def u32(v): return struct.pack('<I', v)
def wstr(s):
    b = s.encode('utf-16-le')
    n = len(s)
    assert n < 0xFF
    return b'\xff\xfe\xff' + u8(n) + b
def new_class(name, schema=1):
    return u16(0xFFFF) + u16(schema) + u16(len(name)) + name.encode('ascii')
def class_ref(index):
    return u16(0x8000 | index)
NULL = u16(0)

def base_part(schema=2, incl=0, flags=0, profile='', successor=NULL):
    b = u8(schema) + u8(incl) + u8(flags)
    if schema >= 2:
        b += wstr(profile)
    return b + successor

def style(schema=2, weight=0, base=None):
    return u8(schema) + u16(weight) + (base if base is not None else base_part())

annot = 'Name=Pump 1;IPFC\r\nTxtNoGrow=true;;  Label = L1 ;Bogus=1;Rotate=true'
# Schema 2: no flag word presence byte, no properties, settings in an annotation.
shape_v2 = new_class('kShape') + u8(2) + i32(7) + style(2, 3, base_part(
    successor=new_class('ksAnnot') + u8(1) + wstr(annot) + base_part()))
# Schema 1: one discarded i32, kStyle and base part of schema 1 (no profile).
shape_v1 = new_class('kShape') + u8(1) + i32(4) + i32(12345) + style(1, 2, base_part(schema=1))
# Schema 3: flag word present (HideInDgmEditor), one property.
shape_v3 = (new_class('kShape') + u8(3) + i32(9) + u8(1) + u32(0x800000) +
            u16(1) + u16(17) + wstr('A') + style())
# Indexed collection of schema 1 around a plain collection of two shapes.
plain = new_class('kShape') + u8(5) + i32(3) + u8(0) + u16(0) + style()
plain2 = class_ref(1) + u8(5) + i32(8) + u8(0) + u16(0) + style()
ndx_v1 = u8(1) + u8(0xAA) + u8(1) + u16(2) + plain + plain2 + i32(8) + i32(-1) + i32(-1)

def i16(v): return struct.pack('<h', v)
def vicolor(value, brightness=0, flags=0): return u8(1) + i32(value) + i16(brightness) + u8(flags)
def head_with(element): return style(2, 0, base_part(successor=element))
def logfont_numeric(height, charset):
    return i32(height) + i32(0) * 3 + i32(700) + bytes([1, 0, 0, charset, 0, 0, 0, 0])

# Line of schema 1: a plain colour value, custom dash 40/20.
ln_v1 = head_with(new_class('ksLn') + u8(1) + i32(0x0000FF) + u16(5) + u16(40) + u16(20) + base_part(incl=7))
# Fills of schema 1: an old light-horizontal pattern with a back colour, and an
# unknown old pattern that reads as solid.
fill_v1 = head_with(new_class('ksFill') + u8(1) + i32(0x00FF00) + u16(2014) + i32(0x0000FF) + base_part())
fill_v1_unknown = head_with(new_class('ksFill') + u8(1) + i32(0x00FF00) + u16(2005) + i32(5) + base_part())
# Fill of schema 2: custom blend, positions in percent and the angle in degrees.
fill_v2 = head_with(new_class('ksFill') + u8(2) + u16(7) +
                    u16(3) + i16(2) + vicolor(0xFF0000) + i16(3) + vicolor(0x00FF00, 10) + i16(101) + vicolor(0x0000FF) +
                    u16(4) + i16(101) + i16(50) + i16(6) + i16(45) + i16(4) + i16(25) + i16(9) + i16(7) +
                    base_part(flags=3))
# Text of schema 1 with an ANSI font (version 1), plain colours, no constraints.
text_v1 = head_with(new_class('ksText') + u8(1) + u8(1) + logfont_numeric(-200, 0) +
                    b'Arial' + bytes(27) + wstr('Hello') + i32(0x0000FF) + i32(-1) +
                    u8(1) + u8(2) + i16(-50) + base_part(incl=31))
# Text of schema 3: wide font, colour forms, constraints, no string list.
text_v3 = head_with(new_class('ksText') + u8(3) + u8(2) + logfont_numeric(150, 1) +
                    ''.join(['Liberation Sans']).encode('utf-16-le') + bytes(2 * (32 - 15)) +
                    wstr('A\rB') + vicolor(0x102030, -20) + vicolor(0xFFFFFF) +
                    u8(2) + u8(1) + i16(3) + u8(1) + base_part(incl=17))
# Draw mode of schema 1: a plain background colour.
drwmod_v1 = head_with(new_class('ksDrwMod') + u8(1) + u8(7) + u8(1) + i32(0x123456) + base_part(incl=5))

for name, data in [('ln_schema1.bin', ln_v1), ('fill_schema1.bin', fill_v1),
                   ('fill_schema1_unknown.bin', fill_v1_unknown), ('fill_schema2.bin', fill_v2),
                   ('text_schema1_ansi.bin', text_v1), ('text_schema3.bin', text_v3),
                   ('drwmod_schema1.bin', drwmod_v1)] + [('shape_schema1.bin', shape_v1), ('shape_schema2_annot.bin', shape_v2),
                   ('shape_schema3.bin', shape_v3), ('ndx_coll_schema1.bin', ndx_v1)]:
    with open(name, 'wb') as f:
        f.write(data)
