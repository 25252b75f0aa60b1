"""Rows of the case wizard: the wizard a new, empty case shows (at a plain start and
from File New beside an open case) and its Search page finding a saved case and
opening the hit."""
import os
import shutil

import rows_frame

WIZARD = "Case Wizard"
# Points of the wizard (pixels from its top-left corner, as the row's screen lays it
# out): the Search tab, the Go button, the first row of the results.
SEARCH_TAB, GO = (402, 24), (751, 183)
FIRST_RESULT, FIRST_RESULT_BOX = (80, 259), (35, 250, 700, 268)


def dialog(title, acts, alone=False):
    """The dialog titled title and the acts played in it (see run_row.step_dialog)."""
    return ("dialog", title, list(acts), alone)


def at(point, count=1):
    return ("at", point[0], point[1], count)


def search_folder(term):
    """A folder of two saved cases, one holding term, named with term in the search
    page's remembered settings."""
    def step(d, keep):
        found = os.path.join(d, "found")
        os.makedirs(found)
        shutil.copy(os.path.join(d, "notes.vqs"), os.path.join(found, "notes.vqs"))
        shutil.copy(os.path.join(d, "case.vqs"), os.path.join(found, "other.vqs"))
        rows_frame.user_settings("[Search]\nRemFolder=%s\nLast=%s\n" % (found, term))(d, keep)
    return step


def rows(cases):
    row, key = cases.row, cases.key
    answer, window, close, ended = rows_frame.answer, rows_frame.window, rows_frame.close, rows_frame.ended
    return [
        # A plain start: the wizard comes before any case window; Cancel leaves the
        # new, empty case in its window.
        row("casewiz_startup_cancel", [], 0, display=True,
            actions=[answer(WIZARD, ["escape"], alone=True), window(" - Vistrel")]),
        # File New beside an open case: Cancel closes the new, empty case again, so
        # closing the first case's window ends the program.
        row("casewiz_file_new_cancel", ["streets.vqs"], 0,
            actions=[key("ctrl+n"), answer(WIZARD, ["escape"]), close("streets.vqs"), ended()],
            outputs=[("streets.vqs", "unchanged")]),
        # The Search page of the start-up wizard finds the word in one of two saved
        # cases; a double-click on the hit opens that case in its window.
        row("casewiz_search_opens_hit", [], 0, display=True, setup=search_folder("larkspur"),
            actions=[dialog(WIZARD, [at(SEARCH_TAB), at(GO), ("filled",) + FIRST_RESULT_BOX, at(FIRST_RESULT, 2),
                                     ("gone",)], alone=True),
                     window("notes.vqs - Vistrel")],
            outputs=[("found/notes.vqs", "unchanged"), ("window:notes.vqs - Vistrel", "window")]),
    ]
