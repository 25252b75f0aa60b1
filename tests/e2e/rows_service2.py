"""Rows of cases leaving the program for other programs: the briefing deck the real
generator makes (read back by LibreOffice and pdftotext), a formset's custom export, and
the maintenance converters (symbol archives and template folders to SVG, diagrams to
model XML) checked with python3-olefile, xml.etree, rsvg-convert and Pillow."""
import glob
import os
import re
import shutil
import subprocess

import case_service_rows
import rows_frame
import rows_handoff


DECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "pptx", "deck.py")
# The briefing's slide template: a title and a narrative box the form's items fill.
SLIDE = ('{"slides":[{"shapes":[{"name":"Title","ph":{"type":"title"},"text":"Case"},'
         '{"name":"Narr","box":[40,110,600,300],"text":"","size":16}]}]}')
BRIEF_TITLE = "brief.vqs - Vistrel 8.1"


def checked(check):
    """A row oracle from a function that raises AssertionError with the reason."""
    def oracle(path, ctx):
        try:
            check(path, ctx)
            return True
        except (AssertionError, OSError) as e:
            print("FAIL: %s" % e)
            return False
    return oracle


def briefing_install(d, keep):
    """The fixtures' installation (VISTREL_INSTALL_DIR) with the briefing formset and the
    generator's folder of the build; the slide template where the formset's templates
    folder (under the installation's Forms) is read from, the utility folder's copy; the
    save and export dialogs start in the row's folder."""
    install = os.path.join(d, "install")
    bin_dir = os.path.dirname(os.readlink(os.path.join(install, "Vistrel")))
    shutil.copy(os.path.join(d, "formsets", "E2EBrief.zkvt"), os.path.join(install, "Forms"))
    os.symlink(os.path.join(bin_dir, "Forms", "utils"), os.path.join(install, "Forms", "utils"))
    templates = os.path.join(d, "data", "Util", "Forms", "Briefing")
    os.makedirs(templates)
    subprocess.run(["/usr/bin/python3", DECK, "make", os.path.join(templates, "Form.pptx"), SLIDE], check=True)
    rows_frame.user_settings("[Folders]\nPowerPoint=%s\n[FolderLastUsed]\nRecords=%s\n" % (d, d))(d, keep)


RECORDS_NAME = "out put; 'x'.rec"


SHARE_ENTRY, SECOND_TARGET = (44, 192), (371, 154)
UPLOAD_URL = "https://upload.example.test/birs"


def state_upload(d, keep):
    """The state reporting formset installed, its upload page in the user's settings and a
    recording xdg-open first on PATH."""
    shutil.copy(os.path.join(d, "formsets", "BIRS_E2E.zkvt"), os.path.join(d, "install", "Forms"))
    rows_frame.user_settings("[Upload]\nURL=%s\n" % UPLOAD_URL)(d, keep)
    rows_frame.recording_opener(d, keep)


@checked
def uploaded_case(path, ctx):
    """One XML file in the upload folder under the user's documents, named after the case,
    holding the case as XML (xml.etree); the opener got the upload page."""
    import xml.etree.ElementTree as ET
    d = ctx["dir"]
    found = glob.glob(os.path.join(d, "**", "BIRS Upload", "*"), recursive=True)
    assert [os.path.basename(p) for p in found] == ["birs.xml"], found
    raw = open(found[0], "rb").read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"<\x00") else raw.decode("utf-8")
    root = ET.fromstring(re.sub(r"^\ufeff?(<\?xml[^>]*\?>)?", "", text).encode("utf-8"))
    assert root.tag == "BirsIncident", root.tag
    assert open(path).read().split("\n")[:1] == [UPLOAD_URL], open(path).read()


# Folders the program keeps for itself in a row: its logs, temporary and data folders.
OWN = ("user/logs", "tmp", "data", "xdg-config", "xdg-data", "xdg-cache", "peer")


def files_below(d):
    return {os.path.relpath(os.path.join(r, f), d) for r, _, files in os.walk(d) for f in files
            if not os.path.relpath(r, d).startswith(OWN)}


def hostile_request(d, keep):
    """The case service's peer, and the row folder's files as they stand before the run."""
    import case_service_rows
    case_service_rows.case_service(d, keep)
    with open(os.path.join(d, "peer", "before.txt"), "w") as f:
        f.write("\n".join(sorted(files_below(d))))


