"""Rows of the web editor's street, structure and remaining drawing tools: each tool is
chosen on the case window's DRAW tab and used on the diagram with the mouse, the case is
saved, and xml.etree reads the stored SVG back (python3-olefile) and checks each shape's
geometry on its own: corners, bars and stalls counted, widths and radii measured."""
import html
import json
import math
import re
import xml.etree.ElementTree as ET

from rows_web9 import CAPTURE_AREA, VIEW_TAKEN, VIEWS_TAB
from rows_webeditor import DRAW_TAB, click
from rows_webeditor4 import TEXT_BOX_BUTTON
from rows_webeditor7 import fail, stored_svgs

# DRAW tab buttons in the row's 1600 x 1000 screen.
STRAIGHT = ("window", 440, 42)
ROUNDABOUT = ("window", 445, 63)
CURVED = ("window", 435, 85)
CLOSED_STREET = ("window", 530, 42)
CROSSWALK = ("window", 535, 63)
PARKING = ("window", 545, 85)
STRIPE = ("window", 620, 42)
STRIPE_ERASER = ("window", 630, 63)
STRUCTURE = ("window", 735, 42)
MEASURED_STRUCTURE = ("window", 760, 63)
STAIRS = ("window", 725, 85)
COUNTER_TOP = ("window", 865, 42)
CONNECTED_LINES = ("window", 975, 85)
CLOSED_SHAPE = ("window", 1145, 63)
CALLOUT = ("window", 1360, 63)
SELECT = ("window", 108, 41)
LASSO_ZOOM = ("window", 356, 63)
INCREASE_TEXT = ("window", 1448, 41)
INCREASE_TEXT_ENABLED = ("ribbon_click", 1448, 41, None, "canvas")

SVG = "{http://www.w3.org/2000/svg}"
# The page's drawing scale and the settings' defaults it draws with.
FOOT = 5.0
LANE, STALL_WIDTH, STALL_LENGTH, BAR, BAR_GAP = 10 * FOOT, 8.5 * FOOT, 18 * FOOT, 1 * FOOT, 1.5 * FOOT


def numbers(text):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?", text or "")]


def points(d):
    """The corners of an "M x y L x y ..." path."""
    v = numbers(d)
    return list(zip(v[0::2], v[1::2]))


def dist(p, q):
    return math.hypot(q[0] - p[0], q[1] - p[1])


def line_ends(el):
    return (float(el.get("x1")), float(el.get("y1"))), (float(el.get("x2")), float(el.get("y2")))


def agents(root, agent):
    return [el for el in root.iter() if el.get("jqv-agent") == agent]


def role(el, name):
    return next((c for c in el if c.get("jqv-role") == name), None)


def diagram(path, *needed):
    """The stored diagram that holds every agent needed, parsed."""
    for text in stored_svgs(path):
        try:
            root = ET.fromstring(text)
        except ET.ParseError:
            continue
        if all(agents(root, a) for a in needed):
            return root
    return None


def check_all(path, needed, checks):
    root = diagram(path, *needed)
    if root is None:
        return fail("%s stores no diagram holding %s" % (path, ", ".join(needed)))
    for check in checks:
        problem = check(root)
        if problem:
            return fail("%s: %s" % (path, problem))
    return True


def near(a, b, tolerance=0.1):
    return abs(a - b) <= tolerance


# ---- lines and callouts -----------------------------------------------------------------

def open_and_closed_lines(root):
    line = agents(root, "polyArc")[0]
    corners = points(line.get("d"))
    if len(corners) != 4 or "Z" in line.get("d"):
        return "the connected lines run through %r" % (line.get("d"),)
    shape = agents(root, "closedPolyArc")[0]
    if len(points(shape.get("d"))) != 3 or not shape.get("d").rstrip().endswith("Z"):
        return "the closed shape is %r" % (shape.get("d"),)
    return None


