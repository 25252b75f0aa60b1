"""Rows of the Explorer command's wizard: with the settings hiding the case wizard (one
installed formset),
Explorer still opens it on the service page with the open case waiting to be added;
and Escape closes the wizard after Add, whose button turns itself off."""
import rows_casewiz
import rows_casewiz2
import rows_frame

WIZARD = rows_casewiz.WIZARD


def explorer_add(end):
    """Explorer on streets.vqs' ribbon, the password typed into the connect dialog, Add on
    the service page (the case is uploaded and its window closes), then end closes the
    wizard; the new, empty case stays in its window."""
    dialog, at = rows_casewiz.dialog, rows_casewiz.at
    return [dialog(rows_casewiz2.STREETS_WINDOW, [at(rows_casewiz2.EXPLORER)]),
            dialog(rows_casewiz.CONNECT, [at(rows_casewiz.PASSWORD_FIELD), ("type", rows_casewiz.WIZARD_PASSWORD),
                                          ("key", "return"), ("gone",)]),
            dialog(WIZARD, [("filled",) + rows_casewiz.FIRST_CASE_BOX, at(rows_casewiz2.ADD_CASE)]),
            rows_frame.wait_file("ftp/up/streets.vqs"),
            rows_frame.window("streets.vqs - Vistrel", False),
            # The transfer's progress holds the input until it has gone.
            rows_frame.window(rows_casewiz2.PROGRESS, False),
            dialog(WIZARD, end + [("gone",)]), rows_frame.window("Dossek1 - Vistrel")]




def rows(cases):
    row = cases.row
    forbid = [rows_casewiz.WIZARD_PASSWORD, rows_frame.FTP_PASSWORD]
    uploaded = [("ftp/up/streets.vqs", "same_case_as:streets.vqs")]
    return [
        # One installed formset hides the case wizard by default; Explorer shows it.
        row("casewiz_explorer_with_wizard_hidden", ["streets.vqs"], 0, env=cases.INSTALLED,
            setup=rows_casewiz2.service_and_ftp, forbid=forbid,
            actions=explorer_add([rows_casewiz.at(rows_casewiz2.CLOSE)]), outputs=uploaded),
        # The Add button, focused by the click, turns itself off once the case is added:
        # the focus moves on, so Escape still closes the wizard.
        row("casewiz_explorer_escape_after_add", ["streets.vqs"], 0, setup=rows_casewiz2.service_and_ftp,
            forbid=forbid, actions=explorer_add([("key", "escape")]), outputs=uploaded),
    ]
