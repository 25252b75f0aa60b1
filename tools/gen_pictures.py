#!/usr/bin/env python3
"""Draws the pictures of a locale folder: vector icons (XAML), cursors, icons and bitmaps.

Writes, below the folder given (default locale/en-US):
  xaml/<id>.xaml         every vector icon; each disabled icon is its normal twin greyed
                         by xaml_grey.py
  vector_icons.txt       the listing: id or name, nominal size, variant, twin, file
  cursors.txt icons.txt bitmaps.txt
                         image records; small palette pictures as character grids with a
                         palette line, the others as PNG files under png/
The drawings are simple and the same on every run; rescomp.py turns the records into
resources.
"""
import argparse
import math
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_art import Raster, write_png  # noqa: E402
from xaml_grey import grey_xaml  # noqa: E402

# Vector icons the ribbon asks for: (command, caption, normal, disabled, width); values
# above 0xFFFF name the resource of their low 16 bits.
CONTROL_ICONS = [
    (57643, 'Undo', 103004, 103006, 16),
    (57644, 'Redo', 102668, 102670, 16),
    (33834, 'Select', 102774, 102772, 16),
    (57642, 'Select All', 102760, 102756, 16),
    (57635, 'Cut', 102160, 102162, 16),
    (57634, 'Copy', 102152, 102154, 16),
    (57637, 'Paste', 102168, 102170, 16),
    (33419, 'Zoom In', 103060, 103062, 16),
    (33420, 'Zoom Out', 103068, 103070, 16),
    (33121, 'Show Grid', 102376, 102378, 16),
    (33422, 'Zoom to Fit', 103076, 103078, 16),
    (33810, 'Lasso Zoom', 102256, 102258, 16),
    (33430, 'Straight', 102910, 102908, 16),
    (33431, 'Roundabout', 102902, 102900, 16),
    (33432, 'Curved', 102894, 102892, 16),
    (33433, 'Closed', 102886, 102884, 16),
    (33806, 'Crosswalk', 102226, 102224, 16),
    (33815, 'Parking Stalls', 102828, 102830, 16),
    (33822, 'Stripe', 102918, 102916, 16),
    (33809, 'Stripe Eraser', 102288, 102292, 16),
    (40891, 'Structure', 102265, 102264, 16),
    (40892, 'Measured Structure', 102269, 102268, 16),
    (40887, 'Stairs', 102878, 102876, 16),
    (40876, 'Counter Top', 102186, 102184, 16),
    (40666, 'Save Attachment', 102724, 102726, 16),
    (40665, 'Open Attachment', 102616, 102612, 16),
    (33824, 'Text Box', 102932, 102934, 16),
    (33803, 'Callout', 102248, 102250, 16),
    (33389, 'Increase Text', 102988, 102990, 16),
    (33387, 'Decrease Text', 102980, 102982, 16),
    (40634, 'Attachment', 102020, 102022, 32),
    (33016, 'Evidence', 102456, 102458, 32),
    (33382, 'Bold', 102108, 102104, 16),
    (33384, 'Italic', 102496, 102492, 16),
    (33385, 'Underline', 103000, 102996, 16),
    (40053, 'Align Left', 102964, 102966, 16),
    (40054, 'Align Center', 102948, 102950, 16),
    (40055, 'Align Right', 102972, 102974, 16),
    (40068, 'Full Justify', 102956, 102958, 16),
    (40069, 'Numbered List', 102528, 102524, 16),
    (40070, 'Bulleted List', 102520, 102516, 16),
    (40072, "Increase the text's indentation level.", 102480, 102476, 16),
    (40073, "Decrease the text's indentation level.", 102472, 102468, 16),
    (33144, 'Erase  Start Over', 102280, 102282, 16),
    (40063, 'Find text', 102942, 102940, 16),
    (40064, 'Show/Hide Marks', 102620, 102622, 16),
    (33017, 'Explorer', 102124, 102126, 32),
    (33421, 'Zoom to Width', 103084, 103086, 16),
    (40020, 'Manager', 102337, 102335, 16),
    (40007, 'Unprotect', 102348, 102344, 16),
    (40087, 'Validate', 102356, 102352, 16),
    (33811, 'Line', 102820, 102822, 16),
    (33801, 'Arc', 102788, 102790, 16),
    (33820, 'Square', 102852, 102854, 16),
    (33818, 'Rectangle', 102844, 102846, 16),
    (33804, 'Circle', 102796, 102798, 16),
    (33808, 'Ellipse', 102812, 102814, 16),
    (40093, 'Properties', 102372, 102368, 16),
    (40094, 'Custom Settings', 102360, 102362, 16),
    (40090, 'Form Item Properties', 102339, 102340, 16),
    (40104, 'Create Schema XML', 102200, 102202, 16),
    (40105, 'Create Localization XML', 102200, 102202, 16),
    (40100, 'Save Localized Copy of Formset', 102200, 102202, 16),
    (33015, 'Drawing Properties', 102278, 102276, 16),
    (817, 'GUIDs', 102396, 102398, 32),
    (33816, 'Connected Lines', 102836, 102838, 16),
    (33817, 'Closed Shape', 102804, 102806, 16),
    (33807, 'Dimension Line', 102234, 102232, 16),
    (33812, 'Measuring Tape', 102582, 102580, 16),
    (40809, 'Image', 102466, 102464, 32),
    (211, 'Rotate', 102678, 102676, 32),
    (202, 'Align', 102076, 102078, 32),
    (33113, 'Change Orientation', 102136, 102140, 16),
    (33112, 'Flip Vertically', 102308, 102304, 16),
    (33110, 'Flip Horizontal', 102300, 102296, 16),
    (33280, 'Bring to Front', 102596, 102598, 16),
    (33281, 'Send to Back', 102604, 102606, 16),
    (33351, 'Group', 102388, 102384, 16),
    (33356, 'Ungroup', 103016, 103012, 16),
    (33350, 'Properties', 102870, 102868, 16),
    (33009, 'Delete', 102782, 102780, 16),
    (40663, 'Save Original', 102444, 102440, 16),
    (40664, 'Save Modified', 102444, 102440, 16),
    (40060, 'Paste Attachment', 102168, 102170, 16),
    (33019, 'Copy to Clipboard', 102180, 102176, 16),
    (196, 'Crop', 102430, 102428, 16),
    (33833, 'Star', 102860, 102862, 16),
    (33828, 'Highlighter', 102410, 102408, 16),
    (219, 'Rotate', 102678, 102676, 32),
    (195, 'Modify', 102434, 102432, 32),
    (40920, 'Options', 103162, 103160, 16),
    (40016, 'Set', 102325, 102323, 16),
    (40017, 'Clear', 102329, 102327, 16),
    (40917, 'Set', 102550, 102548, 16),
    (40018, 'Clear', 102333, 102331, 16),
    (40918, 'Map Source:     ', 102564, 102566, 16),
    (40919, 'Configure', 102542, 102540, 16),
    (40956, 'Remove', 102558, 102556, 16),
    (40402, 'Draw View Rectangle', 103030, 103028, 16),
    (40401, 'Capture Area', 103022, 103020, 16),
    (40410, 'Print', 102644, 102646, 16),
    (40411, 'Export as Image', 102708, 102710, 16),
    (40412, 'Copy to Clipboard', 102180, 102176, 16),
    (40413, 'Rename', 102000, 102002, 16),
    (40414, 'Resize', 102008, 102010, 16),
    (40415, 'Delete', 102782, 102780, 16),
    (841, 'Load Diagram', 102534, 102532, 16),
    (33107, 'Print', 102652, 102654, 16),
    (40834, 'Save as Template', 102716, 102718, 16),
    (33100, 'Export as Image', 102708, 102710, 16),
    (840, 'Save Diagram', 102704, 102700, 16),
    (33135, 'Layer Properties', 102512, 102508, 16),
    (33103, 'Template Properties', 102928, 102924, 16),
]
# Commands of the pop-up menus and the quick access bar, all at 16: (command, normal, disabled).
POPUP_ICONS = [
    (33265, 102052, 102048),
    (33266, 102068, 102064),
    (33267, 102084, 102080),
    (33261, 102028, 102024),
    (33264, 102058, 102056),
    (33263, 102036, 102032),
    (40516, 102208, 102210),
    (40517, 102148, 102144),
    (40518, 102216, 102218),
    (33158, 102682, 102680),
    (33153, 102696, 102692),
    (33154, 102696, 102692),
    (33155, 102696, 102692),
    (33150, 102688, 102684),
    (33151, 102688, 102684),
    (33152, 102688, 102684),
    (33156, 102682, 102680),
    (57600, 102244, 102240),
    (57601, 102316, 102312),
    (57603, 102704, 102700),
    (33160, 102696, 102692),
    (33159, 102688, 102684),
]
# Ribbon group icons, normal at 16: (group, caption, icon).
GROUP_ICONS = [
    (40583, 'Edit', 103102),
    (41103, 'Edit', 103102),
    (40591, 'View', 103108),
    (41106, 'View', 103108),
    (40802, 'Street Tools', 103100),
    (40831, 'Structure Tools', 103104),
    (40806, 'Text', 103112),
    (40805, 'Add', 103156),
    (40603, 'Rich Text', 103112),
    (41102, 'Edit', 103102),
    (41105, 'View', 103108),
    (41075, 'Forms', 102337),
    (41104, 'Edit', 103102),
    (41107, 'View', 103108),
    (41109, 'Basic Shapes', 103116),
    (41110, 'Text', 103112),
    (40632, 'Formset', 102337),
    (40803, 'Basic Shapes', 103116),
    (40825, 'Adjust', 103136),
    (41111, 'Attachment', 103148),
    (40911, 'Draw', 103152),
    (40804, 'Modify', 102438),
    (40633, 'Dossek Location', 103140),
    (40703, 'Diagram Location', 103142),
    (40955, 'Map', 103132),
    (40222, 'Zoom', 103124),
    (40218, 'Create View', 103168),
    (40220, 'Active View Actions', 103128),
    (40702, 'Manage', 103120),
]

