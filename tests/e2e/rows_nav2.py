"""Rows of the navigator's attachments: a file chosen in the Attachment command's dialog,
which opens in the user's evidence folder, becomes an attachment of the case. The saved
case is read back with python3-olefile."""
import os

from rows_drawing import click
from rows_frame import backstage, close, ended, file_dialog, window

# The ribbon's Attachment button (Home tab, Add group) in the case window as the row's
# screen (1600 x 1000) lays it out.
ATTACHMENT_BUTTON = ("window", 1128, 56)


def evidence_file(name, data):
    """A file in the row's evidence folder, named in the user settings as the folder the
    Attachment command's dialog opens in."""
    def step(d, keep):
        os.makedirs(os.path.join(d, "evidence"), exist_ok=True)
        with open(os.path.join(d, "evidence", name), "wb") as f:
            f.write(data)
        os.makedirs(os.path.join(d, "user"), exist_ok=True)
        with open(os.path.join(d, "user", "user.ini"), "a") as f:
            f.write("[Folders]\nEvidencePath=%s\n" % os.path.join(d, "evidence"))
    return step


def mobile_folder(d, keep):
    """The row's folder as the user's folder of mobile cases, where the import commands'
    dialog opens."""
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[Folders]\nMobileDosseks=%s\n" % d)


# The backstage's Import entry (counted from the bottom), its "From Dossek XML" entry (the
# one button found on the page) and the page's Import... button.
IMPORT, FROM_XML, IMPORT_BUTTON = 6, 1, ("window_click", 757, 230)


def rows(cases):
    row = cases.row
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    return [
        # A witness statement chosen in the dialog is stored in the saved case.
        row("nav_attachment_from_dialog", OPEN, 0, setup=evidence_file("witness.txt", b"Witness statement\r\n"),
            actions=[click(ATTACHMENT_BUTTON), file_dialog("Add Attachments", "witness.txt", "open"),
                     SAVE],
            outputs=[("streets.vqs", "attachment:evidence/witness.txt")]),
        # Case XML imported from the backstage opens as a new case in a window of its own; the
        # XML names no forms, so the case has no scene and no case wizard is offered for it
        # (the wizard would stand before the window shows). Closing both cases ends the
        # program.
        row("nav_import_case_xml", OPEN, 0, env=cases.INSTALLED, setup=mobile_folder,
            actions=[backstage(IMPORT, FROM_XML), IMPORT_BUTTON, file_dialog("Import File", "case.xml", "open"),
                     window("Dossek1 - Vistrel"), close("Dossek1"), close("streets.vqs"), ended()],
            outputs=[("window:Dossek1 - Vistrel", "window"), ("streets.vqs", "unchanged")]),
    ]
