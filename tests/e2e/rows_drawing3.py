"""Rows where a user draws corner by corner in the case window: a circuit wire by wire on
the "Circuit" layer (the ribbon's Structure button), connected lines click by click from
the sheet's Draw menu, each ended by a click on the start or Enter, and each undone; a
crosswalk fitted across a street and a counter top lengthened by its end handle. The
saved case is read back with python3-olefile: the classes it stores, and the geometry of
the shapes, read from their stored bytes and checked against what python computes from
the saved street and from the user's gesture."""
import math
import struct
import sys
import zlib


def click(at, button=1, count=1, then=None):
    """A click at a point of the sheet (fractions), or at ("window", x, y) pixels of the
    case window, or at each of a list of sheet points in turn; then "canvas" waits until
    the drawing on screen changes (after each click but the first of a list)."""
    return ("click", at, button, count, then)


# The ribbon's Structure button (Home tab) in the case window as the row's screen
# (1600 x 1000) lays it out.
STRUCTURE_BUTTON = ("window", 730, 42)
CORNERS = [(0.3, 0.25), (0.7, 0.25), (0.7, 0.75), (0.3, 0.75)]
# The fixtures' sheet: 28800 x 19200 world units, y up; sheet fractions count from the top.
SHEET = (28800, 19200)


def world(at):
    return at[0] * SHEET[0], (1 - at[1]) * SHEET[1]


# ---- the stored bytes ----------------------------------------------------------------

def stored_blocks(path):
    """The zlib blocks of the case's Contents stream (a diagram keeps its layers packed),
    inflated."""
    import olefile
    with olefile.OleFileIO(path) as ole:
        data = ole.openstream("Contents").read()
    found = []
    for i in range(len(data) - 1):
        if data[i] == 0x78 and data[i + 1] in (0x01, 0x5E, 0x9C, 0xDA):
            try:
                found.append(zlib.decompressobj().decompress(data[i:]))
            except zlib.error:
                pass
    return found


def declared(blob, name, start=0):
    """The offset just past the first declaration of the class from start on (a new
    class tag 0xFFFF, its schema, the 16-bit length of its name and the name): where
    the first object of the class stores its body. None when it is not declared there."""
    tag = len(name).to_bytes(2, "little") + name.encode("ascii")
    i = blob.find(tag, start)
    while i >= 0:
        if i >= 4 and blob[i - 4:i - 2] == b"\xff\xff":
            return i + len(tag)
        i = blob.find(tag, i + 1)
    return None


def read_point(blob, at):
    """A stored point: a flag byte, then two 16-bit (flag 1) or 32-bit coordinates."""
    if blob[at] == 1:
        return struct.unpack_from("<hh", blob, at + 1), at + 5
    return struct.unpack_from("<ii", blob, at + 1), at + 9


def read_line(blob, at):
    """A stored straight line (its schema byte and two points) or arc segment (schema 2:
    the same points, then its arc kind)."""
    a, at = read_point(blob, at + 1)
    b, at = read_point(blob, at)
    return a, b, at


def bad(msg):
    print("FAIL: " + msg, file=sys.stderr)
    return False


def side(p, a, b):
    """The signed distance of p from the line through a and b."""
    dx, dy = b[0] - a[0], b[1] - a[1]
    return ((p[0] - a[0]) * dy - (p[1] - a[1]) * dx) / math.hypot(dx, dy)


def crosswalk_fitted(start, end):
    """The saved crosswalk lies across the saved street: it names the street, its axis
    keeps the direction of the user's drag from start to end, its middle lies on the
    street's axis and its ends stand at equal distances on either side of it."""
    def check(path, ctx):
        for blob in stored_blocks(path):
            cw, st = declared(blob, "cfCrossWalk"), declared(blob, "kStrt")
            if cw is None or st is None:
                continue
            axes = [(declared(blob, n, st), n) for n in ("olArc", "olLn", "olPolyArc")]
            axes = sorted((o, n) for o, n in axes if o is not None)
            if not axes or axes[0][1] == "olPolyArc":
                return bad("%s: no straight street axis after the street" % path)
            s0, s1, _ = read_line(blob, axes[0][0])
            c0, c1, at = read_line(blob, cw + 1)
            street_id, width = struct.unpack_from("<ii", blob, at)
            (x0, y0), (x1, y1) = world(start), world(end)
            want = math.degrees(math.atan2(y1 - y0, x1 - x0)) % 180
            got = math.degrees(math.atan2(c1[1] - c0[1], c1[0] - c0[0])) % 180
            mid = ((c0[0] + c1[0]) / 2, (c0[1] + c1[1]) / 2)
            d0, d1 = side(c0, s0, s1), side(c1, s0, s1)
            print("street %s-%s, crosswalk %s-%s (id %d, width %d): %.2f deg (drag %.2f), middle %.1f off the "
                  "axis, ends %.1f and %.1f" % (s0, s1, c0, c1, street_id, width, got, want, side(mid, s0, s1),
                                                d0, d1))
            if street_id == 0:
                return bad(path + ": the crosswalk names no street")
            if min(abs(got - want), 180 - abs(got - want)) > 1.0:
                return bad("%s: the crosswalk runs at %.2f degrees, the drag at %.2f" % (path, got, want))
            if abs(side(mid, s0, s1)) > 2 or d0 * d1 >= 0 or abs(abs(d0) - abs(d1)) > 2:
                return bad(path + ": the crosswalk is not centred across the street's axis")
            return True
        return bad(path + " stores no crosswalk beside a street")
    return check


