"""Rows of the web diagram editor's template browser, the diagram's own place and the
symbol of a dropped file: python3-olefile reads the saved case's diagram back, xml.etree
parses it."""
import json
import os
import shutil
import xml.etree.ElementTree as ET

from rows_web9 import PROPERTIES_DIALOG
from rows_web10 import OPEN_CASE, names_in_file
from rows_web11 import PHOTO_LISTED
from rows_frame import answer, close, file_dialog, window
from rows_webeditor import click
from rows_webeditor5 import INSTALLED, template_folder as legacy_template_folder
from rows_webeditor7 import fail, stored_svgs

SVG = "{http://www.w3.org/2000/svg}"
# The page's Templates tab at the right edge of the editor, in the 1600 x 1000 screen.
TEMPLATES_TAB = ("window", 1588, 560)
# The first template listed in the opened browser (its name's button).
FIRST_TEMPLATE = ("window", 1360, 232)

# Without a location service: the MAP tab's notice (its text) and Options button, and
# the options' dialog.
MAP_NOTICE = (200, 42)
MAP_OPTIONS = (578, 41)
OPTIONS_DIALOG = "Vistrel Options"
# The MAP tab, the diagram's own place's Set and Clear, and the page's prompt for a place
# (its first label and field).
MAP_TAB = ("window", 387, 12)
DIAGRAM_PLACE_SET = ("ribbon_click", 313, 41, None)
PROMPT_LABEL, LATITUDE_FIELD = (250, 157), (375, 157)

# The first template's Edit, Properties and Delete buttons.
FIRST_TEMPLATE_EDIT = ("window", 1452, 232)
FIRST_TEMPLATE_PROPERTIES = ("window", 1500, 232)
FIRST_TEMPLATE_DELETE = ("window", 1560, 232)

# The browser's From File button and the page's file chooser.
FROM_FILE = ("window", 1400, 175)
PAGE_CHOOSER = "Select File"

# A template of the user's folder "roads" as the page writes one: metadata and a circle.
TEMPLATE = ('<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" viewBox="0 0 800 600">'
            '<metadata><template sgroup="Roads" sname="Roundabout" sdescription="A small roundabout" '
            'skeywords="circle"/></metadata><circle cx="400" cy="300" r="123" fill="none" stroke="#000000" '
            'stroke-width="2"/></svg>')


# A template whose map came from a map source this program does not have.
MAPPED = ('<svg xmlns="http://www.w3.org/2000/svg" width="800" height="600" viewBox="0 0 800 600">'
          '<metadata><template sgroup="Roads" sname="Mapped" sdescription="" skeywords=""/></metadata>'
          '<metadata id="korrinMap">{"service":"Street Atlas"}</metadata>'
          '<rect x="100" y="100" width="200" height="150" fill="none" stroke="#000000" stroke-width="2"/></svg>')
# The message bar's text, above the editor.
MESSAGE_TEXT = (600, 136)
# The MAP tab of a template's window and its Remove.
TEMPLATE_MAP_TAB = ("window", 363, 12)
REMOVE_MAP = (219, 85)


def diagram_formset(d):
    """E2E.zkvt (one diagram) installed as the formset an SVG file opens into."""
    shutil.copy(os.path.join(d, "formsets", "E2E.zkvt"), os.path.join(d, "install", "Forms", "Basic Diagram.zkvt"))


def mapped_template(d, keep):
    roads_folder(d, keep)
    diagram_formset(d)
    with open(os.path.join(d, "roads", "mapped.svg"), "w", encoding="utf-8") as f:
        f.write(MAPPED)


def map_removed(path, ctx):
    """The saved template keeps its rectangle and no map."""
    root = ET.parse(path).getroot()
    if any(m.get("id") == "korrinMap" for m in root.iter(SVG + "metadata")):
        return fail("the map is still in " + path)
    return True if len(list(root.iter(SVG + "rect"))) == 1 else fail("the rectangle is gone")


def roads_folder(d, keep):
    os.makedirs(os.path.join(d, "roads"), exist_ok=True)
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[PrivTemplates]\nFolder1=%s\nFolder1Name=Roads\n" % os.path.join(d, "roads"))


def installed_template_folder(d, keep):
    template_folder(d, keep)
    diagram_formset(d)


def installed_legacy_template_folder(d, keep):
    """Only the fixture's legacy template in "roads"; the library lists it from that file."""
    legacy_template_folder(d, keep)
    diagram_formset(d)


