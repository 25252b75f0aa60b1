"""Rows of an opened formset master: with form editing on (Unprotect), the ribbon's
Formset group writes the case schema, and its GUIDs menu assigns, replaces and reports
the GUIDs of the formset's forms and items. The schema is compiled by xmllint against
hand-written case XML; the text GUID report that every save writes is read by Python,
the HTML GUID report by Python's html.parser. A case of an older formset version is
upgraded through the installation's formset transform when it is opened."""
import glob
import html.parser
import os
import re
import shutil
import subprocess

from rows_frame import FILE_DIALOG, answer, backstage, close, ended, file_dialog, wait_file, window
from rows_interchange3 import FAKE_OPENER, FAKE_PATH, ReportText, fake_program
from rows_nav2 import IMPORT, mobile_folder

SCHEMA_FORMSET = "formsets/E2ESchema.zkvt"
GUID_REPORT = "formsets/E2ESchema_GUID_Report.txt"


def ribbon(x, y, keys=None):
    """A click on the ribbon control whose caption is at pixels (x, y) of the case window
    once it is shown enabled; keys choose in the menu it opens."""
    return ("ribbon_click", x, y, keys)


# Controls of the form view's DOSSEK tab in the case window as the row's screen
# (1600 x 1000) lays it out: Unprotect (form editing on; the Formset group shows), the
# group's Create Schema XML, and its GUIDs menu (Assign GUIDs, Replace GUIDs, Flag
# Explorer Ignore Items, GUID Report).
UNPROTECT, CREATE_SCHEMA = ribbon(55, 63), ribbon(860, 41)
# The Forms group's Validate, shown with form editing on.
VALIDATE = ribbon(51, 85)
ASSIGN_GUIDS = ribbon(1122, 74, ["down", "return"])
REPLACE_GUIDS = ribbon(1122, 74, ["down", "down", "return"])
GUID_REPORT_MENU = ribbon(1122, 74, ["down", "down", "down", "down", "return"])
# The box saying the GUIDs were assigned (shown with the stop icon) and the question
# before they are replaced.
ASSIGNED_BOX, REPLACE_QUESTION = "Vistrel - Error", "Vistrel"


def save(name):
    return ("key", "ctrl+s", "file:" + name)


# ---- the case schema -------------------------------------------------------------------

METADATA = ("<Metadata><CaseName>c</CaseName><DossekGuid>0B6F1C2E-5D4A-4E9B-8C3F-2A1D7E6B9C40</DossekGuid>"
            "<CreatedByProduct>Vistrel</CreatedByProduct><CreatedByVersion>8.1</CreatedByVersion>"
            "<FormsetName>E2ESchema.zkvt</FormsetName><FormsetVersion>2.0</FormsetVersion>"
            "<CreatedTimestampLocal>2026-01-02T03:04:05</CreatedTimestampLocal>"
            "<CreatedTimestampGmt>2026-01-02T03:04:05Z</CreatedTimestampGmt></Metadata>")
INCIDENT = ("<Incident><FormList><IncidentReport><AllForm><Name datatype=\"fiText\"><value>Ann</value></Name>"
            "</AllForm></IncidentReport></FormList></Incident>")
WITNESS = ("<Witness><FormList><Witness><AllForm><Name datatype=\"fiText\"><value>Bo</value></Name></AllForm>"
           "</Witness></FormList></Witness>")
ATTACHMENTS = ("<attachmentList storage=\"embedded\" parentDir=\"file:///cases\"><Attachment guid=\"g\" "
               "filename=\"a.pdf\"><nonimage><bits format=\"base64\">AAAA</bits><AttachmentMetadata/></nonimage>"
               "</Attachment></attachmentList>")


def case_xml(groups, latent=""):
    return "<E2EIncident>%s%s<FormGroupList>%s</FormGroupList>%s</E2EIncident>" % (
        METADATA, latent, groups, ATTACHMENTS)