def nothing_fetched(path, ctx):
    """The peer was asked for nothing, and the run wrote only the program's own settings
    files directly in the user folder: no case anywhere, nothing in the cache folder or
    outside the user folder."""
    d = ctx["dir"]
    asked = open(path).read().strip() if os.path.exists(path) else ""
    if asked:
        print("FAIL: the peer was asked: " + asked)
        return False
    before = set(open(os.path.join(d, "peer", "before.txt")).read().split("\n"))
    new = sorted(p for p in files_below(d) - before
                 if not (os.path.dirname(p) == "user" and p.endswith((".ini", ".cfg", ".xml"))))
    if new:
        print("FAIL: written outside the program's settings: %r" % new)
        return False
    return True


PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers", "case_service_peer.py")


def tls_service_and_ftp(d, keep):
    """A test authority (ca/, trusted through VISTREL_CA_FILE), the case service over HTTPS
    and the FTP peer requiring TLS, both with the authority's certificate for 127.0.0.1,
    and the checked-out copy in the cache."""
    subprocess.run(["/usr/bin/python3", PEER, "make-ca", os.path.join(d, "ca")], check=True)
    tls = (os.path.join(d, "ca", "server.pem"), os.path.join(d, "ca", "server.key"))
    keep.append(case_service_rows.CaseServicePeer(d, tls))
    cache = os.path.join(d, "user", "Explorer")
    os.makedirs(cache, exist_ok=True)
    shutil.copy(os.path.join(d, "case.vqs"), os.path.join(cache, "T_I-17.vqs"))
    rows_frame.ftp_server(d, keep, tls)


def export_program(d, keep):
    """briefing_install, and the program the formset's custom export starts: it writes
    its working folder and each argument on a line of its own, and copies the delivered
    file (its second argument)."""
    briefing_install(d, keep)
    path = os.path.join(d, "install", "record_export")
    with open(path, "w") as f:
        f.write('#!/bin/sh\n{ pwd; for a in "$@"; do printf "%%s\\n" "$a"; done; } > "%s/argv.tmp"\n'
                'cp "$2" "%s/delivered.ini"\nmv "%s/argv.tmp" "%s/argv.log"\n' % (d, d, d, d))
    os.chmod(path, 0o755)


def exported_arguments(path, ctx):
    """The export program ran in the installation folder with exactly two arguments:
    the chosen file, whole, and the delivered control file (UTF-16 with a byte-order
    mark, configparser reads the case's form items from it)."""
    import configparser
    d = ctx["dir"]
    lines = open(path, encoding="utf-8").read().split("\n")[:-1]
    want = [os.path.join(d, "install"), os.path.join(d, RECORDS_NAME)]
    if len(lines) != 3 or lines[:2] != want:
        print("FAIL: the export program got %r, expected %r and the delivery" % (lines, want))
        return False
    raw = open(os.path.join(d, "delivered.ini"), "rb").read()
    if not raw.startswith(b"\xff\xfe"):
        print("FAIL: the delivered file is not UTF-16LE with a byte-order mark")
        return False
    ini = configparser.ConfigParser(interpolation=None, strict=False)
    ini.read_string(raw.decode("utf-16"))
    values = [v for sec in ini.sections() for v in ini[sec].values()]
    if not any("Crash on Route 9" in v for v in values):
        print("FAIL: the delivered control file lacks the form's title: %r" % values[:40])
        return False
    return True


def deck_words(*words):
    """The deck converted to PDF by LibreOffice (a profile of the row's own) shows every
    word to pdftotext."""
    def check(path, ctx):
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            print("FAIL: no deck at " + path)
            return False
        out = os.path.join(ctx["dir"], "deck_pdf")
        os.makedirs(out, exist_ok=True)
        r = subprocess.run(["timeout", "120", "soffice", "--headless", "--norestore",
                            "-env:UserInstallation=file://" + os.path.join(ctx["dir"], "lo_profile"),
                            "--convert-to", "pdf", "--outdir", out, path], capture_output=True, text=True)
        pdfs = glob.glob(os.path.join(out, "*.pdf"))
        if not pdfs:
            print("FAIL: LibreOffice made no PDF of %s: %s%s" % (path, r.stdout, r.stderr))
            return False
        text = subprocess.run(["pdftotext", "-layout", pdfs[0], "-"], capture_output=True, text=True).stdout
        print("deck text: %r" % text[:2000])
        missing = [w for w in words if w not in text]
        if missing:
            print("FAIL: the deck lacks %r" % missing)
            return False
        return True
    return check


SVG = "{http://www.w3.org/2000/svg}"
SYMBOLS = ["bicycle", "bus", "debris"]


