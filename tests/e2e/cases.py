"""The end-to-end table: every row runs the built Vistrel once, as a script would.

A row gives the arguments ("{d}" is the row's own folder, also the working folder,
holding a copy of the fixtures), the exit status, the failure report's Code and
Messages (code None: no report file may exist; a message starting with "re:" is a regular
expression), the outputs with their oracle, and
strings that must never appear in the console, the log or the report. `waits` names
the issue whose work changes the row: until it lands, the row expects the failure the
Part gives when that subsystem is missing. `xfail` marks a row that is known to fail
now, with the reason; the runner reports it and passes, and fails once the row passes
so that the mark is removed.
"""
import fcntl
import os
import shutil
import subprocess
import time
import sys

ABORT = "One or more errors occurred during command line processing - Aborting!"
INSTALLED = {"VISTREL_INSTALL_DIR": "{d}/install"}
# The transform's result lies in the program's temporary folder under a name of its own.
CONVERT_NOT_CASE_XML = ("re:Failure occurred during dossek conversion - error is: Error loading the specified xml "
                        "file: .*/user/tmp!.*\\.out\\.xml")
XML_NOT_WRITTEN = "Error: CMarkup failure writing XML file: {d}/missing/out.xml"
TRANSFORM_FAILED = ("Failure occurred during dossek conversion - error is: An exception occurred transforming XML "
                    "document {d}/case.xml using transform file {d}/link.xsd. The system exception message is "
                    "'The transform could not be parsed'")
NOT_UTF8 = "x\udcff\udcfe.vqs"  # bytes ff fe: not UTF-8
LONG_NAME = "a" * 4990 + ".vqs"
READ_ONLY = "Warning: This document is read-only.  Any modifications you make cannot be saved!"
PRINTING = "Cases print, preview and become PDF"
FORMS_OUT = "Forms lay themselves out on printed pages and cases leave as pictures and XML"
XML_ISSUE = "Cases travel as XML"
SERVICE = "Cases travel to the case service and back"


def row(name, args, status, code=None, messages=(), outputs=(), forbid=(), setup=None, env=None,
        display=False, chromium=True, waits=None, xfail=None, stdout=(), actions=()):
    return dict(name=name, args=args, status=status, code=code, messages=list(messages), outputs=list(outputs),
                forbid=list(forbid), setup=setup, env=env or {}, display=display or bool(actions), chromium=chromium,
                waits=waits, xfail=xfail, stdout=list(stdout), actions=list(actions))


# ---- setup steps (run in the row's folder before the program starts) -----------------

def make_fifo(name):
    def step(d, keep):
        os.mkfifo(os.path.join(d, name))
    return step


def copy_as(src, name):
    def step(d, keep):
        shutil.copyfile(os.path.join(d, src), os.path.join(d, name))
    return step


def lock_file(name):
    def step(d, keep):
        f = open(os.path.join(d, name), "rb")
        fcntl.flock(f, fcntl.LOCK_EX)
        keep.append(f)  # held until the row ends
    return step


