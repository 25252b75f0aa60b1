"""Rows of the property bar below the drawing: a shape selected in the case window shows
its panel, a value typed into the panel changes the shape as one undoable step, and the
saved case is read back with python3-olefile."""
import rows_drawing

# The fixture's sheet.vqs: a legacy diagram whose active layer holds the sheet's rectangle.
TITLE = "sheet.vqs - Vistrel 8.1"
OPEN = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/sheet.vqs"]
# Points of the case window as the row's screen (1600 x 1000) lays it out: the panel's
# shape-kind label, its W field and its line width field.
KIND_LABEL_BOX = (1018, 918, 1130, 936)
WIDTH_FIELD = (726, 927)
LINE_FIELD = (86, 895)


def in_window(*acts):
    return ("dialog", TITLE, list(acts), False)


def rows(cases):
    row, key = cases.row, cases.key
    click = rows_drawing.click
    # A click on the sheet rectangle's left edge selects it; the panel shows once its
    # kind label stands. The drawing keeps the keys: a field is clicked before typing.
    select = [click((0.0, 0.5)), in_window(("filled",) + KIND_LABEL_BOX)]
    save = key("ctrl+s", "file:sheet.vqs")
    # The drawing as the program saves it unchanged, kept to compare the last save with.
    first_save = [save, ("copy_file", "sheet.vqs", "first_save.vqs")]
    return [
        # A line width typed into the panel is one undoable step (the field follows Ctrl+Z
        # and Ctrl+Y) and is stored with the shape.
        row("propbar_line_width", OPEN, 0,
            actions=select + first_save + [in_window(("at",) + LINE_FIELD + (1,), ("key", "ctrl+a"), ("type", "24"), ("key", "return"), ("key", "ctrl+z", True),
                                                     ("key", "ctrl+y", True)), save],
            outputs=[("sheet.vqs", "new_layers_from:first_save.vqs"), ("sheet.vqs", "case")]),
        # A width typed with its unit resizes the rectangle; Ctrl+Z puts it back, and the
        # saved shapes are byte for byte those saved before (the drawing's change
        # counter has grown).
        row("propbar_dimension_undo", OPEN, 0,
            actions=select + first_save + [in_window(("at",) + WIDTH_FIELD + (1,), ("key", "ctrl+a"), ("type", "30 ft"),
                                        ("key", "return")),
                              key("ctrl+z", "canvas"), save],
            outputs=[("sheet.vqs", "same_layers_as:first_save.vqs")]),
    ]
