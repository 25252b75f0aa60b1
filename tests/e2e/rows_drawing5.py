"""Rows where a user draws a curved and a closed street with the ribbon's street buttons
(Home tab, Street Tools group) and a drag on the sheet, erases a stretch of a street's
stripe with the ribbon's Stripe Eraser (a drag along the stripe; the screen shows the gap
and its undo closes it), and edits what a case already holds
or was just drawn: a wire of a
circuit picked up with Ctrl and dropped inside the circuit adds a wire at the picked
wire's angle, running from wire to wire across the drop point; a closed shape of the case
converted to a structure from its context menu gives one wall per side. Each step is also
undone. The saved case is read back with python3-olefile: wires and walls are found as
the straight lines the case stores and matched against the clicked points (world points
computed from the sheet) or, exactly, against the closed shape's corners."""
import rows_drawing3
import rows_drawing4

click = rows_drawing3.click
STRUCTURE_BUTTON = rows_drawing3.STRUCTURE_BUTTON
CORNERS = rows_drawing3.CORNERS
world = rows_drawing3.world
bad = rows_drawing3.bad
NEAR = rows_drawing4.NEAR


def drag_held(start, end, keys):
    """A left-button drag between two points of the sheet (fractions) with keys held."""
    return ("drag_held", start, end, keys)


def circuit_wires(expected, absent=()):
    """The saved circuit stores a wire between each pair of sheet points of expected
    (either way round) and none between a pair of absent."""
    def near(p, q):
        return abs(p[0] - q[0]) <= NEAR and abs(p[1] - q[1]) <= NEAR

    def joins(lines, a, b):
        a, b = world(a), world(b)
        return any((near(p, a) and near(q, b)) or (near(p, b) and near(q, a)) for p, q in lines)

    def check(path, ctx):
        for blob in rows_drawing3.stored_blocks(path):
            at = rows_drawing3.declared(blob, "kCircuit")
            if at is None or rows_drawing3.declared(blob, "ceWire") is None:
                continue
            lines = rows_drawing4.stored_lines(blob[at:])
            print("circuit lines %s" % sorted(set(lines)))
            for a, b in expected:
                if not joins(lines, a, b):
                    return bad("%s: no wire from %s to %s" % (path, world(a), world(b)))
            for a, b in absent:
                if joins(lines, a, b):
                    return bad("%s: a wire from %s to %s" % (path, world(a), world(b)))
            # A level wire across the circuit ends exactly on the upright wires.
            uprights = {p[0] for p, q in lines if p[0] == q[0] and p != q}
            for p, q in lines:
                if p[1] == q[1] and p[0] != q[0] and not ({p[0], q[0]} <= uprights):
                    return bad("%s: the level wire %s-%s does not end on the upright wires at x %s" % (
                        path, p, q, sorted(uprights)))
            return True
        return bad(path + " stores no circuit with wires")
    return check


# The ribbon's Curved and Closed street buttons (Home tab, Street Tools group) in the case
# window as the row's screen (1600 x 1000) lays it out.
CURVED_BUTTON = ("window", 442, 86)
CLOSED_BUTTON = ("window", 522, 42)
STRIPE_ERASER_BUTTON = ("window", 639, 63)
# The upper border stripe of a street drawn across the middle of the sheet (Alt+S, a
# drag along the middle), as the row's screen shows it.
TOP_BORDER = 0.447


def street_axis(start, end):
    """The saved street's axis runs from the drag's start to its end (sheet fractions),
    within NEAR world units."""
    def check(path, ctx):
        for blob in rows_drawing3.stored_blocks(path):
            st = rows_drawing3.declared(blob, "kStrt")
            if st is None:
                continue
            axes = [(rows_drawing3.declared(blob, n, st), n) for n in ("olArc", "olLn")]
            axes = sorted((o, n) for o, n in axes if o is not None)
            if not axes:
                return bad(path + ": no straight street axis after the street")
            a, b, _ = rows_drawing3.read_line(blob, axes[0][0])
            want_a, want_b = world(start), world(end)
            print("street axis %s-%s, drag %s-%s" % (a, b, want_a, want_b))
            if max(abs(a[0] - want_a[0]), abs(a[1] - want_a[1]), abs(b[0] - want_b[0]), abs(b[1] - want_b[1])) > NEAR:
                return bad("%s: the street runs %s-%s, the drag %s-%s" % (path, a, b, want_a, want_b))
            return True
        return bad(path + " stores no street")
    return check


# The closed shape of polygon.vqs (world units): one wall a side when converted.
POLYGON = [(7200, 14400), (21600, 14400), (21600, 9600), (14400, 9600), (14400, 4800), (7200, 4800)]


