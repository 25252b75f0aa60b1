"""Rows of the web diagram editor: the keys go back to the canvas after a pick in a ribbon
box (Ctrl+S saves at once; python3-olefile reads the case back)."""
from rows_web9 import CAPTURE_AREA, RENAME_VIEW, NAME_FIELD_SHOWN, VIEW_TAKEN, VIEWS_TAB, ZOOM_IN
from rows_web10 import ACTIVE_VIEW_RENAMED, PRIMARY_VIEW_ARROW, primary_view_stored
from rows_webeditor import DRAW_TAB, click
from rows_webeditor4 import TEXT_BOX_BUTTON


def rows(cases):
    row, key = cases.row, cases.key
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    typed = [click(DRAW_TAB), click(TEXT_BOX_BUTTON), cases.drag((0.2, 0.2), (0.6, 0.3)),
             ("type_focused", "Skid marks 12", ["return"], "canvas")]
    return [
        # Right after a pick in the Primary View box, with no click in the canvas, Ctrl+S
        # saves the case with the picked view primary.
        row("webeditor_ctrl_s_after_view_box_pick", open_case, 0,
            actions=typed + [click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [CAPTURE_AREA, VIEW_TAKEN] + [ZOOM_IN] * 2 + [
                     CAPTURE_AREA, RENAME_VIEW, NAME_FIELD_SHOWN, ("type_focused", "Lane area", ["return"], "canvas"),
                     ACTIVE_VIEW_RENAMED, PRIMARY_VIEW_ARROW, ("idle",), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", primary_view_stored)]),
    ]
