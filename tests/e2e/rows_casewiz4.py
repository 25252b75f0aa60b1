"""Rows of the case wizard and the case manager: the form chosen in the New Case page's
forms list (or the manager's) drawn in the preview beside the lists, and the Cases on
File page opening a case of the remembered folder, and Explorer on a case never saved."""
import os
import shutil

import rows_casewiz
import rows_casewiz2
import rows_frame

WIZARD = rows_casewiz.WIZARD
# The first entry of the forms list, and the upper part of the preview (pixels from the
# wizard's top-left corner).
FIRST_FORM = (100, 200)
PREVIEW_BOX = (30, 370, 760, 440)
MANAGER_PREVIEW_BOX = (440, 540, 1150, 600)


def rows(cases):
    row = cases.row
    dialog, at = rows_casewiz.dialog, rows_casewiz.at
    return [
        # The installed formset's first form drawn in the preview once chosen; Cancel
        # leaves the new, empty case.
        row("casewiz_form_preview_drawn", [], 0, display=True, env=cases.INSTALLED,
            setup=rows_casewiz2.forms_formset_only,
            actions=[dialog(WIZARD, [at(FIRST_FORM), ("filled",) + PREVIEW_BOX, ("key", "escape"), ("gone",)],
                            alone=True),
                     rows_frame.window(" - Vistrel")]),
    ] + manager_rows(cases) + on_file_rows(cases) + explorer_rows(cases)


ON_FILE_TAB = (166, 24)
# The Explorer button of a form case's ribbon; the New Case page's active formset line.
FORM_CASE_EXPLORER = (286, 58)
NEW_CASE_TAB_BOX = (15, 75, 300, 90)
FIRST_FILE, FIRST_FILE_BOX = (400, 100), (300, 90, 600, 110)


def cases_on_file_folder(d, keep):
    """A folder holding a copy of notes.vqs, remembered as the Cases on File page's
    folder."""
    folder = os.path.join(d, "onfile")
    os.makedirs(folder)
    shutil.copy(os.path.join(d, "notes.vqs"), os.path.join(folder, "notes.vqs"))
    rows_frame.user_settings("[Folders]\nCasesOnFileQuick=onfile\nCasesOnFileFolder=%s\n" % folder)(d, keep)


def on_file_rows(cases):
    dialog, at = rows_casewiz.dialog, rows_casewiz.at
    return [
        # The Cases on File page of the start-up wizard lists the remembered folder's case;
        # choosing it and OK opens it in its window, unchanged.
        cases.row("casewiz_on_file_opens_case", [], 0, display=True, setup=cases_on_file_folder,
                  actions=[dialog(WIZARD, [at(ON_FILE_TAB), ("filled",) + FIRST_FILE_BOX, at(FIRST_FILE),
                                           ("key", "return"), ("gone",)], alone=True),
                           rows_frame.window("notes.vqs - Vistrel")],
                  outputs=[("onfile/notes.vqs", "unchanged"), ("window:notes.vqs - Vistrel", "window")]),
    ]


def explorer_rows(cases):
    dialog, at = rows_casewiz.dialog, rows_casewiz.at
    return [
        # Explorer on a new case never saved: nothing is waiting to be added, so the
        # wizard opens on its New Case page and asks nothing of the service; Cancel
        # leaves the new case in its window.
        cases.row("casewiz_explorer_never_saved_case", ["streets.vqs"], 0, env=cases.INSTALLED,
                  setup=rows_casewiz2.forms_formset_only,
                  actions=[cases.key("ctrl+n"),
                           dialog(WIZARD, [at(rows_casewiz2.OK), ("gone",)]),
                           dialog(rows_casewiz2.NEW_CASE_WINDOW, [at(FORM_CASE_EXPLORER)]),
                           dialog(WIZARD, [("filled",) + NEW_CASE_TAB_BOX, ("key", "escape"), ("gone",)]),
                           rows_frame.window(rows_casewiz2.NEW_CASE_WINDOW)],
                  outputs=[("streets.vqs", "unchanged")]),
    ]


def manager_rows(cases):
    import rows_nav3
    dialog, at = rows_casewiz.dialog, rows_casewiz.at
    return [
        # The case manager (from the quick access bar of a new case of the installed
        # formset) previews the chosen form of the case's formset; Cancel changes nothing.
        cases.row("casewiz_manager_form_preview_drawn", ["streets.vqs"], 0, env=cases.INSTALLED,
                  setup=rows_casewiz2.forms_formset_only,
                  actions=[cases.key("ctrl+n"),
                           dialog(WIZARD, [at(rows_casewiz2.OK), ("gone",)]),
                           dialog(rows_casewiz2.NEW_CASE_WINDOW, [at(rows_nav3.MANAGER)]),
                           dialog("Case Manager", [at(rows_nav3.FIRST_FORM), ("filled",) + MANAGER_PREVIEW_BOX,
                                                   ("key", "escape"), ("gone",)])]),
    ]