def walls_exactly(corners):
    """The saved structure's walls are the closed outline through corners, each wall
    from one corner exactly to the next (either way round), and nothing more."""
    def check(path, ctx):
        want = {frozenset((corners[i], corners[(i + 1) % len(corners)])) for i in range(len(corners))}
        for blob in rows_drawing3.stored_blocks(path):
            at = rows_drawing3.declared(blob, "scStructure")
            if at is None or rows_drawing3.declared(blob, "seWall") is None:
                continue
            found = {frozenset((a, b)) for a, b in rows_drawing4.stored_lines(blob[at:]) if a != b}
            print("walls %s" % sorted(tuple(sorted(w)) for w in found))
            if found != want:
                return bad("%s: walls %s, expected %s" % (path, sorted(tuple(sorted(w)) for w in found),
                                                           sorted(tuple(sorted(w)) for w in want)))
            return True
        return bad(path + " stores no structure with walls")
    return check


def rows(cases):
    row, key = cases.row, cases.key
    OPEN = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/circuit.vqs"]
    SAVE = key("ctrl+s", "file:circuit.vqs")
    UNDO = key("ctrl+z", "canvas")
    # A square circuit drawn on the "Circuit" layer (the Structure button, one click a
    # corner, the first again closes it).
    circuit = [click(STRUCTURE_BUTTON), click(CORNERS + CORNERS[:1], then="canvas")]
    # The top wire picked up with Ctrl (away from the frame's handles) and dropped in the
    # middle: a level wire from the left wire to the right one.
    added = [drag_held((0.4, 0.25), (0.5, 0.5), "ctrl")]
    square = [(CORNERS[i], CORNERS[(i + 1) % 4]) for i in range(4)]
    across = ((0.3, 0.5), (0.7, 0.5))
    OPEN_POLYGON = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/polygon.vqs"]
    SAVE_POLYGON = key("ctrl+s", "file:polygon.vqs")
    # A right click on the closed shape's left side; its menu ends with Convert to a
    # Structure.
    convert = [cases.menu((0.25, 0.5), ["up", "return"])]
    OPEN_STREETS, SAVE_STREETS = cases.OPEN_STREETS, cases.SAVE_STREETS
    slant = ((0.2, 0.3), (0.8, 0.7))
    curved = [click(CURVED_BUTTON), cases.drag(*slant)]
    closed = [click(CLOSED_BUTTON), cases.drag(*slant)]
    street = [key("alt+s"), cases.drag(*cases.ACROSS), key("escape")]
    erased = [("dark_near", (0.45, TOP_BORDER), 4, True), click(STRIPE_ERASER_BUTTON), cases.drag((0.3, TOP_BORDER), (0.6, TOP_BORDER)),
              ("dark_near", (0.45, TOP_BORDER), 4, False)]
    return [
        row("stripe_erased_along_street", OPEN_STREETS, 0, actions=street + erased + [SAVE_STREETS],
            outputs=[("streets.vqs", "classes:kStrt,kSCStrp")]),
        row("stripe_erased_along_street_undone", OPEN_STREETS, 0,
            actions=street + erased + [key("ctrl+z"), ("dark_near", (0.45, TOP_BORDER), 4, True), SAVE_STREETS],
            outputs=[("streets.vqs", "classes:kStrt,kSCStrp")]),
        row("curved_street_from_ribbon", OPEN_STREETS, 0, actions=curved + [SAVE_STREETS],
            outputs=[("streets.vqs", street_axis(*slant))]),
        row("closed_street_from_ribbon", OPEN_STREETS, 0, actions=closed + [SAVE_STREETS],
            outputs=[("streets.vqs", street_axis(*slant))]),
        row("curved_street_from_ribbon_undone", OPEN_STREETS, 0,
            actions=curved + [("dark_near", (0.5, 0.5), 70, True), key("escape"), key("ctrl+z"),
                              ("dark_near", (0.5, 0.5), 70, False), SAVE_STREETS],
            outputs=[("streets.vqs", "classes:-kStrt")]),
        row("polygon_converted_to_structure", OPEN_POLYGON, 0, actions=convert + [SAVE_POLYGON],
            outputs=[("polygon.vqs", "classes:scStructure,seWall,-cfPolyg"), ("polygon.vqs", walls_exactly(POLYGON))]),
        row("polygon_converted_to_structure_undone", OPEN_POLYGON, 0,
            actions=convert + [key("escape"), UNDO, SAVE_POLYGON],
            outputs=[("polygon.vqs", "classes:cfPolyg,-scStructure,-seWall")]),
        row("circuit_wire_added_by_ctrl_drag", OPEN, 0, actions=circuit + added + [SAVE],
            outputs=[("circuit.vqs", circuit_wires(square + [across]))]),
        row("circuit_wire_added_undone", OPEN, 0, actions=circuit + added + [key("escape"), UNDO, SAVE],
            outputs=[("circuit.vqs", circuit_wires(square, absent=[across]))]),
    ]
