"""Rows where a user opens documents older versions wrote (a case, a diagram document and a
diagram template whose diagrams are drawn in layers) and gets each diagram as SVG in the
web editor: the rendering library converts them when they open, the log never says the
library is missing, and a save stores the SVG (python3-olefile, xml.etree and sqlite3
read it back)."""
import os
import shutil
import sqlite3
import xml.etree.ElementTree as ET

from rows_frame import FILE_DIALOG, file_dialog, wait_file
from rows_webeditor2 import settled

MISSING = "Ombrel is not available"
CONVERTED = ("log:Converted legacy diagram to svg", "log")
# The rendering library's own mark on the SVG it writes.
VIEWPORT = 'data-dojo-attach-point="viewport"'
SVG = "{http://www.w3.org/2000/svg}"
INSTALLED = {"VISTREL_INSTALL_DIR": "{d}/install"}


def fail(message):
    print("FAIL: " + message)
    return False


# The workbook transform of E2ERows.zkvt: a diagram document's first drawing becomes the
# diagram of the form "Vehicles" (its row's view item "Diagram"), still a legacy drawing.
WORKBOOK_TO_ROWS = (
    '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">'
    '<xsl:template match="/Workbook"><CASE><Metadata><CaseName>sketch</CaseName>'
    '<CreatedByProduct>Vistrel</CreatedByProduct><FormsetName guid="">E2ERows.zkvt</FormsetName>'
    '<FormsetVersion>1.0</FormsetVersion></Metadata><LatentData/><FormGroupList>'
    '<FormGroup guid="" aeIgnore="no"><FormList><Vehicles><AllForm><Vehicle guid="" aeIgnore="no">'
    '<Make datatype="fiText" guid="" aeIgnore="no"><value/></Make>'
    '<Diagram datatype="fiDrView" guid="" aeIgnore="no"><drawingStream>'
    '<xsl:value-of select="diagramList/diagram[1]/drawingStream"/></drawingStream></Diagram>'
    '</Vehicle></AllForm></Vehicles></FormList></FormGroup></FormGroupList><attachmentList/></CASE>'
    '</xsl:template></xsl:stylesheet>\n')


def workbook_formset(d, keep):
    """The installed E2ERows.zkvt converts diagram documents into cases ([WorkbookFormsets])
    through its WorkbookToE2ERows.xsl."""
    forms = os.path.join(d, "install", "Forms")
    shutil.copy(os.path.join(d, "formsets", "E2ERows.zkvt"), os.path.join(forms, "E2ERows.zkvt"))
    with open(os.path.join(forms, "WorkbookToE2ERows.xsl"), "w") as f:
        f.write(WORKBOOK_TO_ROWS)
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[WorkbookFormsets]\nworkbook=E2ERows.zkvt\n")


def template_folder(d, keep):
    """The fixture's legacy template in the user's template folder "roads" (group Roads)."""
    os.makedirs(os.path.join(d, "roads"), exist_ok=True)
    shutil.copyfile(os.path.join(d, "crossing.qlpt"), os.path.join(d, "roads", "crossing.qlpt"))
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[PrivTemplates]\nFolder1=%s\nFolder1Name=Roads\n" % os.path.join(d, "roads"))


def svg_template(path, ctx):
    """The saved template is the SVG the library wrote from the legacy drawing: its
    viewport holds the rectangle and the circle."""
    if not os.path.isfile(path):
        return fail(path + " was not written")
    root = ET.parse(path).getroot()
    viewport = next((g for g in root.iter(SVG + "g") if g.get("data-dojo-attach-point") == "viewport"), None)
    if root.tag != SVG + "svg" or viewport is None:
        return fail(path + " is no SVG of the library")
    kinds = sorted({e.tag[len(SVG):] for e in viewport.iter() if e.get("jqv-role") == "core"})
    return True if kinds == ["circle", "rect"] else fail("%s draws %r" % (path, kinds))


def template_library(path, ctx):
    """The template library (its database) holds the converted template in group Roads."""
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        found = db.execute("SELECT t.groupName, t.name, d.templateSvg FROM template t JOIN templateDiagram d "
                           "ON d.rowid = t.rowid WHERE t.source LIKE '%crossing.svg'").fetchall()
    if len(found) != 1 or found[0][:2] != ("Roads", "Crossing") or VIEWPORT not in found[0][2]:
        return fail("the template library holds %r" % [f[:2] for f in found])
    return True


def rows(cases):
    row, key = cases.row, cases.key
    return [
        row("legacy_case_diagram_becomes_svg", ["{d}/legacy.vqs"], 0, forbid=[MISSING],
            actions=[settled(), key("ctrl+s", "file:legacy.vqs")],
            outputs=[CONVERTED, ("legacy.vqs", "svg_holds:" + VIEWPORT)]),
        # A diagram document becomes a case of the workbook formset; Save As names its file.
        row("legacy_diagram_document_becomes_svg", ["{d}/sketch.wvq"], 0, forbid=[MISSING], setup=workbook_formset,
            env=INSTALLED, actions=[settled(), key("ctrl+shift+s"), file_dialog(FILE_DIALOG, "sketch.vqs", "save"),
                                    wait_file("sketch.vqs")],
            outputs=[CONVERTED, ("sketch.vqs", "case"), ("sketch.vqs", "svg_holds:" + VIEWPORT),
                     ("sketch.wvq", "unchanged")]),
        # The SVG saved into the template folder replaces the legacy template there.
        row("legacy_template_becomes_svg", ["{d}/roads/crossing.qlpt"], 0, forbid=[MISSING], setup=template_folder,
            actions=[("window_key", "ctrl+s"), file_dialog(FILE_DIALOG, "roads/crossing.svg", "save"),
                     wait_file("roads/crossing.svg")],
            outputs=[CONVERTED, ("roads/crossing.svg", svg_template),
                     ("data/System/Templates/DB/svgTemplates.db", template_library),
                     ("roads/crossing.qlpt", "absent")]),
    ]
