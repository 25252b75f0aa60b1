"""Rows of the navigator's device tree: a still camera on a USB port (the build's port
library for libgphoto2, bin/camera-ports, answering the PTP protocol from a folder of
pictures) is listed under "Attachments" and "Browse"; a click on it takes a picture,
which the case stores as an attachment, and "Browse" opens the add-attachments dialog.
The saved case is read back with python3-olefile."""
import os

from PIL import Image

from rows_drawing import click
from rows_frame import file_dialog
import rows_nav2

# Items of the device tree below the attachments (pixels of the case window in the
# row's 1600 x 1000 screen, beside a form and a diagram): "Attachments", "Browse", then
# the camera.
BROWSE_ITEM, CAMERA_ITEM = ("window", 70, 384), ("window", 110, 405)
# An ordinary case (its form "Report", then a diagram): its navigator lists attachments.
OPEN, SAVE = ["{d}/report.vqs"], ("key_saves", "ctrl+s", "report.vqs")
# The camera's port library and its folder of pictures.
CAMERA = {"IOLIBS": "{d}/install/camera-ports", "VISTREL_TEST_CAMERA_DIR": "{d}/camera"}


def camera_roll(d, keep):
    """The camera's one picture: a red JPEG."""
    os.makedirs(os.path.join(d, "camera"), exist_ok=True)
    Image.new("RGB", (320, 240), (200, 40, 40)).save(os.path.join(d, "camera", "scene.jpg"), quality=90)


def camera_and_evidence(d, keep):
    camera_roll(d, keep)
    rows_nav2.evidence_file("witness.txt", b"Witness statement\r\n")(d, keep)


def rows(cases):
    row = cases.row
    return [
        # The camera clicked in the device tree takes a picture; it is attached and shown,
        # and the saved case holds its bytes. The transfer's file in the program's
        # Captures folder is gone.
        row("nav_camera_picture_attached", OPEN, 0, env=CAMERA, setup=camera_roll,
            actions=[click(CAMERA_ITEM), ("wait_colour", (200, 40, 40), True, (200, 0, 1600, 1000)),
                     SAVE],
            outputs=[("report.vqs", "attachment:camera/scene.jpg"), ("user/Captures/scene.jpg", "absent")]),
        # "Browse" in the same tree opens the add-attachments dialog in the evidence
        # folder; the chosen file is stored.
        row("nav_device_tree_browse_attaches_file", OPEN, 0, env=CAMERA, setup=camera_and_evidence,
            actions=[click(BROWSE_ITEM), file_dialog("Add Attachments", "witness.txt", "open"), SAVE],
            outputs=[("report.vqs", "attachment:evidence/witness.txt")]),
    ]
