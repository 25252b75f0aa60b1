"""Rows of station lines dragged from the symbol pane's "Field Measurements" tab onto a
diagram whose "Streets" layer holds two crossing streets: the line dropped a pixel or two
beside a curb return's point lands exactly on it, and a dropped line takes
[PrintMeasurements] InclFmMarkers and [StationLine] Increment from the user settings
(python3-olefile reads the saved line's zero point, output flags and increment)."""
import os
import struct

from rows_drawing3 import declared, read_point, stored_blocks
from rows_measure6 import pane_click, print_markers, sheet_at


# The fixture curbs.vqs: the curb return upper right of the crossing has its point here
# (world units, y up; make_cases checks it).
CURB_APEX = (15600, 10800)
# The symbol pane (pixels of the case window) opens on the active layer's tab, "Field
# Measurements": its tree's group "Measurements" and the list's icon "Station Line".
MEASUREMENTS_GROUP = (1465, 251)
STATION_LINE_ICON = ("window", 1528, 308)


def station_settings(markers, increment):
    """[PrintMeasurements] InclFmMarkers and [StationLine] Increment in the user settings."""
    print_setting = print_markers(markers)

    def step(d, keep):
        print_setting(d, keep)
        with open(os.path.join(d, "user", "user.ini"), "a") as f:
            f.write("[StationLine]\nIncrement=%d\n" % increment)
    return step


def saved_station_line(path):
    """The first saved station line: its zero point, output flags and increment. The
    starter library's line keeps its class's labels N, S, W and R, stored just before
    the flags byte; the body follows (zero point, two angles, two lengths, increment)."""
    for blob in stored_blocks(path):
        at = declared(blob, "kStationLn")
        if at is None:
            continue
        labels = blob.find(b"NSWR", at)
        if labels < 0:
            continue
        flags = blob[labels + 4]
        origin, body = read_point(blob, labels + 5)
        increment, = struct.unpack_from("<h", blob, body + 8 + 8 + 4 + 4)
        return tuple(origin), flags, increment
    return None


def station_line_saved(near, reach, flags, increment):
    """The saved station line's zero point lies within reach world units of near on both
    axes (0: exactly on it), with the output flags and increment given."""
    def check(path, ctx):
        found = saved_station_line(path)
        if found is None:
            print("FAIL: %s holds no station line" % path)
            return False
        origin, got_flags, got_increment = found
        ok = (all(abs(o - n) <= reach for o, n in zip(origin, near)) and got_flags == flags
              and got_increment == increment)
        if not ok:
            print("FAIL: %s: the station line at %r, flags 0x%02x, increment %d; expected within %d of %r, "
                  "flags 0x%02x, increment %d" % (path, origin, got_flags, got_increment, reach, near, flags,
                                                   increment))
        return ok
    return check


def rows(cases):
    row, key = cases.row, cases.key
    OPEN = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/curbs.vqs"]
    SAVE = key("ctrl+s", "file:curbs.vqs")

    def dropped_at(world, dx=0, dy=0):
        return [pane_click(MEASUREMENTS_GROUP),
                ("drop", STATION_LINE_ICON, sheet_at(world, dx, dy)), SAVE]
    far = (6000, 15000)
    return [
        # Dropped about a pixel and a half beside the curb return's point: only the snap
        # puts the zero point on it. Without settings the line is left out of print
        # (flags 0) and its increment is 0.
        row("station_line_dropped_snaps_to_curb_return", OPEN, 0, actions=dropped_at(CURB_APEX, 36, -36),
            outputs=[("curbs.vqs", station_line_saved(CURB_APEX, 0, 0x00, 0))]),
        # Far from every curb return, with the settings on: the line and its stations are
        # printed (0x06) and its increment is the setting's.
        row("station_line_dropped_takes_settings", OPEN, 0, setup=station_settings(1, 250),
            actions=dropped_at(far), outputs=[("curbs.vqs", station_line_saved(far, 120, 0x06, 250))]),
    ]
