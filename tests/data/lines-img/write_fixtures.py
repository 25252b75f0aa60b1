#!/usr/bin/python3
"""Writes image-shape, list-marker and crater archives from the field lists with struct,
and the pictures they hold with Pillow.

Usage: write_fixtures.py <folder>. Each <name>.bin is one archived object; <name>.png
and <name>.jpg are pictures.
"""
import io
import os
import struct
import sys

from PIL import Image

out = sys.argv[1]


def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)


def new_class(name, schema=1):
    n = name.encode("ascii")
    return struct.pack("<HHH", 0xFFFF, schema, len(n)) + n


def wstr(text):
    data = text.encode("utf-16-le")
    return b"\xff\xfe\xff" + struct.pack("<B", len(text)) + data


def astr(text):
    data = text.encode("cp1252")
    return struct.pack("<B", len(data)) + data


def point(x, y):
    if -32768 <= x <= 32767 and -32768 <= y <= 32767:
        return struct.pack("<Bhh", 1, x, y)
    return struct.pack("<Bii", 0, x, y)


NULL_OBJECT = struct.pack("<H", 0)


def shape_part(shape_id=7, line_weight=0, flag_word=0):
    flags = struct.pack("<B", 0) if not flag_word else struct.pack("<BI", 1, flag_word)
    return (struct.pack("<Bi", 5, shape_id) + flags + struct.pack("<H", 0) + struct.pack("<BH", 2, line_weight)
            + struct.pack("<BBB", 2, 1 if line_weight else 0, 0) + wstr("") + NULL_OBJECT)


def rect(cx, cy, w, h, rot=0.0):
    return new_class("cfRect") + struct.pack("<B", 1) + point(cx, cy) + struct.pack("<iid", w, h, rot)


def wrap(figure):
    return struct.pack("<BB", 3, 0) + shape_part() + figure


def quadrants():
    # 2 x 2: top-left red, top-right green, bottom-left blue, bottom-right white.
    img = Image.new("RGB", (2, 2))
    img.putpixel((0, 0), (255, 0, 0))
    img.putpixel((1, 0), (0, 255, 0))
    img.putpixel((0, 1), (0, 0, 255))
    img.putpixel((1, 1), (255, 255, 255))
    return img


def png_bytes(img):
    b = io.BytesIO()
    img.save(b, "PNG")
    return b.getvalue()


PNG = png_bytes(quadrants())
put("quadrants.png", PNG)
big = quadrants().resize((40, 30), Image.NEAREST)
put("q40x30.png", png_bytes(big))
put("q400x200.png", png_bytes(quadrants().resize((400, 200), Image.NEAREST)))
put("q1000x500.png", png_bytes(quadrants().resize((1000, 500), Image.NEAREST)))
jb = io.BytesIO()
quadrants().resize((64, 48), Image.NEAREST).save(jb, "JPEG", quality=95)
put("q64x48.jpg", jb.getvalue())
# A photo whose EXIF says "turn by 90": the raw grid is 64 x 48.
exif = Image.Exif()
exif[0x0112] = 6
eb = io.BytesIO()
quadrants().resize((64, 48), Image.NEAREST).save(eb, "JPEG", quality=95, exif=exif.tobytes())
put("q64x48_exif6.jpg", eb.getvalue())
put("not_an_image.txt", b"this is text, not a picture\n")


def image(schema, data, fmt=3, bcm=(0, 0, 0), vis=100, guid="", legacy="old"):
    b = struct.pack("<B", schema) + wrap(rect(0, 0, 200, 100))
    if 2 <= schema <= 4:
        b += wstr(legacy)
    b += struct.pack("<HI", fmt, len(data)) + data
    if schema >= 4:
        b += struct.pack("<hhh", *bcm)
    if schema >= 6:
        b += struct.pack("<h", vis)
    if schema >= 5:
        b += wstr(guid)
    return new_class("kImage") + b


