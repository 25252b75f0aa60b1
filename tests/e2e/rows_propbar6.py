"""Rows of the drawing's keys after a selection and of the property bar's colours: once
a shape is selected and its panel stands, keys reach the drawing again (an arrow key
moves the shape); a fill colour or a crater's custom colour picked in the panel is one
undoable step. The saved case is read back with python3-olefile."""
import rows_drawing
import rows_propbar3
from rows_propbar import in_window, KIND_LABEL_BOX, OPEN

# Pixels of the case window (the row's screen is 1600 x 1000): the rectangle panel's
# fill colour button; of the colour dialog it opens: the red and blue swatches and OK.
FILL_COLOUR = (352, 895)
RED_SWATCH, BLUE_SWATCH = (15, 57), (110, 96)
COLOUR_OK = (297, 284)
# Of shapes.vqs' window: the crater panel's first custom colour button and the box of its
# "Shape:" label.
CRATER_COLOUR = (20, 926)
CRATER_LABEL_BOX = (262, 918, 384, 936)


def rows(cases):
    row, key = cases.row, cases.key
    click = rows_drawing.click
    # The sheet rectangle selected by its left edge; its panel stands once the kind
    # label shows, and the program has settled.
    select = [click((0.0, 0.5)), in_window(("filled",) + KIND_LABEL_BOX), ("idle",)]
    save = key("ctrl+s", "file:sheet.vqs")
    first_save = [save, ("copy_file", "sheet.vqs", "first_save.vqs")]
    # A swatch picked in the colour dialog a colour button of the panel opens.
    def pick(swatch):
        return [("dialog", "Color", [("at",) + swatch + (1,), ("at",) + COLOUR_OK + (1,), ("gone",)], False), ("idle",)]
    fill = [in_window(("at",) + FILL_COLOUR + (1,))] + pick(RED_SWATCH)
    crater_save = key("ctrl+s", "file:shapes.vqs")
    crater_first_save = [crater_save, ("copy_file", "shapes.vqs", "first_save.vqs")]
    crater = [click(rows_propbar3.CRATER),
              ("dialog", rows_propbar3.TITLE, [("filled",) + CRATER_LABEL_BOX], False), ("idle",)]
    custom = [("dialog", rows_propbar3.TITLE, [("at",) + CRATER_COLOUR + (1,)], False)] + pick(BLUE_SWATCH)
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
        # The crater's first custom colour set to blue from its panel changes the saved
        # crater; Ctrl+Z takes it back.
        row("propbar_crater_custom_colour", rows_propbar3.OPEN, 0,
            actions=crater_first_save + crater + custom + [crater_save],
            outputs=[("shapes.vqs", "new_layers_from:first_save.vqs")]),
        row("propbar_crater_custom_colour_undone", rows_propbar3.OPEN, 0,
            actions=crater_first_save + crater + custom + [key("ctrl+z"), ("idle",), crater_save],
            outputs=[("shapes.vqs", "same_layers_as:first_save.vqs")]),
    ]

