"""Rows of forms and their pages. A formset master's form, unprotected, shows in the
legacy editor across the window's width from its top; Zoom to Fit (Ctrl+0) shows its
whole 8.5 by 11 inch page, whose top left corner is the origin (read off the screen).
createpdf prints a form that lies above the origin with its diagram view's picture inside
the view's place on the form (pdftoppm and Pillow read the page). In a legacy diagram a
rectangle and a line, both taken by the selection band, move together when one is
dragged (python3-olefile reads the saved shapes)."""
import os
import subprocess
import tempfile

import rows_drawing3
import rows_formentry4
import rows_legacyview
from rows_measure6 import print_markers


def page_pixels(path, dpi=150):
    """Page 1 of the PDF as Pillow pixels, with its size."""
    from PIL import Image
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run(["pdftoppm", "-r", str(dpi), "-f", "1", "-l", "1", "-png", path, os.path.join(tmp, "p")],
                       check=True)
        img = Image.open(os.path.join(tmp, "p-1.png")).convert("RGB")
        img.load()
    return img.size, img.load()


def box_of(points):
    xs, ys = [x for x, _ in points], [y for _, y in points]
    return min(xs), min(ys), max(xs), max(ys)


# measured.vqs: the form's page rectangle runs from (0, 0) to (8000, 10000) (world units,
# y up), its diagram view from (500, 1000) to (7500, 5000).
FORM, VIEW = (0, 0, 8000, 10000), (500, 1000, 7500, 5000)


def view_picture_in_place(path, ctx):
    """The measurements (blue, InclFmMarkers on) show on the page, all inside the view's
    place within the form's printed outline (its dark frame), to two pixels."""
    (w, h), px = page_pixels(path)
    dark = [(x, y) for y in range(h) for x in range(w) if max(px[x, y]) < 100]
    blue = [(x, y) for y in range(h) for x in range(w) if px[x, y][2] > max(px[x, y][:2]) + 30]
    if not dark or len(blue) < 50:
        print("FAIL: %s: %d dark and %d blue pixels on page 1" % (path, len(dark), len(blue)))
        return False
    l, t, r, b = box_of(dark)
    sx, sy = (r - l) / (FORM[2] - FORM[0]), (b - t) / (FORM[3] - FORM[1])
    want = (l + VIEW[0] * sx - 2, t + (FORM[3] - VIEW[3]) * sy - 2,
            l + VIEW[2] * sx + 2, t + (FORM[3] - VIEW[1]) * sy + 2)
    got = box_of(blue)
    print("form outline %r, view's place %r, blue ink %r" % ((l, t, r, b), want, got))
    if not (want[0] <= got[0] and want[1] <= got[1] and got[2] <= want[2] and got[3] <= want[3]):
        print("FAIL: %s: the picture's ink %r lies outside the view's place %r" % (path, got, want))
        return False
    return True


def line_between(start, end):
    """The saved case's straight line runs from start to end (sheet fractions, within
    rows_legacyview.NEAR world units)."""
    def check(path, ctx):
        want = rows_drawing3.world(start), rows_drawing3.world(end)
        for blob in rows_drawing3.stored_blocks(path):
            at = rows_drawing3.declared(blob, "olLn")
            if at is None:
                continue
            a, b, _ = rows_drawing3.read_line(blob, at)
            print("line from %r to %r, expected %r to %r" % (a, b, want[0], want[1]))
            return all(abs(p[i] - q[i]) <= rows_legacyview.NEAR for p, q in zip((a, b), want) for i in (0, 1))
        return rows_drawing3.bad("%s stores no straight line" % path)
    return check


def rectangle_within(most, box):
    """The saved case's rectangle is at most `most` world units wide and high, its centre
    inside box (sheet fractions: left, top, right, bottom)."""
    import struct

    def check(path, ctx):
        (l, t), (r, b) = rows_drawing3.world(box[:2]), rows_drawing3.world(box[2:])
        for blob in rows_drawing3.stored_blocks(path):
            body = rows_drawing3.declared(blob, "cfRect")
            if body is None:
                continue
            centre, at = rows_drawing3.read_point(blob, body + 1)
            w, h = struct.unpack_from("<ii", blob, at)
            print("rectangle centred at %r, %d x %d" % (centre, w, h))
            return w <= most and h <= most and l <= centre[0] <= r and b <= centre[1] <= t
        return rows_drawing3.bad("%s stores no rectangle" % path)
    return check


