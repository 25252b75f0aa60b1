"""Rows where a user keeps one row of a case's form and loads it back: the row's Keep
button writes the row's content to the user's folder after asking (xml.etree reads it),
and its Load button puts the kept content back into the row after asking; the saved case
holds it (python3-olefile reads the archive). A form's add-forms button puts another
copy of the formset's form into the case. Without a printer, the rich-text view's preview
says how to install one."""
import os
import xml.etree.ElementTree as ET

from rows_formentry2 import rows_formset
from rows_frame import answer, backstage
from rows_print4 import PRINT_PAGE

# The buttons below the row "Vehicle", as fractions of the form's page.
KEEP, LOAD, MORE = (0.125, 0.728), (0.325, 0.728), (0.525, 0.728)
KEPT = "user/E2ERows_Vehicles_Vehicle.xml"
# A print server that is not there: no printer is installed.
NO_PRINT_SERVER = {"CUPS_SERVER": "{d}/cups/none.sock"}


def kept_make(want):
    def check(path, ctx):
        if not os.path.isfile(path):
            print("FAIL: %s was not written" % path)
            return False
        makes = [e.findtext("value") for e in ET.parse(path).getroot().iter("Make")]
        if makes != [want]:
            print("FAIL: %s keeps %r, not %r" % (path, makes, want))
            return False
        return True
    return check


def with_kept_row(make):
    """The rows formset installed and the row's file kept earlier, holding `make`."""
    def setup(d, keep):
        rows_formset(d, keep)
        os.makedirs(os.path.join(d, "user"), exist_ok=True)
        with open(os.path.join(d, KEPT), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Vehicle><Make datatype="fiText"><value>%s</value></Make></Vehicle>\n'
                    % make)
    return setup


def rows(cases):
    row, key = cases.row, cases.key

    def click(at):
        return ("click", at, 1, 1, "canvas")

    return [
        # "Make" holds "Van": Keep asks "Remember current content?" and writes the row.
        row("form_row_content_kept", ["rowmemo.vqs"], 0, env=cases.INSTALLED, setup=rows_formset,
            actions=[click(KEEP), ("answer", "Vistrel", ["alt+y"], False), ("wait_file", KEPT)],
            outputs=[(KEPT, kept_make("Van")), ("rowmemo.vqs", "unchanged")]),
        # A "Bus" kept earlier: Load asks before replacing "Van"; yes puts "Bus" back.
        row("form_row_content_loaded", ["rowmemo.vqs"], 0, env=cases.INSTALLED, setup=with_kept_row("Bus"),
            actions=[click(LOAD), ("answer", "Vistrel", ["alt+y"], False), ("idle",), key("ctrl+s", "file:rowmemo.vqs")],
            outputs=[("rowmemo.vqs", "case_text:Bus"), ("rowmemo.vqs", "case_text:-Van")]),
        # "More" adds the formset's form "Vehicles" after this one: the saved case holds
        # two forms whose first row's "Make" is named by its row.
        row("form_added_by_button", ["rowmemo.vqs"], 0, env=cases.INSTALLED, setup=rows_formset,
            actions=[click(MORE), key("ctrl+s", "file:rowmemo.vqs")],
            outputs=[("rowmemo.vqs", occurrences("Vehicle[0]:Make", 2))]),
        # With no printer installed, previewing from the rich-text view says how to add
        # one instead of showing a preview.
        row("richtext_preview_without_printer", ["narrative.vqs"], 0, env=NO_PRINT_SERVER,
            actions=[click((0.5, 0.2)), backstage(PRINT_PAGE), answer("Vistrel - Error", ["return"])],
            outputs=[("log:Before you can print, you need to install a printer.", "log")]),
    ]


def occurrences(text, count):
    """The saved case's archives hold the UTF-16 text that many times."""
    def check(path, ctx):
        from run_row import archived_classes
        got = sum(b.count(text.encode("utf-16-le")) for b in archived_classes(path))
        if got != count:
            print("FAIL: %s holds %r %d times, not %d" % (path, text, got, count))
            return False
        return True
    return check
