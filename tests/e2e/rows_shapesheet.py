"""Rows where a user opens Properties on a shape in the case window: the shape settings
sheet comes up over the drawing and closes with Cancel or OK, and the case still saves
the shape. The saved case is read back with python3-olefile for the classes it stores."""


def click(at, button=1, count=1, then=None):
    """A click at a point of the sheet (fractions), or at each of a list of points in turn."""
    return ("click", at, button, count, then)


def answer(title, keys):
    """The dialog titled title, the keys typed into it; waits until it has gone."""
    return ("answer", title, list(keys), False)


def menu_dialog(at, keys, title):
    """A right click at a point of the sheet, the keys that choose a context-menu item,
    and the dialog titled title that the item opens, waited for."""
    return ("menu_dialog", at, list(keys), title)


def rows(cases):
    row, key, menu = cases.row, cases.key, cases.menu
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS

    def saved(*classes):
        return [("streets.vqs", "classes:" + ",".join(classes))]

    # A closed shape from the sheet's Draw menu, one click a corner, ended with a right click.
    corners = [(0.3, 0.25), (0.7, 0.25), (0.7, 0.75), (0.3, 0.75)]
    polygon = [menu((0.5, 0.5), ["d", "h"]), click(corners, then="canvas"),
               click(corners[-1], button=3, then="canvas"), key("escape")]
    # Properties is the first item of the shape's context menu; it opens the sheet.
    properties = [menu_dialog((0.3, 0.5), ["down", "return"], "Shape Properties")]
    return [
        row("shape_properties_cancelled", OPEN, 0,
            actions=polygon + properties + [answer("Shape Properties", ["escape"]), SAVE],
            outputs=saved("kCfWrap", "cfPolyg")),
        row("shape_properties_ok", OPEN, 0,
            actions=polygon + properties + [answer("Shape Properties", ["return"]), SAVE],
            outputs=saved("kCfWrap", "cfPolyg")),
    ]
