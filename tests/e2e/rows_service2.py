"""Rows of cases leaving the program for other programs: the briefing deck the real
generator makes, read back by LibreOffice and pdftotext."""
import glob
import os
import shutil
import subprocess

import rows_frame
import rows_handoff


DECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "pptx", "deck.py")
# The briefing's slide template: a title and a narrative box the form's items fill.
SLIDE = ('{"slides":[{"shapes":[{"name":"Title","ph":{"type":"title"},"text":"Case"},'
         '{"name":"Narr","box":[40,110,600,300],"text":"","size":16}]}]}')
BRIEF_TITLE = "brief.vqs - Vistrel 8.1"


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
                           rows_frame.file_dialog("Export To Records", RECORDS_NAME, "save"), ("wait_file", "argv.log")],
                  outputs=[("argv.log", exported_arguments), ("brief.vqs", "unchanged")]),
    ]
