"""Rows of the property bar on a street's parts: a lane or a divider picked out of a
street drawn in the case window shows its own panel, whose changes each are one
undoable step of the street. The saved case is read back with python3-olefile."""
import rows_drawing

TITLE = "streets.vqs - Vistrel 8.1"
# A point of the sheet inside the street drawn left to right through the middle, off
# its stripes: the first click selects the street, the second the lane under it.
LANE = (0.3, 0.475)
# Pixels of the case window (the row's screen is 1600 x 1000): the box where the
# lane panel's width stands once the panel is built.
PANEL_WIDTH_BOX = (20, 895, 200, 915)


def in_window(*acts):
    return ("dialog", TITLE, list(acts), False)


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    ACROSS = cases.ACROSS
    click = rows_drawing.click
    street = [key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("escape")]
    first_save = [SAVE, ("copy_file", "streets.vqs", "first_save.vqs")]
    lane = [click(LANE, then="canvas"), click(LANE), in_window(("filled",) + PANEL_WIDTH_BOX)]
    return [
        row("propbar_lane_width", OPEN, 0,
            actions=street + first_save + lane + [in_window(("type", "10 ft"), ("key", "return")), SAVE],
            outputs=[("streets.vqs", "new_layers_from:first_save.vqs")]),
    ]
