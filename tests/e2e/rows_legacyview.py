"""Rows where a user works in a legacy diagram's editor in the case window: turns the
rulers and grid on (Ctrl+Alt+G, kept in the user's settings), draws a rectangle from the
sheet's Draw menu and a line by its key, moves the rectangle, undoes and redoes, zooms out
with the mouse wheel keeping the point under the pointer, and with the ribbon's buttons. The saved case is read back with
python3-olefile for the classes it stores and the rectangle's centre; the rulers and the
zoom are read off the screen."""
import rows_drawing3

# How far a stored centre may lie from the one the gesture gives: a pixel of the row's
# screen is about 27 world units.
NEAR = 120


def rectangle_centres(path):
    """The centres (world units) of the saved case's rectangles."""
    found = []
    for blob in rows_drawing3.stored_blocks(path):
        body = rows_drawing3.declared(blob, "cfRect")
        if body is not None:
            found.append(rows_drawing3.read_point(blob, body + 1)[0])
    return found


def rectangle_centred(at):
    """One of the saved case's rectangles (each layer keeps its own block; the fixture's
    sheet is one) has its centre at a point of the sheet (fractions)."""
    def check(path, ctx):
        want = rows_drawing3.world(at)
        found = rectangle_centres(path)
        print("rectangles centred at %r, expected %r" % (found, want))
        if any(abs(c[0] - want[0]) <= NEAR and abs(c[1] - want[1]) <= NEAR for c in found):
            return True
        return rows_drawing3.bad("%s: no rectangle is centred at %r (%r)" % (path, want, found))
    return check


def wheel(at, notches):
    """The pointer rests at a point of the sheet (fractions) and the wheel turns; negative
    notches turn it towards the user (zoom out). The runner checks that the point under the
    pointer keeps its place on the sheet."""
    return ("wheel", at, notches)


# The ribbon's Zoom In and Zoom Out buttons (Home tab, View group) in the case window as
# the row's screen (1600 x 1000) lays it out.
ZOOM_IN_BUTTON = ("window", 258, 41)
ZOOM_OUT_BUTTON = ("window", 262, 63)


def rows(cases):
    row, key, menu, drag = cases.row, cases.key, cases.menu, cases.drag
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    rectangle = [menu((0.5, 0.5), ["d", "r"]), drag((0.3, 0.3), (0.6, 0.6))]
    # The line tool by its key (Alt+L), drawn away from the rectangle.
    line = [key("alt+l"), drag((0.2, 0.8), (0.8, 0.7))]
    undo, redo = key("ctrl+z", "canvas"), key("ctrl+r", "canvas")

    def saved(*classes):
        return [("streets.vqs", "classes:" + ",".join(classes))]

    return [
        # Ctrl+Alt+G shows the rulers above and left of the sheet with the grid under it;
        # the choice is kept for the next start.
        row("legacy_rulers_shown", OPEN, 0, actions=[key("ctrl+alt+g"), ("rulers", True)],
            outputs=[("user/user.ini", "setting:Visual/ShowGrid=1")]),
        # With the rulers on, a rectangle drawn on the sheet is saved.
        row("legacy_rectangle_drawn_beside_rulers", OPEN, 0,
            actions=[key("ctrl+alt+g"), ("rulers", True)] + rectangle + [SAVE], outputs=saved("cfRect")),
        # A rectangle and a line drawn from the Draw menu of the sheet's context menu.
        row("legacy_rectangle_and_line_drawn", OPEN, 0, actions=rectangle + [key("escape")] + line + [SAVE],
            outputs=saved("cfRect", "olLn")),
        # The rectangle drawn from (0.3, 0.3) to (0.6, 0.6) is picked by its left side
        # away from its handles and dragged a tenth of the sheet left and down (its side's
        # middle handle would stretch it instead).
        row("legacy_rectangle_moved", OPEN, 0,
            actions=rectangle + [key("escape"), drag((0.3, 0.36), (0.2, 0.46)), SAVE],
            outputs=[("streets.vqs", rectangle_centred((0.35, 0.55)))]),
        row("legacy_rectangle_drawn_where_dragged", OPEN, 0, actions=rectangle + [SAVE],
            outputs=[("streets.vqs", rectangle_centred((0.45, 0.45)))]),
        # Undo takes the line back; redo brings it again.
        row("legacy_line_undone", OPEN, 0, actions=rectangle + [key("escape")] + line + [key("escape"), undo, SAVE],
            outputs=saved("cfRect", "-olLn")),
        row("legacy_line_redone", OPEN, 0,
            actions=rectangle + [key("escape")] + line + [key("escape"), undo, redo, SAVE],
            outputs=saved("cfRect", "olLn")),
        # Two notches of the wheel towards the user zoom out about the pointer.
        row("legacy_wheel_zoom_keeps_point", OPEN, 0, actions=[wheel((0.3, 0.7), -2)]),
        # The ribbon's Zoom Out shrinks the sheet by a step (1.25) about the window's
        # centre; Zoom In brings it back.
        row("legacy_ribbon_zoom", OPEN, 0, actions=[("zoom_click", ZOOM_OUT_BUTTON, 0.8),
                                                   ("zoom_click", ZOOM_IN_BUTTON, 1.25)]),
    ]
