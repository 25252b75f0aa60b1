"""Rows of the web diagram editor's template and print commands: a template as the editor
page writes it (template metadata, no diagram marks) opened from the command line, its
properties edited through Template Properties and saved back (xml.etree reads it, sqlite3
reads the template library); a diagram printed from the MANAGE tab's Print to a private
print server (pdftotext reads the spooled job)."""
import os
import shutil
import sqlite3
import xml.etree.ElementTree as ET

import rows_print4
from rows_webeditor import DRAW_TAB, click
from rows_webeditor4 import TEXT_BOX_BUTTON
from rows_webeditor5 import INSTALLED, SVG, fail, template_folder
from rows_webeditor6 import MANAGE_TAB

# The MANAGE tab of a template's window (its ribbon has no FORM tab).
TEMPLATE_MANAGE_TAB = ("window", 409, 12)

# The MANAGE tab's Print (case window) and Template Properties (template window) buttons
# in the 1600 x 1000 screen.
PRINT_BUTTON = ("ribbon_click", 41, 85, None)
TEMPLATE_PROPERTIES = ("ribbon_click", 197, 41, None)
PROPERTIES_DIALOG = "Edit Template Properties"
# The print dialog lists the server's printers some time after it opens: Lab's row drawn.
LAB_LISTED = ("filled", 40, 100, 120, 118)

# A template as the editor page's Save as Template writes it: the page's own svg root,
# the metadata as its first child and the drawn rectangle.
PAGE_TEMPLATE = ('<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" viewBox="0 0 800 600">'
                 '<metadata><template sgroup="Skid Marks" sname="Skid Layout" sdescription="Two tyre marks" '
                 'skeywords="skid;tyre"/></metadata><rect x="100" y="100" width="200" height="150" fill="#ffffff" '
                 'fill-opacity="0" stroke="#000000" stroke-width="2"/></svg>')


def page_template(d, keep):
    """The template in the user's template folder; E2E.zkvt (one diagram) installed as
    the default workbook formset an SVG file opens into."""
    template_folder(d, keep)
    shutil.copy(os.path.join(d, "formsets", "E2E.zkvt"), os.path.join(d, "install", "Forms", "Basic Diagram.zkvt"))
    with open(os.path.join(d, "roads", "skid.svg"), "w", encoding="utf-8") as f:
        f.write(PAGE_TEMPLATE)


def renamed_template(path, ctx):
    """The saved template keeps its rectangle and group under the new name."""
    root = ET.parse(path).getroot()
    meta = root.find(SVG + "metadata/" + SVG + "template")
    if meta is None:
        return fail(path + " lost its template metadata")
    got = (meta.get("sname"), meta.get("sgroup"), meta.get("sdescription"))
    if got != ("Skid Layout 2", "Skid Marks", "Two tyre marks"):
        return fail("%s names %r" % (path, got))
    return True if root.find(".//" + SVG + "rect") is not None else fail(path + " lost the rectangle")


def renamed_listed(path, ctx):
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        found = db.execute("SELECT groupName, name FROM template WHERE source LIKE '%skid.svg'").fetchall()
    return True if found == [("Skid Marks", "Skid Layout 2")] else fail("the template library holds %r" % found)


def rows(cases):
    row, key = cases.row, cases.key
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    return [
        row("webeditor_page_template_opens_and_renamed", ["{d}/roads/skid.svg"], 0, setup=page_template, env=INSTALLED,
            actions=[click(TEMPLATE_MANAGE_TAB), TEMPLATE_PROPERTIES,
                     ("dialog", PROPERTIES_DIALOG, [("key", "ctrl+a"), ("type", "Skid Layout 2"), ("key", "return"),
                                                    ("gone",)], False),
                     key("ctrl+s", "file:roads/skid.svg")],
            outputs=[("roads/skid.svg", renamed_template),
                     ("data/System/Templates/DB/svgTemplates.db", renamed_listed)]),
        row("webeditor_diagram_printed", open_case, 0, setup=cases.print_server, env=cases.PRINTER,
            actions=[click(DRAW_TAB), click(TEXT_BOX_BUTTON), cases.drag((0.2, 0.2), (0.6, 0.3)),
                     ("type_focused", "Skid marks 12", ["return"], "canvas"), click(MANAGE_TAB), PRINT_BUTTON,
                     ("dialog", "Print", [LAB_LISTED, rows_print4.LAB, rows_print4.PRINT], False),
                     ("wait_glob", "cups/spool/d00001-001")],
            outputs=[("cups/spool/d00001-001", rows_print4.print_job("Lab", 1, ["Skid marks 12"]))]),
    ]
