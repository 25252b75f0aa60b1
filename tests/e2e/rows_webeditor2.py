"""Rows where a user works on a case's SVG diagrams in the web editor with the program's
keys: a rectangle drawn and saved with Ctrl+S typed while the diagram has the focus; the
diagram exported as a PNG picture (Ctrl+E and the export's save dialog; Pillow reads the
file); a rectangle copied from one diagram and pasted into the other (the navigator
switches between them), both stored in the case (python3-olefile reads them back)."""
from rows_frame import file_dialog, wait_file
from rows_nav import SECOND_ROW
from rows_webeditor import DRAWN_RECT, click


# The Copy and Paste buttons of the HOME tab's Edit group in the row's 1600 x 1000 screen.
COPY_BUTTON, PASTE_BUTTON = ("window", 165, 63), ("window", 165, 85)


def settled(seconds=1.5):
    """Waits until the diagram on screen shows lines and stays still for seconds."""
    return ("canvas_settled", seconds)


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    open_pair = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/pair.vqs"]
    # Alt+R is the Rectangle; the drag draws it in the diagram, which then has the focus.
    draw = [key("alt+r"), drag((0.3, 0.3), (0.6, 0.6))]
    return [
        row("webeditor_ctrl_s_in_canvas", open_case, 0, actions=draw + [key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", "svg_holds:" + DRAWN_RECT)]),
        row("webeditor_export_png", open_case, 0,
            actions=draw + [key("ctrl+e"), file_dialog("Image Export", "drawing.png", "save"), wait_file("drawing.png")],
            outputs=[("drawing.png", "image")]),
        # Copied in the first diagram, pasted into the second after the navigator showed it.
        row("webeditor_copy_between_diagrams", open_pair, 0,
            actions=draw + [click(COPY_BUTTON), click(("window",) + SECOND_ROW, then="canvas"), settled(),
                            click(PASTE_BUTTON, then="canvas"), key("ctrl+s", "file:pair.vqs")],
            outputs=[("pair.vqs", "svg_count:2:" + DRAWN_RECT)]),
    ]
