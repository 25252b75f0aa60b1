"""Rows of the drawing's keys after a selection and of the property bar's fill: once a
shape is selected and its panel stands, keys reach the drawing again (an arrow key
moves the shape); a fill colour picked in the panel is one undoable step. The saved
case is read back with python3-olefile."""
import rows_drawing
from rows_propbar import in_window, KIND_LABEL_BOX, OPEN

# Pixels of the case window (the row's screen is 1600 x 1000): the rectangle panel's
# fill colour button; of the colour dialog it opens: the red swatch and OK.
FILL_COLOUR = (352, 895)
RED_SWATCH = (15, 57)
COLOUR_OK = (297, 284)


def rows(cases):
    row, key = cases.row, cases.key
    click = rows_drawing.click
    # The sheet rectangle selected by its left edge; its panel stands once the kind
    # label shows, and the program has settled.
    select = [click((0.0, 0.5)), in_window(("filled",) + KIND_LABEL_BOX), ("idle",)]
    save = key("ctrl+s", "file:sheet.vqs")
    first_save = [save, ("copy_file", "sheet.vqs", "first_save.vqs")]
    # Red picked in the colour dialog of the panel's fill button.
    fill = [in_window(("at",) + FILL_COLOUR + (1,)),
            ("dialog", "Color", [("at",) + RED_SWATCH + (1,), ("at",) + COLOUR_OK + (1,), ("gone",)], False), ("idle",)]
    return [
        # The right arrow moves the selected rectangle (it reached the panel's first
        # field before); Ctrl+Z puts it back.
        row("propbar_keys_back_to_drawing", OPEN, 0, actions=first_save + select + [key("right", "canvas"), save],
            outputs=[("sheet.vqs", "new_layers_from:first_save.vqs")]),
        row("propbar_keys_back_to_drawing_undone", OPEN, 0,
            actions=first_save + select + [key("right", "canvas"), key("ctrl+z", "canvas"), save],
            outputs=[("sheet.vqs", "same_layers_as:first_save.vqs")]),
        # A fill colour from the panel's button changes the saved rectangle; Ctrl+Z takes
        # it back.
        row("propbar_fill_colour", OPEN, 0, actions=first_save + select + fill + [save],
            outputs=[("sheet.vqs", "new_layers_from:first_save.vqs")]),
        row("propbar_fill_colour_undone", OPEN, 0, actions=first_save + select + fill + [key("ctrl+z"), ("idle",), save],
            outputs=[("sheet.vqs", "same_layers_as:first_save.vqs")]),
    ]
