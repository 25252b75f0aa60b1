"""Rows of the web editor's SHAPE tab drop-downs and DRAW tab tools: two rectangles
aligned on their left edges through the Align drop-down, a rectangle turned through the
Rotate drop-down, an arc, a dimension line and a measuring tape dragged; each saved into the case, whose
stored SVG python3-olefile and xml.etree read back."""
import glob
import os
import re
import subprocess
import xml.etree.ElementTree as ET

from blobs import case_blobs
from rows_webeditor import DRAW_TAB, click
from rows_webeditor4 import SHAPE_TAB

# The SHAPE tab's Rotate and Align drop-downs (captions) in the row's 1600 x 1000 screen.
ROTATE_MENU = (423, 74)
ALIGN_MENU = (474, 74)
# The DRAW tab's Arc and Dimension Line buttons.
ARC_BUTTON = ("window", 940, 64)
DIMENSION_BUTTON = ("window", 1260, 42)
TAPE_BUTTON = ("window", 1260, 64)
SVG = "{http://www.w3.org/2000/svg}"


def fail(message):
    print("FAIL: " + message)
    return False


def stored_svgs(path):
    texts = (b.decode("utf-16-le", "replace") for b in case_blobs(path))
    return [m.group(0) for t in texts for m in re.finditer(r"<svg[\s>].*?</svg>", t, re.S)]


def lefts_aligned(path, ctx):
    """Both rectangles of the stored diagram start at the same x once their own
    translations are applied, and one of them was moved."""
    for text in stored_svgs(path):
        try:
            root = ET.fromstring(text)
        except ET.ParseError:
            continue
        rects = root.findall(".//" + SVG + "rect")
        if len(rects) != 2:
            continue
        lefts, moved = [], False
        for r in rects:
            m = re.match(r"translate\(\s*(-?[\d.]+)", r.get("transform") or "")
            moved |= m is not None
            lefts.append(float(r.get("x")) + (float(m.group(1)) if m else 0.0))
        if moved and abs(lefts[0] - lefts[1]) < 1:
            return True
        return fail("%s: the rectangles start at %r (moved: %s)" % (path, lefts, moved))
    return fail(path + " stores no diagram with two rectangles")


def arc_and_dimension(path, ctx):
    """A quarter-circle arc path, and a dimension group: its line, two end ticks and the
    length as text."""
    for text in stored_svgs(path):
        try:
            root = ET.fromstring(text)
        except ET.ParseError:
            continue
        arcs = [p for p in root.iter(SVG + "path") if re.match(r"M [\d.]+ [\d.]+ A ([\d.]+) \1 0 0 1 ", p.get("d", ""))]
        dims = [g for g in root.iter(SVG + "g") if len(g.findall(SVG + "line")) == 3 and g.find(SVG + "text") is not None]
        if arcs and dims:
            length = float(dims[0].find(SVG + "text").text)
            x1, y1, x2, y2 = (float(dims[0].find(SVG + "line").get(k)) for k in ("x1", "y1", "x2", "y2"))
            if abs(length - ((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5) < 0.1:
                return True
            return fail("%s: the dimension says %s for its line %r" % (path, length, (x1, y1, x2, y2)))
    return fail(path + " stores no diagram with an arc and a dimension line")


def view_keeps_shape(path, ctx):
    """The picture of the form's wide (5 to 1) view holds the 3 to 2 diagram centred with
    its own shape: its lines (the diagram's rectangle) stay in the middle part of the
    picture, where a stretched drawing would reach both ends."""
    from PIL import Image
    out = path + "-img"
    subprocess.run(["pdfimages", "-png", path, out], check=True)
    for name in sorted(glob.glob(out + "-*.png")):
        img = Image.open(name).convert("L")
        w, h = img.size
        if h == 0 or not 4.5 <= w / h <= 5.5 or w < 100:
            continue
        # The picture is small and its thin lines light: "dark" is below the white paper.
        px = img.load()
        xs = [x for x in range(w) for y in range(h) if px[x, y] < 253]
        if not xs:
            return fail(name + ": the view's picture is blank")
        if min(xs) > 0.25 * w and max(xs) < 0.75 * w:
            return True
        return fail("%s: the drawing spans x %d to %d of %d" % (name, min(xs), max(xs), w))
    return fail(path + " holds no picture of the 5 to 1 view")


def tape(path, ctx):
    """A tape group: its line, a tick every 10 units of it (one path) and its length."""
    for text in stored_svgs(path):
        try:
            root = ET.fromstring(text)
        except ET.ParseError:
            continue
        for g in root.iter(SVG + "g"):
            line, ticks, label = g.find(SVG + "line"), g.find(SVG + "path"), g.find(SVG + "text")
            if line is None or ticks is None or label is None:
                continue
            x1, y1, x2, y2 = (float(line.get(k)) for k in ("x1", "y1", "x2", "y2"))
            length = ((x2 - x1) ** 2 + (y2 - y1) ** 2) ** 0.5
            count = ticks.get("d", "").count("M ")
            if abs(float(label.text) - length) < 0.1 and count == int(length // 10) + 1:
                return True
            return fail("%s: a tape of %.1f says %s with %d ticks" % (path, length, label.text, count))
    return fail(path + " stores no diagram with a tape")


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    save = key("ctrl+s", "file:case.vqs")
    rectangle = [key("alt+r"), drag((0.3, 0.3), (0.6, 0.6))]
    return [
        # Left, the drop-down's first item.
        row("webeditor_aligned_from_dropdown", open_case, 0,
            actions=rectangle + [key("alt+r"), drag((0.5, 0.5), (0.7, 0.8)), key("ctrl+a"), click(SHAPE_TAB),
                                 ("ribbon_click",) + ALIGN_MENU + (["down", "return"],), save],
            outputs=[("case.vqs", lefts_aligned)]),
        # Left 45°, the fifth item (after Right 10°, 45° and 90°).
        row("webeditor_rotated_from_dropdown", open_case, 0,
            actions=rectangle + [key("ctrl+a"), click(SHAPE_TAB),
                                 ("ribbon_click",) + ROTATE_MENU + (["down"] * 5 + ["return"],), save],
            outputs=[("case.vqs", 'svg_holds:transform="rotate(45 ')]),
        row("createpdf_form_view_keeps_shape", ["createpdf", "{d}/rows.vqs", "{d}/rows.pdf"], 0,
            outputs=[("rows.pdf", view_keeps_shape)]),
        row("webeditor_arc_and_dimension_drawn", open_case, 0,
            actions=[click(DRAW_TAB), click(ARC_BUTTON), drag((0.2, 0.3), (0.5, 0.3)),
                     click(DIMENSION_BUTTON), drag((0.2, 0.7), (0.6, 0.8)), save],
            outputs=[("case.vqs", arc_and_dimension)]),
        row("webeditor_measuring_tape_drawn", open_case, 0,
            actions=[click(DRAW_TAB), click(TAPE_BUTTON), drag((0.2, 0.4), (0.7, 0.5)), save],
            outputs=[("case.vqs", tape)]),
    ]