GUID = "{0A1B2C3D-0000-4000-8000-00000000ABCD}"
put("img_s1.bin", image(1, PNG))
put("img_s2.bin", image(2, PNG))
put("img_s3.bin", image(3, PNG, legacy=""))
put("img_s4.bin", image(4, PNG, bcm=(10, -20, 30)))
put("img_s5.bin", image(5, PNG, bcm=(1, 2, 3), guid=GUID))
put("img_s6.bin", image(6, PNG, bcm=(5, 6, 7), vis=40, guid=""))
put("img_s6_guid_nobytes.bin", image(6, b"", vis=70, guid=GUID))
put("img_s4_as6.bin", image(6, PNG, bcm=(10, -20, 30), vis=100, guid=""))
# A byte count larger than what follows fails the load.
put("img_bad_count.bin", image(6, PNG)[:-20])
put("img_s7.bin", new_class("kImage") + struct.pack("<B", 7) + wrap(rect(0, 0, 10, 10)))

# ---- list records and the marker ------------------------------------------------------------

def link(schema, first, n1, n2, n3, second, third):
    b = struct.pack("<B", schema) + wstr(first)
    if schema != 1:
        b += struct.pack("<i", n1)
    return new_class("kShapeListLink") + b + struct.pack("<ii", n2, n3) + wstr(second) + wstr(third)


put("link_s1.bin", link(1, "a", 0, 5, 6, "b", "c"))
put("link_s2.bin", link(2, "a", 4, 5, 6, "b", "c"))
item = new_class("kCustomListItem") + struct.pack("<B", 1) + wstr("ID1") + wstr("C") + wstr("Name") + wstr("Desc")
put("item.bin", item)
# Two items: the second refers to the item class by its tag (1 the collection class, 2 the
# collection, 3 the item class).
item2 = struct.pack("<H", 0x8003) + struct.pack("<B", 1) + wstr("ID2") + wstr("") + wstr("") + wstr("")
put("item_coll.bin", new_class("kCustomListItemColl") + struct.pack("<BH", 1, 2) + item + item2)


def callout(text_angle=0.0):
    # kCallout: the shape part, the leader, the text angle, its own schema 2, the
    # callout style, the terminator.
    leader = struct.pack("<B", 1) + point(0, 0) + point(400, 300)
    term = struct.pack("<BB", 1, 0)
    return shape_part() + leader + struct.pack("<d", text_angle) + struct.pack("<Bh", 2, 0) + term


def marker(left, right, top, bottom, number=3, label="lbl"):
    return (new_class("kCustomListMarker", 2) + struct.pack("<B", 2) + wstr(label)
            + struct.pack("<iiiii", left, right, top, bottom, number) + callout())


put("marker_unplaced.bin", marker(0, 0, 0, 0))
put("marker_placed.bin", marker(100, 300, 500, 200))

# ---- crater -----------------------------------------------------------------------------------

def ellipse(cx, cy, w, h, rot=0.0):
    # cfEllip: schema 1, its box (a cfRect body), the trace gap.
    box = struct.pack("<B", 1) + point(cx, cy) + struct.pack("<iid", w, h, rot)
    return struct.pack("<B", 1) + box + struct.pack("<d", 0.0)


def crater(body_ellipse, t1, t2, td, depth, dim=0xFFFF, dep=0xFFFF, labels=("", "", "")):
    b = struct.pack("<B", 1) + shape_part(line_weight=10) + body_ellipse + struct.pack("<dddd", t1, t2, td, depth)
    b += struct.pack("<ii", dim, dep)
    for t in labels:
        b += wstr(t)
    return new_class("kCrater") + b


put("crater.bin", crater(ellipse(0, 0, 1000, 600), 2.8797932657906435, 1.3089969389957472, 4.71238898038469,
                         450.0, 0x00FF00, -1, ("12 ft", "", "3 ft")))
put("crater_nan.bin", crater(ellipse(0, 0, 1000, 600), float("nan"), 1.0, 2.0, float("inf")))