def symbol_archive(d, keep):
    """Three symbols of the installed starter library, taken out with python3-olefile and
    packed again by gsf createole: an archive our code did not write. Empty output
    folders beside it."""
    import olefile
    src = os.path.join(d, "install", "System", "Symbols", "Data", "Compound", "SymbolData.cfa")
    items = os.path.join(d, "items")
    os.makedirs(items)
    with olefile.OleFileIO(src) as ole:
        for name in SYMBOLS:
            with open(os.path.join(items, name), "wb") as f:
                f.write(ole.openstream(name).read())
    subprocess.run(["gsf", "createole", os.path.join(d, "symbols.cfa")] + [os.path.join(items, n) for n in SYMBOLS],
                   check=True, cwd=items, capture_output=True)
    for sub in ("thumbs", "svg"):
        os.makedirs(os.path.join(d, sub))


def template_folder(d, keep):
    """A template folder: Plan.KMW (legacy.vqs: a rectangle and a circle), Site.vqs
    (streets.vqs), notes.txt and a case copy without an extension."""
    src = os.path.join(d, "tpl")
    os.makedirs(src)
    shutil.copy(os.path.join(d, "legacy.vqs"), os.path.join(src, "Plan.KMW"))
    shutil.copy(os.path.join(d, "streets.vqs"), os.path.join(src, "Site.vqs"))
    shutil.copy(os.path.join(d, "legacy.vqs"), os.path.join(src, "noext"))
    with open(os.path.join(src, "notes.txt"), "w") as f:
        f.write("notes\n")
    os.makedirs(os.path.join(d, "svg"))


def svg_picture(path):
    """The SVG's root and its layer groups by id; rsvg-convert renders it to PNG."""
    import xml.etree.ElementTree as ET
    root = ET.parse(path).getroot()
    r = subprocess.run(["rsvg-convert", "-w", "200", "-o", path + ".png", path], capture_output=True, text=True)
    if r.returncode != 0:
        raise AssertionError("rsvg-convert refused %s: %s" % (path, r.stderr))
    group = root.find(SVG + "g")
    return root, {g.get("id"): g for g in group.findall(SVG + "g")}


@checked
def symbol_outputs(path, ctx):
    """Per symbol of the archive one SVG (its one layer "Symbol" drawing the symbol) and
    one PNG thumbnail that Pillow reads; nothing else."""
    from PIL import Image
    d = ctx["dir"]
    svgs, pngs = sorted(os.listdir(os.path.join(d, "svg"))), sorted(os.listdir(os.path.join(d, "thumbs")))
    assert [n for n in svgs if n.endswith(".svg")] == [n + ".svg" for n in SYMBOLS], svgs
    assert pngs == [n + ".png" for n in SYMBOLS], pngs
    for n in SYMBOLS:
        root, layers = svg_picture(os.path.join(d, "svg", n + ".svg"))
        assert root.get("id") == "svgroot" and list(layers) == ["korrin-gLayer-Symbol"], (n, list(layers))
        assert len(list(layers["korrin-gLayer-Symbol"].iter())) > 1, n + ": the symbol's layer is empty"
        with Image.open(os.path.join(d, "thumbs", n + ".png")) as im:
            assert im.format == "PNG" and im.size[0] > 0, n


@checked
def template_outputs(path, ctx):
    """Plan.svg and Site.svg only; Plan's sketch layer holds the rectangle and the circle."""
    d = ctx["dir"]
    names = sorted(n for n in os.listdir(os.path.join(d, "svg")) if n.endswith(".svg"))
    assert names == ["Plan.svg", "Site.svg"], names
    _, layers = svg_picture(os.path.join(d, "svg", "Plan.svg"))
    sketch = layers.get("korrin-gLayer-Sketch")
    assert sketch is not None, list(layers)
    assert [e.tag for e in sketch] == [SVG + "rect", SVG + "circle"], [e.tag for e in sketch]
    svg_picture(os.path.join(d, "svg", "Site.svg"))


@checked
def model_xml_outputs(path, ctx):
    """xml.etree finds the case's diagram with its layer "Sketch" holding a rectangle and a
    circle as model XML shapes."""
    import xml.etree.ElementTree as ET
    root = ET.parse(path).getroot()
    assert root.tag == "Diagrams", root.tag
    sketch = [l for l in root.iter("kLayer") if l.findtext("LayerCore/Name") == "Sketch"]
    assert len(sketch) == 1, [l.findtext("LayerCore/Name") for l in root.iter("kLayer")]
    shapes = sketch[0].find("LayerCore/ShapeList")
    held = [e.tag for e in shapes.iter() if e.tag in ("cfRect", "cfCirc")]
    assert "cfRect" in held and "cfCirc" in held, held


def convert_row(cases, name, args, outputs, setup=None, status=0):
    return dict(cases.row(name, args, status, outputs=outputs, setup=setup, chromium=False), program="VistrelConvert")


