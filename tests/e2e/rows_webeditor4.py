"""Rows of the web editor's drawing and arranging tools reached from the ribbon: lines,
ellipses and circles dragged on a case's SVG diagram, a text box typed into, shapes grouped
and flipped; each saved into the case (python3-olefile reads the stored SVG back); files
dragged onto the diagram from another program."""
import os

from rows_frame import answer, window
from rows_webeditor import DRAW_TAB, DRAWN_RECT, click
from rows_webeditor2 import settled

# The DRAW tab's Basic Shapes and Text buttons, the SHAPE tab and its Adjust buttons, in the
# row's 1600 x 1000 screen.
LINE_BUTTON = ("window", 937, 42)
ELLIPSE_BUTTON = ("window", 1133, 42)
CIRCLE_BUTTON = ("window", 1057, 86)
TEXT_BOX_BUTTON = ("window", 1357, 42)
SHAPE_TAB = ("window", 340, 12)
GROUP_BUTTON = ("window", 768, 42)
FLIP_HORIZONTAL_BUTTON = ("window", 561, 86)
QUESTION_BOX = "Vistrel"


def dropped_svg(d, keep):
    """An SVG diagram file beside the case, to be dragged onto its diagram."""
    with open(os.path.join(d, "dropped.svg"), "w") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">'
                '<ellipse id="dropped-file" cx="200" cy="150" rx="80" ry="40" fill="none" stroke="#000000"/></svg>')


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    save = key("ctrl+s", "file:case.vqs")
    # Alt+R is the Rectangle: two overlapping rectangles, both selected by Ctrl+A.
    two_selected = [key("alt+r"), drag((0.3, 0.3), (0.6, 0.6)), key("alt+r"), drag((0.5, 0.5), (0.7, 0.8)),
                    key("ctrl+a"), click(SHAPE_TAB)]
    return [
        row("webeditor_line_ellipse_circle_saved", open_case, 0,
            actions=[click(DRAW_TAB), click(LINE_BUTTON), drag((0.1, 0.1), (0.4, 0.3)),
                     click(ELLIPSE_BUTTON), drag((0.5, 0.2), (0.9, 0.4)),
                     click(CIRCLE_BUTTON), drag((0.5, 0.7), (0.6, 0.8)), save],
            outputs=[("case.vqs", "svg_holds:<line x1="), ("case.vqs", "svg_holds:<ellipse cx="),
                     ("case.vqs", "svg_holds:<circle cx="),
                     ("case.vqs", 'svg_holds:fill="none" stroke="#000000" stroke-width="2"/>')]),
        # The page's text field takes the keys; Enter places the text.
        row("webeditor_text_box_typed", open_case, 0,
            actions=[click(DRAW_TAB), click(TEXT_BOX_BUTTON), drag((0.2, 0.2), (0.6, 0.3)),
                     ("type_focused", "Skid marks 12", ["return"], "canvas"), save],
            outputs=[("case.vqs", 'svg_holds:font-size="16" fill="#000000">Skid marks 12</text>')]),
        row("webeditor_shapes_grouped", open_case, 0,
            actions=two_selected + [click(GROUP_BUTTON, then="canvas"), save],
            outputs=[("case.vqs", "svg_holds:<g><rect "), ("case.vqs", "svg_holds:/></g>")]),
        # A rectangle mirrored about its own centre looks the same: the saved file shows it.
        row("webeditor_shapes_flipped", open_case, 0,
            actions=two_selected + [click(FLIP_HORIZONTAL_BUTTON), save],
            outputs=[("case.vqs", 'svg_holds:transform="matrix(-1 0 0 1 ')]),
        # Files dragged from another program: a case file opens in its own window; an SVG
        # file replaces a drawn diagram once the question is answered with OK.
        row("webeditor_case_file_dropped_opens", open_case, 0,
            actions=[("drop_file", "legacy.vqs", (0.5, 0.5)), window("legacy.vqs - Vistrel")],
            outputs=[("legacy.vqs", "unchanged")]),
        row("webeditor_svg_file_dropped_replaces", open_case, 0, setup=dropped_svg,
            actions=[key("alt+r"), drag((0.3, 0.3), (0.6, 0.6)), ("drop_file", "dropped.svg", (0.5, 0.5)),
                     answer(QUESTION_BOX, ["return"]), settled(), save],
            outputs=[("case.vqs", 'svg_holds:<ellipse id="dropped-file"'), ("case.vqs", "svg_holds:-" + DRAWN_RECT)]),
    ]
