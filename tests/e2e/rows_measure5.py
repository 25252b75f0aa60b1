"""Rows of measurements on printed pages: with [PrintMeasurements] InclFmTable on, the PDF
of a case whose form shows a diagram holding a station line and a triangulation network,
and the job the print dialog sends, carry an "FM Print" page listing their stations and
markers (pdftotext)."""
import os
import subprocess

import rows_print4
from rows_frame import backstage
from rows_print5 import in_order


def measurement_setting(key, value):
    """[PrintMeasurements] key in the user settings."""
    def step(d, keep):
        os.makedirs(os.path.join(d, "user"), exist_ok=True)
        with open(os.path.join(d, "user", "user.ini"), "a") as f:
            f.write("[PrintMeasurements]\n%s=%d\n" % (key, value))
    return step


def print_measurements(tables):
    """[PrintMeasurements] InclFmTable in the user settings."""
    return measurement_setting("InclFmTable", tables)


def pdf_pages(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    return int(dict(l.split(":", 1) for l in info.splitlines() if ":" in l).get("Pages", "0"))


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True).stdout


# Each row of the tables as the fixture's scale (100 units to the foot) formats it: the
# station line's stations (id, description, station, side, distance from the line), then
# the network's marker (id, description, both reference points and distances).
STATION_ROWS = [["M1", "skid", "12'", "W", "3' 6\""],
                ["K", "kerb", "-4' 6\"", "0'"],
                ["M2", "glass", "25' 6\"", "R", "9\""]]
MARKER_ROW = ["7", "pole", "A", "10'", "B", "5'"]


def measurement_page(path, ctx):
    """Two pages: the form, then the tables, each row's cells in order on one line."""
    text = pdf_text(path)
    pages = text.split("\f")
    lines = pages[1].splitlines() if len(pages) > 1 else []
    def has_row(cells):
        return any(in_order(l, cells) for l in lines)
    checks = [("2 pages", pdf_pages(path) == 2),
              ("the increment", any(in_order(l, ["Diagram 1", "100'"]) for l in lines))]
    checks += [("station " + r[0], has_row(r)) for r in STATION_ROWS]
    checks += [("marker 7", has_row(MARKER_ROW)),
               ("stations before the marker", in_order(pages[1] if len(pages) > 1 else "", ["M1", "M2", "pole"]))]
    failed = [what for what, ok in checks if not ok]
    if failed:
        print("FAIL: %s: wrong or missing: %s\n%s" % (path, ", ".join(failed), text))
    return not failed


def no_measurement_page(path, ctx):
    """The form alone: no table is printed while InclFmTable is off."""
    text = pdf_text(path)
    if pdf_pages(path) != 1 or "skid" in text:
        print("FAIL: %s: %d pages, expected the form alone\n%s" % (path, pdf_pages(path), text))
        return False
    return True


def rows(cases):
    row = cases.row

    def printer_and_tables(d, keep):
        cases.print_server(d, keep)
        print_measurements(1)(d, keep)
    return [
        # InclFmTable on: createpdf prints the form and, after it, the "FM Print" page of
        # the diagram it shows.
        row("createpdf_prints_measurement_tables", ["createpdf", "{d}/measured.vqs", "{d}/measured.pdf"], 0,
            setup=print_measurements(1),
            outputs=[("measured.pdf", measurement_page), ("measured.vqs", "unchanged")]),
        # Off (the default): the same case prints its form alone.
        row("createpdf_measurement_tables_off", ["createpdf", "{d}/measured.vqs", "{d}/measured.pdf"], 0,
            setup=print_measurements(0),
            outputs=[("measured.pdf", no_measurement_page)]),
        # File > Print, "Print...", Print: the job the printer gets holds the same page.
        row("print_dialog_prints_measurement_tables", ["{d}/measured.vqs"], 0, setup=printer_and_tables,
            env=cases.PRINTER,
            actions=[backstage(rows_print4.PRINT_PAGE), ("idle",), rows_print4.PRINT_BUTTON,
                     ("dialog", "Print", [rows_print4.PRINT], False), ("wait_glob", "cups/spool/d00001-001")],
            outputs=[("cups/spool/d00001-001", measurement_page)]),
    ]
