"""Rows of the web diagram editor's template and view commands: a template as the editor
page writes it (template metadata, no diagram marks) opened from the command line, its
properties edited through Template Properties and saved back (xml.etree reads it); a view
captured from what the editor shows and renamed, kept in the saved case (python3-olefile
reads the diagram)."""
import html
import json
import os
import re
import shutil

from rows_webeditor import DRAW_TAB, click
from rows_webeditor4 import TEXT_BOX_BUTTON
from rows_webeditor5 import INSTALLED, fail, template_folder
from rows_webeditor6 import WANTED, template_file_with
from rows_webeditor7 import stored_svgs

# The MANAGE tab of a template's window (its ribbon has no FORM tab).
TEMPLATE_MANAGE_TAB = ("window", 409, 12)

# The MANAGE tab's Template Properties (template window) in the 1600 x 1000 screen.
TEMPLATE_PROPERTIES = ("ribbon_click", 197, 41, None)
PROPERTIES_DIALOG = "Edit Template Properties"
# The VIEWS tab, its Zoom In (done when the editor shows the drawing zoomed: a capture
# clicked before the zoom has reached the editor takes the whole diagram) and Capture Area.
VIEWS_TAB = ("window", 436, 12)
ZOOM_IN = ("ribbon_click", 51, 42, None, "canvas")
CAPTURE_AREA = ("ribbon_click", 245, 64, None)
# The active view's Delete, enabled once the host has taken the new view.
VIEW_TAKEN = ("control_enabled", 762, 86)
# Rename, and its name field standing over the top-left corner of the drawing.
RENAME_VIEW = ("ribbon_click", 747, 42, None)
NAME_FIELD_SHOWN = ("dark_near", (0.03, 0.03), 12, True)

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


# The template saved under its new name keeps its rectangle and other fields.
RENAMED = dict(WANTED, sname="Skid Layout 2")
renamed_template = template_file_with(RENAMED)


def view_stored(path, ctx):
    """The saved diagram keeps the captured view: one view, a part of the diagram, under
    the name typed."""
    for text in stored_svgs(path):
        m = re.search(r'<metadata id="korrinViews">([^<]*)</metadata>', text)
        if m:
            views = json.loads(html.unescape(m.group(1)))
            rect = views[0]["viewRect"] if len(views) == 1 else {}
            if 0 < rect.get("width", 0) < 600 and views[0].get("isPrimary") is True and views[0].get("name") == "Skid area":
                return True
            return fail("the stored views are %r" % views)
    return fail(path + " holds no views")


def rows(cases):
    row, key = cases.row, cases.key
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    return [
        row("webeditor_page_template_opens_and_renamed", ["{d}/roads/skid.svg"], 0, setup=page_template, env=INSTALLED,
            actions=[click(TEMPLATE_MANAGE_TAB), TEMPLATE_PROPERTIES,
                     ("dialog", PROPERTIES_DIALOG, [("key", "ctrl+a"), ("type", "Skid Layout 2"), ("key", "return"),
                                                    ("gone",)], False),
                     key("ctrl+s", "file:roads/skid.svg")],
            outputs=[("roads/skid.svg", renamed_template)]),
        # Zoomed in, Capture Area makes a view of what the editor shows; Rename names it
        # and the saved case keeps it.
        row("webeditor_view_captured_and_renamed", open_case, 0,
            actions=[click(DRAW_TAB), click(TEXT_BOX_BUTTON), cases.drag((0.2, 0.2), (0.6, 0.3)),
                     ("type_focused", "Skid marks 12", ["return"], "canvas"), click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [
                     CAPTURE_AREA, VIEW_TAKEN, RENAME_VIEW, NAME_FIELD_SHOWN,
                     ("type_focused", "Skid area", ["return"], "canvas"), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", view_stored)]),
    ]
