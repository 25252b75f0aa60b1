"""Rows of templates saved from their own window in the web diagram editor: the saved
file carries its folder's group and the template's label (xml.etree reads it) and the
template library lists it under those names (sqlite3 reads the library)."""
import xml.etree.ElementTree as ET

from rows_frame import FILE_DIALOG, file_dialog, wait_file
from rows_webeditor import click
from rows_webeditor5 import INSTALLED, MISSING, SVG, fail, template_folder, template_library
from rows_webeditor6 import template_listed_as
from rows_web9 import PROPERTIES_DIALOG, TEMPLATE_MANAGE_TAB, TEMPLATE_PROPERTIES, page_template

LIBRARY = "data/System/Templates/DB/svgTemplates.db"


def names_in_file(group, name):
    """The saved file's /svg/metadata/template names the group and the label."""
    def check(path, ctx):
        meta = ET.parse(path).getroot().findall(SVG + "metadata/" + SVG + "template")
        got = [(m.get("sgroup"), m.get("sname")) for m in meta]
        return True if got == [(group, name)] else fail("%s holds the template elements %r" % (path, got))
    return check


def rows(cases):
    row, key = cases.row, cases.key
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
    ]
