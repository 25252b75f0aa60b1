"""Rows of the web diagram editor: templates saved from their own window (the saved file
carries its folder's group and the template's label, xml.etree reads it, and the template
library lists it under those names, sqlite3 reads the library); a diagram and a captured
view printed to a private print server (pdftotext reads the spooled jobs)."""
import html
import json
import os
import re
import shutil
import subprocess
import xml.etree.ElementTree as ET

import rows_print4

from rows_frame import FILE_DIALOG, file_dialog, wait_file
from rows_webeditor import DRAW_TAB, click
from rows_webeditor4 import TEXT_BOX_BUTTON
from rows_webeditor5 import INSTALLED, MISSING, SVG, fail, template_folder, template_library
from rows_webeditor6 import MANAGE_TAB, template_listed_as
from rows_webeditor7 import stored_svgs
from rows_web9 import (CAPTURE_AREA, PROPERTIES_DIALOG, RENAME_VIEW, NAME_FIELD_SHOWN, TEMPLATE_MANAGE_TAB,
                       TEMPLATE_PROPERTIES, VIEW_TAKEN, VIEWS_TAB, ZOOM_IN, PAGE_TEMPLATE, page_template,
                       view_stored)

LIBRARY = "data/System/Templates/DB/svgTemplates.db"
# The MANAGE tab's Print (case window) and the VIEWS tab's Print of the active view, in
# the 1600 x 1000 screen.
PRINT_BUTTON = ("ribbon_click", 41, 85, None)
PRINT_VIEW = ("ribbon_click", 639, 42, None)
# The VIEWS tab's Active View box showing the renamed view's longer name (past the end
# of "View 2"), and the Primary View box's arrow: its list, Down to the next view, Return.
ACTIVE_VIEW_RENAMED = ("window_dark", 452, 42, 3)
PRIMARY_VIEW_ARROW = ("ribbon_click", 1128, 42, ["down", "return"])
# Capture Area once a view exists: done when the Active View box shows the new view
# ("View 1" becomes "View 2"), so that Rename goes to the new one.
CAPTURE_SECOND = ("ribbon_click", 245, 64, None, (400, 34, 560, 51))
# The VIEWS tab's Export as Image (the active view's).
EXPORT_VIEW = ("ribbon_click", 660, 63, None)
# The print dialog lists the server's printers some time after it opens: Lab's row drawn.
LAB_LISTED = ("filled", 40, 100, 120, 118)


def names_in_file(group, name):
    """The saved file's /svg/metadata/template names the group and the label."""
    def check(path, ctx):
        meta = ET.parse(path).getroot().findall(SVG + "metadata/" + SVG + "template")
        got = [(m.get("sgroup"), m.get("sname")) for m in meta]
        return True if got == [(group, name)] else fail("%s holds the template elements %r" % (path, got))
    return check


def workbook_formset_page_template(d, keep):
    """The page template in the user's template folder; E2E.zkvt (one diagram) installed
    under its own name and named the workbook formset an SVG file opens into."""
    template_folder(d, keep)
    shutil.copy(os.path.join(d, "formsets", "E2E.zkvt"), os.path.join(d, "install", "Forms", "E2E.zkvt"))
    with open(os.path.join(d, "roads", "skid.svg"), "w", encoding="utf-8") as f:
        f.write(PAGE_TEMPLATE)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[WorkbookFormsets]\nworkbook=E2E.zkvt\n")


def primary_view_stored(path, ctx):
    """The saved diagram's views: "View 1" no longer primary, "Lane area" the primary one."""
    for text in stored_svgs(path):
        m = re.search(r'<metadata id="korrinViews">([^<]*)</metadata>', text)
        if m:
            views = {v["name"]: v.get("isPrimary") for v in json.loads(html.unescape(m.group(1)))}
            return True if views == {"View 1": False, "Lane area": True} else fail("the stored views are %r" % views)
    return fail(path + " holds no views")


def dark_height(path):
    """The height of the box of dark pixels in a picture, over the picture's height."""
    from PIL import Image
    image = Image.open(path).convert("L")
    box = image.point(lambda v: 255 if v < 100 else 0).getbbox()
    return (box[3] - box[1]) / image.size[1] if box else 0.0


def view_exported_larger(path, ctx):
    """The view's export (a part of the diagram) shows the text at least 1.5 times as tall,
    against the picture's height, as the whole diagram's export."""
    whole, view = dark_height(os.path.join(ctx["dir"], "whole.png")), dark_height(path)
    if not whole or view < 1.5 * whole:
        return fail("the text fills %.3f of the whole diagram's picture and %.3f of the view's" % (whole, view))
    return True


def word_height(path, word):
    """The height in points of the word's box on the printed page (pdftotext -bbox); 0
    when it is not there."""
    out = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, text=True).stdout
    for m in re.finditer(r'<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)</word>', out):
        if m.group(3) == word:
            return float(m.group(2)) - float(m.group(1))
    return 0.0


def view_printed_larger(path, ctx):
    """The second job (the captured view, a part of the diagram) shows the text at least
    1.5 times as tall as the first (the whole diagram fitted to the page)."""
    spool = os.path.join(ctx["dir"], "cups", "spool")
    whole, view = (word_height(os.path.join(spool, "d%05d-001" % job), "Skid") for job in (1, 2))
    if not whole or view < 1.5 * whole:
        return fail("the word is %.1f pt tall in the whole diagram's print and %.1f pt in the view's" % (whole, view))
    return True


