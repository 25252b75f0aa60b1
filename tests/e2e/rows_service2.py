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


def rows(cases):
    return [
        # File, Export, the presentation target: the installed generator makes the deck
        # from the case's control file.
        cases.row("briefing_deck_made", ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/brief.vqs"], 0,
                  setup=briefing_install, env=dict(cases.INSTALLED, PARVEX_HEADLESS="1"),
                  actions=rows_handoff.export(BRIEF_TITLE) + [("wait_file", "brief.pptx")],
                  outputs=[("brief.pptx", deck_words("Crash on Route 9", "Driver stopped", "Witness called")),
                           ("brief.vqs", "unchanged")]),
    ]