# Hand-written case XML of the formset and whether its schema takes it: the groups of
# the formset's form lists (Incident at least once, Witness any number of times), and
# no latent data (the schema does not declare it).
SCHEMA_CASES = [
    ("incident and two witnesses", case_xml(INCIDENT + WITNESS + WITNESS), True),
    ("incident only", case_xml(INCIDENT), True),
    ("no incident", case_xml(WITNESS), False),
    ("latent data", case_xml(INCIDENT, "<LatentData><Location>Main St</Location></LatentData>"), False),
    ("item of another type", case_xml(INCIDENT.replace("fiText", "fiCombo")), False),
]


def schema_takes_cases(path, ctx):
    """xmllint compiles the schema, and validates each hand-written case as expected."""
    if not os.path.isfile(path):
        print("FAIL: no schema was written")
        return False
    ok = True
    for name, text, valid in SCHEMA_CASES:
        instance = os.path.join(ctx["dir"], "instance.xml")
        with open(instance, "w") as f:
            f.write(text)
        r = subprocess.run(["xmllint", "--noout", "--schema", path, instance], capture_output=True, text=True)
        if "failed to compile" in r.stderr or (r.returncode == 0) != valid:
            print("FAIL: %s: xmllint status %d: %s" % (name, r.returncode, r.stderr.strip()))
            ok = False
    return ok


# ---- the GUID reports ------------------------------------------------------------------

