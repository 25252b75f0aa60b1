"""Printed forms and their diagrams, continued: a view captured in the web editor reaches
the view item of the form that shows the diagram (the saved case's implicit XML, written
by the program's batch export, read by xml.etree)."""
import os
import xml.etree.ElementTree as ET

from rows_web9 import CAPTURE_AREA, VIEW_TAKEN, VIEWS_TAB, ZOOM_IN
from rows_webeditor import click
from rows_webeditor5 import fail


def view_reaches_form(path, ctx):
    """The form's view item carries the captured view: key 1 and a zoom rectangle (x, -y,
    width, height) smaller than the 600 x 400 diagram; its diagram keeps the view."""
    out = path + ".xml"
    r = ctx["run"](["exportdossektoxml", path, out])
    try:
        root = ET.parse(out).getroot()
    except (OSError, ET.ParseError) as e:
        return fail("the export of %s (status %d) does not read: %s" % (path, r.returncode, e))
    finally:
        if os.path.exists(out):
            os.remove(out)
    items = [e for e in root.iter("Diagram") if e.get("datatype") == "fiDrView"]
    if len(items) != 1:
        return fail("%d view items with their diagram in %s" % (len(items), path))
    item = items[0]
    zoom = item.get("viewZoomTo", "").split()
    try:
        x, y, width, height = (float(v) for v in zoom)
    except ValueError:
        return fail("the view item's zoom is %r" % item.get("viewZoomTo"))
    svg = item.find("diagramSvg")
    checks = [("view key 1", item.get("viewKey") == "1"),
              ("a part of the diagram", 0 < width < 600 and 0 < height < 400 and x >= 0 and y <= 0),
              ("the diagram keeps the view", svg is not None and '"key":1' in svg.get("views", ""))]
    failed = [name for name, ok in checks if not ok]
    return fail("%s: %s (item %r)" % (path, ", ".join(failed), item.attrib)) if failed else True


def rows(cases):
    return [
        # Zoomed in, Capture Area makes the diagram's first view; the form showing the
        # diagram takes it onto its view item, which the saved case keeps.
        cases.row("webeditor_view_reaches_form_view_item", ["{d}/sceneviews.vqs"], 0,
                  actions=[click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [
                      CAPTURE_AREA, VIEW_TAKEN, ("key_saves", "ctrl+s", "sceneviews.vqs")],
                  outputs=[("sceneviews.vqs", view_reaches_form)]),
    ]
