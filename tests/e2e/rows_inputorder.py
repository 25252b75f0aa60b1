"""Rows of keys typed right after a drag in the web editor while its page lags behind (its
process stopped during the drag and the key): the key's command acts on what the drag made,
as typed. The saved case's SVG is read back with python3-olefile."""
import rows_print4
from rows_webeditor import DRAW_TAB, click
from rows_webeditor4 import GROUP_BUTTON, SHAPE_TAB, TEXT_BOX_BUTTON
from rows_webeditor6 import MANAGE_TAB
from rows_web10 import LAB_LISTED, PRINT_BUTTON


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    save = key("ctrl+s", "file:case.vqs")
    # Alt+R is the Rectangle: a rectangle drawn, then a second one drawn and Ctrl+A typed
    # while the page is stopped; both are selected, so Group groups them.
    first = [key("alt+r"), drag((0.3, 0.3), (0.6, 0.6)), key("alt+r"), ("idle",)]
    return [
        row("webeditor_select_all_after_lagging_drag", open_case, 0,
            actions=first + [("page_paused", (0.5, 0.5), (0.7, 0.8), "ctrl+a"), click(SHAPE_TAB),
                             click(GROUP_BUTTON, then="canvas"), save],
            outputs=[("case.vqs", "svg_holds:<g><rect "), ("case.vqs", "svg_holds:/></g>")]),
        # Ctrl+S typed while the page still holds the drag's release: the rectangle is saved.
        row("webeditor_save_after_lagging_drag", open_case, 0,
            actions=[key("alt+r"), ("page_paused", (0.3, 0.3), (0.6, 0.6), "ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", 'svg_holds:<rect ')]),
        # A text typed into a new text box and Print chosen on the MANAGE tab while the page
        # is stopped: the page takes the typed keys first, so the print shows the text.
        row("webeditor_print_after_lagging_typing", open_case, 0, setup=cases.print_server, env=cases.PRINTER,
            actions=[click(DRAW_TAB), click(TEXT_BOX_BUTTON), drag((0.2, 0.2), (0.6, 0.3)), ("idle",),
                     ("page_paused_steps", [("type_focused", "Skid marks 12", ["return"], None), click(MANAGE_TAB),
                                            PRINT_BUTTON]),
                     ("dialog", "Print", [LAB_LISTED, rows_print4.LAB, rows_print4.PRINT], False),
                     ("wait_glob", "cups/spool/d00001-001")],
            outputs=[("cups/spool/d00001-001", rows_print4.print_job("Lab", 1, ["Skid marks 12"]))]),
    ]
