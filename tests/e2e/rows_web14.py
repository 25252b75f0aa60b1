"""Rows of the web editor's page commands reached from the case window's ribbon: a drawn
row of parking stalls turned to the other side of its curb and given a wider line in the
page's Properties form, and a drawing erased by Erase & Start Over; each case saved and its
stored SVG read back (python3-olefile, xml.etree)."""
import math

from rows_web13 import PARKING, agents, diagram, line_ends, role
from rows_webeditor import DRAW_TAB, RECTANGLE_BUTTON, click
from rows_webeditor4 import CIRCLE_BUTTON, SHAPE_TAB
from rows_webeditor6 import MANAGE_TAB
from rows_webeditor7 import fail

# SHAPE tab buttons and the MANAGE tab's Erase & Start Over in the row's 1600 x 1000 screen.
CHANGE_ORIENTATION = ("window", 561, 42)
PROPERTIES = ("window", 860, 42)
ERASE_AND_START_OVER = ("window", 76, 63)


def matrix(text):
    """The six numbers of a transform that is one matrix(...)."""
    if not text or not text.startswith("matrix(") or not text.endswith(")"):
        return None
    v = [float(x) for x in text[7:-1].replace(",", " ").split()]
    return v if len(v) == 6 else None


def side(a, b, p):
    """How far p lies left (positive) or right of the line a-b."""
    return ((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) / math.hypot(b[0] - a[0], b[1] - a[1])


def stalls_turned(path, ctx):
    """The stalls' transform maps every corner of their drawing to the mirror point across
    the curb line (the other side, as far from it), and their lines are 3 wide."""
    root = diagram(path, "parkingStalls")
    if root is None:
        return fail(path + " stores no parking stalls")
    g = agents(root, "parkingStalls")[0]
    m = matrix(g.get("transform"))
    if not m:
        return fail("the stalls' transform is %r" % g.get("transform"))
    a, b = line_ends(role(g, "core"))
    drawn = role(g, "drawPath")
    v = [float(x) for x in drawn.get("d").replace("M", " ").replace("L", " ").split()]
    for p in zip(v[0::2], v[1::2]):
        q = (m[0] * p[0] + m[2] * p[1] + m[4], m[1] * p[0] + m[3] * p[1] + m[5])
        s, t = side(a, b, p), side(a, b, q)
        if abs(s + t) > 0.05:
            return fail("%r goes to %r, not across the curb %r-%r" % (p, q, a, b))
    if drawn.get("stroke-width") != "3":
        return fail("the stalls' line width is %r" % drawn.get("stroke-width"))
    return True


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    save = key("ctrl+s", "file:case.vqs")
    return [
        # The Properties form opens with the line width chosen: 3 typed, Return takes it.
        row("web14_stalls_turned_and_restyled", open_case, 0,
            actions=[click(DRAW_TAB), click(PARKING), drag((0.1, 0.3), (0.8, 0.35)), key("ctrl+a"),
                     click(SHAPE_TAB), click(CHANGE_ORIENTATION, then="canvas"), click(PROPERTIES),
                     ("type_focused", "3", ["return"], "canvas"), save],
            outputs=[("case.vqs", stalls_turned)]),
        row("web14_erased_and_started_over", open_case, 0,
            actions=[click(DRAW_TAB), click(RECTANGLE_BUTTON), drag((0.3, 0.3), (0.6, 0.6)),
                     click(MANAGE_TAB), click(ERASE_AND_START_OVER, then="canvas"),
                     click(DRAW_TAB), click(CIRCLE_BUTTON), drag((0.5, 0.7), (0.6, 0.8)), save],
            outputs=[("case.vqs", "svg_holds:<circle cx="), ("case.vqs", "svg_holds:-<rect ")]),
    ]
