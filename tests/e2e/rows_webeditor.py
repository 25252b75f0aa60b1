"""Rows where a user edits a case's SVG diagram in the web editor of the case window: the
ribbon's Rectangle, a drag on the diagram, and the save that stores the page's diagram in
the case (python3-olefile reads the stored SVG back)."""


def click(at, button=1, count=1, then=None):
    """A click at ("window", x, y) pixels of the case window, or at a point of the sheet."""
    return ("click", at, button, count, then)


# The DRAW tab and its Rectangle button, and the Undo button of the Edit group, in the case
# window as the row's screen (1600 x 1000) lays out the ribbon for a diagram.
DRAW_TAB = ("window", 284, 12)
RECTANGLE_BUTTON = ("window", 1067, 63)
UNDO_BUTTON = ("window", 44, 41)

# What the editor's rectangle tool writes besides the rectangle's place and size.
DRAWN_RECT = 'fill="#ffffff" fill-opacity="0" stroke="#000000" stroke-width="2"'


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    save = key("ctrl+s", "file:case.vqs")
    draw = [click(DRAW_TAB), click(RECTANGLE_BUTTON), drag((0.3, 0.3), (0.6, 0.6))]
    return [
        row("webeditor_rectangle_saved", open_case, 0, actions=draw + [save],
            outputs=[("case.vqs", "svg_holds:" + DRAWN_RECT)]),
        row("webeditor_rectangle_undone", open_case, 0, actions=draw + [click(UNDO_BUTTON, then="canvas"), save],
            outputs=[("case.vqs", "svg_holds:-" + DRAWN_RECT)]),
    ]
