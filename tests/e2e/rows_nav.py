"""Rows of the navigator pane, the case window's left pane: the case's forms and
diagrams listed, a click that shows one, and the scene commands of an item's context
menu (Rename..., Clone, Delete). The saved case is read back with python3-olefile."""
from rows_drawing import click
from rows_frame import answer


def window_menu(x, y, keys):
    """A right click at pixels (x, y) of the case window and the context menu's keys."""
    return ("window_menu", x, y, list(keys))


# The navigator's rows in the row's 1600 x 1000 screen: the first item, and the two below
# it (each row an icon and its caption, 74 pixels tall).
FIRST_ROW, SECOND_ROW, THIRD_ROW = (98, 197), (98, 271), (98, 345)
# Menu 2609 of a diagram: Rename..., Clone, Delete.
RENAME, CLONE, DELETE = ["down", "return"], ["down", "down", "return"], ["down", "down", "down", "return"]


def typed(text):
    """The keys that type text (letters and blanks)."""
    return ["shift+" + c.lower() if c.isupper() else c for c in text]


def rows(cases):
    row = cases.row
    # A case whose form "Report" comes before its one diagram (the first row, then the
    # second).
    OPEN, SAVE = ["{d}/report.vqs"], ("key_saves", "ctrl+s", "report.vqs")
    rename = lambda name: answer("Rename", ["ctrl+a"] + typed(name) + ["return"])
    return [
        # The case's one diagram cloned from its menu; a click on it shows it again, and
        # it is then renamed; the saved case stores the new name and the copy.
        row("nav_clone_click_rename", OPEN, 0,
            actions=[window_menu(*SECOND_ROW, CLONE), click(("window",) + SECOND_ROW), window_menu(*SECOND_ROW, RENAME),
                     rename("Crash Scene"), SAVE],
            outputs=[("report.vqs", "scenes:Crash Scene,Diagram 2/Diagram 1")]),
        # The copy deleted after the question: the case keeps its first diagram alone.
        row("nav_clone_delete", OPEN, 0,
            actions=[window_menu(*SECOND_ROW, CLONE), window_menu(*THIRD_ROW, DELETE), answer("Vistrel", ["alt+y"]), SAVE],
            outputs=[("report.vqs", "scenes:Diagram 1/Diagram 2")]),
    ]