class PrintServer:
    """A private CUPS server in the row's folder (socket cups/cups.sock), keeping every
    job's document in cups/spool as d<job>-001; queues Office (the default) and Lab write
    to files. Stopped when the row ends."""

    def __init__(self, d):
        root = os.path.join(d, "cups")
        for sub in ("state", "cache", "spool", "tmp", "out"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        os.chmod(root, 0o755)
        os.chmod(os.path.join(root, "out"), 0o777)  # the file device runs as the print system's user
        self.socket = os.path.join(root, "cups.sock")
        with open(os.path.join(root, "cups-files.conf"), "w") as f:
            f.write("ServerRoot %s\nStateDir %s/state\nCacheDir %s/cache\nDataDir /usr/share/cups\n"
                    "ServerBin /usr/lib/cups\nRequestRoot %s/spool\nTempDir %s/tmp\nAccessLog %s/access_log\n"
                    "ErrorLog %s/error_log\nPageLog %s/page_log\nFileDevice Yes\nPrintcap /dev/null\n"
                    % ((root,) * 8))
        with open(os.path.join(root, "cupsd.conf"), "w") as f:
            f.write("Listen %s\nLogLevel warn\nWebInterface No\nBrowsing Off\nPreserveJobFiles Yes\n"
                    "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n"
                    "</Policy>\n" % self.socket)
        self.proc = subprocess.Popen(["/usr/sbin/cupsd", "-f", "-c", os.path.join(root, "cupsd.conf"), "-s",
                                      os.path.join(root, "cups-files.conf")])
        end = time.monotonic() + 10
        while not os.path.exists(self.socket) and time.monotonic() < end and self.proc.poll() is None:
            time.sleep(0.02)
        for queue in ("Office", "Lab"):
            subprocess.run(["/usr/sbin/lpadmin", "-h", self.socket, "-p", queue, "-E", "-v",
                            "file://" + os.path.join(root, "out", queue), "-m", "raw"], check=True,
                           capture_output=True)
        subprocess.run(["/usr/sbin/lpadmin", "-h", self.socket, "-d", "Office"], check=True, capture_output=True)

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def print_server(d, keep):
    keep.append(PrintServer(d))


PRINTER = {"CUPS_SERVER": "{d}/cups/cups.sock"}


def template_folder(d, keep):
    os.makedirs(os.path.join(d, "templates", "subfolder"), exist_ok=True)
    os.mkfifo(os.path.join(d, "templates", "pipe.vqs"))


def empty_folder(d, keep):
    os.makedirs(os.path.join(d, "empty"), exist_ok=True)


# ---- user actions in a windowed row (played once the case window is up) ----------------

def key(chord, then=None):
    """A key chord typed into the case window ("alt+s", "ctrl+z"); then: None, "canvas"
    (wait until the drawing on screen changes) or "file:<name>" (until the file's bytes
    change)."""
    return ("key", chord, then)


def drag(start, end):
    """A left-button drag between two points given as fractions of the sheet (the
    fixture's rectangle as the view shows it); waits until the drawing on screen changes."""
    return ("drag", start, end)


def menu(at, keys):
    """A right click at a point of the sheet (fractions) and, once the context menu is up,
    the keys that choose an item ("d" a mnemonic, "down", "return"); waits until the menu
    has closed. The command chosen shows nothing by itself (a tool waits for its drag)."""
    return ("menu", at, list(keys))


def prompt(title, text, then="canvas"):
    """Waits for a dialog titled title, types text into it and presses Return; waits
    until the dialog has gone and, with then "canvas", the drawing on screen has changed
    (None: a later step shows the effect)."""
    return ("prompt", title, text, then)


# ---- the table --------------------------------------------------------------------------

OPEN_STREETS = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/streets.vqs"]
SAVE_STREETS = key("ctrl+s", "file:streets.vqs")
ACROSS = ((0.1, 0.5), (0.9, 0.5))  # left to right through the middle of the sheet
DOWN = ((0.5, 0.1), (0.5, 0.9))

# Rows where a user draws in the case window (played through XTest; each step waits for
# what it brings about), appended to the table below.
DRAWING_ROWS = [
    # A user draws in the case window: the street tool (Alt+S) and a drag on the sheet, the
    # undo key, the layer command prompt; Ctrl+S saves and the saved file is read back.
    row("draw_street_saved", OPEN_STREETS, 0, actions=[key("alt+s"), drag(ACROSS[0], ACROSS[1]), SAVE_STREETS],
        outputs=[("streets.vqs", "classes:kStrtLayer,kStrt,kCfWrap")]),
    # F5 on a new street gives it the first name of the case's street list.
    row("street_named_from_case_list", ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/street_names.vqs"], 0,
        actions=[key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("f5"), key("ctrl+s", "file:street_names.vqs")],
        outputs=[("street_names.vqs", "case_text:Elm Road")]),
    row("draw_street_undone", OPEN_STREETS, 0,
        actions=[key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("escape"), key("ctrl+z", "canvas"), SAVE_STREETS],
        outputs=[("streets.vqs", "classes:kStrtLayer,kCfWrap,-kStrt")]),
    # Two streets that cross meet at an intersection with curb returns.
    row("draw_streets_intersect", OPEN_STREETS, 0,
        actions=[key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("alt+s"), drag(DOWN[0], DOWN[1]), SAVE_STREETS],
        outputs=[("streets.vqs", "classes:kStrt,kCrbRet")]),
    # A surface word typed at the layer command prompt redraws the streets; the curb
    # returns go and come back from the recalculation.
    row("street_surface_word", OPEN_STREETS, 0,
        actions=[key("alt+s"), drag(ACROSS[0], ACROSS[1]), prompt("Enter layer command", "gravel"), SAVE_STREETS],
        outputs=[("streets.vqs", "classes:kStrt")]),
    # A street kind without a key, chosen from the Draw menu of the sheet's context menu.
    row("draw_roundabout_from_menu", OPEN_STREETS, 0,
        actions=[menu((0.5, 0.5), ["d"] + ["down"] * 6 + ["return"]), drag((0.4, 0.4), (0.6, 0.6)), SAVE_STREETS],
        outputs=[("streets.vqs", "classes:kStrt")]),
    # A floor plan typed at the layer command prompt: a structure of walls (it lies on
    # the sheet's lower edge, so the saved case shows it rather than the screen).
    row("structure_sample_typed", OPEN_STREETS, 0,
        actions=[prompt("Enter layer command", "*Struct", None), SAVE_STREETS],
        outputs=[("streets.vqs", "classes:scStructure,seWall")]),
]

ROWS = [
    # The README's lines.
    row("readme_help", ["--help"], 0, chromium=False,
        stdout=["Command line options", "--dossekFilepathIn", "--xmlListFilepathIn", "--uploadFilepath"]),
    row("readme_version", ["--version"], 0, chromium=False, stdout=["Vistrel 8.1 (64-bit) - Version: "]),
    row("readme_createpdf", ["--action", "createpdf", "--dossekFilepathIn", "case.vqs", "--pdfFilepathOut", "case.pdf"],
        0, outputs=[("case.pdf", "pdf"), ("case.vqs", "unchanged")]),
    # Both syntaxes, each action word.
    row("createpdf_positional", ["createpdf", "{d}/case.vqs", "{d}/out.pdf"], 0, outputs=[("out.pdf", "pdf")]),
    # A case whose one diagram is empty has no page to print.
    row("createpdf_empty_case", ["createpdf", "{d}/empty.vqs", "{d}/out.pdf"], 166, 1704,
        ["Failure occurred exporting dossek to PDF file ({d}/empty.vqs) error is: The case has no pages to print.",
         ABORT], outputs=[("out.pdf", "absent"), ("empty.vqs", "unchanged")]),
    row("createpdf_capitals", ["/createpdf", "{d}/case.vqs", "{d}/OUT.PDF"], 0, outputs=[("OUT.PDF", "pdf")]),
    row("createpdf_unwritable", ["createpdf", "{d}/case.vqs", "{d}/missing/out.pdf"], 166, 1704,
        ["re:Failure occurred exporting dossek to PDF file \\({d}/case.vqs\\) error is: .+", ABORT],
        outputs=[("missing", "absent")]),
    row("readme_createpdf_to_case", ["--action", "createpdf", "--dossekFilepathIn", "case.vqs",
                                     "--pdfFilepathOut", "copy.vqs"], 0, outputs=[("copy.vqs", "case_file")]),
    row("createpdf_to_case", ["--action", "createpdf", "--dossekFilepathIn", "{d}/attachments.vqs",
                              "--pdfFilepathOut", "{d}/copy.vqs"], 0,
        outputs=[("copy.vqs", "case"), ("attachments.vqs", "unchanged")]),
    # A case written by gsf loads; its workbook holds no diagram, so no image is written.
    row("exportdrawingtoimage_gsf_case", ["-exportdrawingtoimage", "{d}/gsf.vqs", "{d}/out.png"], 0,
        outputs=[("out.png", "absent"), ("gsf.vqs", "unchanged")]),
    row("createpdf_to_xml", ["createpdf", "{d}/case.vqs", "{d}/case.xml.out.xml"], 166, 1704,
        ["Failure occurred saving document ({d}/case.xml.out.xml) error is: The  formset does not currently "
         "support the Save as XML output option.", ABORT],
        outputs=[("case.xml.out.xml", "absent")], waits=FORMS_OUT),
    # A form whose repeating row grew to 60 occurrences pages over several sheets: its
    # title (fitted to its item, whole) first, then every value in its row's order.
    row("createpdf_sixty_rows", ["createpdf", "{d}/rows60.vqs", "{d}/rows.pdf"], 0,
        outputs=[("rows.pdf", "pdf_words:2:Vehicles at the|scene|" +
                  "|".join("Vehicle %02d" % i for i in range(1, 61))), ("rows60.vqs", "unchanged")]),
    row("createpdf_read_only", ["createpdf", "{d}/ViewOnly/case.vqs", "{d}/copy.vqs"], 166, 1704,
        ["Failure occurred saving document ({d}/copy.vqs) error is: " + READ_ONLY, ABORT],
        outputs=[("copy.vqs", "absent")]),
    row("exportdossektoxml_implicit", ["exportdossektoxml", "{d}/case.vqs", "{d}/out.xml"], 0,
        outputs=[("out.xml", "case_xml"), ("case.vqs", "unchanged")]),
    row("exportdossektoxml_attachments", ["--action", "exportdossektoxml", "--dossekFilepathIn", "{d}/attachments.vqs",
                                          "--xmlFilepathOut", "{d}/out.xml", "--xmlOutputType", "implicit"], 0,
        outputs=[("out.xml", "case_xml_attachments")]),
    row("exportdossektoxml_form_only", ["--action", "exportdossektoxml", "--dossekFilepathIn", "{d}/attachments.vqs",
                                        "--xmlFilepathOut", "{d}/out.xml", "--attachmentFilterType", "formOnly"], 0,
        outputs=[("out.xml", "case_xml_no_attachments")]),
    row("exportdossektoxml_unwritable", ["exportdossektoxml", "{d}/case.vqs", "{d}/missing/out.xml"], 166, 1705,
        ["Failed to create xml file: {d}/missing/out.xml", XML_NOT_WRITTEN, ABORT],
        outputs=[("missing", "absent")]),
    # allTypes: the implicit file is written; the XmlContent one waits for its exporter.
    row("readme_exportdossektoxml", ["--action", "exportdossektoxml", "--dossekFilepathIn", "case.vqs",
                                     "--xmlFilepathOut", "export.xml", "--xmlOutputType", "allTypes"], 166, 1705,
        ["Failed to create xml file: export_SaveAs.xml", ABORT],
        outputs=[("export_SaveAs.xml", "absent"), ("export_implicit.xml", "case_xml")], waits=FORMS_OUT),
    row("exportdossektoxml_alltypes_no_dot", ["--action", "exportdossektoxml", "--dossekFilepathIn", "{d}/case.vqs",
                                              "--xmlFilepathOut", "{d}/dir.v2/out", "--xmlOutputType", "allTypes"],
        166, 1705, ["Failed to create xml file: {d}/dir.v2/out", ABORT], outputs=[("dir.v2/out", "case_xml")],
        waits=FORMS_OUT),
    row("exportdossektoxml_saveas", ["--action", "exportdossektoxml", "--dossekFilepathIn", "{d}/case.vqs",
                                     "--xmlFilepathOut", "{d}/out.xml", "--xmlOutputType", "saveAsXml"], 166, 1705,
        ["Failed to create xml file: {d}/out.xml", ABORT], outputs=[("out.xml", "absent")], waits=FORMS_OUT),
    # The case's diagram is kept in layers only (a kind the conversion on opening leaves
    # alone): its image is converted for the export.
    row("readme_exportdrawingtoimage", ["--action", "exportdrawingtoimage", "--dossekFilepathIn", "case.vqs",
                                        "--imageFilepathOut", "case.png"], 0,
        outputs=[("case.png", "image"), ("case.vqs", "unchanged")]),
    # Conversions: the formset installed in the Forms folder, or named by its full path.
    row("convertdossek_diagrams_only", ["convertdossek", "{d}/case.vqs", "{d}/conv.vqs", "{d}/workbook.xsl",
                                        "E2E.zkvt"], 0, env=INSTALLED,
        outputs=[("conv.vqs", "case"), ("case.vqs", "unchanged")]),
    row("convertdossek_not_case_xml", ["convertdossek", "{d}/case.vqs", "{d}/conv.vqs", "{d}/identity.xsl",
                                       "E2E.zkvt"], 166, 1707, [CONVERT_NOT_CASE_XML, ABORT], env=INSTALLED,
        outputs=[("conv.vqs", "absent")]),
    row("convertdossekfromxml", ["convertdossekfromxml", "{d}/case.xml", "{d}/conv.vqs", "{d}/identity.xsl",
                                 "E2E.zkvt"], 0, env=INSTALLED, outputs=[("conv.vqs", "case")]),
    row("convertdossekfromxml_formset_path", ["convertdossekfromxml", "{d}/case.xml", "{d}/conv.vqs",
                                              "{d}/identity.xsl", "{d}/formsets/E2E.zkvt"], 0,
        env=INSTALLED, outputs=[("conv.vqs", "case")]),
    row("convertdossekfromxml_no_transform", ["convertdossekfromxml", "{d}/case.xml", "{d}/conv.vqs",
                                              "{d}/link.xsd", "E2E.zkvt"], 166, 1707,
        [TRANSFORM_FAILED, ABORT], env=INSTALLED, outputs=[("conv.vqs", "absent")]),
    row("createdossekfromxml", ["createdossekfromxml", "{d}/case.xml", "{d}/new.vqs"], 0, env=INSTALLED,
        outputs=[("new.vqs", "case"), ("case.xml", "unchanged")]),
    row("createdossekfromxml_not_installed", ["createdossekfromxml", "{d}/case.xml", "{d}/new.vqs"], 166, 1708,
        ["Unable to load formset. \n {bin}/Forms/E2E.zkvt", ABORT], outputs=[("new.vqs", "absent")]),
    row("createdossekfromxml_not_case_xml", ["createdossekfromxml", "{d}/bad_list.xml", "{d}/new.vqs"], 166, 1708,
        ["An error occurred parsing  XML document.", ABORT], env=INSTALLED, outputs=[("new.vqs", "absent")]),
    row("createdossekfrommobile", ["--action", "createdossekfrommobile", "--mobileFilepathIn", "{d}/case.vqsm",
                                   "--dossekFilepathOut", "{d}/new.vqs"], 0, env=INSTALLED,
        outputs=[("new.vqs", "case")]),
    row("createdossekfrommobile_damaged", ["--action", "createdossekfrommobile", "--mobileFilepathIn",
                                           "{d}/damaged.vqs", "--dossekFilepathOut", "{d}/new.vqs"], 166, 1708,
        ["Failed to create dossek from mobile file: {d}/damaged.vqs", ABORT], env=INSTALLED,
        outputs=[("new.vqs", "absent")]),
    # Templates: two cases saved, the stray file fails (1709 as the status, no report);
    # the subfolder and the pipe are skipped.
    row("readme_savetemplateasdossek", ["--action", "savetemplateasdossek", "--dossekFilepathIn", "templates",
                                        "--dossekFilepathOut", "cases"], 173, setup=template_folder,
        outputs=[("cases/a.vqs", "case_file"), ("cases/b.vqs", "case_file"), ("cases/stray.vqs", "absent"),
                 ("cases/pipe.vqs", "absent"), ("user/user.ini", "templates_setting_restored")]),
    row("savetemplateasdossek_empty", ["savetemplateasdossek", "{d}/empty", "{d}/saved"], 166, setup=empty_folder,
        outputs=[("user/user.ini", "templates_setting_restored")]),
    # Bad input: the action's text and code, nothing written.
    row("damaged_input", ["createpdf", "{d}/damaged.vqs", "{d}/copy.vqs"], 166, 1704,
        ["Failed to load document for PDF creation: {d}/damaged.vqs", ABORT],
        outputs=[("copy.vqs", "absent"), ("damaged.vqs", "unchanged")]),
    row("truncated_input", ["exportdossektoxml", "{d}/truncated.vqs", "{d}/out.xml"], 166, 1705,
        ["Failed to load document for XML creation: {d}/truncated.vqs", ABORT],
        outputs=[("out.xml", "absent"), ("truncated.vqs", "unchanged")]),
    row("locked_input", ["createpdf", "{d}/case.vqs", "{d}/copy.vqs"], 166, 1704,
        ["Failed to load document for PDF creation: {d}/case.vqs", ABORT], setup=lock_file("case.vqs"),
        outputs=[("copy.vqs", "absent")]),
    row("folder_input", ["createpdf", "{d}/templates", "{d}/copy.vqs"], 166, 1704,
        ["Failed to load document for PDF creation: {d}/templates", ABORT], outputs=[("copy.vqs", "absent")]),
    row("fifo_input", ["exportdrawingtoimage", "{d}/pipe.vqs", "{d}/out.png"], 166, 1706,
        ["Failed to load workbook from file: {d}/pipe.vqs", "The case file is not a regular file: {d}/pipe.vqs",
         ABORT], setup=make_fifo("pipe.vqs"), outputs=[("out.png", "absent")]),
    # A name that is not UTF-8 is the file's own bytes; a path past the system's limit is refused.
    row("not_utf8_name", ["createpdf", "{d}/" + NOT_UTF8, "{d}/out.pdf"], 0, setup=copy_as("case.vqs", NOT_UTF8),
        outputs=[("out.pdf", "pdf"), (NOT_UTF8, "unchanged")]),
    row("over_long_path", ["createpdf", "{d}/" + LONG_NAME, "{d}/out.pdf"], 165, chromium=False,
        stdout=["CmdLine: --dossekFilepathIn File doesn't exist."], outputs=[("out.pdf", "absent")]),
    # Refused command lines and the start-up's own failures.
    row("refused_unknown_option", ["--action", "createpdf", "--bogus", "x"], 165, chromium=False),
    row("refused_missing_output", ["createpdf", "{d}/case.vqs"], 165, chromium=False),
    row("refused_web_page_batch", ["vistrel://--action createpdf --dossekFilepathIn {d}/case.vqs "
                                   "--pdfFilepathOut {d}/case.vqs"], 165, chromium=False,
        outputs=[("case.vqs", "unchanged")]),
    row("no_chromium", ["createpdf", "{d}/case.vqs", "{d}/copy.vqs"], 166, env={"VISTREL_CHROMIUM": "/bin/false"},
        chromium=False, outputs=[("copy.vqs", "absent")]),
    # Windowed rows (under their own X server).
    row("createdossek_opens", ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"], 0,
        display=True, outputs=[("case.vqs", "unchanged"), ("window:case.vqs - Vistrel", "window")]),
    row("createdossek_new", ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/fresh.vqs"], 0,
        display=True, outputs=[("fresh.vqs", "absent"), ("log:New Dossek created: {d}/fresh.vqs", "log")]),
    row("importlistfromxml_good", ["--action", "importlistfromxml", "--dossekFilepathInCreate", "{d}/case.vqs",
                                   "--xmlListFilepathIn", "{d}/inputs/list.xml"], 0, display=True,
        outputs=[("log:opened after importing XML list", "log"), ("log:Custom list imported into the case", "log")]),
    row("importlistfromxml_bad", ["--action", "importlistfromxml", "--dossekFilepathInCreate", "{d}/case.vqs",
                                  "--xmlListFilepathIn", "{d}/bad_list.xml"], 169, display=True,
        outputs=[("log:Failed to load document for XML creation: {d}/bad_list.xml", "log"),
                 ("log:Content: Error loading custom list xml.", "log")]),
    row("handoff_password_hidden", ["vistrel://--action ae2brisko --operation View --serverId s1 --userId bob "
                                    "--password s3cr3t --caseGuid g --incidentName ../x --formsetName T "
                                    "--dossekFilepath http://127.0.0.1:9/A1.vqs"],
        166, display=True, forbid=["s3cr3t"],
        outputs=[("log:CmdLine: --incidentName was not specified and is required.", "log"), ("x", "absent"),
                 ("user/x", "absent")]),
    # Printing to a print queue: the case goes to the queue as one PDF job.
    row("print_shell_command", ["-p", "{d}/case.vqs"], 0, setup=print_server, env=PRINTER,
        outputs=[("cups/spool/d00001-001", "pdf"), ("case.vqs", "unchanged"),
                 ("log:Printed {d}/case.vqs as job 1 on Office", "log")]),
    row("print_action_word", ["--action", "p", "--dossekFilepathIn", "{d}/case.vqs"], 0, setup=print_server,
        env=PRINTER, outputs=[("cups/spool/d00001-001", "pdf"), ("log:Printed {d}/case.vqs as job 1 on Office", "log")]),
    row("print_named_queue", ["-pt", "{d}/case.vqs", "Lab"], 0, setup=print_server, env=PRINTER, display=True,
        outputs=[("cups/spool/d00001-001", "pdf"), ("log:Printed {d}/case.vqs as job 1 on Lab", "log")]),
    row("print_unknown_queue", ["-pt", "{d}/case.vqs", "Gone"], 166, setup=print_server, env=PRINTER, display=True,
        outputs=[("cups/spool/d00001-001", "absent"), ("log:The case was not printed: {d}/case.vqs: The printer "
                                                          "'Gone' is not known to the printing system.", "log")]),
    row("print_empty_case", ["-p", "{d}/empty.vqs"], 166, setup=print_server, env=PRINTER,
        outputs=[("cups/spool/d00001-001", "absent"),
                 ("log:The case was not printed: {d}/empty.vqs: The case has no pages to print.", "log")]),
    row("print_no_server", ["-p", "{d}/case.vqs"], 166, env={"CUPS_SERVER": "{d}/no-such.sock"},
        outputs=[("case.vqs", "unchanged"),
                 ("log:The case was not printed: {d}/case.vqs: There is no default printer.", "log")]),
    # Images of legacy diagrams (converted to SVG as the case opens): the path's extension
    # chooses the format; several diagrams give one image each, named after the diagram.
    row("exportdrawingtoimage_legacy_jpeg", ["--action", "exportdrawingtoimage", "--dossekFilepathIn",
                                             "{d}/legacy.vqs", "--imageFilepathOut", "{d}/legacy.jpg"], 0,
        outputs=[("legacy.jpg", "image"), ("legacy.vqs", "unchanged")]),
    row("exportdrawingtoimage_twenty", ["exportdrawingtoimage", "{d}/diagrams20.vqs", "{d}/img.png"], 0,
        outputs=[("img_Diagram %d.png" % n, "image") for n in range(1, 21)] + [("img.png", "absent")]),
    row("exportdrawingtoimage_missing_folder", ["exportdrawingtoimage", "{d}/legacy.vqs", "{d}/missing/img.png"],
        166, 1706, ["Failed to export the diagrams of {d}/legacy.vqs as images: {d}/missing/img.png", ABORT],
        outputs=[("missing", "absent")]),
    # A formset with an XML root name: the XmlContent export (Save as XML) is written.
    row("exportdossektoxml_xmlcontent", ["--action", "exportdossektoxml", "--dossekFilepathIn", "{d}/xmlcontent.vqs",
                                         "--xmlFilepathOut", "{d}/out.xml", "--xmlOutputType", "saveAsXml"], 0,
        outputs=[("out.xml", "xml_content"), ("xmlcontent.vqs", "unchanged")]),
    row("exportdossektoxml_xmlcontent_alltypes", ["--action", "exportdossektoxml", "--dossekFilepathIn",
                                                  "{d}/xmlcontent.vqs", "--xmlFilepathOut", "{d}/dir.v2/export.xml",
                                                  "--xmlOutputType", "ALLTYPES"], 0,
        outputs=[("dir.v2/export_SaveAs.xml", "xml_content"), ("dir.v2/export_implicit.xml", "changed"),
                 ("dir.v2/export.xml", "absent")]),
    row("createpdf_to_xml_content", ["createpdf", "{d}/xmlcontent.vqs", "{d}/saved.xml"], 0,
        outputs=[("saved.xml", "xml_content"), ("xmlcontent.vqs", "unchanged")]),
    # The user's [SaveAsXml] options leave out the latent data and the attachments.
    row("exportdossektoxml_xmlcontent_options", ["exportdossektoxml", "{d}/xmlcontent.vqs", "{d}/out.xml",
                                                 "--xmlOutputType", "saveAsXml"], 0,
        setup=lambda d, keep: (os.makedirs(os.path.join(d, "user"), exist_ok=True), open(
            os.path.join(d, "user", "user.ini"), "w").write(
            "[SaveAsXml]\nInclLatentData=0\nInclAttachImages=0\nInclAttachNonImages=0\n")),
        outputs=[("out.xml", "xml_content_metadata_only")]),
    # The web-page hand-off against the case service's test peer: Cancel deletes the
    # checked-out copy and the run ends (no window opens on that road).
    row("handoff_cancel", [__import__("case_service_rows").request("Cancel")], 0, display=True,
        setup=__import__("case_service_rows").cached_copy("T_I-17.vqs"), forbid=["s3cr3t"],
        outputs=[("user/Explorer/T_I-17.vqs", "absent"),
                 ("log:Performing Cancel Checkout operation for dossek: {d}/user/Explorer/T_I-17.vqs", "log")]),
]
ROWS += DRAWING_ROWS


def _more_rows():
    # Rows of one area may live beside this file in rows_<area>.py, whose rows(cases) returns its list.
    import glob
    import importlib
    here = os.path.dirname(os.path.abspath(__file__))
    this = sys.modules[__name__]
    found = []
    for path in sorted(glob.glob(os.path.join(here, "rows_*.py"))):
        found += importlib.import_module(os.path.basename(path)[:-3]).rows(this)
    return found


ROWS += _more_rows()

# The action words of the README; each must have a row whose arguments name it.
ACTION_WORDS = ["p", "createpdf", "exportdossektoxml", "exportdrawingtoimage", "convertdossek",
                "convertdossekfromxml", "createdossekfromxml", "createdossekfrommobile", "importlistfromxml",
                "ae2brisko", "createdossek", "savetemplateasdossek"]


def by_name(name):
    for r in ROWS:
        if r["name"] == name:
            return r
    raise KeyError(name)


if __name__ == "__main__" and sys.argv[1:] == ["--list"]:
    # name|flags for CMake: one line a row. "service": the row talks to the case service's
    # peer on its fixed port, so such rows take turns.
    from case_service_rows import SERVER
    for r in ROWS:
        flags = [f for f in ("display", "chromium") if r[f]]
        if any(SERVER in str(a) for a in r["args"]):
            flags.append("service")
        print(r["name"] + "|" + ",".join(flags))
