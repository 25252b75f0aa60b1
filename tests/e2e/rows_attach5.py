"""Rows where a user saves a case's photograph from its attachment view: the photo
chosen in the navigator shows with its metadata form, and the ribbon's Save Original
writes the image as it was attached (its bytes equal the attached file's), Save
Modified the image with what was drawn on it, in the format of the chooser's filter
(the photo's own, JPEG: Pillow reads a picture of the photo's size)."""
import os

from PIL import Image

from rows_drawing import click
from rows_frame import FILE_DIALOG, file_dialog, wait_file
from rows_nav3 import PHOTO, PHOTO_RED, RIGHT_OF_NAV

# The IMAGE tab and its Save Original and Save Modified buttons (pixels of the case
# window) once the photo is shown.
IMAGE_TAB = ("window", 392, 12)
SAVE_ORIGINAL, SAVE_MODIFIED = ("ribbon_click", 372, 41, None), ("ribbon_click", 374, 63, None)


def same_bytes(source):
    def check(path, ctx):
        want = open(os.path.join(ctx["dir"], source), "rb").read()
        if not os.path.isfile(path):
            print("FAIL: %s was not written" % path)
            return False
        got = open(path, "rb").read()
        if got != want:
            print("FAIL: %s holds %d bytes, not the attached file's %d" % (path, len(got), len(want)))
            return False
        return True
    return check


def picture_beside(source, judge):
    """The saved picture beside the attached photo (both read with Pillow): judge(photo,
    saved) says whether it is what was wanted."""
    def check(path, ctx):
        if not os.path.isfile(path):
            print("FAIL: %s was not written" % path)
            return False
        with Image.open(os.path.join(ctx["dir"], source)) as a, Image.open(path) as b:
            centre = b.convert("RGB").getpixel((b.width // 2, b.height // 2))
            ok = judge(a, b)
            if not ok:
                print("FAIL: %s is %r with %r in its middle; the photo is %r" % (path, b.size, centre, a.size))
            return ok
    return check


def red_middle(picture):
    centre = picture.convert("RGB").getpixel((picture.width // 2, picture.height // 2))
    return centre[0] > 150 and centre[1] < 100 and centre[2] < 100


def photo_picture(source):
    """The saved picture has the attached photo's size and its red."""
    return picture_beside(source, lambda a, b: a.size == b.size and red_middle(b))


def rows(cases):
    row = cases.row
    show_photo = [click(("window",) + PHOTO), ("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV), ("idle",), click(IMAGE_TAB)]
    return [
        row("attachment_photo_saved_original", ["browse.vqs"], 0,
            actions=show_photo + [SAVE_ORIGINAL, file_dialog(FILE_DIALOG, "original.jpg", "save"),
                                  wait_file("original.jpg")],
            outputs=[("original.jpg", same_bytes("inputs/photo.jpg")), ("browse.vqs", "unchanged")]),
        row("attachment_photo_saved_modified", ["browse.vqs"], 0,
            actions=show_photo + [SAVE_MODIFIED, file_dialog(FILE_DIALOG, "modified.jpg", "save"),
                                  wait_file("modified.jpg")],
            outputs=[("modified.jpg", photo_picture("inputs/photo.jpg")), ("browse.vqs", "unchanged")]),
    ]
