"""Rows where a user converts a rectangle drawn from the sheet's Draw menu to a circle
from its context menu (Convert to, Circle): the case saves an ellipse with equal axes,
not a circle figure, and the undo brings the rectangle back. The saved case is read back
with python3-olefile for the classes it stores and the ellipse's box."""
import struct

import rows_drawing3


def round_ellipse(path, ctx):
    """The saved case stores an ellipse (its schema byte, then its box: a schema byte,
    the centre, width, height and rotation) whose width equals its height, and no circle
    figure."""
    for blob in rows_drawing3.stored_blocks(path):
        body = rows_drawing3.declared(blob, "cfEllip")
        if body is None:
            continue
        centre, at = rows_drawing3.read_point(blob, body + 2)
        width, height = struct.unpack_from("<ii", blob, at)
        print("ellipse centred at %r, %d by %d" % (centre, width, height))
        if rows_drawing3.declared(blob, "cfCirc") is not None:
            return rows_drawing3.bad(path + " stores a circle figure")
        if width != height or width <= 0:
            return rows_drawing3.bad("%s: the ellipse is %d by %d" % (path, width, height))
        return True
    return rows_drawing3.bad(path + " stores no ellipse")


def rows(cases):
    row, key, menu, drag = cases.row, cases.key, cases.menu, cases.drag
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    rectangle = [menu((0.5, 0.5), ["d", "r"]), drag((0.3, 0.3), (0.6, 0.6)), key("escape")]
    # The rectangle's context menu, opened on its left side away from its handles:
    # Convert to is its sixth item, Circle the fourth of that submenu.
    circle = [menu((0.3, 0.36), ["down"] * 6 + ["right"] + ["down"] * 3 + ["return"])]
    return [
        row("rectangle_converted_to_circle", OPEN, 0, actions=rectangle + circle + [SAVE],
            outputs=[("streets.vqs", round_ellipse)]),
        row("rectangle_converted_to_circle_undone", OPEN, 0,
            actions=rectangle + circle + [key("ctrl+z", "canvas"), SAVE],
            outputs=[("streets.vqs", "classes:-cfEllip,-cfCirc")]),
    ]