def callout(root):
    g = agents(root, "callout")[0]
    text = g.find(SVG + "text")
    if text is None or text.text != "Glass at curb":
        return "the callout says %r" % (None if text is None else text.text)
    start, tip = line_ends(g.find(SVG + "line"))
    head = points(agents(g, "terminator")[0].get("d"))
    # The arrowhead's point is the line's end, where the drag began.
    if dist(head[0], tip) > 0.01 or dist(start, tip) < 50:
        return "the arrow points at %r, the line runs %r to %r" % (head[0], start, tip)
    return None


# ---- street tools -------------------------------------------------------------------------

def straight_and_curved(root):
    for street in agents(root, "street"):
        kind = street.find(SVG + "metadata").get("stool")
        edges = [c for c in street if c.get("jqv-role") == "edge"]
        core = role(street, "core").get("d")
        if kind == "straight":
            (a, b), (p, q) = points(core), points(edges[0].get("d"))
            # Each edge is the centre line moved a lane's width sideways.
            cross = abs((b[0] - a[0]) * (p[1] - a[1]) - (b[1] - a[1]) * (p[0] - a[0])) / dist(a, b)
            if not near(cross, LANE, 0.05) or not near(dist(p, q), dist(a, b), 0.05):
                return "the straight street's edge lies %.2f from its centre" % cross
        elif kind in ("curved", "roundabout"):
            radii = [numbers(e.get("d"))[2] for e in edges]
            centre = numbers(core)[2]
            if not (near(radii[0] - centre, LANE, 0.02) and near(centre - radii[1], LANE, 0.02)):
                return "the %s street's radii are %r about %r" % (kind, radii, centre)
        elif kind == "closed":
            rx, ry = numbers(core)[2:4]
            outer = numbers(edges[0].get("d"))[2:4]
            if not (near(outer[0] - rx, LANE, 0.02) and near(outer[1] - ry, LANE, 0.02)):
                return "the closed street's edge %r is not a lane outside %r" % (outer, (rx, ry))
    kinds = sorted(s.find(SVG + "metadata").get("stool") for s in agents(root, "street"))
    return None if kinds == ["closed", "curved", "roundabout", "straight"] else "streets drawn: %r" % kinds


