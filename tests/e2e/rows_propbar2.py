"""Rows of the property bar's fixed panels and of the settings sheet's grid page: a
street's intersection area shows its stripe switch, and with annotation on the shape
settings sheet opens on the shape's settings as a small form whose values OK stores.
The saved case is read back with python3-olefile."""
import os

import rows_drawing

TITLE = "streets.vqs - Vistrel 8.1"
# Pixels of the case window (the row's screen is 1600 x 1000): the intersection panel's
# check box, and the box its text fills once the panel stands.
AREA_POINT = ("window", 820, 465)
SUPPRESS_BOX = (29, 901)
SUPPRESS_TEXT = (40, 894, 400, 908)
# Pixels of the settings sheet: the value cell of its first row (the shape's name) and
# the OK button.
NAME_CELL = (330, 45)
SHEET_OK = (564, 378)


def in_window(*acts):
    return ("dialog", TITLE, list(acts), False)


def in_sheet(*acts):
    return ("dialog", "Shape Properties", list(acts), False)


def annotation_on(d, keep):
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "w") as f:
        f.write("[ShapeProperties]\nAnnotation=1\n")


def rows(cases):
    row, key, drag, menu = cases.row, cases.key, cases.drag, cases.menu
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    ACROSS, DOWN = cases.ACROSS, cases.DOWN
    click = rows_drawing.click
    crossing = [key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("alt+s"), drag(DOWN[0], DOWN[1]), key("escape")]
    # A click inside the crossing (off its stripes) selects a street, a second one the
    # intersection area in it.
    area = [click(AREA_POINT, then="canvas"), click(AREA_POINT), in_window(("filled",) + SUPPRESS_TEXT)]
    corners = [(0.3, 0.25), (0.7, 0.25), (0.7, 0.75), (0.3, 0.75)]
    polygon = [menu((0.5, 0.5), ["d", "h"]), click(corners, then="canvas"),
               click(corners[-1], button=3, then="canvas"), key("escape")]
    properties = [("menu_dialog", (0.3, 0.5), ["down", "return"], "Shape Properties")]
    return [
        # Ticking the switch is one change of the street: the saved shapes differ from
        # those saved before.
        row("propbar_intersection_stripes", OPEN, 0,
            actions=crossing + area + [SAVE, ("copy_file", "streets.vqs", "first_save.vqs"),
                                       in_window(("at",) + SUPPRESS_BOX + (1,)), SAVE],
            outputs=[("streets.vqs", "new_layers_from:first_save.vqs")]),
        # A name typed into the settings grid is stored with the shape.
        row("shapesheet_grid_name", OPEN, 0, setup=annotation_on,
            actions=polygon + properties + [in_sheet(("at",) + NAME_CELL + (1,), ("type", "Skid mark"),
                                                     ("key", "tab"), ("at",) + SHEET_OK + (1,), ("gone",)), SAVE],
            outputs=[("streets.vqs", "case_text:Skid mark"), ("streets.vqs", "classes:kCfWrap,cfPolyg")]),
    ]
