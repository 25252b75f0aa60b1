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
PARKING = at(22500, 6000)
EMPTY = at(14400, 2000)


# Pixels of the settings sheet from its top-left corner (the row's screen is 1600 x 1000):
# the page tabs, the border page's width box, the text page's bold button, size box and
# Edit Text button, and the sheet's OK and Cancel buttons.
INTERIOR_TAB, TEXT_TAB = (125, 24), (197, 24)
WIDTH_BOX = (51, 198)
BOLD, SIZE_BOX, EDIT_TEXT = (41, 131), (50, 164), (94, 312)
SHEET_OK, SHEET_CANCEL = (426, 382), (334, 382)
# Pixels of the case window: the parking panel's line width button and stall width box.
PARKING_WIDTH_BUTTON, STALL_WIDTH_BOX = (145, 903), (263, 902)


def dialog(title, *acts):
    return ("dialog", title, list(acts), False)


def sheet(*acts):
    return dialog("Shape Properties", *acts)


def press(xy, count=1):
    return ("at",) + tuple(xy) + (count,)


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
    # Properties is the first item of the rectangle's context menu.
    properties = [("menu_dialog", BOX_EDGE, ["down", "return"], "Shape Properties")]
    border_width = [press(WIDTH_BOX), ("key", "ctrl+a"), ("type", "2 ft")]
    ok, cancel = [press(SHEET_OK), ("gone",)], [press(SHEET_CANCEL), ("gone",)]
    return [
        # A border width typed on the sheet is stored on OK, and one Ctrl+Z in the drawing
        # (a click on an empty place puts the keyboard there) takes it back: the wide
        # border narrows on screen.
        row("shapesheet_border_width_ok", OPEN, 0,
            actions=first_save + properties + [sheet(*border_width, *ok), save],
            outputs=[("shapes.vqs", "new_layers_from:first_save.vqs")]),
        row("shapesheet_border_width_undone", OPEN, 0,
            actions=first_save + properties + [sheet(*border_width, *ok), click(EMPTY), key("ctrl+z", "canvas"), save],
            outputs=[("shapes.vqs", "same_layers_as:first_save.vqs")]),
        # The interior page's next fill pattern (Down in its pattern box, which has the
        # focus) is stored on OK.
        row("shapesheet_interior_pattern_ok", OPEN, 0,
            actions=first_save + properties + [sheet(press(INTERIOR_TAB), ("key", "down", True), *ok), save],
            outputs=[("shapes.vqs", "new_layers_from:first_save.vqs")]),
        # Bold and a typed size on the text page are stored on OK.
        row("shapesheet_text_style_ok", OPEN, 0,
            actions=first_save + properties + [sheet(press(TEXT_TAB), press(BOLD), press(SIZE_BOX), ("key", "ctrl+a"),
                                                     ("type", "20"), ("key", "tab"), *ok), save],
            outputs=[("shapes.vqs", "new_layers_from:first_save.vqs")]),
        # The text page's Edit Text opens the text dialog on the sheet's copy; the sheet's
        # OK stores what was typed.
        row("shapesheet_edit_text_ok", OPEN, 0,
            actions=properties + [sheet(press(TEXT_TAB), press(EDIT_TEXT)), dialog("Edit Text", ("type", "Skid mark")),
                                  ("template_click", "Edit Text", 1130, 1, 1), sheet(*ok), save],
            outputs=[("shapes.vqs", "case_text:Skid mark")]),
        # Cancel after a width, a fill pattern and bold leaves every stored byte.
        row("shapesheet_cancel_stores_nothing", OPEN, 0,
            actions=first_save + properties + [sheet(*border_width, press(INTERIOR_TAB), ("key", "down", True),
                                                     press(TEXT_TAB), press(BOLD), *cancel), save],
            outputs=[("shapes.vqs", "same_layers_as:first_save.vqs")]),
        # The parking panel: a stall width typed and left, and the line width dialog
        # from its button, each change the stored line.
        row("propbar_parking_stall_width", OPEN, 0,
            actions=[click(PARKING)] + first_save + [
                dialog(TITLE, press(STALL_WIDTH_BOX, 2), ("key", "ctrl+a"), ("type", "10 ft"), ("key", "tab")),
                save],
            outputs=[("shapes.vqs", "new_layers_from:first_save.vqs")]),
        row("propbar_parking_width_dialog", OPEN, 0,
            actions=[click(PARKING)] + first_save + [
                dialog(TITLE, press(PARKING_WIDTH_BUTTON)),
                dialog("Line Width", ("key", "ctrl+a"), ("type", "3 in"), ("key", "return"), ("gone",)), save],
            outputs=[("shapes.vqs", "new_layers_from:first_save.vqs")]),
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
