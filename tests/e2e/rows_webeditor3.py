"""Rows of the web editor's keys typed while the diagram has the focus: a rectangle
copied with Ctrl+C in one diagram and pasted with Ctrl+V into the other (the navigator
switches between them), both stored in the case (python3-olefile reads them back)."""
from rows_nav import SECOND_ROW
from rows_webeditor import DRAWN_RECT, click
from rows_webeditor2 import settled


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_pair = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/pair.vqs"]
    # Alt+R is the Rectangle; the drag draws it in the diagram, which then has the focus.
    draw = [key("alt+r"), drag((0.3, 0.3), (0.6, 0.6))]
    return [
        row("webeditor_copy_paste_keys", open_pair, 0,
            actions=draw + [key("ctrl+c"), click(("window",) + SECOND_ROW, then="canvas"), settled(),
                            click((0.9, 0.9)), key("ctrl+v", "canvas"), key("ctrl+s", "file:pair.vqs")],
            outputs=[("pair.vqs", "svg_count:2:" + DRAWN_RECT)]),
    ]