def session_file_gone(path, ctx):
    """The SVG written to edit the legacy template went with its window; the legacy file
    stays."""
    if os.path.exists(path):
        return fail(path + " is still there")
    legacy = path[:-len(".svg")] + ".qlpt"
    return True if os.path.isfile(legacy) else fail(legacy + " went too")


def no_geocoding(d, keep):
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[MapSettings]\nGeoCodeSchemeIDSet=0\n")


def template_folder(d, keep):
    roads_folder(d, keep)
    with open(os.path.join(d, "roads", "roundabout.svg"), "w", encoding="utf-8") as f:
        f.write(TEMPLATE)


def diagram_root(path):
    for text in stored_svgs(path):
        try:
            return ET.fromstring(text)
        except ET.ParseError as e:
            print("FAIL: the stored diagram does not parse: %s" % e)
            return None
    print("FAIL: %s holds no diagram" % path)
    return None


def template_inserted(path, ctx):
    """The saved diagram holds the template's circle (r 123), not its metadata."""
    root = diagram_root(path)
    if root is None:
        return False
    circles = [c for c in root.iter(SVG + "circle") if c.get("r") == "123"]
    if len(circles) != 1:
        return fail("the diagram holds %d circles of the template" % len(circles))
    if any(t for t in root.iter(SVG + "template")):
        return fail("the template's metadata came into the diagram")
    return True


def converted_inserted(path, ctx):
    """The saved diagram holds the legacy template's rectangle and circle."""
    root = diagram_root(path)
    if root is None:
        return False
    kinds = sorted({e.tag[len(SVG):] for e in root.iter() if e.get("jqv-role") == "core"})
    return True if kinds == ["circle", "rect"] else fail("the diagram draws %r" % kinds)


def place_stored(path, ctx):
    """The diagram keeps the place typed as its own (not the case's)."""
    root = diagram_root(path)
    if root is None:
        return False
    for m in root.iter(SVG + "metadata"):
        if m.get("id") == "korrinLocation":
            place = json.loads(m.text or "{}")
            if place == {"latitude": 35.5, "longitude": -97.25, "description": "Main & 5th"}:
                return True
            return fail("the stored place is %r" % place)
    return fail("the diagram keeps no place")


def symbol_drawn(path, ctx):
    """The photo is an attachment of the case and the diagram holds its picture symbol,
    named by the attachment's key, near the drop point (the diagram's middle)."""
    root = diagram_root(path)
    if root is None:
        return False
    groups = [g for g in root.iter(SVG + "g") if g.get("class") == "korrin-attachment"]
    if len(groups) != 1 or groups[0].get("data-attachment-kind") != "image" or not groups[0].get("data-attachment-id"):
        return fail("the diagram's attachment symbols: %r" % [g.attrib for g in groups])
    x, y = (float(v) for v in groups[0].get("transform")[len("translate("):-1].split())
    if not (300 < x < 500 and 200 < y < 400):
        return fail("the symbol stands at %s, %s" % (x, y))
    return True


