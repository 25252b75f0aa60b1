"""Rows where a user moves a circuit with what lies on it: connected lines drawn on the
Symbols layer, a square circuit drawn around them on the Circuit layer (the symbol
pane's tabs switch the layer), then the circuit dragged from inside its frame; and the
move undone. The saved case is read back with python3-olefile: the circuit's wires and
the connected lines' corners, read from their stored bytes, are where the clicks put
them moved by the drag (or not moved, after the undo)."""
import struct

import rows_drawing3
import rows_drawing4
from rows_dnd import pane_click

click = rows_drawing3.click
bad = rows_drawing3.bad
CORNERS = rows_drawing3.CORNERS
NEAR = rows_drawing4.NEAR


def polyline_points(blob, at):
    """The corners of the connected lines stored at at (a schema byte, the segment count,
    then each segment as an object: a new class's declaration or a reference to it, the
    segment's schema byte, its two points and its arc kind)."""
    (count,) = struct.unpack_from("<H", blob, at + 1)
    at += 3
    points = []
    for _ in range(count):
        if blob[at:at + 2] == b"\xff\xff":
            (length,) = struct.unpack_from("<H", blob, at + 4)
            at += 6 + length
        else:
            at += 2
        a, b, at = rows_drawing3.read_line(blob, at)
        at += 1
        if not points:
            points.append(a)
        points.append(b)
    return points


def moved_by(corners, inside, offset):
    """The saved circuit's wires are the square through corners moved by offset (sheet
    fractions), and the connected lines lying on it are their corners inside moved by the
    same offset, within NEAR world units."""
    def shifted(at):
        x, y = rows_drawing3.world((at[0] + offset[0], at[1] + offset[1]))
        return x, y

    def near(p, q):
        return abs(p[0] - q[0]) <= NEAR and abs(p[1] - q[1]) <= NEAR

    def check(path, ctx):
        wires = lines = None
        for blob in rows_drawing3.stored_blocks(path):
            c, p = rows_drawing3.declared(blob, "kCircuit"), rows_drawing3.declared(blob, "olPolyArc")
            if c is not None:
                wires = {frozenset(w) for w in rows_drawing4.stored_lines(blob[c:]) if w[0] != w[1]}
            if p is not None:
                lines = polyline_points(blob, p)
        print("circuit wires %s, connected lines %s" % (sorted(tuple(sorted(w)) for w in wires or ()), lines))
        if not wires or not lines:
            return bad(path + " stores no circuit or no connected lines")
        want = [shifted(c) for c in corners]
        for i in range(len(want)):
            a, b = want[i], want[(i + 1) % len(want)]
            if not any(all(any(near(p, q) for p in w) for q in (a, b)) for w in wires):
                return bad("%s: no wire from %s to %s" % (path, a, b))
        if len(lines) != len(inside) or not all(near(p, shifted(q)) for p, q in zip(lines, inside)):
            return bad("%s: the connected lines run %s, expected %s" % (path, lines, [shifted(q) for q in inside]))
        return True
    return check


def rows(cases):
    row, key, menu = cases.row, cases.key, cases.menu
    OPEN = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/circuit.vqs"]
    SAVE = key("ctrl+s", "file:circuit.vqs")
    # Connected lines on the Symbols layer (its tab in the symbol pane) inside where the
    # circuit will lie (Connected Lines, the 14th item of the Draw submenu, one click a
    # corner, Enter ends); then, back on the Circuit layer, the square circuit around them.
    SYMBOLS_TAB, CIRCUIT_TAB = pane_click(1454, 187), pane_click(1454, 249)
    inside = [(0.4, 0.4), (0.6, 0.4), (0.6, 0.6)]
    lines = [SYMBOLS_TAB, menu((0.5, 0.5), ["d"] + ["down"] * 13 + ["return"]), click(inside, then="canvas"),
             key("return", "canvas"), key("escape")]
    circuit = [CIRCUIT_TAB, click(rows_drawing3.STRUCTURE_BUTTON), click(CORNERS + CORNERS[:1], then="canvas"),
               key("escape"), click((0.9, 0.9))]
    # The unselected circuit pressed inside, away from its wires and the lines, and dragged:
    # the whole circuit moves, and the lines on it ride along.
    move = [cases.drag((0.35, 0.7), (0.45, 0.75))]
    # Ctrl+Z after a click on the empty sheet (the keys reach the drawing).
    undo = [click((0.9, 0.9)), key("ctrl+z", "canvas")]
    return [
        row("circuit_moved_with_lines_on_it", OPEN, 0, actions=lines + circuit + move + [SAVE],
            outputs=[("circuit.vqs", moved_by(CORNERS, inside, (0.1, 0.05)))]),
        row("circuit_moved_with_lines_on_it_undone", OPEN, 0, actions=lines + circuit + move + undo + [SAVE],
            outputs=[("circuit.vqs", moved_by(CORNERS, inside, (0, 0)))]),
    ]
