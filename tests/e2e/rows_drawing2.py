"""Rows where a user ends a closed shape with Enter in the case window, and undoes it.
The saved case is read back with python3-olefile for the classes it stores."""


def click(at, button=1, count=1, then=None):
    """A click at a point of the sheet (fractions), or at each of a list of sheet points
    in turn; then "canvas" waits until the drawing on screen changes (after each click
    but the first of a list)."""
    return ("click", at, button, count, then)


def rows(cases):
    row, key, menu = cases.row, cases.key, cases.menu
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    UNDO = key("ctrl+z", "canvas")

    def saved(*classes):
        return [("streets.vqs", "classes:" + ",".join(classes))]

    # Draw > Closed Shape from the sheet's context menu, one click a corner, and Enter:
    # the window holds the pointer from the first corner on, so Enter ends the shape.
    corners = [(0.3, 0.25), (0.7, 0.25), (0.7, 0.75), (0.3, 0.75)]
    polygon = [menu((0.5, 0.5), ["d", "h"]), click(corners, then="canvas"), key("return", "canvas"),
               key("escape")]
    return [
        row("closed_shape_ended_by_enter", OPEN, 0, actions=polygon + [SAVE], outputs=saved("kCfWrap", "cfPolyg")),
        row("closed_shape_ended_by_enter_undone", OPEN, 0, actions=polygon + [UNDO, SAVE],
            outputs=saved("-cfPolyg")),
    ]
