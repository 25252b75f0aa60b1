#!/usr/bin/python3
"""Writes DXF drawings with ezdxf and what ezdxf's own math says of them.

Usage: write_ezdxf.py <folder>. For each version (R12, R2000) <name>.dxf holds layers,
coloured entities, a block and a block of nested inserts; <name>.txt lists, one a line:
"count N" (entities converted), "extent W H" (width and height of the non-text entities
in world units of 100 a drawing unit), "layer NAME COLOUR" (the layer colour as
0xBBGGRR) and "aci I COLOUR" for the indices used.
"""
import os
import sys

import ezdxf
from ezdxf import bbox
from ezdxf.colors import DXF_DEFAULT_COLORS

UNITS = 100


def bgr(rgb):
    return ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)


def build(version, folder):
    doc = ezdxf.new(version)
    doc.layers.add("Walls", color=1)
    doc.layers.add("Marks", color=5)
    post = doc.blocks.new(name="Post", base_point=(1, 1))
    post.add_circle((1, 1), radius=0.5)
    post.add_line((0, 1), (2, 1))
    pair = doc.blocks.new(name="Pair")
    pair.add_blockref("Post", (0, 0))
    pair.add_blockref("Post", (4, 0))
    msp = doc.modelspace()
    shapes = []
    shapes.append(msp.add_line((0, 0), (30, 0), dxfattribs={"layer": "Walls"}))
    shapes.append(msp.add_circle((10, 10), radius=3, dxfattribs={"color": 3}))
    shapes.append(msp.add_arc((20, 5), radius=4, start_angle=0, end_angle=90, dxfattribs={"layer": "Marks"}))
    if version == "R12":
        shapes.append(msp.add_polyline2d([(0, 12), (5, 15), (8, 12)], dxfattribs={"color": 2}))
    else:
        shapes.append(msp.add_lwpolyline([(0, 12), (5, 15), (8, 12)], dxfattribs={"color": 2}))
    shapes.append(msp.add_blockref("Pair", (40, 20)))
    msp.add_text("Scene", dxfattribs={"height": 1.0, "insert": (2, 3)})
    name = "ezdxf_" + version
    doc.saveas(os.path.join(folder, name + ".dxf"))
    box = bbox.extents(shapes)
    with open(os.path.join(folder, name + ".txt"), "w") as f:
        f.write("count %d\n" % (len(shapes) + 1))
        f.write("extent %.3f %.3f\n" % (box.size.x * UNITS, box.size.y * UNITS))
        f.write("layer Walls %d\n" % bgr(DXF_DEFAULT_COLORS[1]))
        f.write("layer Marks %d\n" % bgr(DXF_DEFAULT_COLORS[5]))
        for i in (1, 2, 3, 4, 5, 6):
            f.write("aci %d %d\n" % (i, bgr(DXF_DEFAULT_COLORS[i])))


for v in ("R12", "R2000"):
    build(v, sys.argv[1])
