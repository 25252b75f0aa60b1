"""Rows where a user draws a floor plan wall by wall in the case window and reads its
dimension lines: the walls tool from the ribbon's Structure button, one click a corner,
ended by Enter or by a click on the first corner, Esc taking the last wall back; the
structure selected after drawing shows its measures, a click on a wall picks it, a click
inside the room deselects. The saved case is read back with python3-olefile: the walls
are found as the straight lines the case stores, each matched against the corners the
user clicked (world points computed from the sheet)."""
import struct

import rows_drawing3

click = rows_drawing3.click
STRUCTURE_BUTTON = rows_drawing3.STRUCTURE_BUTTON
CORNERS = rows_drawing3.CORNERS
world = rows_drawing3.world
bad = rows_drawing3.bad
# How far a stored corner may lie from the clicked point: a pixel of the row's screen is
# about 27 world units.
NEAR = 120
# The blue of the dimension marks.
BLUE = (0, 0, 255)


def stored_lines(blob):
    """Every straight line record of the blob: schema 1, then two points stored with
    16-bit coordinates (flag 1)."""
    found = []
    i = blob.find(b"\x01\x01")
    while i >= 0:
        if i + 11 <= len(blob) and blob[i + 6] == 1:
            a = struct.unpack_from("<hh", blob, i + 2)
            b = struct.unpack_from("<hh", blob, i + 7)
            found.append((a, b))
        i = blob.find(b"\x01\x01", i + 1)
    return found


def walls_between(pairs):
    """The saved structure's walls run between the given corner pairs (indexes into
    CORNERS, in drawing order) and no other pair of clicked corners is joined by a wall."""
    def near(p, q):
        return abs(p[0] - q[0]) <= NEAR and abs(p[1] - q[1]) <= NEAR

    def check(path, ctx):
        corners = [world(c) for c in CORNERS]
        for blob in rows_drawing3.stored_blocks(path):
            if rows_drawing3.declared(blob, "seWall") is None:
                continue
            lines = stored_lines(blob[rows_drawing3.declared(blob, "scStructure") or 0:])
            joined = set()
            for a, b in lines:
                for i, p in enumerate(corners):
                    for j, q in enumerate(corners):
                        if i != j and near(a, p) and near(b, q):
                            joined.add((i, j))
            print("walls between corners %s" % sorted(joined))
            want = set(pairs)
            if joined != want:
                return bad("%s: walls join corners %s, expected %s" % (path, sorted(joined), sorted(want)))
            return True
        return bad(path + " stores no walls")
    return check


def rows(cases):
    row, key = cases.row, cases.key
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    UNDO = key("ctrl+z", "canvas")
    button = [click(STRUCTURE_BUTTON)]
    closed = button + [click(CORNERS + CORNERS[:1], then="canvas")]
    four = button + [click(CORNERS, then="canvas")]
    three = button + [click(CORNERS[:3], then="canvas")]
    square = [(0, 1), (1, 2), (2, 3), (3, 0)]
    return [
        # The structure drawn is selected: its measures show (blue marks and their texts)
        # and its walls keep their width; a click on the top wall picks it, a click
        # inside the room deselects and the measures go.
        row("structure_dimension_lines_shown", OPEN, 0,
            actions=closed + [("wait_colour", BLUE, True), click((0.5, 0.25), then="canvas"),
                              click((0.5, 0.5), then="canvas"), ("wait_colour", BLUE, False), SAVE],
            outputs=[("streets.vqs", "classes:scStructure,seWall"), ("streets.vqs", walls_between(square))]),
        # Three corners and Enter: the wall on the pointer goes, two walls stay.
        row("walls_drawn_wall_by_wall", OPEN, 0, actions=three + [key("return", "canvas"), key("escape"), SAVE],
            outputs=[("streets.vqs", walls_between([(0, 1), (1, 2)]))]),
        # Four corners and Enter: three walls.
        row("walls_four_corners_open", OPEN, 0, actions=four + [key("return", "canvas"), key("escape"), SAVE],
            outputs=[("streets.vqs", walls_between([(0, 1), (1, 2), (2, 3)]))]),
        # Esc takes the last wall back before Enter ends the outline.
        row("walls_last_wall_taken_back", OPEN, 0,
            actions=four + [key("escape"), key("return", "canvas"), key("escape"), SAVE],
            outputs=[("streets.vqs", walls_between([(0, 1), (1, 2)]))]),
        # The closed plan undone: no wall is stored.
        row("walls_closed_undone", OPEN, 0, actions=closed + [key("escape"), UNDO, SAVE],
            outputs=[("streets.vqs", "classes:-scStructure,-seWall")]),
    ]
