"""Rows of a drawing leaving the program as a picture: the symbol icon typed at the
drawing command prompt is drawn through the bitmap export and kept with the case
(its picture read back by Pillow)."""
import io
import re
import struct
from blobs import case_blobs


DIB_HEADER = struct.pack("<iii", 40, 56, 32)  # header size, 56 x 32 pixels


def fail(msg):
    print("FAIL: " + msg)
    return False


def symbol_icon(path, ctx):
    """The saved case holds a 56 x 32 bitmap (a packed DIB inside its archives): silver
    paper with the symbol's red rectangle in the middle."""
    from PIL import Image
    for blob in case_blobs(path):
        for m in re.finditer(re.escape(DIB_HEADER), blob):
            dib = blob[m.start():]
            bits, used = struct.unpack_from("<H", dib, 14)[0], struct.unpack_from("<I", dib, 32)[0]
            colours = used or (1 << bits if bits <= 8 else 0)
            offset = 14 + 40 + 4 * colours
            bmp = b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, offset) + dib
            try:
                im = Image.open(io.BytesIO(bmp)).convert("RGB")
            except OSError:
                continue
            corner, middle = im.getpixel((1, 1)), im.getpixel((28, 16))
            silver = all(180 <= c <= 210 for c in corner)
            red = middle[0] > 150 and middle[1] < 90 and middle[2] < 90
            if im.size == (56, 32) and silver and red:
                return True
            return fail("%s: icon %r, corner %r, middle %r" % (path, im.size, corner, middle))
    return fail(path + " holds no 56 x 32 icon")


def rows(cases):
    row = cases.row
    return [
        # "iconmake" at the drawing command prompt (Ctrl+Shift+D) makes the symbol's icon
        # and says so; the saved case keeps it.
        row("symbol_icon_made_and_saved", ["{d}/symbol.vqs"], 0,
            actions=[cases.prompt("Enter drawing command", "iconmake", None),
                     ("answer", "Vistrel - Error", ["return"], False), ("key_saves", "ctrl+s", "symbol.vqs")],
            outputs=[("symbol.vqs", symbol_icon)]),
    ]
