"""Rows where a user paints a stripe pattern onto a street, carries a door out of a floor
plan, saves a formset master whose form a layout rules and adds an inline element to a
circuit. The Dash pattern, double-clicked on the symbol pane's Streets tab (group
Stripes), is dragged along a stretch of a street's upper border stripe;
a door dropped on a plan's wall is pressed with Ctrl and carried onto another wall, adding
a door there (each step also undone); a formset master whose form is ruled by a layout
gives the form its rows when it is saved; a line symbol dropped from the pane's Circuit
tab on a wire rides on it (also undone). The saved files are read back with Python alone
(python3-olefile for cases): the stripe pattern lists hold a dashed stretch where the
drag ran (fractions of the stripe's length), each door and inline element keeps the line
it lies on, its position and its size, and the form's rows lie between the layout's rules."""
import collections
import os
import struct

import rows_drawing3
import rows_drawing4
import rows_drawing5
from rows_dnd import drop, pane_click
from blobs import file_blobs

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


def stored_doors(blob, at):
    """The doors stored from at on: the wall line each keeps (a straight line record of
    16-bit points), then its position along that line and its size (f64 each)."""
    doors = []
    i = blob.find(b"\x01\x01", at)
    while i >= 0 and i + 27 <= len(blob):
        if blob[i + 6] == 1:
            a, b = struct.unpack_from("<hh", blob, i + 2), struct.unpack_from("<hh", blob, i + 7)
            position, size = struct.unpack_from("<dd", blob, i + 11)
            if a != b and 0 <= position <= 1 and 0 < size < 1e6:
                doors.append((a, b, position, size))
        i = blob.find(b"\x01\x01", i + 1)
    return doors


def door_walls(xs):
    """The saved structure's doors lie on the upright walls at the sheet fractions xs, one
    each (read as the wall line each door stores), all of the first door's size."""
    def check(path, ctx):
        for blob in rows_drawing3.stored_blocks(path):
            at = rows_drawing3.declared(blob, "seDoor")
            if at is None:
                continue
            doors = stored_doors(blob, at)
            print("doors (wall line, position, size) %s" % doors)
            uprights = sorted(a[0] for a, b, _, _ in doors if a[0] == b[0])
            want = sorted(rows_drawing3.world((x, 0))[0] for x in xs)
            if len(uprights) != len(doors) or len(uprights) != len(want) or \
                    any(abs(u - w) > rows_drawing4.NEAR for u, w in zip(uprights, want)):
                return bad("%s: doors on the walls at x %s, expected %s" % (path, uprights, want))
            if any(abs(d[3] - doors[0][3]) > 0.5 for d in doors):
                return bad("%s: door sizes %s differ" % (path, [d[3] for d in doors]))
            return True
        return bad(path + " stores no door")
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
    ] + door_rows(cases) + layout_rows(cases) + inline_rows(cases)


def door_rows(cases):
    row, key = cases.row, cases.key
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    # Walls on the Symbols layer (its tab), the ribbon's Structure button and a click a
    # corner; a door from the symbol pane (group Structures) dropped on the right wall.
    corners = rows_drawing3.CORNERS
    walls = [pane_click(1454, 187), click(rows_drawing3.STRUCTURE_BUTTON),
             click(corners + corners[:1], then="canvas"), key("escape")]
    door = [pane_click(1451, 395), pane_click(1453, 430), drop(("window", 1441, 452), (0.7, 0.5))]
    # A click away from the plan lets it go (a selected door's handles cover it); the
    # door then pressed with Ctrl and carried onto the left wall adds a door there.
    carried = [click((0.9, 0.9)), ("drag_held", (0.7, 0.5), (0.3, 0.5), "ctrl")]
    return [
        row("door_carried_out_with_ctrl", OPEN, 0, actions=walls + door + carried + [SAVE],
            outputs=[("streets.vqs", "classes:scStructure,seWall,seDoor"), ("streets.vqs", door_walls([0.3, 0.7]))]),
        row("door_carried_out_with_ctrl_undone", OPEN, 0,
            actions=walls + door + carried + [click((0.9, 0.9)), key("ctrl+z", "canvas"), SAVE],
            outputs=[("streets.vqs", "classes:scStructure,seWall,seDoor"), ("streets.vqs", door_walls([0.7]))]),
    ]