def counter_length(want):
    """The saved counter top's first section: its length compared with want ("> n" or
    "= n"), its depth still 2400 and its direction 0."""
    def check(path, ctx):
        for blob in stored_blocks(path):
            at = declared(blob, "kCtrSeg")
            if at is None:
                continue
            length, depth, angle = struct.unpack_from("<ddd", blob, at + 1)
            print("counter section: length %.1f, depth %.1f, angle %.4f" % (length, depth, angle))
            op, n = want.split()
            ok = length > float(n) if op == ">" else abs(length - float(n)) < 0.5
            if not ok or depth != 2400 or angle != 0:
                return bad("%s: the counter section is %.1f long and %.1f deep, expected %s and 2400" % (
                    path, length, depth, want))
            return True
        return bad(path + " stores no counter top")
    return check


def polyline_corners(count):
    """The saved connected lines hold count segments."""
    def check(path, ctx):
        for blob in stored_blocks(path):
            at = declared(blob, "olPolyArc")
            if at is None:
                continue
            (n,) = struct.unpack_from("<H", blob, at + 1)
            return True if n == count else bad("%s: %d segments, expected %d" % (path, n, count))
        return bad(path + " stores no connected lines")
    return check


def rows(cases):
    row, key, menu = cases.row, cases.key, cases.menu
    OPEN_CIRCUIT = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/circuit.vqs"]
    SAVE_CIRCUIT = key("ctrl+s", "file:circuit.vqs")
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    UNDO = key("ctrl+z", "canvas")

    def saved(name, *classes):
        return [(name, "classes:" + ",".join(classes))]

    # On the "Circuit" layer the Structure button draws a circuit: one click a corner, the
    # click on the first corner closes it.
    circuit = [click(STRUCTURE_BUTTON), click(CORNERS + CORNERS[:1], then="canvas")]
    # Four corners and Enter: an open circuit of three wires (the wire on the pointer goes;
    # it lies on the last corner, so nothing changes on screen until the case is saved).
    open_circuit = [click(STRUCTURE_BUTTON), click(CORNERS, then="canvas"), key("return")]
    # Connected Lines, the 14th item of the Draw submenu, one click a corner, Enter ends.
    lines = [menu((0.5, 0.5), ["d"] + ["down"] * 13 + ["return"]), click(CORNERS, then="canvas"),
             key("return", "canvas"), key("escape")]
    # Esc takes the corner placed last back (the pointer rests on it, so the chain on screen
    # stays as it is) and Enter then ends the chain one segment shorter.
    lines_esc = [menu((0.5, 0.5), ["d"] + ["down"] * 13 + ["return"]), click(CORNERS, then="canvas"),
                 key("escape"), key("return", "canvas"), key("escape")]
    # A crosswalk from the Draw menu dragged at a slant across a street drawn left to
    # right (a click on the empty sheet first, so that the right click finds no street).
    street = [key("alt+s"), cases.drag(cases.ACROSS[0], cases.ACROSS[1]), key("escape")]
    slant = ((0.46, 0.3), (0.54, 0.7))
    crosswalk = [click((0.5, 0.15)), menu((0.5, 0.15), ["d", "w"]), cases.drag(*slant)]
    OPEN_COUNTER = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/countertop.vqs"]
    SAVE_COUNTER = key("ctrl+s", "file:countertop.vqs")
    # The counter top runs across the middle of the sheet; its end handle (the arrow at its
    # right end) dragged further right lengthens it.
    counter = [click((0.5, 0.5), then="canvas"), cases.drag((0.75, 0.5), (0.85, 0.5))]
    return [
        row("crosswalk_fitted_across_street", OPEN, 0, actions=street + crosswalk + [SAVE],
            outputs=[("streets.vqs", crosswalk_fitted(*slant))]),
        row("countertop_lengthened", OPEN_COUNTER, 0, actions=counter + [SAVE_COUNTER],
            outputs=[("countertop.vqs", counter_length("> 14500"))]),
        row("countertop_lengthened_undone", OPEN_COUNTER, 0, actions=counter + [key("escape"), UNDO, SAVE_COUNTER],
            outputs=[("countertop.vqs", counter_length("= 14400"))]),
        row("circuit_drawn_corner_by_corner", OPEN_CIRCUIT, 0, actions=circuit + [SAVE_CIRCUIT],
            outputs=saved("circuit.vqs", "kCircuit", "ceWire", "-scStructure", "-seWall")),
        row("circuit_drawn_corner_by_corner_undone", OPEN_CIRCUIT, 0,
            actions=circuit + [key("escape"), UNDO, SAVE_CIRCUIT],
            outputs=saved("circuit.vqs", "-kCircuit", "-ceWire")),
        row("circuit_ended_by_enter", OPEN_CIRCUIT, 0, actions=open_circuit + [key("escape"), SAVE_CIRCUIT],
            outputs=saved("circuit.vqs", "kCircuit", "ceWire")),
        row("connected_lines_click_by_click", OPEN, 0, actions=lines + [SAVE],
            outputs=saved("streets.vqs", "kLnWrap", "olPolyArc") + [("streets.vqs", polyline_corners(3))]),
        row("connected_lines_corner_taken_back", OPEN, 0, actions=lines_esc + [SAVE],
            outputs=[("streets.vqs", polyline_corners(2))]),
        row("connected_lines_click_by_click_undone", OPEN, 0, actions=lines + [UNDO, SAVE],
            outputs=saved("streets.vqs", "-olPolyArc")),
    ]