RIBBON_FIRST, RIBBON_LAST = 36464, 37634
RIBBON_COUNT = 556
BACKSTAGE_FIRST, BACKSTAGE_LAST = 38464, 38523
CONTROL_FALLBACK, GROUP_FALLBACK = 37556, 37560
OPTION_ICONS = {  # option page dialog -> (icon, subject)
    222: (38970, "touch"), 224: (38976, "editor"), 225: (38982, "street"), 226: (38980, "export"),
    227: (38984, "template"), 229: (38966, "folder"), 231: (38968, "label"), 232: (38978, "map"),
    234: (38974, "print"), 235: (38972, "logo"), 236: (38986, "symbols"), 237: (38988, "region"),
    238: (38990, "locale"), 240: (38965, "formset"), 41083: (38994, "importexport"),
}
NAMED_ICONS = [  # name, size, variant, twin, subject
    ("IDI_RIBBON_16_N_ATTACH", 16, "normal", None, "attach"),
    ("IDI_RIBBON_16_D_ATTACH", 16, "disabled", "IDI_RIBBON_16_N_ATTACH", "attach"),
    ("IDI_RIBBON_32_N_ATTACH", 32, "normal", None, "attach"),
    ("IDI_RIBBON_32_D_ATTACH", 32, "disabled", "IDI_RIBBON_32_N_ATTACH", "attach"),
    ("IDI_OPTION_32_N_CUSTOMIZE_FORMSET_PAGE", 32, "normal", None, "formset"),
]
BACKSTAGE_SUBJECTS = ["open", "save", "export", "import", "share", "print", "help", "folder", "recent",
                      "computer", "page", "template", "image", "pdf", "slides", "mobile", "explorer",
                      "attach", "settings", "info", "update", "web", "mail", "cloud", "search", "new",
                      "report", "list", "share", "fallback"]

INK = "#404040"
PAPER = "#FFFFFF"
ACCENTS = ["#2B79D0", "#D64541", "#2E9E4F", "#E89A2C", "#8A4FC2", "#139AA8"]


def low16(v):
    return v & 0xFFFF


def subject_of(caption):
    c = caption.lower()
    table = [("undo", "undo"), ("redo", "redo"), ("select all", "selectall"), ("select", "select"),
             ("cut", "cut"), ("copy", "copy"), ("paste", "paste"), ("zoom &in", "zoomin"), ("zoom in", "zoomin"),
             ("zoom out", "zoomout"), ("zoom to", "zoomfit"), ("lasso", "zoomfit"), ("grid", "grid"),
             ("straight", "street"), ("roundabout", "roundabout"), ("curved", "curved"), ("closed shape", "polygon"),
             ("closed", "street"), ("crosswalk", "crosswalk"), ("parking", "parking"), ("eraser", "erase"),
             ("stripe", "stripe"), ("structure", "structure"), ("stairs", "stairs"), ("counter", "counter"),
             ("save attachment", "save"), ("open attachment", "open"), ("text box", "textbox"),
             ("callout", "callout"), ("increase text", "textup"), ("decrease text", "textdown"),
             ("attachment", "attach"), ("evidence", "evidence"), ("bold", "bold"), ("italic", "italic"),
             ("underline", "underline"), ("align left", "alignleft"), ("align center", "aligncenter"),
             ("align right", "alignright"), ("justify", "justify"), ("numbered", "numbered"),
             ("bulleted", "bulleted"), ("increase the text", "indent"), ("decrease the text", "outdent"),
             ("erase", "erase"), ("find", "find"), ("marks", "marks"), ("explorer", "explorer"),
             ("manager", "formset"), ("unprotect", "unlock"), ("validate", "check"), ("dimension", "dimension"),
             ("measuring", "tape"), ("connected", "polyline"), ("line", "line"), ("arc", "arc"),
             ("square", "square"), ("rectangle", "rect"), ("circle", "circle"), ("ellipse", "ellipse"),
             ("properties", "settings"), ("settings", "settings"), ("xml", "xml"), ("formset", "formset"),
             ("guid", "guid"), ("image", "image"), ("rotate", "rotate"), ("align", "align"),
             ("orientation", "rotate"), ("flip vert", "flipv"), ("flip hor", "fliph"), ("front", "front"),
             ("back", "back"), ("ungroup", "ungroup"), ("group", "group"), ("delete", "delete"),
             ("save", "save"), ("crop", "crop"), ("star", "star"), ("highlight", "highlight"),
             ("modify", "modify"), ("options", "settings"), ("set", "pin"), ("clear", "delete"),
             ("map", "map"), ("configure", "settings"), ("remove", "delete"), ("view rect", "rect"),
             ("capture", "capture"), ("print", "print"), ("export", "export"), ("rename", "rename"),
             ("resize", "resize"), ("load", "open"), ("template", "template"), ("layer", "layers"),
             ("edit", "pencil"), ("view", "zoomfit"), ("tools", "street"), ("text", "textbox"),
             ("add", "add"), ("shapes", "shapes"), ("adjust", "rotate"), ("draw", "pencil"),
             ("location", "pin"), ("zoom", "zoomin"), ("manage", "settings"), ("forms", "formset")]
    for key, subject in table:
        if key in c:
            return subject
    return "generic"


