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

for name, data in [('shape_schema1.bin', shape_v1), ('shape_schema2_annot.bin', shape_v2),
                   ('shape_schema3.bin', shape_v3), ('ndx_coll_schema1.bin', ndx_v1)]:
    with open(name, 'wb') as f:
        f.write(data)