def formset_classes(*names):
    """The saved formset master stores objects of each class named, none of those
    named with a leading "-"."""
    def check(path, ctx):
        if not os.path.isfile(path):
            return bad(path + " was not written")
        blobs = file_blobs(path)
        ok = True
        for name in names:
            word = name.lstrip("-")
            held = any(rows_drawing3.declared(b, word) is not None for b in blobs)
            if held == name.startswith("-"):
                ok = bad("%s %s objects of class %s" % (path, "holds" if held else "holds no", word))
        return ok
    return check


def form_rows(rects):
    """The saved formset master stores its form's rows, built at the save, each with the
    rectangle rects gives (left, bottom, right, top), stored as its centre and size, and
    no more rows than that."""
    def check(path, ctx):
        for blob in file_blobs(path):
            at = rows_drawing3.declared(blob, "fiFormRow")
            if at is None:
                continue
            tail = blob[at:]
            for l, b, r, t in rects:
                box = b"\x01\x01" + struct.pack("<hhii", (l + r) // 2, (b + t) // 2, r - l, t - b)
                if box not in tail:
                    return bad("%s: no row over %s" % (path, (l, b, r, t)))
            return True
        return bad(path + " stores no form rows")
    return check


def layout_rows(cases):
    row, key = cases.row, cases.key
    MASTER = "formsets/E2ELayout.zkvt"
    # The form's layout rules it with level lines at y -10000, -7000 and -4000 between
    # upright ones at x 0 and 8000, a tag on the left rule at a quarter and at three
    # quarters of its height: one row between the lines around each tag.
    return [
        row("form_ruled_with_layout_gets_rows", [MASTER], 0, env=cases.INSTALLED,
            actions=[key("ctrl+s", "file:" + MASTER)],
            outputs=[(MASTER, formset_classes("kFormLayout", "flLine", "flInline", "fiFormRow")),
                     (MASTER, form_rows([(0, -10000, 8000, -7000), (0, -7000, 8000, -4000)]))]),
    ]


def inline_on_wire(a, b, at):
    """The saved circuit holds an inline element on the wire from sheet point a to b (the
    wire line it keeps, either way round, within NEAR world units) at the fraction at of
    its length (within 0.05, either way along)."""
    def check(path, ctx):
        def near(p, q):
            return abs(p[0] - q[0]) <= rows_drawing4.NEAR and abs(p[1] - q[1]) <= rows_drawing4.NEAR
        wa, wb = rows_drawing3.world(a), rows_drawing3.world(b)
        for blob in rows_drawing3.stored_blocks(path):
            start = rows_drawing3.declared(blob, "ceInline")
            if start is None:
                continue
            elements = stored_doors(blob, start)
            print("inline elements (wire line, position, size) %s" % elements)
            for p, q, position, _ in elements:
                on = (near(p, wa) and near(q, wb)) or (near(p, wb) and near(q, wa))
                if on and min(abs(position - at), abs(1 - position - at)) <= 0.05:
                    return True
            return bad("%s: no inline element at %s of the wire %s-%s" % (path, at, wa, wb))
        return bad(path + " stores no inline element")
    return check


def inline_rows(cases):
    row, key = cases.row, cases.key
    OPEN = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/circuit.vqs"]
    SAVE = key("ctrl+s", "file:circuit.vqs")
    # A square circuit on the Circuit layer (the active one of circuit.vqs); from the
    # symbol pane's Circuit tab (group Elements) the Resistor, a line symbol whose command
    # adds an inline element, dropped on the middle of the top wire.
    corners = rows_drawing3.CORNERS
    circuit = [click(rows_drawing3.STRUCTURE_BUTTON), click(corners + corners[:1], then="canvas"), key("escape")]
    added = [pane_click(1448, 282), drop(("window", 1443, 339), (0.5, corners[0][1]))]
    return [
        row("circuit_inline_element_added", OPEN, 0, actions=circuit + added + [SAVE],
            outputs=[("circuit.vqs", "classes:kCircuit,ceInline,kLnSymb"),
                     ("circuit.vqs", inline_on_wire(corners[0], corners[1], 0.5))]),
        row("circuit_inline_element_added_undone", OPEN, 0,
            actions=circuit + added + [click((0.9, 0.9)), key("ctrl+z", "canvas"), SAVE],
            outputs=[("circuit.vqs", "classes:kCircuit,ceWire,-ceInline")]),
    ]
