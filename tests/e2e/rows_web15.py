"""Rows of the web editor's MANAGE tab: Save Diagram writes the page's diagram as an SVG
file the user names (xml.etree reads it back); Load Diagram asks before it replaces a
drawn diagram, then the SVG file the user picks becomes the case's diagram (python3-olefile
reads the saved case back), and Cancel at the question leaves the diagram as it was; an
empty diagram is not saved, and a file (picked or dropped) replaces it without a question."""
import os
import xml.etree.ElementTree as ET

from rows_frame import FILE_DIALOG, answer, file_dialog, wait_file
from rows_webeditor import click
from rows_webeditor2 import settled
from rows_webeditor6 import MANAGE_TAB
from rows_webeditor7 import fail
from rows_web12 import SVG, diagram_root

# The MANAGE tab's Load Diagram and Save Diagram, in the row's 1600 x 1000 screen.
LOAD_DIAGRAM = ("ribbon_click", 45, 41, None)
SAVE_DIAGRAM = ("ribbon_click", 190, 85, None)
QUESTION_BOX = "Vistrel"
SAVE_DIALOG = "Save SVG Diagram"
REPLACE_ASKED = ("log:Content: The current diagram will be replaced by the diagram you choose. "
                 "This cannot be undone. Click Ok to continue.")

# A diagram file as another program would write it: its own size and one ellipse.
LOADED = ('<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">'
          '<ellipse id="loaded-ellipse" cx="320" cy="240" rx="150" ry="90" fill="none" stroke="#000000" '
          'stroke-width="2"/></svg>')


def diagram_file(d, keep):
    with open(os.path.join(d, "loaded.svg"), "w", encoding="utf-8") as f:
        f.write(LOADED)


def drawn_rect(root):
    """The rectangles of the diagram the row drew: the rectangle tool's, no fill."""
    return [r for r in root.iter(SVG + "rect")
            if r.get("fill-opacity") == "0" and r.get("stroke") == "#000000" and float(r.get("width", 0)) > 0]


def saved_diagram(path, ctx):
    """The written file is an SVG document holding the drawn rectangle."""
    if not os.path.isfile(path):
        return fail(path + " was not written")
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        return fail("%s does not parse: %s" % (path, e))
    if root.tag != SVG + "svg":
        return fail("%s has the root %r" % (path, root.tag))
    return True if len(drawn_rect(root)) == 1 else fail(path + " does not hold the drawn rectangle")


def loaded_diagram(path, ctx):
    """The case's diagram is the file's: its ellipse, not the rectangle drawn before."""
    root = diagram_root(path)
    if root is None:
        return False
    ellipses = [e for e in root.iter(SVG + "ellipse") if e.get("id") == "loaded-ellipse"]
    if len(ellipses) != 1 or ellipses[0].get("rx") != "150":
        return fail("the diagram holds %d ellipses of the file" % len(ellipses))
    if root.get("viewBox") != "0 0 640 480":
        return fail("the diagram's viewBox is %r" % root.get("viewBox"))
    return True if not list(root.iter(SVG + "rect")) else fail("a rectangle of the diagram before is still there")


def loaded_unasked(path, ctx):
    """No Save Diagram dialog came, nothing was asked before the diagram was replaced, and
    the case's diagram is the file's."""
    if any(SAVE_DIALOG in t for t in ctx["titles"]):
        return fail("the empty diagram was offered for saving")
    if REPLACE_ASKED[len("log:"):] in ctx["log"]():
        return fail("the empty diagram's replacement was asked about")
    return loaded_diagram(path, ctx)


def diagram_kept(path, ctx):
    """No file dialog came; the case's diagram still holds the drawn rectangle and nothing
    of the file."""
    if any(FILE_DIALOG in t for t in ctx["titles"]):
        return fail("a file dialog came after Cancel")
    root = diagram_root(path)
    if root is None:
        return False
    if any(e.get("id") == "loaded-ellipse" for e in root.iter(SVG + "ellipse")):
        return fail("the file's ellipse came into the diagram")
    return True if len(drawn_rect(root)) == 1 else fail("the drawn rectangle is gone")


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    save = key("ctrl+s", "file:case.vqs")
    drawn = [key("alt+r"), drag((0.3, 0.3), (0.6, 0.6)), click(MANAGE_TAB)]
    return [
        row("webeditor_diagram_saved_as_svg_file", open_case, 0,
            actions=drawn + [SAVE_DIAGRAM, file_dialog(SAVE_DIALOG, "diagram.svg", "save"), wait_file("diagram.svg")],
            outputs=[("diagram.svg", saved_diagram)]),
        # OK at the question, then the file picked replaces the drawn diagram.
        row("webeditor_diagram_loaded_from_svg_file", open_case, 0, setup=diagram_file,
            actions=drawn + [LOAD_DIAGRAM, answer(QUESTION_BOX, ["return"]),
                             file_dialog(FILE_DIALOG, "~/loaded.svg", "open"), settled(), save],
            outputs=[(REPLACE_ASKED, "log"), ("case.vqs", loaded_diagram)]),
        # Cancel at the question: no file dialog, the diagram stays.
        row("webeditor_load_diagram_cancel_keeps_diagram", open_case, 0, setup=diagram_file,
            actions=drawn + [LOAD_DIAGRAM, answer(QUESTION_BOX, ["escape"]), ("idle",), save],
            outputs=[(REPLACE_ASKED, "log"), ("case.vqs", diagram_kept)]),
        # An empty diagram: Save Diagram shows nothing; Load Diagram goes straight to the
        # file dialog.
        row("webeditor_empty_diagram_not_saved_loaded_unasked",
            ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/empty.vqs"], 0, setup=diagram_file,
            actions=[click(MANAGE_TAB), SAVE_DIAGRAM, ("idle",), LOAD_DIAGRAM, file_dialog(FILE_DIALOG, "~/loaded.svg", "open"),
                     settled(), key("ctrl+s", "file:empty.vqs")],
            outputs=[("empty.vqs", loaded_unasked)]),
        # An SVG file dropped on a diagram that draws nothing replaces it unasked.
        row("webeditor_svg_file_dropped_on_empty_diagram_unasked", open_case, 0, setup=diagram_file,
            actions=[("drop_file", "loaded.svg", (0.5, 0.5)), settled(), save],
            outputs=[("case.vqs", loaded_unasked)]),
    ]
