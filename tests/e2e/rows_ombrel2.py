"""Rows of the rendering library's text: a user opens a case whose diagram holds a text box
of two lines and a turned rectangle labelled on a yellow background; the program converts
it as the case opens and the save stores the SVG. xml.etree finds one text element per
line in order, the turn in the label's transform and the background behind its line, and
rsvg-convert draws the words where they stand."""
import io
import re
import sqlite3
import subprocess
import xml.etree.ElementTree as ET

import rows_ombrel
import rows_webeditor5
from rows_frame import FILE_DIALOG, file_dialog, wait_file

SVG = rows_ombrel.SVG
bad = rows_ombrel.bad


def lines_of(block):
    """The texts of a text block group, no-break spaces as blanks."""
    return [(t.text or "").replace("\u00a0", " ") for t in block.findall(SVG + "text")]


def text_block(element):
    """The element's text block child (agent "text")."""
    for c in element:
        if c.get("jqv-agent") == "text":
            return c
    return None


def render(svg_text):
    """The SVG drawn by rsvg-convert, as an RGB picture (Pillow)."""
    from PIL import Image
    r = subprocess.run(["rsvg-convert", "-w", "800", "-b", "white"], input=svg_text.encode("utf-8"),
                       capture_output=True)
    if r.returncode != 0:
        raise AssertionError("rsvg-convert refused the SVG: %s" % r.stderr.decode("utf-8", "replace"))
    return Image.open(io.BytesIO(r.stdout)).convert("RGB")


def without_texts(root):
    """The document text with every text block group removed."""
    ET.register_namespace("", SVG[1:-1])
    ET.register_namespace("xlink", "http://www.w3.org/1999/xlink")
    parents = {c: p for p in root.iter() for c in p}
    for e in [e for e in root.iter() if e.get("jqv-agent") == "text"]:
        parents[e].remove(e)
    return ET.tostring(root, encoding="unicode")


def yellow(p):
    return p[0] > 200 and p[1] > 200 and p[2] < 80


def dark(p):
    return max(p) < 110


def texts_written(path, ctx):
    svgs = [s for s in rows_ombrel.stored_svgs(path) if 'diagramVersion="11"' in s]
    if not svgs:
        return bad(path + " holds no converted diagram")
    svg = svgs[0]
    if re.search(r'="[^"]*\bnan\b', svg, re.I):
        return bad("the converted diagram holds nan")
    try:
        found = rows_ombrel.agents(svg)
    except ET.ParseError as e:
        return bad("the stored diagram does not parse: %s" % e)
    ok = True

    # The text box: one text element per line, in order, later lines lower (the final
    # pass drops the measured lengths).
    boxes = [e for a, e in found if a == "cluster" and any(c.get("jqv-agent") == "textBox" for c in e)]
    block = text_block(boxes[0]) if boxes else None
    if block is None:
        ok = bad("no text box with a text block:\n" + svg)
    else:
        texts = block.findall(SVG + "text")
        if lines_of(block) != ["Driver side", "Rear bumper"]:
            ok = bad("the text box's lines are %r" % lines_of(block))
        elif not rows_ombrel.number(texts[1].get("y")) > rows_ombrel.number(texts[0].get("y")):
            ok = bad("the second line is not below the first (flipped y %s, %s)" %
                     (texts[0].get("y"), texts[1].get("y")))

    # The turned label: turned back by the rectangle's 0.5 radians, its background first.
    labels = [e for a, e in found if a == "cluster" and "Turned label" in rows_ombrel.texts_of(e)]
    label = text_block(labels[0]) if labels else None
    if label is None:
        return bad("no cluster holding the turned label:\n" + svg)
    turn = re.search(r"rotate\(\s*(-?[\d.]+)", label.get("transform", ""))
    if not turn or abs(float(turn.group(1)) + 28.65) > 0.06:
        ok = bad("the label's transform is %r, not a turn of -28.65 degrees" % label.get("transform"))
    children = [c for c in label if c.tag in (SVG + "rect", SVG + "text")]
    if not children or children[0].tag != SVG + "rect" or children[0].get("fill", "").upper() != "#FFFF00":
        ok = bad("the label's first element is not its yellow background: %r" %
                 [(c.tag, c.attrib) for c in children])
    elif not (rows_ombrel.number(children[0].get("width")) > 0 and rows_ombrel.number(children[0].get("height")) > 0):
        ok = bad("the background has no area: %r" % children[0].attrib)
    if not ok:
        return False

    # Drawn: the words make ink that the same picture without its text blocks lacks, and
    # the label's words stand dark on its yellow background.
    full = render(svg)
    bare = render(without_texts(ET.fromstring(svg)))
    a, b = full.load(), bare.load()
    w, h = full.size
    changed = sum(1 for y in range(h) for x in range(w) if a[x, y] != b[x, y])
    if changed < 200:
        return bad("the text blocks change only %d pixels of the drawing" % changed)
    spots = [(x, y) for y in range(h) for x in range(w) if yellow(a[x, y])]
    if len(spots) < 300 or any(yellow(b[x, y]) for x, y in spots):
        return bad("no yellow background drawn under the label (%d pixels)" % len(spots))
    x0, x1 = min(x for x, _ in spots), max(x for x, _ in spots)
    y0, y1 = min(y for _, y in spots), max(y for _, y in spots)
    ink = sum(1 for y in range(y0, y1 + 1) for x in range(x0, x1 + 1) if dark(a[x, y]) and not dark(b[x, y]))
    if ink < 50:
        return bad("the label's words draw only %d dark pixels on its background" % ink)
    return True


def template_named(path, ctx):
    """The template library holds the converted template whose SVG names it: a "template"
    element in the root's metadata with the drawing's label and the folder's group."""
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        found = db.execute("SELECT d.templateSvg FROM template t JOIN templateDiagram d ON d.rowid = t.rowid "
                           "WHERE t.source LIKE '%crossing.svg'").fetchall()
    if len(found) != 1:
        return bad("the template library holds %d converted crossing templates" % len(found))
    root = ET.fromstring(found[0][0])
    meta = root.find(SVG + "metadata")
    named = meta.findall(SVG + "template") if meta is not None else []
    if len(named) != 1 or named[0].get("sname") != "Crossing" or named[0].get("sgroup") != "Roads":
        return bad("the template's metadata names it %r" % [t.attrib for t in named])
    return True


def rows(cases):
    row = cases.row
    return [
        rows_ombrel.converted_case_row(cases, "ombrel_text_lines_converted", "texts.vqs", texts_written),
        # A legacy template in a template folder of the user's: the library's SVG of it names
        # the template and its group (the save closes the converted template cleanly).
        row("ombrel_template_names_itself", ["{d}/roads/crossing.qlpt"], 0, forbid=[rows_webeditor5.MISSING],
            setup=rows_webeditor5.template_folder,
            actions=[("window_key", "ctrl+s"), file_dialog(FILE_DIALOG, "roads/crossing.svg", "save"),
                     wait_file("roads/crossing.svg")],
            outputs=[rows_webeditor5.CONVERTED, ("data/System/Templates/DB/svgTemplates.db", template_named)]),
    ]
