"""Rows of the case wizard's form preview: choosing a form in the New Case page's forms
list draws that form in the preview beside the lists."""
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
    ] + manager_rows(cases)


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
