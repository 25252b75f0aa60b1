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


def forms_formset_only(d, keep):
    """The installation's Forms folder holds only the fixtures' formset of two form
    groups, and the user settings show the case wizard."""
    forms = os.path.join(d, "install", "Forms")
    os.remove(os.path.join(forms, "E2E.zkvt"))
    shutil.copy(os.path.join(d, "formsets", "E2EForms.zkvt"), os.path.join(forms, "E2EForms.zkvt"))
    rows_frame.user_settings("[FormsetCustomSettings]\nHideCaseWizard=0\n")(d, keep)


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
            outputs=[("log:Unknown Error", "log")]),
    ]
