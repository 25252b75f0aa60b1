"""Rows of a case leaving as pictures and XML: with [Export] ExportOnSave the picture of
a diagram's view shows only that view (Pillow reads the pixels); "iconpaste" at the
drawing command prompt makes the clipboard's picture the drawing's icon, kept in the
saved case; Save As XML writes a row form's items under their row paths (xml.etree)."""
import io
import os
import re
import struct

from blobs import case_blobs
from rows_print4 import clipboard_picture
from rows_frame import FILE_DIALOG, file_dialog, wait_file, window
from rows_print5 import export_on_save, pictures


def fail(msg):
    print("FAIL: " + msg)
    return False


def dark_pixels(path):
    from PIL import Image
    with Image.open(path) as im:
        grey = im.convert("L")
        return [(x, y) for y in range(grey.height) for x in range(grey.width) if grey.getpixel((x, y)) < 200]


def view_alone(folder, ctx):
    """views.vqs's first diagram is a 720 x 480 sheet with a circle in its middle; its view
    "North" is the strip along the sheet's left edge. The diagram's picture shows the
    sheet and the circle (dark pixels in the middle); the view's picture only the left
    edge with the ends of the top and bottom edges: a tall, narrow outline whose every
    dark pixel lies on its left, top or bottom side (no circle, nothing right of it)."""
    whole = dark_pixels(os.path.join(folder, "views_Diagram 1.png"))
    view = dark_pixels(os.path.join(folder, "views_Diagram 1_North.png"))
    if not any(abs(x - 600) < 40 and abs(y - 600) > 200 for x, y in whole):
        return fail("the diagram's picture shows no circle")
    if not view:
        return fail("the view's picture is blank")
    left, top = min(x for x, _ in view), min(y for _, y in view)
    right, bottom = max(x for x, _ in view), max(y for _, y in view)
    inside = [(x, y) for x, y in view if x - left > 4 and y - top > 4 and bottom - y > 4]
    if bottom - top < 3 * (right - left) or inside:
        return fail("the view's picture: outline %r, %d dark pixels off its sides (first %r)" %
                    ((left, top, right, bottom), len(inside), inside[:3]))
    return True


def row_form_items(path, ctx):
    """The saved XmlContent (UTF-16LE, read by xmllint and xml.etree): under the root
    E2EScene, SceneViews/DiagramBody/Thumbnail holds DiagramDescription "Looking north"
    and Diagram, whose diagramSvg is the diagram's SVG (its 600 x 400 view box and frame)."""
    import subprocess
    import xml.etree.ElementTree as ET
    if not os.path.isfile(path):
        return fail(path + " was not written")
    text = open(path, "rb").read().decode("utf-16-le")
    r = subprocess.run(["xmllint", "--noout", "-"], input=text.encode("utf-8"), capture_output=True)
    if r.returncode != 0:
        return fail(path + " is not well formed: " + r.stderr.decode("utf-8", "replace"))
    root = ET.fromstring(text.encode("utf-8"))
    row = root.find("SceneViews/DiagramBody/Thumbnail")
    svg_text = row.findtext("Diagram/diagramSvg") if row is not None else None
    try:
        svg = ET.fromstring(svg_text or "")
    except ET.ParseError:
        svg = None
    checks = [("the root", root.tag == "E2EScene"),
              ("the description", row is not None and row.findtext("DiagramDescription") == "Looking north"),
              ("the diagram", svg is not None and svg.get("viewBox") == "0 0 600 400" and
               len(svg.findall("{http://www.w3.org/2000/svg}rect")) == 1)]
    failed = [name for name, ok in checks if not ok]
    return fail("%s: wrong or missing: %s (%s...)" % (path, ", ".join(failed), text[:600])) if failed else True


def all_of(*checks):
    def check(path, ctx):
        return all(c(path, ctx) for c in checks)
    return check


def icon_of(width, height, colour):
    """The saved case holds a width x height bitmap (a packed DIB inside its archives)
    whose corner and middle have that colour (each channel within 40)."""
    heads = [struct.pack("<iii", 40, width, h) for h in (height, -height)]

    def check(path, ctx):
        from PIL import Image
        for blob in case_blobs(path):
            for m in re.finditer(b"|".join(re.escape(h) for h in heads), blob):
                dib = blob[m.start():]
                bits, used = struct.unpack_from("<H", dib, 14)[0], struct.unpack_from("<I", dib, 32)[0]
                colours = used or (1 << bits if bits <= 8 else 0)
                bmp = b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + 40 + 4 * colours) + dib
                try:
                    im = Image.open(io.BytesIO(bmp)).convert("RGB")
                except OSError:
                    continue
                seen = [im.getpixel((1, 1)), im.getpixel((width // 2, height // 2))]
                if all(all(abs(a - b) <= 40 for a, b in zip(p, colour)) for p in seen):
                    return True
                return fail("%s: icon of colours %r, expected %r" % (path, seen, colour))
        return fail("%s holds no %d x %d icon" % (path, width, height))
    return check


def rows(cases):
    row = cases.row
    return [
        # With ExportOnSave on, Ctrl+S writes the picture of the first diagram's view
        # "North" showing only the view's rectangle of the diagram.
        row("export_on_save_view_picture_shows_view", ["{d}/views.vqs"], 0, setup=export_on_save,
            actions=[("key_saves", "ctrl+s", "views.vqs"), ("wait_glob", "images/views_Diagram 2.png")],
            outputs=[("images", all_of(pictures(["views_Diagram 1.png", "views_Diagram 1_North.png",
                                                 "views_Diagram 2.png"]), view_alone))]),
        # A picture copied by another program (64 x 48, green) becomes the drawing's icon
        # through "iconpaste" at the drawing command prompt; Ctrl+S keeps it in the case.
        row("icon_pasted_from_clipboard_and_saved", ["{d}/symbol.vqs"], 0, setup=clipboard_picture,
            actions=[cases.prompt("Enter drawing command", "iconpaste", None),
                     ("answer", "Vistrel - Error", ["return"], False), ("key_saves", "ctrl+s", "symbol.vqs")],
            outputs=[("symbol.vqs", icon_of(64, 48, (0x20, 0xC0, 0x40)))]),
        # Save As with a ".xml" name writes the items of the form's rows at their row
        # paths under the form's XML path: the description typed on the form and the
        # picture item's diagram (its SVG in a CDATA section).
        row("save_as_xml_writes_row_form_items", ["{d}/sceneviews.vqs"], 0,
            actions=[cases.key("ctrl+shift+s"), file_dialog(FILE_DIALOG, "saved.xml", "save"), wait_file("saved.xml"),
                     window("sceneviews.vqs - Vistrel")],
            outputs=[("saved.xml", row_form_items), ("sceneviews.vqs", "unchanged")]),
    ]
