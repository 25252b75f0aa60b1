"""Rows of the property bar on a street's parts: a lane picked out of a street drawn in
the case window shows its own panel, whose width and Remove each are one undoable step
of the street. The saved case is read back with python3-olefile."""
import rows_drawing

TITLE = "streets.vqs - Vistrel 8.1"
# A point of the sheet inside the street drawn left to right through the middle, off
# its stripes: the first click selects the street, the second the lane under it.
LANE = (0.3, 0.475)
# Pixels of the case window (the row's screen is 1600 x 1000): the box where the lane
# panel's width stands once the panel is built (and a point inside it), and its Remove
# button.
PANEL_WIDTH_BOX = (20, 886, 140, 906)
PANEL_WIDTH = (80, 896)
REMOVE_BUTTON = (197, 896)


def in_window(*acts):
    return ("dialog", TITLE, list(acts), False)


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    ACROSS = cases.ACROSS
    click = rows_drawing.click
    street = [key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("escape")]
    first_save = [SAVE, ("copy_file", "streets.vqs", "first_save.vqs")]
    # The drawing keeps the keys once the panel stands: the width field is clicked and
    # its text selected before typing.
    lane = [click(LANE, then="canvas"), click(LANE), in_window(("filled",) + PANEL_WIDTH_BOX)]
    width = [in_window(("at",) + PANEL_WIDTH + (1,), ("key", "ctrl+a"), ("type", "12 ft"), ("key", "return"))]
    remove = [in_window(("at",) + REMOVE_BUTTON + (1,))]
    undo = [key("ctrl+z", "canvas")]
    return [
        # A width typed for the lane changes the saved street; Ctrl+Z in the drawing
        # takes it back to the bytes saved before.
        row("propbar_lane_width", OPEN, 0, actions=street + first_save + lane + width + [SAVE],
            outputs=[("streets.vqs", "new_layers_from:first_save.vqs")]),
        row("propbar_lane_width_undone", OPEN, 0, actions=street + first_save + lane + width + undo + [SAVE],
            outputs=[("streets.vqs", "same_layers_as:first_save.vqs")]),
        # Remove takes the lane out of the street, and Ctrl+Z puts it back.
        row("propbar_lane_removed", OPEN, 0, actions=street + first_save + lane + remove + [SAVE],
            outputs=[("streets.vqs", "new_layers_from:first_save.vqs")]),
        row("propbar_lane_removed_undone", OPEN, 0, actions=street + first_save + lane + remove + undo + [SAVE],
            outputs=[("streets.vqs", "same_layers_as:first_save.vqs")]),
    ]
