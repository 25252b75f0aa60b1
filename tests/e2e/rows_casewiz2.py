"""More rows of the case wizard: a new case composed from a formset's forms (File New,
the New Case page, saved and read back), and a plain start whose new case cannot be
made (the error shows once and the program ends cleanly)."""
import os
import shutil

import rows_casewiz
import rows_frame

WIZARD = rows_casewiz.WIZARD
# Points of the New Case page (pixels from the wizard's top-left corner): the second
# entry of the forms list ("Witness Statement"), the Add button and the sheet's OK.
SECOND_FORM, ADD, OK = (86, 220), (333, 182), (993, 609)
ERROR_BOX = "Vistrel - Error"
# The window of the new case (the first untitled case of the run).
NEW_CASE_WINDOW = "Dossek1 - Vistrel 8.1"
# The case window of streets.vqs, its ribbon's Explorer button (pixels from the window's
# top-left corner), the service page's Add button and the sheet's Close (Cancel) button
# (from the wizard's).
# The transfer's progress window, which holds the input while it shows.
PROGRESS = "Processing"
STREETS_WINDOW, EXPLORER, ADD_CASE, CLOSE = "streets.vqs - Vistrel 8.1", (1196, 58), (1034, 215), (1084, 609)


def forms_formset_only(d, keep):
    """The installation's Forms folder holds only the fixtures' formset of two form
    groups, and the user settings show the case wizard."""
    forms = os.path.join(d, "install", "Forms")
    os.remove(os.path.join(forms, "E2E.zkvt"))
    shutil.copy(os.path.join(d, "formsets", "E2EForms.zkvt"), os.path.join(forms, "E2EForms.zkvt"))
    rows_frame.user_settings("[FormsetCustomSettings]\nHideCaseWizard=0\n")(d, keep)


def service_and_ftp(d, keep):
    """The case service's test peer (which also takes check-ins) and the FTP peer, with
    uploads going to its folder "up"."""
    rows_casewiz.inbox_peer(d, keep, more_ops=("CheckInDosSek",), more_settings="FtpUploadFolder=up/\n")
    rows_frame.ftp_server(d, keep)


def rows(cases):
    row, key = cases.row, cases.key
    answer, ended, file_dialog = rows_frame.answer, rows_frame.ended, rows_frame.file_dialog
    dialog, at = rows_casewiz.dialog, rows_casewiz.at
    return [
        # File New beside an open case: the New Case page opens on the only formset's
        # forms with its required form; the witness form is added, OK builds the case,
        # and Save As writes it with both forms in that order.
        row("casewiz_new_case_from_forms", ["streets.vqs"], 0, env=cases.INSTALLED, setup=forms_formset_only,
            actions=[key("ctrl+n"),
                     dialog(WIZARD, [at(SECOND_FORM), at(ADD), at(OK), ("gone",)]),
                     dialog(NEW_CASE_WINDOW, [("key", "ctrl+s")]),
                     file_dialog(rows_frame.FILE_DIALOG, "new.vqs", "save"),
                     rows_frame.wait_file("new.vqs")],
            outputs=[("new.vqs", "case"), ("new.vqs", "scenes:Incident Report,Witness"),
                     ("new.vqs", "case_text:E2EForms.zkvt"), ("streets.vqs", "unchanged")]),
        # A plain start that hides the wizard with no formset to build from: the new case
        # fails with one error box, and the program ends with the start-up failure once
        # it is answered.
        row("startup_new_case_fails_once", [], 166, display=True,
            setup=rows_frame.user_settings("[FormsetCustomSettings]\nHideCaseWizard=1\n"),
            actions=[answer(ERROR_BOX, ["return"], alone=True), ended()],
            outputs=[("log:failed to create an empty document", "log")]),
        # Explorer on the ribbon: the new case's wizard opens on the service page (after
        # the password), whose Add saves the open case, closes its window and uploads it;
        # the wizard closed, the new, empty case stays in its window.
        row("casewiz_explorer_adds_case", ["streets.vqs"], 0, setup=service_and_ftp,
            forbid=[rows_casewiz.WIZARD_PASSWORD, rows_frame.FTP_PASSWORD],
            actions=[dialog(STREETS_WINDOW, [at(EXPLORER)]),
                     dialog(rows_casewiz.CONNECT, [at(rows_casewiz.PASSWORD_FIELD),
                                                   ("type", rows_casewiz.WIZARD_PASSWORD), ("key", "return"),
                                                   ("gone",)]),
                     dialog(WIZARD, [("filled",) + rows_casewiz.FIRST_CASE_BOX, at(ADD_CASE)]),
                     rows_frame.wait_file("ftp/up/streets.vqs"),
                     rows_frame.window("streets.vqs - Vistrel", False), rows_frame.window(PROGRESS, False),
                     dialog(WIZARD, [at(CLOSE), ("gone",)]), rows_frame.window("Dossek1 - Vistrel")],
            outputs=[("ftp/up/streets.vqs", "same_case_as:streets.vqs")]),
    ]
