"""Rows where a user rules a form with its layout in the case window. The formset master
E2ELayout.zkvt opens with its form in data entry; Unprotect moves the form to its layout
editor, which shows the form across its width from the top (Zoom to Fit, Ctrl+0, then
shows its whole page), where the symbol pane's "Form Rows" tab (group Layout) offers a level rule, an
upright rule and a row tag. A level rule dropped on the layout runs between the upright
rules it meets; a row tag dropped on the left rule marks one more row; a rule picked and
dragged moves, and one picked up with Ctrl is carried out as a new rule of its direction;
Ctrl+Z takes each step back. Saving the master builds the form's rows from
the layout: the rows stored in the saved file (read with Python alone: the formset is a
plain archive of zlib blocks) lie between the layout's rules as the user left them."""
import re
import struct

import rows_dnd
import rows_formentry4
from blobs import file_blobs

MASTER = "formsets/E2ELayout.zkvt"
# The form's page is the sheet of its layout editor: 8000 x 10000 world units, y up,
# its top left corner at the origin.
PAGE = (8000, 10000)
# A rule dropped or dragged lands within a pixel of the pointer: 14 world units here.
NEAR = 30
# The symbol pane's "Form Rows" tab as the row's screen (1600 x 1000) lays it out: the
# tree's Layout group, then its icons (Level Rule, Row Tag; Upright Rule below them).
LAYOUT_GROUP = rows_dnd.pane_click(1442, 251)
# The pane's "Form Rows" layer tab: the form view left its "Form Entry" layer active.
FORM_ROWS_TAB = rows_dnd.pane_click(1461, 218)
LEVEL_RULE, ROW_TAG = ("window", 1442, 308), ("window", 1528, 308)


def sheet(x, y):
    """The sheet fractions of the page's world point (x, y)."""
    return x / PAGE[0], -y / PAGE[1]


def stored_rects(blob, at):
    """Every rectangle stored from at on as a figure's centre (16-bit) and size (32-bit),
    as (left, bottom, right, top)."""
    found = []
    for m in re.finditer(rb"\x01\x01", blob[at:]):
        i = at + m.start() + 2
        if i + 12 > len(blob):
            break
        cx, cy, w, h = struct.unpack_from("<hhii", blob, i)
        if 100 <= w <= 20000 and 100 <= h <= 20000:
            found.append((cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2))
    return found