def at(p):
    return ("at", p[0], p[1], 1)


def rows(cases):
    return [
        # File, Export, the presentation target: the installed generator makes the deck
        # from the case's control file.
        cases.row("briefing_deck_made", ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/brief.vqs"], 0,
                  setup=briefing_install, env=dict(cases.INSTALLED, PARVEX_HEADLESS="1"),
                  actions=rows_handoff.export(BRIEF_TITLE) + [("wait_file", "brief.pptx")],
                  outputs=[("brief.pptx", deck_words("Crash on Route 9", "Driver stopped", "Witness called")),
                           ("brief.vqs", "unchanged")]),
        # The formset's own export target (listed first, so chosen when the page shows): its save dialog, then its program started with
        # the chosen name as one literal argument (blanks, quotes and ";" included).
        cases.row("custom_export_runs_program", ["--action", "createdossek", "--dossekFilepathInCreate",
                                                 "{d}/brief.vqs"], 0,
                  setup=export_program, env=cases.INSTALLED,
                  actions=[("dialog", BRIEF_TITLE, [at(rows_handoff.FILE_BUTTON[1:]), ("filled",) + rows_handoff.BACKSTAGE_DRAWN,
                                                    at(rows_handoff.EXPORT_ENTRY),
                                                    at(rows_handoff.EXPORT_BUTTON)], False),
                           rows_frame.file_dialog(rows_frame.FILE_DIALOG, RECORDS_NAME, "save"), ("wait_file", "argv.log")],
                  outputs=[("argv.log", exported_arguments), ("brief.vqs", "unchanged")]),
        # File, Share: the state upload of a case of the state's formset writes the case as
        # XML under the user's documents and opens the upload page.
        cases.row("state_upload_from_share", ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/birs.vqs"], 0,
                  setup=state_upload, env=dict(cases.INSTALLED, PATH="{d}/bin:" + os.environ.get("PATH", "/usr/bin:/bin")),
                  actions=[("dialog", "birs.vqs - Vistrel 8.1", [at(rows_handoff.FILE_BUTTON[1:]),
                                                                 ("filled",) + rows_handoff.BACKSTAGE_DRAWN,
                                                                 at(SHARE_ENTRY), at(SECOND_TARGET),
                                                                 at(rows_handoff.EXPORT_BUTTON)], False),
                           ("wait_file", "xdg-open.log")],
                  outputs=[("xdg-open.log", uploaded_case), ("birs.vqs", "unchanged")]),
        # CheckIn over TLS: the service by HTTPS, the upload by FTPS, both certificates
        # checked against the test authority; the case arrives, the cached copy goes.
        cases.row("handoff_checkin_tls", [case_service_rows.request("CheckIn", extra=" --uploadFilepath up/")], 0,
                  display=True, setup=tls_service_and_ftp, env={"VISTREL_CA_FILE": "{d}/ca/ca.pem"},
                  forbid=["s3cr3t", rows_frame.FTP_PASSWORD], actions=[rows_frame.ended()],
                  outputs=[("ftp/up/A1.vqs", "same_case_as:case.vqs"), ("user/Explorer/T_I-17.vqs", "absent")]),
        # A web-page hand-off naming an incident "../x" or "a:b" is refused before the case
        # service is asked; nothing is written outside the program's folders.
    ] + [
        cases.row("handoff_refuses_%s" % tag, [case_service_rows.request(op, incident=name)], 166, display=True,
                  setup=hostile_request, forbid=["s3cr3t"],
                  outputs=[("peer/requests.jsonl", nothing_fetched),
                           ("log:CmdLine: --incidentName was not specified and is required.", "log")])
        for tag, op, name in (("parent_name", "View", "../x"), ("drive_name", "CheckOut", "a:b"))
    ] + [
        # The maintenance converters.
        convert_row(cases, "convert_symbol_archive", ["symbols", "{d}/symbols.cfa", "{d}/thumbs", "{d}/svg"],
                    [("svg", symbol_outputs), ("symbols.cfa", "unchanged")], setup=symbol_archive),
        convert_row(cases, "convert_template_folder", ["templates", "{d}/tpl", "{d}/svg"],
                    [("svg", template_outputs), ("tpl/Plan.KMW", "unchanged")], setup=template_folder),
        convert_row(cases, "convert_model_xml", ["modelxml", "{d}/legacy.vqs", "{d}/legacy.xml"],
                    [("legacy.xml", model_xml_outputs), ("legacy.vqs", "unchanged")]),
        convert_row(cases, "convert_missing_folder", ["templates", "{d}/tpl", "{d}/nowhere"],
                    [("nowhere", "absent")], setup=template_folder, status=1),
    ]
