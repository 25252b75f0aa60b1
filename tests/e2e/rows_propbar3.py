"""Rows of a shape's text, point and label dialogs and of its settings sheet, opened on
the shapes of shapes.vqs in the case window: what a dialog's OK stores is read back
from the saved case with python3-olefile; OK is one undo step and Cancel stores nothing."""
import os

import rows_drawing

TITLE = "shapes.vqs - Vistrel 8.1"
OPEN = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/shapes.vqs"]
SHEET_W, SHEET_H = 28800.0, 19200.0


def at(x, y):
    """A world point of the fixture's sheet as a fraction of the sheet on screen."""
    return (x / SHEET_W, 1.0 - y / SHEET_H)


# The fixture's shapes (see make_cases.cpp): the rectangle's left edge, the line's middle
# and end, the crater's middle.
BOX_EDGE = at(3000, 11500)
LINE_MIDDLE, LINE_END = at(16000, 15000), at(20000, 15000)
CRATER = at(14000, 9000)


def dialog(title, *acts):
    return ("dialog", title, list(acts), False)


def user_ini(text):
    def setup(d, keep):
        os.makedirs(os.path.join(d, "user"), exist_ok=True)
        with open(os.path.join(d, "user", "user.ini"), "w") as f:
            f.write(text)
    return setup


def rows(cases):
    row, key = cases.row, cases.key
    click = rows_drawing.click
    save = key("ctrl+s", "file:shapes.vqs")
    first_save = [save, ("copy_file", "shapes.vqs", "first_save.vqs")]
    edit_text = [click(BOX_EDGE, count=2)]
    return [
        # A double click on the rectangle opens the plain text dialog; its OK stores the text.
        row("edit_text_plain_dialog", OPEN, 0,
            actions=edit_text + [dialog("Edit Text", ("type", "Skid mark")),
                                 ("template_click", "Edit Text", 1130, 1, 1), save],
            outputs=[("shapes.vqs", "case_text:Skid mark")]),
        # With SimpleTextEdit 0 the formatting dialog opens over the case window; a click
        # on the drawing beside the editor takes the typed text.
        row("edit_text_formatting_dialog", OPEN, 0, setup=user_ini("[Visual]\nSimpleTextEdit=0\n"),
            actions=edit_text + [dialog("Edit Text", ("type", "Tire mark"), ("at", 12, 300, 1), ("gone",)), save],
            outputs=[("shapes.vqs", "case_text:Tire mark")]),
        # Ctrl+Shift and a right click on the selected line's end opens its point dialog:
        # a typed x moves that end.
        row("point_position_typed", OPEN, 0,
            actions=[click(LINE_MIDDLE)] + first_save + [
                ("click_held", LINE_END, 3, "ctrl+shift"),
                ("template_click", "Point Position", 1141, 4857, 2),
                dialog("Point Position", ("key", "ctrl+a"), ("type", "24000"), ("key", "return"), ("gone",)), save],
            outputs=[("shapes.vqs", "new_layers_from:first_save.vqs")]),
        # A double click on the crater types its label in place; Return takes it.
        row("crater_label_typed", OPEN, 0,
            actions=[click(CRATER, count=2), ("type_focused", "Rim", ["return"], "canvas"), save],
            outputs=[("shapes.vqs", "case_text:Rim")]),
    ]