def form_rows(want, absent=()):
    """The saved formset master stores form rows, built at the save, over each rectangle
    of want (left, bottom, right, top, within NEAR world units) and none over a
    rectangle of absent."""
    def check(path, ctx):
        def near(a, b):
            return all(abs(p - q) <= NEAR for p, q in zip(a, b))
        for blob in file_blobs(path):
            tag = b"\x09\x00fiFormRow"
            at = blob.find(tag)
            if at < 4 or blob[at - 4:at - 2] != b"\xff\xff":
                continue
            end = blob.find(b"\x0b\x00kFormLayout", at)
            rects = stored_rects(blob[:end] if end > 0 else blob, at + len(tag))
            print("rectangles stored with the rows %s" % rects)
            ok = True
            for r in want:
                if not any(near(r, s) for s in rects):
                    print("FAIL: %s: no row over %s" % (path, r))
                    ok = False
            for r in absent:
                if any(near(r, s) for s in rects):
                    print("FAIL: %s: a row over %s" % (path, r))
                    ok = False
            return ok
        print("FAIL: %s stores no form rows" % path)
        return False
    return check


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    # The layout editor shows the page's top across its width; Zoom to Fit shows it whole.
    layout_editor = [("click", rows_formentry4.UNPROTECT, 1, 1, None), rows_formentry4.FORMSET_GROUP_SHOWN,
                     ("window_key", "ctrl+0"), ("relocate",), FORM_ROWS_TAB, LAYOUT_GROUP]
    save = key("ctrl+s", "file:" + MASTER)
    # The layout rules the form with level rules at y -10000, -7000 and -4000 between
    # upright ones at x 0 and 8000; its tags sit on the left rule at y -8500 and -5500.
    rule = [rows_dnd.drop(LEVEL_RULE, sheet(4000, -5000))]
    tag = [rows_dnd.drop(ROW_TAG, sheet(0, -4500))]
    low, middle, high = (0, -10000, 8000, -7000), (0, -7000, 8000, -5000), (0, -5000, 8000, -4000)
    upper = (0, -7000, 8000, -4000)
    # The rule at y -7000 picked (a click on the layout selects it and the rule under
    # the pointer) and dragged down to y -8000.
    # Each drag starts once the program has taken the click in and the drawing has stood
    # still for a second (the pane's refresh after a selection can still be running).
    settled = [("canvas_settled", 1), ("idle",)]
    dragged = [("click", sheet(4000, -7000), 1, 1, "canvas")] + settled + \
        [drag(sheet(4000, -7000), sheet(4000, -8000))]
    undo = [("click", sheet(4000, -1000), 1, 1, None), key("ctrl+z", "canvas")]
    # The rule at y -7000 picked up with Ctrl and let go at y -5000: a level rule there.
    carried = [("click", sheet(2000, -7000), 1, 1, "canvas")] + settled + \
        [("drag_held", sheet(2000, -7000), sheet(4000, -5000), "ctrl")]
    # The right rule picked and dragged aslant to x 7000 and 2000 lower: it keeps its
    # height; with Alt held it follows the pointer down, past the upper tag. The picked
    # rule shows its selection on the sheet's right edge, outside the compared drawing,
    # so the click waits for nothing and the drag for the drawing to settle.
    def aslant(keys):
        moved = ("drag_held", sheet(8000, -6000), sheet(7000, -8000), keys) if keys else \
            drag(sheet(8000, -6000), sheet(7000, -8000))
        return [("click", sheet(8000, -6000), 1, 1, None)] + settled + [moved]
    narrow_low, narrow_upper = (0, -10000, 7000, -7000), (0, -7000, 7000, -4000)
    return [
        row("form_layout_upright_rule_dragged_aslant", [MASTER], 0, env=cases.INSTALLED,
            actions=layout_editor + aslant("") + [save],
            outputs=[(MASTER, form_rows([narrow_low, narrow_upper], [low]))]),
        row("form_layout_upright_rule_dragged_with_alt", [MASTER], 0, env=cases.INSTALLED,
            actions=layout_editor + aslant("alt") + [save],
            outputs=[(MASTER, form_rows([narrow_low], [narrow_upper, upper]))]),
        row("form_layout_rule_and_tag_added", [MASTER], 0, env=cases.INSTALLED,
            actions=layout_editor + rule + tag + [save],
            outputs=[(MASTER, form_rows([low, middle, high], [upper]))]),
        row("form_layout_tag_added_undone", [MASTER], 0, env=cases.INSTALLED,
            actions=layout_editor + rule + tag + undo + [save],
            outputs=[(MASTER, form_rows([low, middle], [high]))]),
        row("form_layout_rule_carried_with_ctrl", [MASTER], 0, env=cases.INSTALLED,
            actions=layout_editor + carried + [save],
            outputs=[(MASTER, form_rows([low, middle], [upper]))]),
        row("form_layout_rule_dragged", [MASTER], 0, env=cases.INSTALLED,
            actions=layout_editor + dragged + [save],
            outputs=[(MASTER, form_rows([(0, -10000, 8000, -8000), (0, -8000, 8000, -4000)], [low]))]),
        row("form_layout_rule_dragged_undone", [MASTER], 0, env=cases.INSTALLED,
            actions=layout_editor + dragged + undo + [save],
            outputs=[(MASTER, form_rows([low, upper], [(0, -10000, 8000, -8000)]))]),
    ]