# The ribbon's Lasso Zoom button (Home tab, View group), pixels of the case window.
LASSO_ZOOM_BUTTON = ("window", 330, 63)


# E2ELayout.zkvt's form: an 8 by 10 inch sheet at the top left of its 8.5 by 11 inch page.
LAYOUT_MASTER = "formsets/E2ELayout.zkvt"
PAGE_PER_SHEET = 11 / 10


def rows(cases):
    row = cases.row
    key, menu, drag = cases.key, cases.menu, cases.drag
    unprotect = [("click", rows_formentry4.UNPROTECT, 1, 1, None), rows_formentry4.FORMSET_GROUP_SHOWN]
    # A rectangle from (0.3, 0.3) to (0.6, 0.6) and a line from (0.2, 0.8) to (0.8, 0.7)
    # (sheet fractions), both inside a selection band from empty sheet; the rectangle,
    # picked by its left side, dragged a tenth of the sheet left and down takes the line.
    drawn = [menu((0.5, 0.5), ["d", "r"]), drag((0.3, 0.3), (0.6, 0.6)), key("escape"),
             key("alt+l"), drag((0.2, 0.8), (0.8, 0.7)), key("escape")]
    both_moved = [rows_drawing3.click((0.9, 0.1), then="canvas"), drag((0.15, 0.15), (0.9, 0.9)),
                  drag((0.3, 0.36), (0.2, 0.46)), cases.SAVE_STREETS]
    rectangle = [menu((0.5, 0.5), ["d", "r"]), drag((0.3, 0.3), (0.6, 0.6))]
    return [
        # Lasso Zoom, then a band from (0.25, 0.25) to (0.65, 0.65) of the sheet: the
        # window zooms onto it, so the rectangle then dragged from (0.3, 0.3) to (0.6,
        # 0.6) of the screen is much smaller than the same drag draws unzoomed (8640
        # units) and lies inside the band.
        row("legacy_lasso_zoom", cases.OPEN_STREETS, 0,
            actions=[("click", LASSO_ZOOM_BUTTON, 1, 1, None), drag((0.25, 0.25), (0.65, 0.65))] + rectangle +
            [cases.SAVE_STREETS],
            outputs=[("streets.vqs", rectangle_within(0.5 * 8640, (0.25, 0.25, 0.65, 0.65)))]),
        # The same band dragged with Shift and Alt held starts Lasso Zoom by itself.
        row("legacy_lasso_zoom_shift_alt", cases.OPEN_STREETS, 0,
            actions=[("drag_held", (0.25, 0.25), (0.65, 0.65), "shift+alt")] + rectangle + [cases.SAVE_STREETS],
            outputs=[("streets.vqs", rectangle_within(0.5 * 8640, (0.25, 0.25, 0.65, 0.65)))]),
        row("legacy_rectangle_and_line_moved_together", cases.OPEN_STREETS, 0, actions=drawn + both_moved,
            outputs=[("streets.vqs", rows_legacyview.rectangle_centred((0.35, 0.55))),
                     ("streets.vqs", line_between((0.1, 0.9), (0.7, 0.8)))]),
        row("form_shown_across_width_then_page_fitted", [LAYOUT_MASTER], 0, env=cases.INSTALLED,
            actions=unprotect + [("form_page_fit", PAGE_PER_SHEET)]),
        # The measured case's form lies above the origin: its diagram view's picture is
        # printed where the view stands on the form (it was drawn nowhere).
        row("createpdf_form_above_origin_shows_view", ["createpdf", "{d}/measured.vqs", "{d}/measured.pdf"], 0,
            setup=print_markers(1), outputs=[("measured.pdf", view_picture_in_place)]),
    ]
