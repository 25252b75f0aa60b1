"""Rows of faults that lost a user's data or went unnoticed: case XML filling the
repeating rows of a formset saved as such and the save dialog's extension
(python3-olefile reads the saved cases)."""
import os
import shutil

from rows_frame import FILE_DIALOG, file_dialog, wait_file, window

INSTALLED = {"VISTREL_INSTALL_DIR": "{d}/install"}

# Case XML of E2ERows.zkvt (its form "Vehicles", one repeating row "Vehicle" in the
# formset), as an export writes it, with two vehicles.
ROWS_XML = (
    '<?xml version="1.0" encoding="UTF-8"?>\n<CASE><Metadata><CaseName>rows</CaseName>'
    '<FormsetName guid="">E2ERows.zkvt</FormsetName><FormsetVersion>1.0</FormsetVersion></Metadata>'
    '<FormGroupList><FormGroup guid="" aeIgnore="no"><FormList><Vehicles><AllForm>'
    '<Vehicle guid="" aeIgnore="no"><Make datatype="fiText" guid="" aeIgnore="no"><value>Roadster</value></Make>'
    '</Vehicle><Vehicle guid="" aeIgnore="no"><Make datatype="fiText" guid="" aeIgnore="no">'
    '<value>Flatbed</value></Make></Vehicle></AllForm></Vehicles></FormList></FormGroup></FormGroupList>'
    '<attachmentList/></CASE>\n')


def rows_formset(d, keep):
    """E2ERows.zkvt installed, and the case XML beside it."""
    shutil.copy(os.path.join(d, "formsets", "E2ERows.zkvt"), os.path.join(d, "install", "Forms", "E2ERows.zkvt"))
    with open(os.path.join(d, "rows.xml"), "w") as f:
        f.write(ROWS_XML)


def rows_formset_and_folder(d, keep):
    """As rows_formset, with the user's empty folder where the case would go."""
    rows_formset(d, keep)
    os.mkdir(os.path.join(d, "new.vqs"))


def still_folder(path, ctx):
    if not os.path.isdir(path):
        print("FAIL: the folder %s was removed" % path)
        return False
    return True


def rows(cases):
    row, key = cases.row, cases.key
    return [
        # Case XML of a formset saved as a formset fills each repeating row it names: the
        # new case holds both vehicles' makes.
        row("xml_rows_of_saved_formset_filled", ["createdossekfromxml", "{d}/rows.xml", "{d}/new.vqs"], 0,
            env=INSTALLED, setup=rows_formset,
            outputs=[("new.vqs", "case"), ("new.vqs", "case_text:Roadster"), ("new.vqs", "case_text:Flatbed")]),
        # A case that cannot be moved into place (a folder of the user's has its name)
        # fails the run and leaves that folder where it was.
        row("xml_failed_save_keeps_what_was_there", ["createdossekfromxml", "{d}/rows.xml", "{d}/new.vqs"], 166,
            1708, ["Is a directory", cases.ABORT], env=INSTALLED, setup=rows_formset_and_folder, outputs=[("new.vqs", still_folder)]),
        # A name typed without an extension is saved with the case extension.
        row("save_as_adds_case_extension", ["streets.vqs"], 0,
            actions=[key("ctrl+shift+s"), file_dialog(FILE_DIALOG, "crash", "save"), wait_file("crash.vqs"),
                     window("crash.vqs - Vistrel")],
            outputs=[("crash.vqs", "case"), ("crash", "absent"), ("streets.vqs", "unchanged")]),
    ]
