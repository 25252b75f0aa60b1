"""Rows of the legacy editor's snap marker: with a drawing tool armed in snaps.vqs, the
pointer resting beside a measured station shows a cyan circle of 15 pixels about the
station (read off the screen), which the next move away takes off again."""
from rows_measure6 import STATION, sheet_at


def rows(cases):
    row = cases.row
    OPEN = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/snaps.vqs"]
    return [
        row("legacy_snap_marker_over_station", OPEN, 0,
            actions=[cases.key("alt+l"), ("hover_ring", sheet_at(STATION), 15)]),
    ]