GUID = re.compile(r"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
# The formset's forms and items as the reports list them: (type, name).
GUID_OWNERS = [("Form", "Incident Report"), ("Text Box", "Name"), ("Form", "Witness"), ("Text Box", "Name")]


def text_report(path):
    """The rows of the text GUID report (tabs, CR LF), or a failure text."""
    data = open(path, "rb").read()
    if not data.endswith(b"\r\n") or b"\n" in data.replace(b"\r\n", b""):
        return "its lines do not all end in CR LF"
    lines = data.decode("utf-8").split("\r\n")[:-1]
    try:
        head = lines.index("Type\tName\tLabel\tGUID\tIgnore")
    except ValueError:
        return "no heading line in %r" % lines
    return [line.split("\t") for line in lines[head + 1:]]


def report_guids(rows):
    """The GUIDs of the report's rows when they are the formset's forms and items, each
    with a GUID of its own, none ignored; else None."""
    if [(r[0], r[1]) for r in rows] != GUID_OWNERS or any(r[4] != "NO" for r in rows):
        return None
    guids = [r[3] for r in rows]
    if not all(GUID.match(g) for g in guids) or len(set(guids)) != len(guids):
        return None
    return guids


def guid_text_report(path, ctx):
    """The saved formset's text report lists every form and item with a GUID of its own."""
    rows = text_report(path) if os.path.isfile(path) else "it was not written"
    guids = report_guids(rows) if isinstance(rows, list) else None
    if guids is None:
        print("FAIL: the text GUID report: %r" % (rows,))
    return guids is not None


def guids_replaced(first):
    """A later save's text report gives every form and item a GUID unlike any before."""
    def oracle(path, ctx):
        before = report_guids(text_report(os.path.join(ctx["dir"], first)))
        after = report_guids(text_report(path))
        if before is None or after is None or set(before) & set(after):
            print("FAIL: GUIDs %r, then %r" % (before, after))
            return False
        return True
    return oracle


class GuidReport(html.parser.HTMLParser):
    """The HTML GUID report's headings and its table rows (cells and row style)."""

    def __init__(self):
        super().__init__()
        self.headings, self.rows, self.text = [], [], None

    def handle_starttag(self, tag, attrs):
        if tag == "h3":
            self.headings.append("")
            self.text = "h3"
        elif tag == "tr":
            self.rows.append((dict(attrs).get("style", ""), []))
        elif tag in ("td", "th"):
            self.rows[-1][1].append("")
            self.text = "cell"

    def handle_endtag(self, tag):
        if tag in ("h3", "td", "th"):
            self.text = None

    def handle_data(self, data):
        if self.text == "h3":
            self.headings[-1] += data
        elif self.text == "cell":
            self.rows[-1][1][-1] += data


def guid_html_report(path, ctx):
    """The HTML report names the formset, heads each form with its GUID and lists each
    item with the GUID the text report of the save gave it, none in red."""
    if not os.path.isfile(path):
        print("FAIL: no report was opened")
        return False
    guids = report_guids(text_report(os.path.join(ctx["dir"], GUID_REPORT)))
    parser = GuidReport()
    parser.feed(open(path, encoding="utf-8").read())
    items = [cells for style, cells in parser.rows if cells and cells[0] != "Type"]
    forms = [h for h in parser.headings if h.startswith("Form name: ")]
    ok = guids is not None and "GUID report for formset: E2ESchema.zkvt" in parser.headings and \
        forms == ["Form name: Incident Report\tGUID: %s\t" % guids[0], "Form name: Witness\tGUID: %s\t" % guids[2]] and \
        items == [["Text Box", "Name", "", guids[1], ""], ["Text Box", "Name", "", guids[3], ""]] and \
        not any("red" in style for style, _ in parser.rows)
    if not ok:
        print("FAIL: the HTML report's headings %r and rows %r (text report GUIDs %r)" % (
            parser.headings, parser.rows, guids))
    return ok


def formset_validation_report(path, ctx):
    """The formset validation report read by Python's html.parser: it names the formset,
    heads a table for each of its forms and lists the required forms it lacks."""
    if not os.path.isfile(path):
        print("FAIL: no report was opened")
        return False
    parser = ReportText()
    parser.feed(open(path, encoding="utf-8").read())
    ok = parser.headings[:1] == ["Validation report for formset: E2ESchema.zkvt"] and \
        [h for h in parser.headings if h.startswith("Form name: ")] == ["Form name: Incident Report",
                                                                        "Form name: Witness"] and \
        "Error: Required form Diagram Page is not present in this formset" in parser.paragraphs
    if not ok:
        print("FAIL: the report's headings %r and paragraphs %r" % (parser.headings, parser.paragraphs))
    return ok


# ---- a case of an older formset version --------------------------------------------------

# The installation's formset transform list: cases of E2E.zkvt version 0.9 become cases
# of the installed E2E.zkvt (1.0) through the fixtures' workbook transform.
TRANSFORM_LIST = ('<FormsetTransformList><Formset convertFrom="E2E.zkvt" version="0.9" convertTo="E2E.zkvt" '
                  'transform="upgrade.xsl"/></FormsetTransformList>\n')


def upgrade_transform(d, keep):
    forms = os.path.join(d, "install", "Forms")
    shutil.copy(os.path.join(d, "workbook.xsl"), os.path.join(forms, "upgrade.xsl"))
    with open(os.path.join(forms, "FormsetTransformList.xml"), "w") as f:
        f.write(TRANSFORM_LIST)


def upgraded_case(path, ctx):
    """The case the window showed is a converted copy in the program's temporary folder
    that embeds the installed formset (version 1.0), not the case's own 0.9."""
    import olefile
    installed = open(os.path.join(ctx["dir"], "install", "Forms", "E2E.zkvt"), "rb").read()
    found = []
    for name in glob.glob(os.path.join(ctx["dir"], "user", "tmp!*.vqs")):
        if olefile.isOleFile(name):
            with olefile.OleFileIO(name) as f:
                if f.exists("FormsetMaster/Contents"):
                    found.append(f.openstream("FormsetMaster/Contents").read() == installed)
    if found != [True]:
        print("FAIL: converted cases embedding the installed formset: %r" % found)
        return False
    return True


def saved_upgraded(path, ctx):
    """The case file itself now embeds the installed formset (its first Save wrote the
    converted case there)."""
    import olefile
    installed = open(os.path.join(ctx["dir"], "install", "Forms", "E2E.zkvt"), "rb").read()
    with olefile.OleFileIO(path) as f:
        if not f.exists("FormsetMaster/Contents") or f.openstream("FormsetMaster/Contents").read() != installed:
            print("FAIL: %s does not embed the installed formset" % path)
            return False
    return True


# The Import page opens on its "From Mobile Dossek" entry (highlighted once drawn); its
# Import... button.
IMPORT_PAGE, IMPORT_BUTTON = ("wait_colour", (194, 213, 242), True), ("window_click", 757, 230)


def rows(cases):
    row = cases.row
    OPEN = [SCHEMA_FORMSET]
    return [
        # Create Schema XML writes the schema of the saved formset: xmllint compiles it,
        # takes a case of the formset's groups and refuses one without its required
        # group, with latent data or with an item of another type.
        row("formset_schema_written", OPEN, 0,
            actions=[UNPROTECT, CREATE_SCHEMA, file_dialog(FILE_DIALOG, "schema.xsd", "save"),
                     answer("Vistrel", ["return"]), wait_file("schema.xsd")],
            outputs=[("schema.xsd", schema_takes_cases), (SCHEMA_FORMSET, "unchanged")]),
        # Assign GUIDs, then a save: the save's text report gives each form and item a
        # GUID of its own; GUID Report opens the HTML report with the same GUIDs.
        row("formset_guids_assigned_reported", OPEN, 0, setup=fake_program("xdg-open", FAKE_OPENER),
            env=FAKE_PATH,
            actions=[UNPROTECT, ASSIGN_GUIDS, answer(ASSIGNED_BOX, ["return"]), save(SCHEMA_FORMSET),
                     GUID_REPORT_MENU, wait_file("report.htm")],
            outputs=[(GUID_REPORT, guid_text_report), ("report.htm", guid_html_report)]),
        # Replace GUIDs asks first; after yes and a save every form and item has a new
        # GUID.
        row("formset_guids_replaced", OPEN, 0,
            actions=[UNPROTECT, save(SCHEMA_FORMSET), wait_file(GUID_REPORT), ("copy_file", GUID_REPORT, "first.txt"),
                     REPLACE_GUIDS, answer(REPLACE_QUESTION, ["alt+y"]), answer(ASSIGNED_BOX, ["return"]),
                     save(SCHEMA_FORMSET)],
            outputs=[("first.txt", guid_text_report), (GUID_REPORT, guids_replaced("first.txt"))]),
        # Validate on a formset master writes the formset validation report and opens it
        # with the desktop's opener; the formset stays as it was.
        row("formset_validation_report_opened", OPEN, 0, setup=fake_program("xdg-open", FAKE_OPENER),
            env=FAKE_PATH, actions=[UNPROTECT, VALIDATE, wait_file("report.htm")],
            outputs=[("report.htm", formset_validation_report), (SCHEMA_FORMSET, "unchanged")]),
        # A case saved with version 0.9 of its formset opens as its conversion to the
        # installed 1.0 through the transform the installation lists for 0.9; the case
        # file itself stays as it was.
        row("case_upgraded_on_open", ["old.vqs"], 0, env=cases.INSTALLED, setup=upgrade_transform, display=True,
            outputs=[("log:Upgrading Dossek: old.vqs", "log"), ("window:old.vqs - Vistrel", "window"),
                     ("user", upgraded_case), ("old.vqs", "unchanged")]),
        # Saved, the upgraded case is written to the case file.
        row("case_upgraded_saved", ["old.vqs"], 0, env=cases.INSTALLED, setup=upgrade_transform,
            actions=[("key_saves", "ctrl+s", "old.vqs")], outputs=[("old.vqs", saved_upgraded)]),
        # A mobile case archive imported from the backstage opens as a new case of the
        # installed formset in a window of its own; its XML names no forms, so no case
        # wizard is offered for the sceneless case. Closing both cases ends the program.
        row("import_mobile_archive_from_backstage", cases.OPEN_STREETS, 0, env=cases.INSTALLED, setup=mobile_folder,
            actions=[backstage(IMPORT), IMPORT_PAGE, IMPORT_BUTTON, file_dialog("Import File", "case.vqsm", "open"),
                     window("Dossek1 - Vistrel"), close("Dossek1"), close("streets.vqs"), ended()],
            outputs=[("window:Dossek1 - Vistrel", "window"), ("streets.vqs", "unchanged")]),
    ]
