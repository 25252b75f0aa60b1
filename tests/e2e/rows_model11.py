"""Rows where a user paints a stripe pattern onto a street: the Dash pattern double-clicked
on the symbol pane's Streets tab (group Stripes) and dragged along a stretch of the
street's upper border stripe; and the painting undone. The saved case is read back with
python3-olefile: the stripe pattern lists, read from their stored bytes, hold a dashed
stretch where the drag ran (fractions of the stripe's length), or none after the undo."""
import collections
import struct

import rows_drawing3
import rows_drawing5
from rows_dnd import pane_click

click = rows_drawing3.click
bad = rows_drawing3.bad
TOP_BORDER = rows_drawing5.TOP_BORDER
NAME = "kStrpPtrn"
DASH = 2


def pattern_body(blob, at):
    """A stored stripe pattern at at: its schema byte 2, position (f64), kind, inner gap
    and, for the dashed kinds, four lengths. ((position, kind), end) or None."""
    if at + 13 > len(blob) or blob[at] != 2:
        return None
    position, kind = struct.unpack_from("<dH", blob, at + 1)
    if not 0 <= position <= 1 or kind > 8:
        return None
    return (position, kind), at + 13 + (32 if kind == 2 or kind >= 4 else 0)


def pattern_lists(blob):
    """Every stripe pattern list stored in blob, as lists of (position, kind): a count,
    then the patterns, the first of the file declaring the class and the others tagged
    with its 2-byte reference."""
    first = rows_drawing3.declared(blob, NAME)
    if first is None:
        return []
    tags = collections.Counter(blob[i:i + 2] for i in range(len(blob) - 15)
                               if blob[i + 1] & 0x80 and blob[i:i + 2] != b"\xff\xff" and pattern_body(blob, i + 2))
    tag = tags.most_common(1)[0][0] if tags else None
    starts = [(first - len(NAME) - 6, first)]
    starts += [(i, i + 2) for i in range(first, len(blob) - 15) if blob[i:i + 2] == tag and pattern_body(blob, i + 2)]
    lists, covered = [], 0
    for obj, at in starts:
        if obj < covered or obj < 2:
            continue
        (n,) = struct.unpack_from("<H", blob, obj - 2)
        items = []
        for k in range(n if 1 <= n <= 1000 else 0):
            if k:
                if blob[at:at + 2] != tag:
                    break
                at += 2
            got = pattern_body(blob, at)
            if not got:
                break
            items.append(got[0])
            at = got[1]
        if items and len(items) == n:
            lists.append(items)
            covered = at
    return lists


def dashed_stretch(span):
    """The saved street has a stripe whose pattern list holds a dashed stretch from
    span[0] to span[1] of its length (either way along the stripe) within 0.03, between
    stretches of another kind; span None: no stripe holds a dashed stretch after its
    start."""
    def check(path, ctx):
        found = []
        for blob in rows_drawing3.stored_blocks(path):
            if rows_drawing3.declared(blob, "kStrt") is not None:
                found += pattern_lists(blob)
        print("stripe patterns %s" % found)
        if not found:
            return bad(path + " stores no stripe patterns")
        stretches = [(p[i][0], p[i + 1][0] if i + 1 < len(p) else 1.0) for p in found
                     for i in range(len(p)) if p[i][1] == DASH and p[i][0] > 0.01]
        if span is None:
            return not stretches or bad("%s: dashed stretches %s" % (path, stretches))
        want = [span, (1 - span[1], 1 - span[0])]
        if not any(abs(a - w[0]) <= 0.03 and abs(b - w[1]) <= 0.03 for a, b in stretches for w in want):
            return bad("%s: dashed stretches %s, expected %s" % (path, stretches, want))
        return True
    return check


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    ACROSS = cases.ACROSS
    street = [key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("escape")]
    # The Streets tab is the active one of streets.vqs; its tree's Stripes group, then the
    # Dash icon, first of the list, as the row's screen (1600 x 1000) lays them out.
    STRIPES_GROUP = pane_click(1442, 251)
    DASH_ICON = pane_click(1443, 308, count=2)
    stroke = (0.3, 0.6)
    paint = [STRIPES_GROUP, DASH_ICON, drag((stroke[0], TOP_BORDER), (stroke[1], TOP_BORDER))]
    # The stripe's fractions of the street running from ACROSS[0] to ACROSS[1].
    span = tuple((x - ACROSS[0][0]) / (ACROSS[1][0] - ACROSS[0][0]) for x in stroke)
    return [
        row("stripe_pattern_painted", OPEN, 0, actions=street + paint + [SAVE],
            outputs=[("streets.vqs", "classes:kStrt,kSCStrp"), ("streets.vqs", dashed_stretch(span))]),
        row("stripe_pattern_painted_undone", OPEN, 0,
            actions=street + paint + [click((0.5, 0.9)), key("ctrl+z", "canvas"), SAVE],
            outputs=[("streets.vqs", "classes:kStrt,kSCStrp"), ("streets.vqs", dashed_stretch(None))]),
    ]
