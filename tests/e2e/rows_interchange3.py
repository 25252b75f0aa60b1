"""Rows of a case's measurements, drawings brought in from DXF files and the case sent
by mail: the measurement words typed at the layer command prompt place measured
points, station lines and triangulation networks that the saved case holds; Send Mail
on the backstage's Share page hands a copy of the case to the mail program (a stand-in
on PATH that records its argument vector and keeps the attachment). The saved and
mailed cases are read back with python3-olefile."""
import html.parser
import os
import shlex

from rows_drawing import click
from rows_frame import answer, backstage, file_dialog, wait_file

# The stand-in mail program: its arguments one a line, and a copy of the attachment
# (the program's copy is a temporary file that the clean-up removes later).
FAKE_MAIL = """#!/bin/sh
out="$(dirname "$0")/.."
for a in "$@"; do printf '%s\\n' "$a"; done > "$out/mail_args.tmp"
[ "$1" = "--attach" ] && cp "$2" "$out/mailed.vqs"
mv "$out/mail_args.tmp" "$out/mail_args.txt"
"""
# The stand-in desktop opener: a copy of the file it is asked to open.
FAKE_OPENER = """#!/bin/sh
out="$(dirname "$0")/.."
cp "$1" "$out/report.tmp" && mv "$out/report.tmp" "$out/report.htm"
"""
FAKE_PATH = {"PATH": "{d}/fakebin:/usr/local/bin:/usr/bin:/bin"}
# The backstage's Share entry (counted from the bottom), its one target and the page's
# "Send e-mail..." button.
SHARE, SEND_MAIL, SEND_BUTTON = 7, 1, ("window_click", 757, 230)
# The DOSSEK tab and its Validate button (shown beside a diagram; a form has its own
# validation bar).
DOSSEK_TAB, VALIDATE_BUTTON = ("window", 289, 12), ("window", 51, 85)
# The Export entry, the page drawn (its first target highlighted), its "Create Dossek XML"
# target (the third) and the page's button.
EXPORT, EXPORT_PAGE = 5, ("wait_colour", (194, 213, 242), True)
TO_XML, EXPORT_BUTTON = ("window_click_redraws", 332, 210), ("window_click", 757, 230)


# The ribbon's DRAW tab and its Image button in the case window as the row's screen
# (1600 x 1000) lays it out.
# The DRAW tab, and its Image button by its caption (the pointer then leaves the ribbon,
# so that the button's tooltip does not stand over the drawing).
DRAW_TAB, IMAGE_BUTTON = ("window", 347, 12), ("ribbon_click", 1522, 74, None)
# The DRAW tab's Undo, enabled once the import has recorded its step.
UNDO_ENABLED = ("control_enabled", 44, 41)
# A DXF drawing of two lines and a circle, lines ending in CR LF.
SITE_DXF = "".join("%s\r\n" % v for v in (
    0, "SECTION", 2, "ENTITIES", 0, "LINE", 8, "0", 10, 0, 20, 0, 11, 40, 21, 0,
    0, "LINE", 8, "0", 10, 0, 20, 0, 11, 0, 21, 30, 0, "CIRCLE", 8, "0", 10, 20, 20, 15, 40, 5,
    0, "ENDSEC", 0, "EOF"))


def site_dxf(d, keep):
    with open(os.path.join(d, "site.dxf"), "w", newline="") as f:
        f.write(SITE_DXF)


def fake_program(name, text):
    def step(d, keep):
        os.makedirs(os.path.join(d, "fakebin"), exist_ok=True)
        path = os.path.join(d, "fakebin", name)
        with open(path, "w") as f:
            f.write(text)
        os.chmod(path, 0o755)
    return step


class ReportText(html.parser.HTMLParser):
    """The report's headings and its paragraphs, each as its text."""

    def __init__(self):
        super().__init__()
        self.headings, self.paragraphs, self.open = [], [], None

    def handle_starttag(self, tag, attrs):
        if tag in ("h3", "p"):
            self.open = self.headings if tag == "h3" else self.paragraphs
            self.open.append("")

    def handle_endtag(self, tag):
        if tag in ("h3", "p"):
            self.open = None

    def handle_data(self, data):
        if self.open is not None:
            self.open[-1] += data


