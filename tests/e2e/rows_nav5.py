"""Rows where a user inserts, copies and removes, from the navigator, the row of a form
that shows a diagram (python3-olefile reads the saved case)."""
from rows_formentry2 import rows_formset
from rows_nav import window_menu

# rows.vqs in the row's 1600 x 1000 screen: the forms panel lists the form "Vehicles",
# under it "Crash sketch", which the form's row "Vehicle" shows, then the case's
# "Diagram 1" (74 pixels a row).
CRASH_SKETCH = (98, 271)
# Menu of a diagram whose row holds one occurrence: Clone, Insert, Rename...; with more
# than one: Clone, Insert, Rename..., Delete.
CLONE, INSERT, DELETE = ["down", "return"], ["down", "down", "return"], ["down"] * 4 + ["return"]


def rows(cases):
    row, key = cases.row, cases.key
    SAVE = key("ctrl+s", "file:rows.vqs")
    return [
        # Insert on the diagram adds an occurrence of its row: the saved case holds a
        # second vehicle.
        row("nav_hosted_diagram_row_inserted", ["rows.vqs"], 0, env=cases.INSTALLED, setup=rows_formset,
            actions=[window_menu(*CRASH_SKETCH, INSERT), ("idle",), SAVE],
            outputs=[("rows.vqs", "case_text:Vehicle[1]")]),
        # Clone copies the row (its diagram is not copied); then Delete on the diagram
        # asks, and yes removes its row with it: one vehicle stays, the diagram is gone.
        row("nav_hosted_diagram_deleted_with_row", ["rows.vqs"], 0, env=cases.INSTALLED, setup=rows_formset,
            actions=[window_menu(*CRASH_SKETCH, CLONE), ("idle",), window_menu(*CRASH_SKETCH, DELETE),
                     ("answer", "Vistrel", ["alt+y"], False), ("idle",), SAVE],
            outputs=[("rows.vqs", "case_text:-Vehicle[1]"), ("rows.vqs", "scenes:Vehicles,Diagram 1/Crash sketch")]),
    ]