def crosswalk(root):
    g = agents(root, "crosswalk")[0]
    a, b = line_ends(role(g, "core"))
    bars = role(g, "crosswalkStripes").findall(SVG + "rect")
    starts = [float(r.get("x")) for r in bars]
    length = dist(a, b)
    # Bars 1 ft wide every 2.5 ft, the same room left at both ends of the axis.
    wanted = int((length - BAR) // (BAR + BAR_GAP)) + 1
    x0 = (a[0] + b[0]) / 2 - length / 2
    free_start, free_end = starts[0] - x0, x0 + length - (starts[-1] + BAR)
    if len(bars) not in (wanted, wanted - 1) or any(not near(q - p, BAR + BAR_GAP, 0.02) for p, q in zip(starts, starts[1:])):
        return "%d bars at %r along %.1f" % (len(bars), starts, length)
    if not near(free_start, free_end, 0.05):
        return "the bars leave %.2f and %.2f free at the ends" % (free_start, free_end)
    return None


def parking(root):
    g = agents(root, "parkingStalls")[0]
    a, b = line_ends(role(g, "core"))
    segments = [points(s) for s in re.findall(r"M[^M]+", role(g, "drawPath").get("d"))]
    separators = segments[1:]
    if len(separators) != int(dist(a, b) // STALL_WIDTH) + 1:
        return "%d separators along %.1f" % (len(separators), dist(a, b))
    for i, (p, q) in enumerate(separators):
        if not near(dist(p, q), STALL_LENGTH, 0.05) or not near(dist(a, p), i * STALL_WIDTH, 0.05):
            return "separator %d runs %r to %r" % (i, p, q)
    return None


# ---- stripes and the eraser ---------------------------------------------------------------

def stripe_erased(root):
    pieces = sorted(line_ends(role(g, "visibleCore")) for g in agents(root, "freeStripe"))
    if len(pieces) != 2:
        return "%d free stripes after erasing" % len(pieces)
    (a, b), (c, d) = pieces
    # Both pieces lie on one line, with the erased gap between them.
    if not (near(a[1], b[1], 0.5) and near(c[1], d[1], 0.5) and near(a[1], c[1], 0.5)) or c[0] - b[0] < 20:
        return "the stripe's pieces are %r" % (pieces,)
    street_stripes = [s for s in agents(root, "stripe")]
    if len(street_stripes) != 2:
        return "the street's stripe is in %d pieces" % len(street_stripes)
    return None


# ---- structure tools ----------------------------------------------------------------------

def structures(root):
    plain = measured = None
    for g in agents(root, "structure"):
        if g.find(SVG + "metadata") is not None:
            measured = g
        else:
            plain = g
    if plain is None or measured is None:
        return "a structure and a measured structure are not both there"
    corners = points(agents(plain, "structureCore")[0].get("d"))
    if len(corners) != 4:
        return "the structure has the corners %r" % (corners,)
    walls = points(agents(measured, "structureCore")[0].get("d"))
    labels = [float(t.text) for t in measured.findall(SVG + "text")]
    lengths = [dist(p, walls[(i + 1) % len(walls)]) for i, p in enumerate(walls)]
    if len(labels) != len(lengths) or any(not near(l, m, 0.06) for l, m in zip(labels, lengths)):
        return "the walls measure %r, their labels say %r" % (lengths, labels)
    return None


def stairs_and_counter(root):
    stairs = agents(root, "stairs")[0]
    box = stairs.find(SVG + "rect")
    w, h = float(box.get("width")), float(box.get("height"))
    treads = re.findall(r"M", stairs.findall(SVG + "path")[0].get("d"))
    run = max(w, h)
    if len(treads) != math.ceil(run / FOOT - 0.002) - 1:
        return "%d treads over %.1f" % (len(treads), run)
    counter = agents(root, "counterTop")[0]
    a, b = line_ends(role(counter, "core"))
    outline = points(counter.findall(SVG + "path")[0].get("d"))
    far = outline[2]
    depth = abs((b[0] - a[0]) * (far[1] - a[1]) - (b[1] - a[1]) * (far[0] - a[0])) / dist(a, b)
    return None if near(depth, 2 * FOOT, 0.05) else "the counter top is %.2f deep" % depth


# ---- box selection, text sizes and lasso zoom -----------------------------------------------

def text_larger(path, ctx):
    for text in stored_svgs(path):
        for t in ET.fromstring(text).iter(SVG + "text"):
            if t.text == "Skid marks 12":
                return True if t.get("font-size") == "20" else fail("the text's size is %r" % t.get("font-size"))
    return fail(path + " stores no diagram with the typed text")


def lasso_view(path, ctx):
    """The view captured after the lasso zoom starts at the box's top left corner (a
    quarter of the diagram's width and height), holds the box (a quarter of each) and is
    filled by it along one side."""
    for text in stored_svgs(path):
        m = re.search(r'<metadata id="korrinViews">([^<]*)</metadata>', text)
        if not m:
            continue
        box = numbers(ET.fromstring(text).get("viewBox"))
        w, h = box[2] / 4, box[3] / 4
        r = json.loads(html.unescape(m.group(1)))[0]["viewRect"]
        if not (near(r["left"], w, 3) and near(r["top"], h, 3)):
            return fail("the view starts at %r for a box at %r" % (r, (w, h)))
        if r["width"] < w - 3 or r["height"] < h - 3 or (r["width"] > 1.1 * w and r["height"] > 1.1 * h):
            return fail("the view %r does not fit the box %r" % (r, (w, h)))
        return True
    return fail(path + " holds no views")


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    save = key("ctrl+s", "file:case.vqs")

    def tool(button):
        return [click(DRAW_TAB), click(button)]

    return [
        # A text box placed (and so selected), the selection dropped by a click beside it,
        # then taken again by Select's box; Increase Text makes it 16 to 20. The page
        # enables Increase Text once it has taken the box's drag: the click waits for it.
        row("web13_box_selected_text_larger", open_case, 0,
            actions=[click(DRAW_TAB), click(TEXT_BOX_BUTTON), drag((0.2, 0.2), (0.6, 0.3)),
                     ("type_focused", "Skid marks 12", ["return"], "canvas"), click((0.5, 0.8), then="canvas"),
                     click(SELECT), drag((0.1, 0.1), (0.9, 0.5)), INCREASE_TEXT_ENABLED, save],
            outputs=[("case.vqs", text_larger)]),
        row("web13_lasso_zoom_view_captured", open_case, 0,
            actions=tool(LASSO_ZOOM) + [drag((0.25, 0.25), (0.5, 0.5)), click(VIEWS_TAB), CAPTURE_AREA, VIEW_TAKEN, save],
            outputs=[("case.vqs", lasso_view)]),
        # Corners by a drag and a click, ended by a double click; the callout's note typed.
        row("web13_lines_and_callout_drawn", open_case, 0,
            actions=tool(CONNECTED_LINES) + [drag((0.1, 0.1), (0.4, 0.1)), click([(0.4, 0.3), (0.2, 0.4)], then="canvas"),
                                             click((0.2, 0.4), count=2, then="canvas")]
                    + tool(CLOSED_SHAPE) + [drag((0.5, 0.1), (0.9, 0.1)), click((0.7, 0.4), count=2, then="canvas")]
                    + tool(CALLOUT) + [drag((0.3, 0.7), (0.6, 0.8)), ("type_focused", "Glass at curb", ["return"], "canvas"),
                                       save],
            outputs=[("case.vqs", lambda p, ctx: check_all(p, ["polyArc", "closedPolyArc", "callout"],
                                                           [open_and_closed_lines, callout]))]),
        row("web13_streets_drawn", open_case, 0,
            actions=tool(STRAIGHT) + [drag((0.1, 0.15), (0.45, 0.15))]
                    + tool(CURVED) + [drag((0.55, 0.15), (0.9, 0.15))]
                    + tool(ROUNDABOUT) + [drag((0.25, 0.6), (0.35, 0.6))]
                    + tool(CLOSED_STREET) + [drag((0.55, 0.45), (0.95, 0.95))] + [save],
            outputs=[("case.vqs", lambda p, ctx: check_all(p, ["street"], [straight_and_curved]))]),
        row("web13_crosswalk_and_stalls_drawn", open_case, 0,
            actions=tool(CROSSWALK) + [drag((0.1, 0.2), (0.45, 0.35))]
                    + tool(PARKING) + [drag((0.1, 0.6), (0.8, 0.65)), save],
            outputs=[("case.vqs", lambda p, ctx: check_all(p, ["crosswalk", "parkingStalls"], [crosswalk, parking]))]),
        # A stripe and a straight street, both cut by one drag of the stripe eraser.
        row("web13_stripe_erased", open_case, 0,
            actions=tool(STRIPE) + [drag((0.1, 0.2), (0.9, 0.2))]
                    + tool(STRAIGHT) + [drag((0.1, 0.6), (0.9, 0.6))]
                    + tool(STRIPE_ERASER) + [drag((0.45, 0.1), (0.55, 0.7)), save],
            outputs=[("case.vqs", lambda p, ctx: check_all(p, ["freeStripe", "street"], [stripe_erased]))]),
        # A structure closed by a click on its first corner; a measured one ended by a
        # double click; stairs and a counter top dragged.
        row("web13_structure_tools_drawn", open_case, 0,
            actions=tool(STRUCTURE) + [drag((0.1, 0.1), (0.4, 0.1)), click([(0.4, 0.4), (0.1, 0.4), (0.1, 0.1)], then="canvas")]
                    + tool(MEASURED_STRUCTURE) + [drag((0.5, 0.1), (0.9, 0.1)), click((0.7, 0.45), count=2, then="canvas")]
                    + tool(STAIRS) + [drag((0.1, 0.6), (0.4, 0.75))]
                    + tool(COUNTER_TOP) + [drag((0.5, 0.7), (0.9, 0.7)), save],
            outputs=[("case.vqs", lambda p, ctx: check_all(p, ["structure", "stairs", "counterTop"],
                                                           [structures, stairs_and_counter]))]),
    ]