def validation_report(path, ctx):
    """The validation report read by Python's html.parser: its heading names the case's
    formset, and the forms the fixtures' formset lacks are listed as errors."""
    if not os.path.isfile(path):
        print("FAIL: no report was opened")
        return False
    parser = ReportText()
    parser.feed(open(path, encoding="utf-8").read())
    ok = "Validation report for a dossek based on formset E2E.zkvt" in parser.headings and \
        "Error: Required form Diagram Page is not present in this formset" in parser.paragraphs
    if not ok:
        print("FAIL: the report's headings %r and paragraphs %r" % (parser.headings, parser.paragraphs))
    return ok


def mail_args(path, ctx):
    """The mail program got exactly --attach and one path: a copy named after the case,
    in a temporary folder outside the row's folder of cases."""
    if not os.path.isfile(path):
        print("FAIL: the mail program was not started")
        return False
    args = open(path).read().splitlines()
    ok = len(args) == 2 and args[0] == "--attach" and os.path.basename(args[1]) == "streets.vqs" and \
        os.path.basename(os.path.dirname(args[1])).startswith("tmp!") and os.path.dirname(args[1]) != ctx["dir"]
    if not ok:
        print("FAIL: the mail program's arguments: " + " ".join(shlex.quote(a) for a in args))
    return ok


def rows(cases):
    row, prompt = cases.row, cases.prompt
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    return [
        # A measured point, a station line and a triangulation network typed at the
        # layer command prompt are saved with the case.
        row("measure_words_placed_saved", OPEN, 0,
            actions=[prompt("Enter layer command", "*FmPt", None), prompt("Enter layer command", "*StationLine", None),
                     prompt("Enter layer command", "*ktriangnet", None), SAVE],
            outputs=[("streets.vqs", "classes:kFMPt,kStationLn,kTriangNet")]),
        # The Image button's dialog takes a DXF file, which lands on the active layer as
        # one symbol and is saved with the case.
        row("dxf_picked_becomes_symbol", OPEN, 0, setup=site_dxf,
            actions=[click(DRAW_TAB), IMAGE_BUTTON, file_dialog("Import Image or DXF file", "site.dxf", "open"),
                     # Keys pressed while the import still runs are lost: the save waits
                     # until the import is recorded and the program is idle.
                     UNDO_ENABLED, SAVE],
            outputs=[("streets.vqs", "classes:kRSymb")]),
        # A photograph picked in the same dialog becomes an image shape.
        row("image_picked_placed", OPEN, 0,
            actions=[click(DRAW_TAB), IMAGE_BUTTON,
                     file_dialog("Import Image or DXF file", "inputs/photo.jpg", "open"), UNDO_ENABLED, SAVE],
            outputs=[("streets.vqs", "classes:kImage,-kRSymb")]),
        # Export To XML from the backstage writes the case as XML: the photo's and the
        # PDF's bytes decode from it exactly and the custom list's items stand in it.
        row("export_case_xml_from_backstage", ["--action", "createdossek", "--dossekFilepathInCreate",
                                               "{d}/attachments.vqs"], 0,
            actions=[backstage(EXPORT), EXPORT_PAGE, TO_XML, EXPORT_BUTTON,
                     file_dialog("Export To XML", "out.xml", "save"),
                     wait_file("out.xml")],
            outputs=[("out.xml", "case_xml_attachments"), ("attachments.vqs", "unchanged")]),
        # A save of a case whose essential item is empty is refused with the list of what
        # is missing; the file stays as it was.
        row("save_refused_for_essential_value", ["required.vqs"], 0,
            actions=[cases.key("ctrl+s"), answer(None, ["return"])],
            outputs=[("required.vqs", "unchanged")]),
        # Validate on the DOSSEK tab writes the case's validation report and opens it with
        # the desktop's opener.
        row("validation_report_opened", OPEN, 0, setup=fake_program("xdg-open", FAKE_OPENER),
            env=FAKE_PATH, actions=[click(DOSSEK_TAB), click(VALIDATE_BUTTON), wait_file("report.htm")],
            outputs=[("report.htm", validation_report), ("streets.vqs", "unchanged")]),
        # Send Mail hands a copy of the open case to the mail program; the case on disk
        # stays as it was.
        row("mail_case_to_mail_program", OPEN, 0, setup=fake_program("xdg-email", FAKE_MAIL), env=FAKE_PATH,
            actions=[backstage(SHARE, SEND_MAIL), SEND_BUTTON, wait_file("mail_args.txt")],
            outputs=[("mail_args.txt", mail_args), ("mailed.vqs", "case_file"), ("streets.vqs", "unchanged")]),
    ]
