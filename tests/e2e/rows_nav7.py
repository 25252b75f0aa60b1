"""Rows where the navigator's attachments panel shows each attachment's own picture: a
photo's thumbnail made from the photograph, a file's icon of its type from the desktop's
icon themes, and beside each the evidence-link marker of its state (read off the
screen); and the case validation report's page-margin checks over the printed forms
(read with Python's html.parser)."""
import os

from rows_interchange3 import DOSSEK_TAB, FAKE_OPENER, FAKE_PATH, VALIDATE_BUTTON, ReportText, fake_program
from rows_nav3 import DIAGRAM, shows as nav_shows
from rows_drawing import click
from rows_frame import wait_file

# attachments.vqs and linked.vqs in the row's 1600 x 1000 screen: the forms panel lists
# "Diagram 1", the attachments panel below it the photo's item (its picture under its
# name), then the PDF's. Boxes in pixels of the case window: each icon, and the marker
# left of the item's name.
PHOTO_ICON, PDF_ICON = (56, 336, 128, 394), (76, 444, 110, 480)
PHOTO_MARKER, PDF_MARKER = (6, 295, 24, 313), (6, 425, 24, 444)
PHOTO_RED = (200, 40, 40)
# The PDF's document icon: its grey page edge (the old placeholder was white with a
# dark outline).
PAGE_GREY = (214, 212, 208)
# The markers: a grey ring for an attachment no diagram links to, a blue dot for a
# linked one.
RING_GREY, LINKED_BLUE = (160, 160, 160), (32, 96, 192)
# The photo's exhibit number: a pale yellow tab at the top right of its item; the PDF's
# item has none.
EXHIBIT_YELLOW, PHOTO_EXHIBIT, PDF_EXHIBIT = (255, 255, 153), (150, 286, 190, 316), (150, 422, 190, 446)


def margin_findings(path, ctx):
    """The report flags the top margin of both forms of browse.vqs (their outline lies
    above the page's top edge, where y is 0) and the bottom margin of neither."""
    if not os.path.isfile(path):
        print("FAIL: no report was opened")
        return False
    parser = ReportText()
    parser.feed(open(path, encoding="utf-8").read())
    found = [p for p in parser.paragraphs if "margin at" in p]
    ok = len(found) == 2 and all(p.startswith("Error: margin at top of form") and
                                 p.endswith("should be 1/4 inch or greater") for p in found) and \
        "No errors found." not in parser.paragraphs
    if not ok:
        print("FAIL: the report's paragraphs %r" % parser.paragraphs)
    return ok


def shows(colour, box, least):
    return ("wait_colour", colour, True, box, least)


def rows(cases):
    row = cases.row
    return [
        # The photo's thumbnail, the PDF's type icon and the unlinked marker; looking
        # changes nothing in the case.
        row("nav_attachment_pictures_shown", ["attachments.vqs"], 0,
            actions=[shows(PHOTO_RED, PHOTO_ICON, 300), shows(PAGE_GREY, PDF_ICON, 100),
                     shows(RING_GREY, PHOTO_MARKER, 25), shows(RING_GREY, PDF_MARKER, 25)],
            outputs=[("attachments.vqs", "unchanged")]),
        # The photo is the case's exhibit 1: its item shows the number on its tab.
        row("nav_attachment_exhibit_number_shown", ["attachments.vqs"], 0,
            actions=[shows(PHOTO_RED, PHOTO_ICON, 300), shows(EXHIBIT_YELLOW, PHOTO_EXHIBIT, 150),
                     ("wait_colour", EXHIBIT_YELLOW, False, PDF_EXHIBIT)],
            outputs=[("attachments.vqs", "unchanged")]),
        # A link symbol of the diagram names the photo: its marker is the blue dot, the
        # PDF's stays the grey ring.
        row("nav_attachment_linked_marker", ["linked.vqs"], 0,
            actions=[shows(PHOTO_RED, PHOTO_ICON, 300), shows(LINKED_BLUE, PHOTO_MARKER, 60),
                     shows(RING_GREY, PDF_MARKER, 25), ("wait_colour", LINKED_BLUE, False, PDF_MARKER)],
            outputs=[("linked.vqs", "unchanged")]),
        # Validate on the DOSSEK tab (the diagram shown) checks the margins of the printed
        # forms in the report it opens.
        row("validation_report_margins", ["browse.vqs"], 0, setup=fake_program("xdg-open", FAKE_OPENER),
            env=FAKE_PATH, actions=[nav_shows(DIAGRAM), click(DOSSEK_TAB), click(VALIDATE_BUTTON),
                                    wait_file("report.htm")],
            outputs=[("report.htm", margin_findings), ("browse.vqs", "unchanged")]),
    ]
