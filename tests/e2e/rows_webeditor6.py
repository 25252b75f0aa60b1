"""Rows where a user keeps a case's SVG diagram as a diagram template: the MANAGE tab's
Save as Template opens a save dialog on the template folder with the template's own
fields beside the chooser; OK without a label is refused with a message and the dialog
stays; with a label, a group added there, a description and keywords the diagram is
written as an SVG template (xml.etree reads its template metadata) and the template
library lists it (sqlite3)."""
import os
import sqlite3
import xml.etree.ElementTree as ET

from rows_frame import answer, wait_file
from rows_webeditor import click
from rows_webeditor5 import SVG, fail, template_folder

# The MANAGE tab and its Save as Template button in the row's 1600 x 1000 screen.
MANAGE_TAB = ("window", 495, 12)
SAVE_AS_TEMPLATE = ("ribbon_click", 197, 41, None)
TEMPLATE_DIALOG = "Save As Template"
MESSAGE_BOX = "Vistrel - Warning"
NO_LABEL = "log:Content: Unable to save the template. Please specify a label."
# The entries beside the chooser, top to bottom (the group list is no entry).
LABEL, NEW_GROUP, DESCRIPTION, KEYWORDS = range(4)
WANTED = {"sgroup": "Skid Marks", "sname": "Skid Layout", "sdescription": "Two tyre marks", "skeywords": "skid;tyre"}


def template_file_with(wanted):
    """The saved template holds the drawn rectangle and the wanted fields under
    /svg/metadata/template."""
    def check(path, ctx):
        if not os.path.isfile(path):
            return fail(path + " was not written")
        root = ET.parse(path).getroot()
        meta = root.find(SVG + "metadata/" + SVG + "template")
        if root.tag != SVG + "svg" or meta is None:
            return fail(path + " has no template metadata")
        got = {k: meta.get(k) for k in wanted}
        if got != wanted:
            return fail("%s names %r" % (path, got))
        return True if root.find(".//" + SVG + "rect") is not None else fail(path + " lost the rectangle")
    return check


def template_listed_as(group, name):
    """The template library lists skid.svg under its group and label."""
    def check(path, ctx):
        with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
            found = db.execute("SELECT groupName, name FROM template WHERE source LIKE '%skid.svg'").fetchall()
        return True if found == [(group, name)] else fail("the template library holds %r" % found)
    return check


template_file = template_file_with(WANTED)
template_listed = template_listed_as(WANTED["sgroup"], WANTED["sname"])


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    draw = [key("alt+r"), drag((0.3, 0.3), (0.6, 0.6)), click(MANAGE_TAB), SAVE_AS_TEMPLATE]
    fields = [("field", NEW_GROUP, WANTED["sgroup"]), ("beside", NEW_GROUP), ("field", LABEL, WANTED["sname"]),
              ("field", DESCRIPTION, WANTED["sdescription"]), ("field", KEYWORDS, WANTED["skeywords"]),
              ("key", "return")]
    return [
        # OK without a label: the message, and the same dialog takes the fields.
        row("webeditor_saved_as_template", open_case, 0, setup=template_folder,
            actions=draw + [("chooser_fields", TEMPLATE_DIALOG, [("name", "skid.svg"), ("key", "return")]),
                            answer(MESSAGE_BOX, ["return"]), ("chooser_fields", TEMPLATE_DIALOG, fields),
                            wait_file("roads/skid.svg")],
            outputs=[(NO_LABEL, "log"), ("roads/skid.svg", template_file)]),
        row("webeditor_template_listed", open_case, 0, setup=template_folder,
            actions=draw + [("chooser_fields", TEMPLATE_DIALOG, [("name", "skid.svg")] + fields),
                            wait_file("roads/skid.svg")],
            outputs=[("data/System/Templates/DB/svgTemplates.db", template_listed)]),
    ]
