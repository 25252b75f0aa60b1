"""A diagram editor archive (.vmrz) imported from the backstage opens as a new case of the
installed workbook formset, its first diagram in the form's diagram item; Save As writes
it. The archive is made by Python's zipfile, the saved case read by python3-olefile."""
import json
import os
import shutil
import zipfile

from rows_casewiz import at, dialog
import rows_casewiz2
from rows_frame import FILE_DIALOG, backstage, file_dialog, wait_file
import rows_nav2
import rows_nav3

# The Import page's third entry, "From another compatible Dossek" (pixels of the case
# window; the entries are 55 pixels apart).
FROM_ARCHIVE = (rows_nav3.FROM_XML[0], rows_nav3.FROM_XML[1] + 55)


def svg(colour):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="400" height="300" viewBox="0 0 400 300">'
            '<rect x="40" y="40" width="200" height="120" fill="%s" stroke="black"/></svg>' % colour)


# The workbook transform of E2ERows.zkvt for archives: the first diagram's SVG becomes the
# diagram of the form "Vehicles" (its row's view item "Diagram").
WORKBOOK_TO_ROWS = (
    '<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">'
    '<xsl:template match="/Workbook"><CASE><Metadata><CaseName>scene</CaseName>'
    '<CreatedByProduct>Vistrel</CreatedByProduct><FormsetName guid="">E2ERows.zkvt</FormsetName>'
    '<FormsetVersion>1.0</FormsetVersion></Metadata><LatentData/><FormGroupList>'
    '<FormGroup guid="" aeIgnore="no"><FormList><Vehicles><AllForm><Vehicle guid="" aeIgnore="no">'
    '<Make datatype="fiText" guid="" aeIgnore="no"><value/></Make>'
    '<Diagram datatype="fiDrView" guid="" aeIgnore="no"><diagramSvg>'
    '<xsl:value-of select="diagramList/diagram[1]/diagramSvg"/></diagramSvg></Diagram>'
    '</Vehicle></AllForm></Vehicles></FormList></FormGroup></FormGroupList><attachmentList/></CASE>'
    '</xsl:template></xsl:stylesheet>\n')


def archive(d, keep):
    """scene.vmrz (two diagrams, "Overview" red and "Detail" blue) in the user's mobile
    folder; E2ERows.zkvt installed as the workbook formset with its transform."""
    rows_nav2.mobile_folder(d, keep)
    forms = os.path.join(d, "install", "Forms")
    shutil.copy(os.path.join(d, "formsets", "E2ERows.zkvt"), os.path.join(forms, "E2ERows.zkvt"))
    with open(os.path.join(forms, "WorkbookToE2ERows.xsl"), "w") as f:
        f.write(WORKBOOK_TO_ROWS)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[WorkbookFormsets]\nworkbook=E2ERows.zkvt\n")
    with zipfile.ZipFile(os.path.join(d, "scene.vmrz"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("manifest.json", json.dumps({"SchemaVersion": 1, "Diagrams": ["d1", "d2"]}))
        for ident, title, colour in (("d1", "Overview", "red"), ("d2", "Detail", "blue")):
            z.writestr("diagrams/%s/diagram.svg" % ident, svg(colour))
            z.writestr("diagrams/%s/metadata.json" % ident, json.dumps({"Title": title, "Description": title}))


def rows(cases):
    row = cases.row
    return [
        row("import_diagram_archive_from_backstage", cases.OPEN_STREETS, 0, env=cases.INSTALLED, setup=archive,
            actions=[backstage(rows_nav2.IMPORT),
                     dialog(rows_casewiz2.STREETS_WINDOW, [at(FROM_ARCHIVE), at(rows_nav2.IMPORT_BUTTON[1:])]),
                     file_dialog("Import File", "scene.vmrz", "open"),
                     dialog(rows_casewiz2.NEW_CASE_WINDOW, [("key", "ctrl+s")]),
                     file_dialog(FILE_DIALOG, "imported.vqs", "save"), wait_file("imported.vqs")],
            outputs=[("imported.vqs", "case"), ("imported.vqs", 'svg_holds:fill="red"'),
                     ("imported.vqs", 'svg_holds:-fill="blue"'), ("streets.vqs", "unchanged")]),
    ]
