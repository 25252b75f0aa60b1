"""Rows on a case's form shown for entry and the diagram editor's location label: a form
whose dynamic-row table ends with a filled row gets an empty row to type into (not past
its row limit); the place typed into the diagram editor's prompt shows in the ribbon's
label beside Set, and Clear takes it away. The saved case is read back with
python3-olefile."""
import os
import shutil

from rows_script4 import DIAGRAM_ROW, FOCUS_LATITUDE, LOCATION_BUTTON, LOCATION_TAB, PROMPT_LABEL, locating_formset


def dynrows_formset(d, keep):
    """The fixtures' dynamic-row formset installed beside E2E.zkvt."""
    shutil.copy(os.path.join(d, "formsets", "E2EDynRows.zkvt"),
                os.path.join(d, "install", "Forms", "E2EDynRows.zkvt"))


# The location group's label stands left of its Set and Clear buttons (pixels of the
# case window); Clear under Set.
LOCATION_LABEL = (57, 63)
CLEAR_BUTTON = (150, 63)


def rows(cases):
    row, key = cases.row, cases.key

    def click(at):
        return ("click", at, 1, 1, None)

    def typed(text):
        return [key(k) for k in text]

    # The first row's text field and the fourth row's (the one a form in entry adds), as
    # fractions of the form's page.
    first, fourth = (0.3, 0.25), (0.3, 0.75)
    place = [key(k) for k in ("3", "5", ".", "5", "tab", "-", "9", "7", "tab", "m", "a", "i", "n", "return")]
    return [
        # The last of the three rows holds "Bus": the form shown for entry ends with a
        # fourth, empty row, which takes what is typed into it.
        row("form_entry_adds_empty_dynamic_row", ["dynrows.vqs"], 0, env=cases.INSTALLED, setup=dynrows_formset,
            actions=[click(fourth)] + typed(["shift+t", "a", "x", "i"]) + [key("tab"), ("idle",),
                                                                        key("ctrl+s", "file:dynrows.vqs")],
            outputs=[("dynrows.vqs", "case_text:Vehicle[3]"), ("dynrows.vqs", "case_text:Taxi")]),
        # At its limit of three rows the table gets none: the value typed into the first
        # row is saved, and no fourth row is.
        row("form_entry_keeps_dynamic_row_limit", ["dynrows_full.vqs"], 0, env=cases.INSTALLED,
            setup=dynrows_formset,
            actions=[click(first)] + typed(["shift+k", "i", "m"]) + [key("tab"), ("idle",),
                                                                   key("ctrl+s", "file:dynrows_full.vqs")],
            outputs=[("dynrows_full.vqs", "case_text:Kim"), ("dynrows_full.vqs", "case_text:-Vehicle[3]")]),
        # The place typed into the diagram editor's prompt shows in the ribbon's label;
        # Clear hides it again and the saved case has no place.
        row("webeditor_location_label", ["script.vqs"], 0, env=cases.INSTALLED, setup=locating_formset,
            actions=[("click", ("window",) + DIAGRAM_ROW, 1, 1, "canvas"), ("idle",),
                     ("click", LOCATION_TAB, 1, 1, None), ("window_dark",) + LOCATION_BUTTON + (8,),
                     ("window_blank",) + LOCATION_LABEL + (20,),
                     ("ribbon_click",) + LOCATION_BUTTON + (None,),
                     ("window_dark",) + PROMPT_LABEL + (8,), FOCUS_LATITUDE] +
                    place + [("idle",), ("window_dark",) + LOCATION_LABEL + (20,),
                             ("ribbon_click",) + CLEAR_BUTTON + (None,), ("window_blank",) + LOCATION_LABEL + (20,),
                             key("ctrl+s", "file:script.vqs")],
            outputs=[("script.vqs", "case_text:-35.500000")]),
    ]