def rows(cases):
    row, key = cases.row, cases.key
    return [
        # The Templates tab opens the browser listing the user's template; a click on it
        # puts its drawing into the diagram, saved with the case.
        row("webeditor_template_inserted_from_browser", OPEN_CASE, 0, setup=template_folder,
            actions=[click(TEMPLATES_TAB), ("window_dark", FIRST_TEMPLATE[1], FIRST_TEMPLATE[2], 6),
                     click(FIRST_TEMPLATE, then=None), ("dark_near", (0.5, 0.5 + 123 / 600), 6, True),
                     key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", template_inserted)]),
        # Delete on a listed template, confirmed, deletes its file and the browser lists
        # it no more.
        row("webeditor_template_deleted_from_browser", OPEN_CASE, 0, setup=template_folder,
            actions=[click(TEMPLATES_TAB), ("window_dark", FIRST_TEMPLATE[1], FIRST_TEMPLATE[2], 6),
                     click(FIRST_TEMPLATE_DELETE), answer("Vistrel", ["return"]),
                     ("window_blank", FIRST_TEMPLATE[1], FIRST_TEMPLATE[2], 6)],
            outputs=[("roads/roundabout.svg", "absent")]),
        # Properties on a listed template edits its name in the template's file; the
        # browser lists it under the new name.
        row("webeditor_template_renamed_from_browser", OPEN_CASE, 0, setup=template_folder,
            actions=[click(TEMPLATES_TAB), ("window_dark", FIRST_TEMPLATE[1], FIRST_TEMPLATE[2], 6),
                     click(FIRST_TEMPLATE_PROPERTIES),
                     ("dialog", PROPERTIES_DIALOG, [("key", "ctrl+a"), ("type", "Ring Road"), ("key", "return"),
                                                    ("gone",)], False), ("idle",)],
            outputs=[("roads/roundabout.svg", names_in_file("Roads", "Ring Road"))]),
        # Edit on a listed template opens it for editing in a window of its own.
        row("webeditor_template_opened_from_browser", OPEN_CASE, 0, setup=installed_template_folder, env=INSTALLED,
            actions=[click(TEMPLATES_TAB), ("window_dark", FIRST_TEMPLATE[1], FIRST_TEMPLATE[2], 6),
                     click(FIRST_TEMPLATE_EDIT), window("roundabout.svg - Vistrel")],
            outputs=[("roads/roundabout.svg", names_in_file("Roads", "Roundabout"))]),
        # Edit on a template that only its legacy file holds writes its SVG for that
        # window; closing the window unsaved takes the file away again.
        row("webeditor_legacy_template_edit_file_goes_on_close", OPEN_CASE, 0,
            setup=installed_legacy_template_folder, env=INSTALLED,
            actions=[click(TEMPLATES_TAB), ("window_dark", FIRST_TEMPLATE[1], FIRST_TEMPLATE[2], 6),
                     click(FIRST_TEMPLATE_EDIT), window("crossing.svg - Vistrel"), close("crossing.svg"),
                     window("crossing.svg - Vistrel", False)],
            outputs=[("roads/crossing.svg", session_file_gone)]),
        # From File in the browser: an older document's drawing, converted by the
        # program, goes into the diagram.
        row("webeditor_legacy_drawing_inserted_from_file", OPEN_CASE, 0,
            actions=[click(TEMPLATES_TAB), click(FROM_FILE), file_dialog(PAGE_CHOOSER, "~/crossing.qlpt", "open"),
                     ("dark_near", (0.05, 0.05), 10, True), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", converted_inserted)]),
        # Set of the diagram's place asks for it in the page; the diagram keeps it, saved
        # with the case.
        row("webeditor_diagram_place_kept", OPEN_CASE, 0,
            actions=[click(MAP_TAB), DIAGRAM_PLACE_SET, ("window_dark",) + PROMPT_LABEL + (8,),
                     click(("window",) + LATITUDE_FIELD), ("type_focused", "35.5", ["tab"], None),
                     ("type_focused", "-97.25", ["tab"], None), ("type_focused", "Main & 5th", ["return"], None),
                     ("idle",), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", place_stored)]),
        # A map from a source this program lacks is named in the message bar; Remove on
        # the MAP tab takes it out of the saved template and the bar goes.
        row("webeditor_unavailable_map_removed", ["{d}/roads/mapped.svg"], 0, setup=mapped_template, env=INSTALLED,
            actions=[("window_dark",) + MESSAGE_TEXT + (8,), click(TEMPLATE_MAP_TAB), ("control_enabled",) + REMOVE_MAP,
                     ("ribbon_click",) + REMOVE_MAP + (None,), ("window_blank",) + MESSAGE_TEXT + (8,),
                     key("ctrl+s", "file:roads/mapped.svg")],
            outputs=[("roads/mapped.svg", map_removed)]),
        # Without a location service the MAP tab says so and its Options opens the
        # options on their Map page.
        row("webeditor_map_notice_and_options", OPEN_CASE, 0, setup=no_geocoding,
            actions=[click(MAP_TAB), ("window_dark",) + MAP_NOTICE + (8,), ("ribbon_click",) + MAP_OPTIONS + (None,),
                     ("dialog", OPTIONS_DIALOG, [("key", "escape"), ("gone",)], False), ("idle",),
                     ("window_dark",) + MAP_NOTICE + (8,)],
            outputs=[]),
        # A picture dropped on the diagram is attached to the case and drawn there as a
        # picture symbol.
        row("webeditor_dropped_picture_symbol_drawn", OPEN_CASE, 0,
            actions=[("drop_file", "inputs/photo.jpg", (0.5, 0.5)), PHOTO_LISTED,
                     ("dark_near", (0.5, 0.5), 14, True), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", symbol_drawn)]),
    ]
