"""Rows of the navigator pane, the case window's left pane: the case's forms and
diagrams listed, a click that shows one, and the scene commands of an item's context
menu (Rename..., Clone, Delete). The saved case is read back with python3-olefile."""
from rows_drawing import click
from rows_frame import answer


def window_menu(x, y, keys):
    """A right click at pixels (x, y) of the case window and the context menu's keys."""
    return ("window_menu", x, y, list(keys))


# The navigator's rows in the row's 1600 x 1000 screen: the first diagram, and the one
# below it (each row an icon and its caption, 74 pixels tall).
FIRST_ROW, SECOND_ROW = (98, 205), (98, 279)
# Menu 2609 of a diagram: Rename..., Clone, Delete.
RENAME, CLONE, DELETE = ["down", "return"], ["down", "down", "return"], ["down", "down", "down", "return"]


def typed(text):
    """The keys that type text (letters and blanks)."""
    return ["shift+" + c.lower() if c.isupper() else c for c in text]


def rows(cases):
    row, key = cases.row, cases.key
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    rename = lambda name: answer("Rename", ["ctrl+a"] + typed(name) + ["return"])
    return [
        # The case's one diagram cloned from its menu; a click on the first shows it again,
        # which is then renamed; the saved case stores the new name and the copy.
        row("nav_clone_click_rename", OPEN, 0,
            actions=[window_menu(*FIRST_ROW, CLONE), click(("window",) + FIRST_ROW), window_menu(*FIRST_ROW, RENAME),
                     rename("Crash Scene"), SAVE],
            outputs=[("streets.vqs", "scenes:Crash Scene,Diagram 2/Diagram 1")]),
        # The copy deleted after the question: the case keeps its first diagram alone.
        row("nav_clone_delete", OPEN, 0,
            actions=[window_menu(*FIRST_ROW, CLONE), window_menu(*SECOND_ROW, DELETE), answer("Vistrel", ["alt+y"]), SAVE],
            outputs=[("streets.vqs", "scenes:Diagram 1/Diagram 2")]),
    ]