# A new case's diagram, and a text box typed into it.
OPEN_CASE = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]


def typed_text(cases):
    return [click(DRAW_TAB), click(TEXT_BOX_BUTTON), cases.drag((0.2, 0.2), (0.6, 0.3)),
            ("type_focused", "Skid marks 12", ["return"], "canvas")]


def rows(cases):
    row, key = cases.row, cases.key
    open_case, typed = OPEN_CASE, typed_text(cases)
    return [
        # A legacy template saved as SVG keeps the names the library gave it: its folder's
        # group "Roads" and its label "Crossing", not the folder's and file's names.
        row("webeditor_legacy_template_saved_keeps_names", ["{d}/roads/crossing.qlpt"], 0, forbid=[MISSING],
            setup=template_folder,
            actions=[("window_key", "ctrl+s"), file_dialog(FILE_DIALOG, "roads/crossing.svg", "save"),
                     wait_file("roads/crossing.svg")],
            outputs=[("roads/crossing.svg", names_in_file("Roads", "Crossing")),
                     (LIBRARY, template_library)]),
        # A template renamed in Template Properties and saved is listed under its new name.
        row("webeditor_renamed_template_listed", ["{d}/roads/skid.svg"], 0, setup=page_template, env=INSTALLED,
            actions=[click(TEMPLATE_MANAGE_TAB), TEMPLATE_PROPERTIES,
                     ("dialog", PROPERTIES_DIALOG, [("key", "ctrl+a"), ("type", "Skid Layout 3"), ("key", "return"),
                                                    ("gone",)], False),
                     key("ctrl+s", "file:roads/skid.svg")],
            outputs=[("roads/skid.svg", names_in_file("Skid Marks", "Skid Layout 3")),
                     (LIBRARY, template_listed_as("Skid Marks", "Skid Layout 3"))]),
            # With a workbook formset of another name than the basic one, an SVG template still
        # opens into it, and saves.
        row("webeditor_template_opens_into_workbook_formset", ["{d}/roads/skid.svg"], 0,
            setup=workbook_formset_page_template, env=INSTALLED,
            actions=[click(TEMPLATE_MANAGE_TAB), TEMPLATE_PROPERTIES,
                     ("dialog", PROPERTIES_DIALOG, [("key", "ctrl+a"), ("type", "Skid Layout 4"), ("key", "return"),
                                                    ("gone",)], False),
                     key("ctrl+s", "file:roads/skid.svg")],
            outputs=[("roads/skid.svg", names_in_file("Skid Marks", "Skid Layout 4"))]),
        # Print on the MANAGE tab prints the diagram alone, fitted to the page.
        row("webeditor_diagram_printed", open_case, 0, setup=cases.print_server, env=cases.PRINTER,
            actions=typed + [click(MANAGE_TAB), PRINT_BUTTON,
                             ("dialog", "Print", [LAB_LISTED, rows_print4.LAB, rows_print4.PRINT], False),
                             ("wait_glob", "cups/spool/d00001-001")],
            outputs=[("cups/spool/d00001-001", rows_print4.print_job("Lab", 1, ["Skid marks 12"]))]),
        # Zoomed in, Capture Area makes a view of what the editor shows; the view's Print
        # prints that part alone, so its text comes out larger than in the whole diagram's;
        # Rename names it.
        row("webeditor_view_captured_and_printed", open_case, 0, setup=cases.print_server, env=cases.PRINTER,
            actions=typed + [click(MANAGE_TAB), PRINT_BUTTON,
                             ("dialog", "Print", [LAB_LISTED, rows_print4.PRINT], False),
                             ("wait_glob", "cups/spool/d00001-001"), click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [
                     CAPTURE_AREA, VIEW_TAKEN, PRINT_VIEW, ("dialog", "Print", [LAB_LISTED, rows_print4.PRINT], False),
                     ("wait_glob", "cups/spool/d00002-001"), RENAME_VIEW, NAME_FIELD_SHOWN,
                     ("type_focused", "Skid area", ["return"], "canvas"), key("ctrl+s", "file:case.vqs")],
            outputs=[("cups/spool/d00002-001", view_printed_larger), ("case.vqs", view_stored)]),
            # Two views captured, the second renamed; the Primary View box, refilled with the
        # new name, makes it the primary view, and the saved case keeps that.
        row("webeditor_primary_view_chosen", open_case, 0,
            actions=typed + [click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [CAPTURE_AREA, VIEW_TAKEN] + [ZOOM_IN] * 2 + [
                     CAPTURE_SECOND, RENAME_VIEW, NAME_FIELD_SHOWN, ("type_focused", "Lane area", ["return"], "canvas"),
                     ACTIVE_VIEW_RENAMED, PRIMARY_VIEW_ARROW, ("idle",), click((0.3, 0.5)),
                     key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", primary_view_stored)]),
            # The active view's Export as Image draws the view alone: its text comes out larger
        # than in the whole diagram's export.
        row("webeditor_view_exported", open_case, 0,
            actions=typed + [key("ctrl+e"), file_dialog("Image Export", "whole.png", "save"), wait_file("whole.png"),
                             click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [
                     CAPTURE_AREA, VIEW_TAKEN, EXPORT_VIEW, file_dialog("Image Export", "view.png", "save"),
                     wait_file("view.png")],
            outputs=[("view.png", view_exported_larger)]),
    ]
