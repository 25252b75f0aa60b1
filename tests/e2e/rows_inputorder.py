"""Rows of keys typed right after a drag in the web editor while its page lags behind (its
process stopped during the drag and the key): the key's command acts on what the drag made,
as typed. The saved case's SVG is read back with python3-olefile."""
from rows_webeditor import click
from rows_webeditor4 import GROUP_BUTTON, SHAPE_TAB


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
    ]
