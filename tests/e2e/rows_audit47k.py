"""Rows of attachment icons: a photo attached from the Attachment command's dialog is
saved with its icon as the attachment's "Thumbnail" stream, a bitmap file (python3-olefile
finds it, Pillow reads the photo's red in its middle) whose bytes the attachment's
workbook no longer archives; a case saved that way shows the photo's icon in the
navigator when it opens again (read off the screen)."""
import io
import os

from PIL import Image

from rows_drawing import click
from rows_frame import file_dialog
from rows_nav2 import ATTACHMENT_BUTTON, evidence_file
from rows_nav7 import PHOTO_ICON, PHOTO_RED, shows


def evidence_photo(d, keep):
    """The fixtures' red photo in the row's evidence folder."""
    evidence_file("photo.jpg", open(os.path.join(d, "inputs", "photo.jpg"), "rb").read())(d, keep)


def photo_thumbnail(path, ctx):
    """One attachment storage of the saved case holds "Thumbnail": a bitmap file Pillow
    opens, red in its middle; its bytes are not in that attachment's "WorkBk" too."""
    import olefile
    if not os.path.isfile(path) or not olefile.isOleFile(path):
        print("FAIL: %s is not a compound file" % path)
        return False
    with olefile.OleFileIO(path) as ole:
        found = [e for e in ole.listdir(streams=True) if len(e) == 3 and e[0] == "Attachments" and e[2] == "Thumbnail"]
        if len(found) != 1:
            print("FAIL: %s holds %d Thumbnail streams" % (path, len(found)))
            return False
        thumbnail = ole.openstream(found[0]).read()
        workbook = ole.openstream(found[0][:2] + ["WorkBk"]).read()
    if thumbnail[:2] != b"BM" or thumbnail[14:] in workbook:
        print("FAIL: the thumbnail starts %r (%d bytes) and is %s in WorkBk" % (
            thumbnail[:2], len(thumbnail), "also" if thumbnail[14:] in workbook else "not"))
        return False
    with Image.open(io.BytesIO(thumbnail)) as picture:
        rgb = picture.convert("RGB")
        centre = rgb.getpixel((rgb.width // 2, rgb.height // 2))
    if not (centre[0] > 150 and centre[1] < 100 and centre[2] < 100):
        print("FAIL: the thumbnail (%r) is %r in its middle" % (rgb.size, centre))
        return False
    return True


def rows(cases):
    row = cases.row
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    return [
        row("attachment_thumbnail_saved", OPEN, 0, setup=evidence_photo,
            actions=[click(ATTACHMENT_BUTTON), file_dialog("Add Attachments", "photo.jpg", "open"), SAVE],
            outputs=[("streets.vqs", "attachment:inputs/photo.jpg"), ("streets.vqs", photo_thumbnail)]),
        # thumbs.vqs keeps the icon's bytes only in its Thumbnail stream.
        row("attachment_thumbnail_shown_on_open", ["thumbs.vqs"], 0,
            actions=[shows(PHOTO_RED, PHOTO_ICON, 300)],
            outputs=[("thumbs.vqs", "unchanged"), ("thumbs.vqs", photo_thumbnail)]),
    ]