def icon_plan():
    """Every numbered and named vector icon: key -> dict(size, variant, twin, subject)."""
    plan = {}

    def put(key, size, variant, subject, twin=None):
        if key in plan:
            old = plan[key]
            if (old["size"], old["variant"]) != (size, variant):
                raise SystemExit(f"icon {key} listed as {old['size']} {old['variant']} and {size} {variant}")
            return
        plan[key] = {"size": size, "variant": variant, "twin": twin, "subject": subject}

    for _, caption, normal, disabled, width in CONTROL_ICONS:
        s = subject_of(caption)
        put(low16(normal), width, "normal", s)
        put(low16(disabled), width, "disabled", s, low16(normal))
    for _, normal, disabled in POPUP_ICONS:
        put(low16(normal), 16, "normal", "rotate" if low16(normal) >= 37140 else "align")
        put(low16(disabled), 16, "disabled", plan[low16(normal)]["subject"], low16(normal))
    for _, caption, icon in GROUP_ICONS:
        put(low16(icon), 16, "normal", subject_of(caption))
    put(CONTROL_FALLBACK, 16, "normal", "fallback")
    put(GROUP_FALLBACK, 16, "normal", "fallback")
    # the remaining ribbon ids, two apart, in the order normal 16, disabled 16, normal 32, disabled 32
    pattern = {0: (16, "normal"), 2: (16, "disabled"), 4: (32, "normal"), 6: (32, "disabled")}
    rng = random.Random(27106)
    free = [i for i in range(RIBBON_FIRST, RIBBON_LAST + 1, 2) if i not in plan]
    need = RIBBON_COUNT - sum(1 for k in plan if isinstance(k, int) and RIBBON_FIRST <= k <= RIBBON_LAST)
    for key in free[:need]:
        size, variant = pattern[(key - 37468) % 8]
        twin = key - 2 if variant == "disabled" else None
        put(key, size, variant, rng.choice(["generic", "page", "shapes", "pencil", "add", "map", "layers",
                                            "settings", "image", "export", "line", "rect", "circle"]))
    for key in list(plan):
        p = plan[key]
        if p["variant"] == "disabled" and p["twin"] is not None:
            t = plan.get(p["twin"])
            if not t or t["variant"] != "normal" or t["size"] != p["size"]:
                p["twin"] = None
    for i, key in enumerate(range(BACKSTAGE_FIRST, BACKSTAGE_LAST + 1)):
        subject = BACKSTAGE_SUBJECTS[i // 2]
        if key % 2 == 0:
            put(key, 32, "disabled", subject, key + 1)
        else:
            put(key, 32, "normal", subject)
    for _, (icon, subject) in OPTION_ICONS.items():
        put(icon, 32, "normal", subject)
    for name, size, variant, twin, subject in NAMED_ICONS:
        put(name, size, variant, subject, twin)
    numbered = [k for k in plan if isinstance(k, int)]
    assert len(numbered) == 631, len(numbered)
    assert len(plan) == 636
    return plan


# ---- vector drawings ------------------------------------------------------------------

def f(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return s if s != "-0" else "0"


class Drawing:
    """Shapes on a 32-unit grid, written at 16 or 32."""

    def __init__(self, size, accent):
        self.k = size / 32.0
        self.accent = accent
        self.layers = []

    def layer(self, name):
        self.layers.append((name, []))

    def add(self, element):
        if not self.layers:
            self.layer("drawing")
        self.layers[-1][1].append(element)

    def sw(self, w=2.0):
        return f(max(1.0, w * self.k))

    def path(self, d, fill=None, stroke=INK, w=2.0, rule=True):
        data = " ".join(f(float(t) * self.k) if _isnum(t) else t for t in d.split())
        attrs = [f'Data="{"F1 " if rule else ""}{data}"']
        if fill:
            attrs.append(f'Fill="{fill}"')
        if stroke:
            attrs += [f'Stroke="{stroke}"', f'StrokeThickness="{self.sw(w)}"', 'StrokeMiterLimit="4"']
        self.add("<Path " + " ".join(attrs) + "/>")

    def rect(self, x, y, w, h, fill=PAPER, stroke=INK, sw=2.0):
        attrs = [f'Canvas.Left="{f(x * self.k)}"', f'Canvas.Top="{f(y * self.k)}"', f'Width="{f(w * self.k)}"',
                 f'Height="{f(h * self.k)}"']
        if fill:
            attrs.append(f'Fill="{fill}"')
        if stroke:
            attrs += [f'Stroke="{stroke}"', f'StrokeThickness="{self.sw(sw)}"']
        self.add("<Rectangle " + " ".join(attrs) + "/>")

    def ellipse(self, x, y, w, h, fill=PAPER, stroke=INK, sw=2.0):
        attrs = [f'Canvas.Left="{f(x * self.k)}"', f'Canvas.Top="{f(y * self.k)}"', f'Width="{f(w * self.k)}"',
                 f'Height="{f(h * self.k)}"']
        if fill:
            attrs.append(f'Fill="{fill}"')
        if stroke:
            attrs += [f'Stroke="{stroke}"', f'StrokeThickness="{self.sw(sw)}"']
        self.add("<Ellipse " + " ".join(attrs) + "/>")

    def line(self, x1, y1, x2, y2, stroke=INK, sw=2.0, caps=False):
        extra = ' StrokeStartLineCap="Round" StrokeEndLineCap="Round"' if caps else ""
        self.add(f'<Line X1="{f(x1 * self.k)}" Y1="{f(y1 * self.k)}" X2="{f(x2 * self.k)}" Y2="{f(y2 * self.k)}" '
                 f'Stroke="{stroke}" StrokeThickness="{self.sw(sw)}"{extra}/>')

    def poly(self, pts, fill=None, stroke=INK, sw=2.0, closed=True):
        p = " ".join(f"{f(x * self.k)},{f(y * self.k)}" for x, y in pts)
        tag = "Polygon" if closed else "Polyline"
        attrs = [f'Points="{p}"']
        if fill and closed:
            attrs.append(f'Fill="{fill}"')
        attrs += [f'Stroke="{stroke}"', f'StrokeThickness="{self.sw(sw)}"', 'StrokeLineJoin="Round"']
        self.add(f"<{tag} " + " ".join(attrs) + "/>")


def _isnum(t):
    try:
        float(t)
        return True
    except ValueError:
        return False


def draw_subject(d, subject, rng):
    a = d.accent
    page = lambda: d.path("M 7 3 L 20 3 L 26 9 L 26 29 L 7 29 Z", fill=PAPER)  # noqa: E731
    if subject in ("undo", "redo"):
        flip = subject == "redo"
        pts = [(6, 12), (14, 5), (14, 9), (22, 9), (27, 14), (27, 24), (22, 28), (14, 28), (14, 24), (21, 24),
               (23, 22), (23, 16), (21, 14), (14, 14), (14, 19)]
        d.poly([(32 - x, y) if flip else (x, y) for x, y in pts], fill=a)
    elif subject in ("zoomin", "zoomout", "zoomfit", "find"):
        d.ellipse(4, 4, 18, 18)
        d.line(19, 19, 28, 28, sw=4, caps=True)
        if subject != "find":
            d.line(9, 13, 17, 13, stroke=a, sw=2.5)
        if subject == "zoomin":
            d.line(13, 9, 13, 17, stroke=a, sw=2.5)
        if subject == "zoomfit":
            d.rect(9, 9, 8, 8, fill=None, stroke=a, sw=1.5)
    elif subject in ("select", "selectall"):
        if subject == "selectall":
            d.rect(3, 3, 26, 26, fill=None, stroke=a, sw=1.5)
        d.poly([(9, 5), (9, 26), (14, 21), (18, 29), (21, 27), (17, 20), (24, 20)], fill=PAPER)
    elif subject == "cut":
        d.ellipse(4, 20, 9, 9, fill=None, stroke=a)
        d.ellipse(19, 20, 9, 9, fill=None, stroke=a)
        d.line(11, 21, 23, 3)
        d.line(21, 21, 9, 3)
    elif subject in ("copy", "paste"):
        if subject == "paste":
            d.rect(5, 5, 20, 24, fill=a)
            d.rect(10, 3, 10, 5, fill=PAPER)
            d.rect(13, 12, 15, 17)
        else:
            d.rect(4, 3, 16, 20)
            d.rect(12, 9, 16, 20)
            d.line(15, 15, 25, 15, stroke=a)
            d.line(15, 20, 25, 20, stroke=a)
    elif subject in ("grid", "justify", "alignleft", "aligncenter", "alignright", "numbered", "bulleted",
                     "indent", "outdent", "list"):
        if subject == "grid":
            for i in range(4, 29, 8):
                d.line(i, 4, i, 28, stroke=a, sw=1)
                d.line(4, i, 28, i, stroke=a, sw=1)
        else:
            for n, y in enumerate((6, 12, 18, 24)):
                w = 22 if subject in ("justify",) or n % 2 == 0 else 14
                x = {"aligncenter": 16 - w / 2, "alignright": 28 - w}.get(subject, 5)
                if subject in ("numbered", "bulleted", "indent", "outdent"):
                    d.ellipse(3, y - 2, 4, 4, fill=a, stroke=None)
                    x, w = 11 if subject != "indent" or n in (0, 3) else 16, 17
                d.line(x, y, x + w, y)
    elif subject in ("street", "curved", "roundabout", "crosswalk", "parking", "stripe", "erase"):
        if subject == "roundabout":
            d.ellipse(6, 6, 20, 20, fill=PAPER)
            d.ellipse(12, 12, 8, 8, fill=a)
        elif subject == "curved":
            d.path("M 3 28 C 3 12 14 4 29 4", stroke=INK, w=6, rule=False)
            d.path("M 3 28 C 3 12 14 4 29 4", stroke=a, w=1.5, rule=False)
        else:
            d.rect(3, 9, 26, 14, fill="#7F7F7F")
            d.line(4, 16, 28, 16, stroke=a if subject != "erase" else PAPER, sw=1.5)
            if subject == "crosswalk":
                for x in range(7, 27, 5):
                    d.rect(x, 10, 2, 12, fill=PAPER, stroke=None)
            if subject == "parking":
                for x in range(6, 28, 6):
                    d.line(x, 9, x, 16, stroke=PAPER, sw=1.5)
            if subject == "erase":
                d.poly([(14, 30), (24, 20), (30, 26), (24, 31)], fill="#F2A0A0")
    elif subject in ("structure", "stairs", "counter"):
        if subject == "stairs":
            d.poly([(4, 28), (4, 22), (10, 22), (10, 16), (16, 16), (16, 10), (22, 10), (22, 4), (28, 4),
                    (28, 28)], fill=PAPER)
        else:
            d.rect(4, 6, 24, 20, fill=PAPER)
            d.line(4, 16, 18, 16, stroke=a, sw=2)
            d.line(18, 6, 18, 26, stroke=INK)
    elif subject in ("textbox", "callout", "textup", "textdown", "bold", "italic", "underline", "rename"):
        if subject == "callout":
            d.path("M 3 4 L 29 4 L 29 20 L 14 20 L 8 27 L 9 20 L 3 20 Z", fill=PAPER)
        else:
            d.rect(3, 4, 26, 24, fill=PAPER, stroke=INK if subject in ("textbox", "rename") else None)
        # a capital T drawn from bars
        slant = 3 if subject == "italic" else 0
        thick = 4 if subject == "bold" else 2.5
        d.line(9 + slant, 9, 23 + slant, 9, stroke=a, sw=thick)
        d.line(16 + slant, 9, 16, 23, stroke=a, sw=thick)
        if subject == "underline":
            d.line(8, 26, 24, 26)
        if subject in ("textup", "textdown"):
            up = subject == "textup"
            d.poly([(24, 20 if up else 14), (28, 14 if up else 20), (20, 14 if up else 20)], fill=INK)
    elif subject in ("attach", "evidence"):
        d.path("M 20 9 L 11 18 C 9 20 9 23 11 25 C 13 27 16 27 18 25 L 27 16 C 30 13 30 8 27 5 "
               "C 24 2 19 2 16 5 L 6 15", stroke=a if subject == "attach" else INK, w=2.5, rule=False)
        if subject == "evidence":
            d.rect(17, 17, 12, 12, fill=a)
    elif subject in ("line", "arc", "square", "rect", "circle", "ellipse", "polygon", "polyline", "star",
                     "shapes", "dimension", "tape"):
        if subject == "line":
            d.line(5, 27, 27, 5, sw=2.5)
            d.rect(3, 25, 4, 4, fill=a, stroke=None)
            d.rect(25, 3, 4, 4, fill=a, stroke=None)
        elif subject == "arc":
            d.path("M 4 26 C 6 10 26 10 28 26", stroke=INK, w=2.5, rule=False)
        elif subject in ("square", "rect"):
            d.rect(5, 5 if subject == "square" else 9, 22, 22 if subject == "square" else 14, fill=PAPER)
        elif subject in ("circle", "ellipse"):
            d.ellipse(4, 4 if subject == "circle" else 9, 24, 24 if subject == "circle" else 14, fill=PAPER)
        elif subject == "star":
            pts = []
            for i in range(10):
                r = 13 if i % 2 == 0 else 6
                ang = -math.pi / 2 + i * math.pi / 5
                pts.append((16 + r * math.cos(ang), 17 + r * math.sin(ang)))
            d.poly(pts, fill=a)
        elif subject in ("polygon", "polyline", "shapes"):
            pts = [(4, 24), (10, 6), (22, 4), (28, 16), (18, 28)]
            d.poly(pts, fill=PAPER if subject != "polyline" else None, closed=subject != "polyline")
        else:
            d.line(4, 16, 28, 16)
            d.line(4, 10, 4, 22)
            d.line(28, 10, 28, 22)
            d.poly([(4, 16), (9, 13), (9, 19)], fill=INK)
            d.poly([(28, 16), (23, 13), (23, 19)], fill=INK)
        if subject in ("shapes",):
            d.ellipse(16, 16, 13, 13, fill=a)
        d.layer("accent")
        d.ellipse(26, 26, 4, 4, fill=a, stroke=None)
    elif subject in ("save", "open", "export", "import", "print", "image", "capture", "pdf", "slides"):
        if subject == "save":
            d.rect(4, 4, 24, 24, fill=a)
            d.rect(9, 4, 14, 9, fill=PAPER)
            d.rect(8, 18, 16, 10, fill=PAPER)
        elif subject == "open":
            d.path("M 3 8 L 12 8 L 14 11 L 27 11 L 27 27 L 3 27 Z", fill="#F3D27A")
            d.path("M 3 27 L 8 16 L 31 16 L 27 27 Z", fill=PAPER)
        elif subject == "print":
            d.rect(9, 3, 14, 9)
            d.rect(3, 11, 26, 12, fill="#D0D0D0")
            d.rect(9, 19, 14, 10)
            d.ellipse(23, 14, 3, 3, fill=a, stroke=None)
        else:
            d.rect(3, 5, 26, 22)
            d.poly([(5, 25), (13, 14), (19, 21), (22, 18), (27, 25)], fill=a, sw=1)
            d.ellipse(20, 8, 5, 5, fill="#F3D27A", stroke=None)
            if subject in ("export", "import"):
                d.poly([(20, 24), (30, 24), (25, 31)] if subject == "import" else [(20, 29), (30, 29), (25, 22)],
                       fill=INK)
    elif subject in ("rotate", "fliph", "flipv", "front", "back", "group", "ungroup", "align", "modify",
                     "resize", "crop"):
        if subject == "rotate":
            d.path("M 26 16 C 26 22 21 27 16 27 C 10 27 5 22 5 16 C 5 10 10 5 16 5 L 22 5", stroke=INK, w=2.5,
                   rule=False)
            d.poly([(21, 1), (27, 5), (21, 9)], fill=a)
        elif subject in ("fliph", "flipv"):
            pts = [(3, 26), (14, 6), (14, 26)]
            pts2 = [(29, 26), (18, 6), (18, 26)]
            if subject == "flipv":
                pts = [(y, x) for x, y in pts]
                pts2 = [(y, x) for x, y in pts2]
            d.poly(pts, fill=a)
            d.poly(pts2, fill=PAPER)
        elif subject in ("front", "back", "group", "ungroup"):
            first, second = (PAPER, a) if subject in ("front", "group") else (a, PAPER)
            d.rect(3, 3, 17, 17, fill=first)
            d.rect(12, 12, 17, 17, fill=second)
            if subject in ("group", "ungroup"):
                d.rect(1, 1, 30, 30, fill=None, stroke=a if subject == "group" else "#A0A0A0", sw=1)
        elif subject == "crop":
            d.poly([(8, 2), (8, 24), (30, 24)], closed=False)
            d.poly([(2, 8), (24, 8), (24, 30)], closed=False, stroke=a)
        else:
            d.line(4, 3, 4, 29)
            d.rect(6, 6, 20, 7, fill=a)
            d.rect(6, 18, 12, 7, fill=PAPER)
    elif subject in ("highlight", "marks"):
        # a marker pen over a translucent stroke
        d.path("M 3 24 L 29 24 L 29 30 L 3 30 Z", fill="#80F3D27A", stroke=None)
        d.poly([(8, 22), (20, 4), (26, 8), (14, 26), (8, 26)], fill=PAPER)
        d.add(f'<Path Data="F1 M {f(20 * d.k)} {f(4 * d.k)} L {f(26 * d.k)} {f(8 * d.k)} L {f(23 * d.k)} '
              f'{f(12 * d.k)} L {f(17 * d.k)} {f(8 * d.k)} Z" Fill="{a}" Opacity="0.8"/>')
    elif subject in ("delete", "check", "unlock", "pin", "add", "fallback"):
        if subject == "delete":
            d.line(7, 7, 25, 25, stroke="#D64541", sw=4, caps=True)
            d.line(25, 7, 7, 25, stroke="#D64541", sw=4, caps=True)
        elif subject == "check":
            d.poly([(4, 17), (12, 26), (28, 6)], closed=False, stroke="#2E9E4F", sw=4)
        elif subject == "unlock":
            d.rect(5, 15, 22, 14, fill=a)
            d.path("M 10 15 L 10 9 C 10 3 22 3 22 9", stroke=INK, w=2.5, rule=False)
        elif subject == "pin":
            d.path("M 16 30 L 8 16 C 4 8 10 2 16 2 C 22 2 28 8 24 16 Z", fill=a)
            d.ellipse(12, 8, 8, 8, fill=PAPER)
        elif subject == "add":
            d.line(16, 5, 16, 27, stroke=a, sw=5)
            d.line(5, 16, 27, 16, stroke=a, sw=5)
        else:
            d.rect(4, 4, 24, 24, fill=PAPER, stroke=INK)
            d.line(4, 4, 28, 28, stroke=INK, sw=1)
    elif subject in ("map", "region", "locale", "web", "explorer", "cloud", "share", "mail"):
        if subject in ("cloud", "explorer", "share"):
            d.path("M 8 24 C 2 24 2 15 9 15 C 9 8 20 6 22 13 C 29 12 31 24 24 24 Z", fill=PAPER)
            if subject != "cloud":
                d.poly([(12, 20), (16, 14), (20, 20)], fill=a)
        elif subject == "mail":
            d.rect(3, 7, 26, 18)
            d.poly([(3, 7), (16, 18), (29, 7)], closed=False, stroke=a)
        else:
            d.ellipse(3, 3, 26, 26, fill="#BFE0F7")
            d.path("M 9 8 C 14 10 12 15 17 16 C 22 17 20 23 24 25", stroke="#2E9E4F", w=3, rule=False)
    else:
        # pages, settings, layers, folders and the rest: a page with the subject's mark
        if subject in ("folder", "computer", "recent"):
            d.path("M 3 8 L 12 8 L 14 11 L 29 11 L 29 27 L 3 27 Z", fill="#F3D27A")
        elif subject in ("layers",):
            for i, y in enumerate((20, 14, 8)):
                d.poly([(3, y), (16, y - 5), (29, y), (16, y + 5)], fill=PAPER if i else a)
        else:
            page()
        if subject in ("settings", "editor", "touch"):
            d.ellipse(11, 12, 10, 10, fill=a)
            d.ellipse(14, 15, 4, 4, fill=PAPER, stroke=None)
        elif subject in ("formset", "template", "xml", "guid", "label", "report", "page", "new", "info", "help",
                         "logo", "symbols", "importexport", "update", "search", "mobile"):
            for n, y in enumerate((11, 16, 21)):
                d.line(11, y, 22 - 3 * (n % 2), y, stroke=a)
        elif subject != "folder":
            d.rect(11, 12, 10, 10, fill=a, stroke=None)
            d.layer("detail")
            d.line(11 + rng.randint(0, 4), 25, 21, 25, stroke=a, sw=1.5)


def icon_features(weights):
    """Root form, namespace, size attributes, leading text and last line break of each drawing.

    weights gives each drawn icon the number of resources that carry its text (itself and
    the disabled twins greyed from it); the counts below are counts of resources."""
    rng = random.Random(2710)
    order = sorted(weights, key=str)
    rng.shuffle(order)
    fractional = [(16.07, 16), (17.084, 17.025), (16, 16), (28.497, 28.497), (32, 31), (41.726, 32), (32, 32)]
    # (form, namespace, named, sized): 116 canvas roots (6 named and 2 plain in the
    # presentation namespace, 108 in the client namespace), 66 of the 520 viewboxes unsized.
    forms = [((2, "presentation", True, True), 6), ((2, "presentation", False, True), 2),
             ((2, "client", False, True), 108), ((1, "presentation", False, False), 66),
             ((1, "presentation", False, True), 454)]
    # 522 begin with the declaration, 104 with a comment, 10 with the root.
    leads = [("root", 10), ("comment", 104), ("decl", 522)]

    def take(slots, w):
        for slot in slots:
            if slot[1] >= w:
                slot[1] -= w
                return slot[0]
        raise ValueError("icon features do not add up")

    form_slots = [list(x) for x in forms]
    lead_slots = [list(x) for x in leads]
    feats = {}
    canvases = 0
    for i, key in enumerate(order):
        form, ns, named, sized = take(form_slots, weights[key])
        feat = {"form": form, "sized": sized, "ns": ns, "name": named, "canvas": None}
        if form == 2:
            feat["canvas"] = fractional[canvases % len(fractional)]
            canvases += 1
        feat["lead"] = take(lead_slots, weights[key])
        feat["final_break"] = i % 3 != 0
        feats[key] = feat
    return feats


def f3(v):
    s = f"{v:.3f}".rstrip("0").rstrip(".")
    return s if s != "-0" else "0"


def xaml_text(key, size, subject, feat):
    rng = random.Random(str(key))
    accent = ACCENTS[sum(map(ord, str(key))) % len(ACCENTS)] if subject != "fallback" else INK
    d = Drawing(size, accent)
    draw_subject(d, subject, rng)
    lines = []
    if feat["lead"] == "decl":
        lines.append('<?xml version="1.0" encoding="UTF-8"?>')
    if feat["lead"] in ("decl", "comment"):
        lines.append(f"<!-- vector icon {key}: {subject}, {size} px -->")
    pres = "http://schemas.microsoft.com/winfx/2006/xaml/presentation"
    if feat["form"] == 1:
        sized = f' Width="{size}" Height="{size}"' if feat["sized"] else ""
        lines.append(f'<Viewbox xmlns="{pres}" Stretch="Uniform"{sized}>')
        lines.append(f'  <Canvas Width="{size}" Height="{size}" Canvas.Left="0" Canvas.Top="0">')
        indent = "    "
        for name, elements in d.layers:
            lines.append(f"{indent}<!-- {name} -->")
            lines.append(f"{indent}<Canvas>")
            lines += [indent + "  " + e for e in elements]
            lines.append(f"{indent}</Canvas>")
        lines.append("  </Canvas>")
        lines.append("</Viewbox>")
    else:
        cw, ch = feat["canvas"]
        if size == 16:
            cw, ch = (min(cw, 17.084), min(ch, 17.025)) if cw < 20 else (16, 16)
        else:
            cw, ch = (cw, ch) if cw > 20 else (32, 32)
        if feat["ns"] == "client":
            ns = 'xmlns="http://schemas.microsoft.com/client/2007" xmlns:x="http://schemas.microsoft.com/winfx/2006/xaml"'
        else:
            ns = f'xmlns="{pres}"' + (f' Name="icon{key}"' if feat["name"] else "")
        lines.append(f'<Canvas {ns} Width="{f3(cw)}" Height="{f3(ch)}">')
        for name, elements in d.layers:
            lines.append(f"  <!-- {name} -->")
            lines += ["  " + e for e in elements]
        lines.append("</Canvas>")
    return "\r\n".join(lines) + ("\r\n" if feat["final_break"] else "")


def write_vector_icons(out):
    plan = icon_plan()
    weights = {k: 1 for k, p in plan.items() if p["variant"] == "normal" or p["twin"] is None}
    for p in plan.values():
        if p["variant"] != "normal" and p["twin"] is not None:
            weights[p["twin"]] += 1
    feats = icon_features(weights)
    os.makedirs(os.path.join(out, "xaml"), exist_ok=True)
    texts = {}
    for key, p in plan.items():
        if p["variant"] == "normal" or p["twin"] is None:
            texts[key] = xaml_text(key, p["size"], p["subject"], feats[key])
    # Two rectangles carry a transform origin (and no transform): the first rectangle of
    # the first drawing that has a greyed twin.
    for key in sorted(weights, key=str):
        if weights[key] == 2 and "<Rectangle " in texts[key]:
            texts[key] = texts[key].replace("<Rectangle ", '<Rectangle RenderTransformOrigin="0.5,0.5" ', 1)
            break
    for key, p in plan.items():
        if p["variant"] == "disabled":
            texts[key] = grey_xaml(texts[p["twin"]] if p["twin"] is not None else texts[key])
    listing = ["# Vector icons (resource type RT_XAML): id or name, nominal size, variant, the normal",
               "# drawing a disabled icon greys (or -), file. Drawn by tools/gen_pictures.py.", ""]
    for key in sorted(plan, key=lambda k: (isinstance(k, str), k if isinstance(k, int) else 0, str(k))):
        p = plan[key]
        rel = f"xaml/{key}.xaml"
        with open(os.path.join(out, rel), "wb") as fh:
            fh.write(texts[key].encode("ascii"))
        twin = str(p["twin"]) if p["twin"] is not None else "-"
        listing.append(f"{key} {p['size']} {p['variant']} {twin} {rel}")
    with open(os.path.join(out, "vector_icons.txt"), "w", newline="\n") as fh:
        fh.write("\n".join(listing) + "\n")
    return len(plan)


# ---- cursors ----------------------------------------------------------------------------

# (group, [(image, size, bits, hot x, hot y)], drawing)
CURSORS = [
    ("ADDDOOR", [(61, 32, 1, 0, 0)], "door"), ("ADDFRENCHDOOR", [(134, 32, 1, 0, 0)], "frenchdoor"),
    ("ADDGARAGEDOOR", [(137, 32, 1, 0, 0)], "garagedoor"), ("ADDLANE", [(62, 32, 1, 4, 0)], "lane"),
    ("ADDLINE", [(128, 32, 1, 0, 0)], "line"), ("ADDPOCKETDOOR", [(136, 32, 1, 0, 0)], "pocketdoor"),
    ("ADDSHOULDER", [(63, 32, 1, 5, 1)], "shoulder"), ("ADDSLIDINGDOOR", [(135, 32, 1, 0, 0)], "slidingdoor"),
    ("ADDTAG", [(129, 32, 1, 0, 0)], "tag"), ("ADDWALL", [(96, 32, 1, 0, 0)], "wall"),
    ("ADDWINDOW", [(64, 32, 1, 0, 0)], "window"), ("ADDWIRE", [(101, 32, 1, 0, 0)], "wire"),
    ("ARROW", [(100, 64, 24, 31, 31)], "colour-arrow"), ("CAMERA", [(97, 64, 24, 31, 31)], "colour-camera"),
    ("CORNERANGLE", [(65, 32, 1, 0, 0)], "cornerangle"), ("CORNERROUND", [(66, 32, 1, 0, 0)], "cornerround"),
    ("CORNERSQUARE", [(67, 32, 1, 0, 0)], "cornersquare"),
    ("DRAGDROPCOLOR", [(132, 32, 1, 10, 23), (133, 16, 1, 4, 14)], "colour-drop"),
    ("IDC_PREDRAW_PARC_CURSOR", [(77, 32, 1, 10, 10)], "cross-arc"),
    ("PTMARKER", [(84, 32, 1, 15, 14)], "marker"),
    ("PTRNCIRCLE", [(85, 32, 1, 7, 0)], "pen-circles"), ("PTRNDASH", [(86, 32, 1, 7, 0)], "pen-dash"),
    ("PTRNDASHSOLID", [(87, 32, 1, 7, 0)], "pen-dashsolid"), ("PTRNDOUBLEDASH", [(88, 32, 1, 7, 0)], "pen-doubledash"),
    ("PTRNDOUBLESOLID", [(89, 32, 1, 8, 3)], "pen-doublesolid"),
    ("PTRNINVISIBLE", [(90, 32, 1, 7, 0)], "pen-invisible"),
    ("PTRNSINGLESOLID", [(91, 32, 1, 9, 3)], "pen-solid"), ("PTRNSOLIDDASH", [(92, 32, 1, 7, 0)], "pen-soliddash"),
    ("REMOVE", [(93, 32, 1, 2, 10)], "remove"), ("SETTEXT", [(94, 32, 1, 1, 13)], "text"),
    ("SINGLESOLID", [(95, 32, 1, 6, 15)], "pen-solid"), ("TOBACK", [(130, 32, 1, 2, 10)], "toback"),
    ("TOFRONT", [(131, 32, 1, 2, 10)], "tofront"), ("VIDEO", [(138, 64, 24, 31, 31)], "colour-video"),
    (2443, [(103, 32, 8, 15, 16)], "colour-pencil"),
    (4000, [(68, 32, 1, 15, 16)], "handle"), (4001, [(69, 32, 1, 15, 16)], "handle-round"),
    (4034, [(98, 16, 1, 8, 8), (99, 32, 1, 15, 15)], "move"), (4117, [(70, 32, 1, 10, 10)], "cross-invert"),
    (4196, [(71, 32, 1, 1, 1)], "pointer-move"), (4247, [(72, 32, 1, 6, 0)], "pointer"),
    (4287, [(73, 32, 1, 10, 10)], "cross-polyarc"), (4288, [(74, 32, 1, 10, 10)], "cross-circle"),
    (4289, [(75, 32, 1, 10, 10)], "cross-ellipse"), (4290, [(76, 32, 1, 10, 10)], "cross-line"),
    (4292, [(78, 32, 1, 10, 10)], "cross-polygon"), (4293, [(79, 32, 1, 10, 10)], "cross-rect"),
    (4294, [(80, 32, 1, 10, 10)], "cross-square"), (4295, [(81, 32, 1, 10, 10)], "cross-street"),
    (4296, [(82, 32, 1, 10, 10)], "cross-text"), (4476, [(83, 32, 1, 15, 16)], "handle-point"),
    (4477, [(102, 32, 1, 4, 4)], "crop"),
    (4701, [(104, 16, 1, 8, 8), (105, 32, 1, 15, 15)], "dir-0"),
    (4702, [(106, 32, 1, 15, 15), (107, 16, 1, 7, 8)], "dir-15"),
    (4703, [(108, 32, 1, 15, 15), (109, 16, 1, 8, 8)], "dir-30"),
    (4704, [(110, 32, 1, 15, 15), (111, 16, 1, 8, 8)], "dir-45"),
    (4705, [(112, 16, 1, 8, 8), (113, 32, 1, 15, 15)], "dir-60"),
    (4706, [(114, 16, 1, 8, 8), (115, 32, 1, 15, 15)], "dir-75"),
    (4707, [(116, 16, 1, 8, 8), (117, 32, 1, 15, 15)], "dir-90"),
    (4708, [(118, 16, 1, 8, 8), (119, 32, 1, 15, 15)], "dir-105"),
    (4709, [(120, 16, 1, 8, 8), (121, 32, 1, 15, 15)], "dir-120"),
    (4710, [(122, 16, 1, 8, 8), (123, 32, 1, 15, 15)], "dir-135"),
    (4711, [(124, 16, 1, 8, 8), (125, 32, 1, 15, 15)], "dir-150"),
    (4712, [(126, 16, 1, 8, 8), (127, 32, 1, 15, 15)], "dir-165"),
]

K, W, INV = "k", "w", "~"


def pointer(r, hx, hy, scale=1.0):
    pts = [(0, 0), (0, 15), (4, 11), (7, 17), (9, 16), (6, 10), (11, 10)]
    r.polygon([(hx + x * scale, hy + y * scale) for x, y in pts], K, fill=W)


def crosshair(r, cx, cy, arm, mark=K):
    r.line(cx - arm, cy, cx - 2, cy, mark)
    r.line(cx + 2, cy, cx + arm, cy, mark)
    r.line(cx, cy - arm, cx, cy - 2, mark)
    r.line(cx, cy + 2, cx, cy + arm, mark)
    r.set(cx, cy, mark)


def glyph(r, kind, x, y):
    """A 12 x 12 black mark at (x, y)."""
    if kind is None:
        return
    if kind == "door":
        r.line(x, y + 11, x + 11, y + 11, K)
        r.line(x, y + 11, x, y, K)
        for step in range(0, 91, 3):
            a = math.radians(step)
            r.set(round(x + 11 * math.sin(a)), round(y + 11 - 11 * math.cos(a)), K)
    elif kind == "frenchdoor":
        r.line(x, y + 11, x + 11, y + 11, K)
        r.line(x, y + 11, x, y + 5, K)
        r.line(x + 11, y + 11, x + 11, y + 5, K)
        r.line(x + 6, y + 5, x + 6, y + 11, K)
    elif kind == "garagedoor":
        r.rect(x, y + 2, x + 11, y + 11, K)
        for yy in range(y + 4, y + 11, 2):
            r.line(x + 1, yy, x + 10, yy, K)
    elif kind == "pocketdoor":
        r.rect(x, y + 8, x + 11, y + 11, K)
        r.fill_rect(x + 6, y + 9, x + 10, y + 10, K)
    elif kind == "slidingdoor":
        r.line(x, y + 7, x + 7, y + 7, K)
        r.line(x + 4, y + 10, x + 11, y + 10, K)
    elif kind == "window":
        r.rect(x, y, x + 11, y + 11, K)
        r.line(x + 6, y, x + 6, y + 11, K)
        r.line(x, y + 6, x + 11, y + 6, K)
    elif kind == "wall":
        r.fill_rect(x, y + 5, x + 11, y + 8, K)
    elif kind == "lane":
        r.line(x, y + 2, x + 11, y + 2, K)
        r.line(x, y + 10, x + 11, y + 10, K)
        for xx in range(x, x + 12, 4):
            r.line(xx, y + 6, xx + 1, y + 6, K)
    elif kind == "shoulder":
        r.line(x, y + 3, x + 11, y + 3, K)
        for xx in range(x, x + 12, 2):
            r.set(xx, y + 9, K)
    elif kind == "line":
        r.line(x, y + 11, x + 11, y, K)
    elif kind == "tag":
        r.polygon([(x, y + 3), (x + 8, y + 3), (x + 11, y + 6), (x + 8, y + 9), (x, y + 9)], K)
    elif kind == "wire":
        r.line(x, y + 6, x + 3, y + 1, K)
        r.line(x + 3, y + 1, x + 6, y + 11, K)
        r.line(x + 6, y + 11, x + 9, y + 1, K)
        r.line(x + 9, y + 1, x + 11, y + 6, K)
    elif kind.startswith("corner"):
        r.line(x, y, x, y + 11, K)
        r.line(x, y + 11, x + 11, y + 11, K)
        if kind == "cornerangle":
            r.line(x + 6, y, x + 11, y + 5, K)
            r.line(x + 6, y, x, y, K)
            r.line(x + 11, y + 5, x + 11, y + 11, K)
        elif kind == "cornerround":
            r.ellipse(x + 6, y + 6, 5, 5, K)
        else:
            r.rect(x, y, x + 11, y + 11, K)
    elif kind in ("arc", "polyarc"):
        r.ellipse(x + 6, y + 11, 6, 10, K)
        r.fill_rect(x, y + 11, x + 12, y + 12, None)
        if kind == "polyarc":
            r.line(x, y + 11, x + 11, y + 11, K)
    elif kind == "circle":
        r.ellipse(x + 6, y + 6, 5.5, 5.5, K)
    elif kind == "ellipse":
        r.ellipse(x + 6, y + 6, 6, 3.5, K)
    elif kind == "polygon":
        r.polygon([(x, y + 11), (x + 2, y + 2), (x + 9, y), (x + 11, y + 8), (x + 5, y + 11)], K)
    elif kind == "rect":
        r.rect(x, y + 3, x + 11, y + 9, K)
    elif kind == "square":
        r.rect(x + 1, y + 1, x + 10, y + 10, K)
    elif kind == "street":
        r.line(x, y + 2, x + 11, y + 2, K)
        r.line(x, y + 10, x + 11, y + 10, K)
        r.line(x + 2, y + 6, x + 4, y + 6, K)
        r.line(x + 7, y + 6, x + 9, y + 6, K)
    elif kind == "text":
        r.line(x + 1, y + 1, x + 10, y + 1, K)
        r.line(x + 5, y + 1, x + 5, y + 11, K)
        r.line(x + 6, y + 1, x + 6, y + 11, K)
    elif kind == "remove":
        r.line(x + 1, y + 1, x + 10, y + 10, K)
        r.line(x + 10, y + 1, x + 1, y + 10, K)
    elif kind in ("toback", "tofront"):
        r.rect(x, y, x + 7, y + 7, K)
        r.fill_rect(x + 4, y + 4, x + 11, y + 11, K if kind == "tofront" else W)
        r.rect(x + 4, y + 4, x + 11, y + 11, K)
    elif kind == "move":
        arrows(r, x + 6, y + 6, 6)


def arrows(r, cx, cy, arm):
    r.line(cx - arm, cy, cx + arm, cy, K)
    r.line(cx, cy - arm, cx, cy + arm, K)
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        tx, ty = cx + dx * arm, cy + dy * arm
        r.line(tx, ty, tx - dx * 2 - dy * 2, ty - dy * 2 - dx * 2, K)
        r.line(tx, ty, tx - dx * 2 + dy * 2, ty - dy * 2 + dx * 2, K)


def pen(r, hx, hy, scale=1.0):
    pts = [(0, 0), (2, 5), (12, 15), (15, 12), (5, 2)]
    r.polygon([(hx + x * scale, hy + y * scale) for x, y in pts], K, fill=W)


def stripe_sample(r, kind, y):
    x0, x1 = 6, 29
    if kind == "circles":
        for x in range(x0, x1, 6):
            r.ellipse(x + 2, y + 2, 2, 2, K)
    elif kind == "invisible":
        for x in range(x0, x1, 3):
            r.set(x, y + 2, INV)
    else:
        rows = {"dash": ["d"], "solid": ["s"], "dashsolid": ["d", "s"], "doubledash": ["d", "d"],
                "doublesolid": ["s", "s"], "soliddash": ["s", "d"]}[kind]
        for i, kind_row in enumerate(rows):
            yy = y + i * 3
            if kind_row == "s":
                r.line(x0, yy, x1, yy, K)
            else:
                for x in range(x0, x1, 6):
                    r.line(x, yy, x + 3, yy, K)


def direction(r, cx, cy, deg, arm):
    a = math.radians(deg)
    dx, dy = math.cos(a), -math.sin(a)
    x0, y0, x1, y1 = cx - dx * arm, cy - dy * arm, cx + dx * arm, cy + dy * arm
    r.line(x0, y0, x1, y1, K, thick=2 if arm > 8 else 1)
    head = 4 if arm > 8 else 2
    for (tx, ty, sx, sy) in ((x1, y1, dx, dy), (x0, y0, -dx, -dy)):
        for side in (-1, 1):
            ang = math.atan2(sy, sx) + math.pi - side * 0.6
            r.line(tx, ty, tx + math.cos(ang) * head * 1.6, ty + math.sin(ang) * head * 1.6, K)


def mono_cursor(kind, size, hx, hy):
    r = Raster(size, size)
    s = size / 32.0
    if kind.startswith("cross-"):
        crosshair(r, hx, hy, int(9 * s), INV if kind == "cross-invert" else K)
        if kind != "cross-invert":
            glyph(r, kind[6:], hx + 7, hy + 7)
    elif kind.startswith("pen-"):
        pen(r, hx, hy)
        stripe_sample(r, kind[4:], 24)
    elif kind.startswith("dir-"):
        direction(r, hx, hy, int(kind[4:]), 13 * s if size == 32 else 6)
    elif kind.startswith("handle"):
        r.fill_rect(hx - 2, hy - 2, hx + 2, hy + 2, K if kind != "handle-round" else None)
        if kind == "handle-round":
            r.ellipse(hx, hy, 3, 3, K)
        crosshair(r, hx, hy, 7 if kind != "handle-point" else 5)
    elif kind == "marker":
        r.ellipse(hx, hy, 6, 6, K)
        crosshair(r, hx, hy, 9)
    elif kind == "move":
        arrows(r, hx, hy, int(13 * s) if size == 32 else 6)
    elif kind == "crop":
        r.line(hx, hy, hx + 18, hy, K, 2)
        r.line(hx, hy, hx, hy + 18, K, 2)
        r.line(hx + 6, hy + 24, hx + 24, hy + 24, K, 2)
        r.line(hx + 24, hy + 6, hx + 24, hy + 24, K, 2)
    elif kind == "pointer-move":
        pointer(r, hx, hy)
        glyph(r, "move", 16, 16)
    elif kind == "colour-drop":
        # a drop whose tip is the hot spot, with an inverted body that shows through
        if size == 32:
            r.polygon([(hx, hy), (hx + 6, hy - 12), (hx + 12, hy)], K, fill=INV)
            r.ellipse(hx + 6, hy + 1, 6, 5, K, fill=INV)
            r.set(hx, hy, K)
        else:
            r.polygon([(hx, hy), (hx + 3, hy - 7), (hx + 6, hy)], K, fill=INV)
            r.set(hx, hy, K)
    else:
        pointer(r, hx, hy)
        glyph(r, {"pointer": None}.get(kind, kind), 17, 17)
    r.halo(K, W)
    return r


def colour_cursor(kind, size):
    r = Raster(size, size)
    grey, dark, blue, red = (150, 150, 150), (60, 60, 60), (43, 121, 208), (214, 69, 65)
    if kind == "colour-arrow":
        r.polygon([(8, 26), (36, 26), (36, 14), (56, 32), (36, 50), (36, 38), (8, 38)], dark, fill=blue)
    elif kind == "colour-camera":
        r.fill_rect(10, 20, 54, 48, dark)
        r.fill_rect(12, 22, 52, 46, grey)
        r.fill_rect(22, 14, 36, 20, dark)
        r.ellipse(32, 34, 10, 10, dark, fill=(30, 30, 30))
        r.ellipse(32, 34, 5, 5, blue, fill=blue)
    elif kind == "colour-video":
        r.fill_rect(8, 22, 42, 46, dark)
        r.fill_rect(10, 24, 40, 44, grey)
        r.polygon([(42, 30), (56, 22), (56, 46), (42, 38)], dark, fill=red)
    elif kind == "colour-pencil":
        # a pencil whose tip is near the hot spot, in a few colours (an 8-bit image)
        r.polygon([(15, 16), (19, 8), (29, 0), (31, 2), (23, 12)], dark, fill=(240, 200, 60))
        r.polygon([(15, 16), (17, 11), (20, 13)], dark, fill=(230, 190, 150))
        r.set(15, 16, (20, 20, 20))
        r.fill_rect(28, 1, 30, 3, red)
    r.halo(dark, (255, 255, 255))
    return r


def grid_lines(r, chars=None):
    out = []
    for row in r.px:
        line = ""
        for c in row:
            line += "." if c is None else (chars[c] if chars else c)
        out.append(line)
    return out


def write_cursors(out):
    lines = ["# Cursor images and groups. IMAGE <id> CURSOR SIZE <w> <h> BITS <n> HOTSPOT <x> <y>, then a",
             "# palette line and the rows (k black, w white, . transparent, ~ inverts the screen), or PNG",
             "# <file> for colour cursors; GROUP <id or name> <image ids>. Drawn by tools/gen_pictures.py.", ""]
    groups = []
    for group, images, kind in CURSORS:
        for image, size, bits, hx, hy in images:
            head = f"IMAGE {image} CURSOR SIZE {size} {size} BITS {bits} HOTSPOT {hx} {hy}"
            if bits == 1:
                r = mono_cursor(kind, size, hx, hy)
                lines.append(head)
                lines.append("PALETTE k=000000 w=FFFFFF .=none ~=invert")
                lines += grid_lines(r)
                lines.append("END")
            else:
                r = colour_cursor(kind, size)
                rel = f"png/cursor_{image}.png"
                write_png(os.path.join(out, rel), r)
                lines.append(f"{head} PNG {rel}")
        groups.append(f"GROUP {group} " + " ".join(str(i[0]) for i in images))
    lines.append("")
    lines += groups
    with open(os.path.join(out, "cursors.txt"), "w", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")


# ---- icons ------------------------------------------------------------------------------

VGA = {"k": "000000", "r": "800000", "g": "008000", "y": "808000", "b": "000080", "m": "800080", "c": "008080",
       "s": "C0C0C0", "d": "808080", "R": "FF0000", "G": "00FF00", "Y": "FFFF00", "B": "0000FF", "M": "FF00FF",
       "C": "00FFFF", "w": "FFFFFF"}
RGB = {k: tuple(int(v[i:i + 2], 16) for i in (0, 2, 4)) for k, v in VGA.items()}

# (group, [(image, w, h, bits)], drawing)
ICONS = [
    (145, [(139, 16, 16, 32), (140, 32, 32, 32), (141, 48, 48, 32), (142, 64, 64, 32), (143, 128, 128, 32),
           (144, 256, 256, 32)], "app"),
    (2401, [(1, 16, 16, 4)], "page-lines"),
    (2407, [(34, 32, 32, 4), (35, 16, 16, 4), (36, 48, 48, 8)], "page-blank"),
    (3000, [(2, 16, 16, 4)], "item"), (3001, [(4, 16, 16, 4)], "item-open"),
    # the rotation icons: a direction at k x 15 degrees
    *[(3010 + k, [(5 + k, 21, 21, 4)], f"rotate-{k}") for k in range(12)],
    (3031, [(17, 21, 21, 4)], "tool-colour"),
    (3036, [(19, 16, 16, 4)], "text-bold"), (3037, [(20, 16, 16, 4)], "text-italic"),
    (3038, [(21, 16, 16, 4)], "text-underline"), (3039, [(22, 16, 16, 4)], "form"),
    (3040, [(24, 16, 16, 4)], "form-check"), (3041, [(25, 16, 16, 4)], "form-lock"),
    (3042, [(26, 16, 16, 4)], "form-warn"), (3043, [(27, 16, 16, 4)], "drawing"),
    (3044, [(30, 16, 16, 4)], "image"), (3045, [(31, 16, 16, 4)], "note"),
    (3046, [(32, 16, 16, 4)], "attach"), (3047, [(33, 16, 16, 4)], "video"),
    (3048, [(37, 19, 16, 4), (38, 16, 12, 4), (39, 10, 8, 4)], "flag-red"),
    (3049, [(40, 16, 16, 4), (41, 12, 12, 4), (42, 8, 8, 4)], "dot-green"),
    (3050, [(43, 16, 16, 4)], "check"),
    (3051, [(44, 19, 16, 4), (45, 16, 12, 4), (46, 10, 8, 4)], "flag-blue"),
    (3053, [(47, 16, 16, 4)], "cross"), (3054, [(28, 16, 16, 4)], "lock"),
    (3055, [(48, 19, 16, 4), (49, 16, 12, 4), (50, 10, 8, 4)], "flag-green"),
    (3056, [(29, 16, 16, 4)], "key"),
    (3057, [(51, 19, 16, 4), (52, 16, 12, 4), (53, 10, 8, 4)], "flag-yellow"),
    (3058, [(54, 19, 16, 4), (55, 16, 12, 4), (56, 10, 8, 4)], "flag-grey"),
    (3059, [(57, 16, 16, 32)], "state-ok"), (3060, [(58, 16, 16, 32)], "state-warn"),
    (3061, [(59, 16, 16, 32)], "state-error"), (3062, [(60, 16, 16, 32)], "state-off"),
    (3063, [(23, 16, 16, 4)], "form-new"), (3064, [(3, 16, 16, 4)], "item-closed"),
    ("IDI_GRID_TOGGLE", [(18, 16, 16, 4)], "grid"),
]


# 16 x 16 letters of the text style toggles (# is ink)
LETTERS = {
    "bold": ["................",
             "................",
             "...#########....",
             "...####..#####..",
             "...####...####..",
             "...####...####..",
             "...####..####...",
             "...#########....",
             "...####..#####..",
             "...####...#####.",
             "...####....####.",
             "...####...#####.",
             "...####..#####..",
             "...##########...",
             "................",
             "................"],
    "italic": ["................",
               "................",
               ".......#######..",
               ".........###....",
               ".........##.....",
               "........###.....",
               "........##......",
               ".......###......",
               ".......##.......",
               "......###.......",
               "......##........",
               ".....###........",
               ".....##.........",
               "...#######......",
               "................",
               "................"],
    "underline": ["................",
                  "..####....####..",
                  "...##......##...",
                  "...##......##...",
                  "...##......##...",
                  "...##......##...",
                  "...##......##...",
                  "...##......##...",
                  "...##......##...",
                  "....##....##....",
                  ".....######.....",
                  "................",
                  "................",
                  "..############..",
                  "................",
                  "................"],
}


def icon_art(kind, w, h, truecolour):
    """A raster of VGA colour letters (or RGB tuples when truecolour) with None for transparent."""
    col = (lambda c: RGB[c]) if truecolour else (lambda c: c)  # noqa: E731
    r = Raster(w, h)
    k, s = col("k"), col("s")
    sx, sy = w / 16.0, h / 16.0
    X = lambda v: round(v * sx)  # noqa: E731
    Y = lambda v: round(v * sy)  # noqa: E731
    if kind == "app":
        # a case file with a red scene marker
        r.polygon([(X(2), Y(1)), (X(10), Y(1)), (X(13), Y(4)), (X(13), Y(15) - 1), (X(2), Y(15) - 1)], k,
                  fill=col("w"))
        for i in range(3):
            r.line(X(4), Y(6 + 2.5 * i), X(11), Y(6 + 2.5 * i), col("d"), thick=max(1, round(sx / 2)))
        r.ellipse(X(11), Y(10), X(4.5), Y(4.5), col("r"), fill=col("R"))
        r.ellipse(X(11), Y(10), X(1.5), Y(1.5), col("w"), fill=col("w"))
    elif kind.startswith("page") or kind.startswith("form") or kind in ("note", "drawing"):
        r.polygon([(X(3), Y(1)), (X(10), Y(1)), (X(13), Y(4)), (X(13), h - 1), (X(3), h - 1)], k, fill=col("w"))
        if kind != "page-blank":
            for i in range(4):
                r.line(X(5), Y(5 + 2.5 * i), X(11), Y(5 + 2.5 * i), col("b" if kind != "note" else "y"))
        marks = {"form-check": ("g", "check"), "form-lock": ("y", "lock"), "form-warn": ("R", "warn"),
                 "form-new": ("Y", "star"), "drawing": ("r", "shape")}
        if kind in marks:
            c, what = marks[kind]
            if what == "check":
                r.line(X(8), Y(12), X(10), Y(14), col(c), thick=2)
                r.line(X(10), Y(14), X(15), Y(8), col(c), thick=2)
            elif what == "shape":
                r.ellipse(X(11), Y(11), X(3.5), Y(3.5), col(c), fill=col(c))
            else:
                r.fill_rect(X(10), Y(10), w - 1, h - 1, col(c))
    elif kind.startswith("rotate-"):
        # A line through the centre at the sector's angle (counter-clockwise, y up) on a grey
        # dial, with an arrow head at the end the angle points to.
        a = math.radians(15 * int(kind[7:]))
        cx, cy = (w - 1) / 2, (h - 1) / 2
        ux, uy = math.cos(a), -math.sin(a)
        r.ellipse(cx, cy, cx - 0.5, cy - 0.5, col("s"))
        reach = cx - 1
        base, half = reach - 5, 3
        r.line(cx - reach * ux, cy - reach * uy, cx + base * ux, cy + base * uy, k)
        for y in range(h):
            for x in range(w):
                along = (x - cx) * ux + (y - cy) * uy
                across = abs((y - cy) * ux - (x - cx) * uy)
                if base - 0.5 <= along <= reach + 0.5 and across <= half * (reach - along) / (reach - base) + 0.5:
                    r.set(x, y, col("b"))
        r.fill_rect(round(cx) - 1, round(cy) - 1, round(cx) + 1, round(cy) + 1, k)
    elif kind.startswith("text-"):
        for y, row in enumerate(LETTERS[kind[5:]]):
            for x, ch in enumerate(row):
                if ch == "#":
                    r.set(x, y, k)
    elif kind.startswith("item"):
        r.fill_rect(X(4), Y(4), X(12), Y(12), col("B" if kind == "item" else "g" if kind == "item-open" else "d"))
        r.rect(X(4), Y(4), X(12), Y(12), k)
    elif kind.startswith("tool-"):
        r.fill_rect(0, 0, w - 1, h - 1, s)
        r.rect(0, 0, w - 1, h - 1, col("d"))
        t = kind[5:]
        c = col("k")
        m = w // 2
        if t in ("line", "dash", "dot", "arrow"):
            for x in range(4, w - 4):
                on = t in ("line", "arrow") or (t == "dash" and (x // 3) % 2 == 0) or (t == "dot" and x % 2 == 0)
                if on:
                    r.set(x, m, c)
            if t == "arrow":
                r.polygon([(w - 5, m), (w - 9, m - 3), (w - 9, m + 3)], c, fill=c)
        elif t in ("left", "right", "up", "down"):
            pts = {"left": [(5, m), (14, 5), (14, w - 6)], "right": [(w - 6, m), (6, 5), (6, w - 6)],
                   "up": [(m, 5), (5, 14), (w - 6, 14)], "down": [(m, w - 6), (5, 6), (w - 6, 6)]}[t]
            r.polygon(pts, c, fill=col("b"))
        elif t in ("plus", "minus"):
            r.fill_rect(5, m - 1, w - 6, m + 1, c)
            if t == "plus":
                r.fill_rect(m - 1, 5, m + 1, w - 6, c)
        elif t == "rect":
            r.rect(5, 6, w - 6, w - 7, c)
        elif t == "circle":
            r.ellipse(m, m, 6, 6, c)
        else:
            r.fill_rect(5, 5, w - 6, w - 6, col("R"))
            r.rect(5, 5, w - 6, w - 6, c)
    elif kind.startswith("flag"):
        c = {"red": "R", "blue": "B", "green": "G", "yellow": "Y", "grey": "d"}[kind[5:]]
        r.line(1, 0, 1, h - 1, k)
        r.fill_rect(2, 1, w - 2, max(2, h // 2), col(c))
        r.rect(2, 1, w - 2, max(2, h // 2), k)
    elif kind.startswith("dot"):
        r.ellipse((w - 1) / 2, (h - 1) / 2, w / 2 - 0.5, h / 2 - 0.5, k, fill=col("G"))
    elif kind in ("check", "cross"):
        c = col("g" if kind == "check" else "R")
        if kind == "check":
            r.line(2, 8, 6, 12, c, thick=2)
            r.line(6, 12, 13, 3, c, thick=2)
        else:
            r.line(3, 3, 12, 12, c, thick=2)
            r.line(12, 3, 3, 12, c, thick=2)
    elif kind in ("lock", "key"):
        if kind == "lock":
            r.fill_rect(3, 7, 12, 14, col("y"))
            r.rect(3, 7, 12, 14, k)
            r.ellipse(7.5, 6, 3, 4, k)
            r.fill_rect(4, 7, 11, 13, col("Y"))
        else:
            r.ellipse(4, 5, 3, 3, k, fill=col("Y"))
            r.line(6, 7, 13, 14, k, thick=2)
            r.line(11, 12, 13, 10, k)
    elif kind in ("image", "video", "attach"):
        r.fill_rect(1, 3, 14, 12, col("C") if kind == "image" else col("d"))
        r.rect(1, 3, 14, 12, k)
        if kind == "image":
            r.polygon([(2, 11), (6, 6), (9, 9), (11, 7), (13, 11)], col("g"), fill=col("g"))
        elif kind == "video":
            r.polygon([(6, 5), (11, 8), (6, 11)], k, fill=col("w"))
        else:
            r.line(5, 1, 5, 10, k)
            r.line(9, 4, 9, 14, k)
    elif kind.startswith("state"):
        c = {"ok": (46, 158, 79), "warn": (232, 154, 44), "error": (214, 69, 65), "off": (150, 150, 150)}[kind[6:]]
        r.ellipse(7.5, 7.5, 7, 7, tuple(v // 2 for v in c), fill=c)
        r.ellipse(5.5, 5, 2, 2, None, fill=(255, 255, 255))
    elif kind == "grid":
        for i in range(1, 16, 5):
            r.line(i, 1, i, 14, col("d"))
            r.line(1, i, 14, i, col("d"))
        r.rect(1, 1, 14, 14, k)
    return r


def palette_line(r, names):
    used = sorted({c for row in r.px for c in row if c is not None})
    parts = [f"{c}={names[c]}" for c in used]
    if any(c is None for row in r.px for c in row):
        parts.append(".=none")
    return "PALETTE " + " ".join(parts)


def write_icons(out):
    lines = ["# Icon images and groups. IMAGE <id> ICON SIZE <w> <h> BITS <n>, then a palette line of",
             "# letters and the rows (. transparent), or PNG <file>; GROUP <id or name> <image ids>.",
             "# Drawn by tools/gen_pictures.py.", ""]
    groups = []
    for group, images, kind in ICONS:
        for image, w, h, bits in images:
            head = f"IMAGE {image} ICON SIZE {w} {h} BITS {bits}"
            if bits == 4:
                r = icon_art(kind, w, h, False)
                lines.append(head)
                lines.append(palette_line(r, VGA))
                lines += grid_lines(r)
                lines.append("END")
            else:
                r = icon_art(kind, w, h, True)
                rel = f"png/icon_{image}.png"
                write_png(os.path.join(out, rel), r)
                lines.append(f"{head} PNG {rel}")
        groups.append(f"GROUP {group} " + " ".join(str(i[0]) for i in images))
    lines.append("")
    lines += groups
    with open(os.path.join(out, "icons.txt"), "w", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")


# ---- bitmaps ----------------------------------------------------------------------------

PATTERNS = {  # 8 x 8 tiles; x marks the ink (palette entry 0, black), the rest is paper
    112: lambda x, y: (x, y) in ((0, 0), (4, 4), (2, 6)),                       # 5 %
    103: lambda x, y: (x, y) in ((0, 0), (4, 2), (2, 4), (6, 6), (1, 6), (5, 4)),  # 10 %
    104: lambda x, y: x % 2 == 0 and y % 2 == 0,                                # 25 %
    106: lambda x, y: (x + y) % 2 == 0,                                         # 50 %
    114: lambda x, y: not ((x % 2 == 1 and y % 2 == 1) or (x, y) in ((0, 0), (4, 4), (2, 6), (6, 2))),  # 80 %
    111: lambda x, y: x % 4 == 0,                                               # light vertical
    118: lambda x, y: y % 4 == 0,                                               # light horizontal
    107: lambda x, y: (x + y) % 4 == 3,                                         # light up diagonal
    119: lambda x, y: (x - y) % 4 == 0,                                         # light down diagonal
    115: lambda x, y: x % 4 < 2,                                                # dark vertical
    117: lambda x, y: y % 4 < 2,                                                # dark horizontal
}


def tile_strip(width, height, count, kinds, bg):
    """count glyphs side by side, each width // count wide, drawn with icon_art's tool glyphs."""
    r = Raster(width, height, bg)
    cell = width // count
    for i in range(count):
        g = icon_art("tool-" + kinds[i % len(kinds)], cell, height, False)
        for y in range(height):
            for x in range(cell):
                c = g.px[y][x]
                if c is not None:
                    r.set(i * cell + x, y, c)
    return r


def spinner():
    r = Raster(608, 32, (255, 255, 255))
    for frame in range(19):
        for dot in range(12):
            a = 2 * math.pi * dot / 12
            lead = (frame * 12 // 19) % 12
            age = (lead - dot) % 12
            v = 60 + min(age, 8) * 22
            c = (v, v, min(255, v + 40))
            r.ellipse(frame * 32 + 15.5 + 11 * math.cos(a), 15.5 + 11 * math.sin(a), 2.6, 2.6, c, fill=c)
    return r


def colour_bitmap(bid):
    white, dark, blue = (255, 255, 255), (64, 64, 64), (43, 121, 208)
    if bid == 248:
        return spinner()
    if bid == 249:
        r = Raster(32, 32, white)
        r.ellipse(15.5, 15.5, 14, 14, dark, fill=(220, 236, 250))
        r.polygon([(16, 3), (20, 16), (16, 29), (12, 16)], dark, fill=blue)
        r.polygon([(16, 3), (20, 16), (12, 16)], dark, fill=(214, 69, 65))
        return r
    if bid == 2010:
        # Priority images of the case service list: none, green, amber, red, on the
        # list's transparent colour (red 0, green 128, blue 128).
        r = Raster(96, 24, (0, 128, 128))
        for i, c in enumerate([(46, 158, 79), (240, 176, 32), (214, 69, 65)], 1):
            r.ellipse(24 * i + 11.5, 11.5, 8, 8, dark, fill=c)
        return r
    if bid == 2450:
        r = Raster(32, 16, (240, 240, 240))
        r.fill_rect(1, 2, 30, 13, (200, 200, 200))
        r.fill_rect(16, 3, 29, 12, blue)
        r.rect(1, 2, 30, 13, dark)
        return r
    if bid == 2456:
        r = Raster(234, 23, white)
        for x in range(234):
            v = 255 - x * 80 // 233
            r.line(x, 0, x, 22, (v, min(255, v + 10), 255))
        r.line(0, 22, 233, 22, dark)
        return r
    raise ValueError(bid)


BITMAPS = [  # id, width, height, bits
    (103, 8, 8, 1), (104, 8, 8, 1), (106, 8, 8, 1), (107, 8, 8, 1), (109, 8, 8, 4), (111, 8, 8, 1),
    (112, 8, 8, 1), (114, 8, 8, 1), (115, 8, 8, 1), (117, 8, 8, 1), (118, 8, 8, 1), (119, 8, 8, 1),
    (248, 608, 32, 24), (249, 32, 32, 24), (2005, 8, 8, 4), (2010, 96, 24, 24), (2017, 18, 28, 4),
    (2018, 18, 28, 4), (2019, 18, 28, 4), (2020, 18, 28, 4), (2023, 65, 15, 4), (2450, 32, 16, 24),
    (2456, 234, 23, 24), (2511, 252, 17, 4), (2559, 160, 15, 4),
]


def four_bit_bitmap(bid, w, h):
    if bid in (109, 2005):
        a, b = ("s", "w") if bid == 109 else ("d", "s")
        r = Raster(w, h)
        for y in range(h):
            for x in range(w):
                r.set(x, y, a if (x + y) % 2 == 0 else b)
        return r
    if bid in (2017, 2018, 2019, 2020):
        r = Raster(w, h, "s")
        r.rect(0, 0, w - 1, h - 1, "d")
        m = w // 2
        pts = {2017: [(m, 6), (3, 16), (w - 4, 16)], 2018: [(m, h - 7), (3, h - 17), (w - 4, h - 17)],
               2019: [(3, h // 2), (w - 5, 7), (w - 5, h - 8)], 2020: [(w - 4, h // 2), (4, 7), (4, h - 8)]}[bid]
        r.polygon(pts, "k", fill="b")
        return r
    if bid == 2023:
        r = Raster(w, h, "w")
        r.rect(0, 0, w - 1, h - 1, "k")
        for x in range(2, w - 1, 4):
            r.line(x, 1, x, 4 if x % 16 else 8, "k")
        r.fill_rect(2, 10, w - 3, 12, "c")
        return r
    if bid == 2511:
        return tile_strip(w, h, 14, ["line", "arrow", "dash", "dot", "left", "right", "up", "down", "plus", "minus",
                                     "rect", "circle", "colour", "line"], "s")
    if bid == 2559:
        return tile_strip(w, h, 10, ["plus", "minus", "left", "right", "up", "down", "rect", "circle", "arrow",
                                     "colour"], "s")
    raise ValueError(bid)


def write_bitmaps(out):
    lines = ["# Bitmaps. BITMAP <id> SIZE <w> <h> BITS <n>, then a palette line (a 1-bit bitmap's two",
             "# colours in palette order) and the rows, or PNG <file>. Drawn by tools/gen_pictures.py.", ""]
    for bid, w, h, bits in BITMAPS:
        head = f"BITMAP {bid} SIZE {w} {h} BITS {bits}"
        if bits == 1:
            lines.append(head)
            lines.append("PALETTE x=000000 o=FFFFFF")
            for y in range(h):
                lines.append("".join("x" if PATTERNS[bid](x, y) else "o" for x in range(w)))
            lines.append("END")
        elif bits == 4:
            r = four_bit_bitmap(bid, w, h)
            lines.append(head)
            lines.append(palette_line(r, VGA))
            lines += grid_lines(r)
            lines.append("END")
        else:
            rel = f"png/bitmap_{bid}.png"
            write_png(os.path.join(out, rel), colour_bitmap(bid))
            lines.append(f"{head} PNG {rel}")
    with open(os.path.join(out, "bitmaps.txt"), "w", newline="\n") as fh:
        fh.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                                  "..", "locale", "en-US"))
    args = parser.parse_args()
    out = os.path.normpath(args.folder)
    os.makedirs(os.path.join(out, "png"), exist_ok=True)
    n = write_vector_icons(out)
    write_cursors(out)
    write_icons(out)
    write_bitmaps(out)
    print(f"gen_pictures: {n} vector icons, {len(CURSORS)} cursor groups, {len(ICONS)} icon groups, "
          f"{len(BITMAPS)} bitmaps in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
