"""Rows of measurements drawn and snapped to: createpdf draws a form's picture of a
measured diagram with its station line and triangulation network only while
[PrintMeasurements] InclFmMarkers is on (pdfimages and Pillow count the picture's
colours); in the case window a line's end handle dragged near a station, a triangulation
marker or a symbol's measured point lands on it exactly (python3-olefile reads the saved
line's end), and a reference point dragged from the symbol pane joins the layer's
network."""
import glob
import os
import subprocess
import tempfile

from rows_drawing import click
from rows_measure5 import measurement_setting
from rows_drawing3 import SHEET, declared, read_line, stored_blocks


def print_markers(on):
    """[PrintMeasurements] InclFmMarkers in the user settings."""
    return measurement_setting("InclFmMarkers", on)


def picture_ink(path):
    """In the largest picture of the PDF: the red rectangle's pixels, and the pixels that
    are not white outside its box (grown by two pixels), all and bluish."""
    from PIL import Image
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["pdfimages", "-png", path, os.path.join(tmp, "p")], check=True)
        pictures = [Image.open(p).convert("RGB") for p in glob.glob(os.path.join(tmp, "p-*.png"))]
        if not pictures:
            return None
        img = max(pictures, key=lambda i: i.size[0] * i.size[1])
    w, h = img.size
    px = img.load()
    red = [(x, y) for y in range(h) for x in range(w) if px[x, y][0] > 150 and max(px[x, y][1:]) < 100]
    if not red:
        return {"red": 0}
    left, right = min(x for x, _ in red) - 2, max(x for x, _ in red) + 2
    top, bottom = min(y for _, y in red) - 2, max(y for _, y in red) + 2
    ink = [px[x, y] for y in range(h) for x in range(w)
           if not (left <= x <= right and top <= y <= bottom) and min(px[x, y]) < 235]
    return {"red": len(red), "ink": len(ink), "blue": sum(1 for r, g, b in ink if b > max(r, g) + 30)}


def markers_drawn(drawn):
    """The form's picture of the diagram always shows the red rectangle; the measurements
    (the station line's blue baseline, its stations and the network's points, all drawn
    in blue) only when drawn."""
    def check(path, ctx):
        counts = picture_ink(path)
        if counts is None:
            print("FAIL: %s holds no picture" % path)
            return False
        ok = counts["red"] > 50 and ((counts["ink"] > 100 and counts["blue"] > 50) if drawn else counts["ink"] == 0)
        if not ok:
            print("FAIL: %s: the picture's pixels %r (measurements %s)" % (
                path, counts, "expected" if drawn else "not expected"))
        return ok
    return check


# The fixture snaps.vqs: the line on the active layer ends at (9000, 16000); the measured
# points it may snap to (world units, y up).
LINE_MIDDLE, LINE_END = (6500, 16000), (9000, 16000)
STATION, MARKER, FIELD_POINT = (21613, 13587), (10160, 6880), (23333, 4444)


def sheet_at(p, dx=0, dy=0):
    """A world point as fractions of the sheet (from the top), moved by dx, dy world units."""
    return (p[0] + dx) / SHEET[0], 1 - (p[1] + dy) / SHEET[1]


def line_ends_at(end):
    """The saved line keeps its start and ends exactly at end."""
    def check(path, ctx):
        for blob in stored_blocks(path):
            at = declared(blob, "olLn")
            if at is None:
                continue
            a, b, _ = read_line(blob, at)
            if tuple(a) == (4000, 16000) and tuple(b) == end:
                return True
            print("FAIL: %s: the line runs from %r to %r, expected (4000, 16000) to %r" % (path, a, b, end))
            return False
        print("FAIL: %s stores no straight line" % path)
        return False
    return check


def reference_point_lettered(letter):
    """The saved case holds a reference point lettered so (its marker and frame kinds, the
    letter, an empty second text): the third of a network is "C"."""
    def check(path, ctx):
        stored = b"\x02\x01\xff\xfe\xff\x01" + letter.encode("utf-16-le") + b"\xff\xfe\xff\x00"
        if any(stored in blob for blob in stored_blocks(path)):
            return True
        print("FAIL: %s holds no reference point lettered %s" % (path, letter))
        return False
    return check


# The symbol pane (pixels of the case window): the layer tab "Field Measurements", the
# tree's group "Measurements" and the first icon of the list it fills, "Reference Point".
PANE = (1400, 125, 1600, 860)
FM_TAB, MEASUREMENTS_GROUP = (1454, 218), (1465, 282)
REFERENCE_POINT_ICON = ("window", 1443, 339)


def pane_click(at):
    return ("pane_click", at, 1, PANE)


def rows(cases):
    row, key = cases.row, cases.key
    PDF = ["createpdf", "{d}/marks.vqs", "{d}/marks.pdf"]
    OPEN = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/snaps.vqs"]
    SAVE = key("ctrl+s", "file:snaps.vqs")
    select = click(sheet_at(LINE_MIDDLE), then="canvas")

    def dragged_to(target):
        # Dropped about a pixel and a half beside the point: only the snap puts it there.
        return [select, cases.drag(sheet_at(LINE_END), sheet_at(target, 36, -36)), SAVE]
    return [
        # InclFmMarkers on: the form's picture of the measured diagram shows the station
        # line and the network beside the rectangle; off (the default): the rectangle alone.
        row("createpdf_measurement_markers_on", PDF, 0, setup=print_markers(1),
            outputs=[("marks.pdf", markers_drawn(True))]),
        row("createpdf_measurement_markers_off", PDF, 0, setup=print_markers(0),
            outputs=[("marks.pdf", markers_drawn(False))]),
        # A line's end handle dragged near a measured point snaps onto it.
        row("line_end_snaps_to_station", OPEN, 0, actions=dragged_to(STATION),
            outputs=[("snaps.vqs", line_ends_at(STATION))]),
        row("line_end_snaps_to_triangulation_marker", OPEN, 0, actions=dragged_to(MARKER),
            outputs=[("snaps.vqs", line_ends_at(MARKER))]),
        row("line_end_snaps_to_measured_point", OPEN, 0, actions=dragged_to(FIELD_POINT),
            outputs=[("snaps.vqs", line_ends_at(FIELD_POINT))]),
        # A reference point dragged from the symbol pane onto the "Field Measurements"
        # layer joins its network (lettered after A and B) instead of starting one.
        row("reference_point_dropped_joins_network", OPEN, 0,
            actions=[pane_click(FM_TAB), pane_click(MEASUREMENTS_GROUP),
                     ("drop", REFERENCE_POINT_ICON, sheet_at((17000, 4000))), SAVE],
            outputs=[("snaps.vqs", reference_point_lettered("C"))]),
    ]
