"""Rows of spelling where a case's form is filled in: a misspelt word typed into a form
field is fixed from the spelling dialog that F7 opens there, and the field keeps the
correction (python3-olefile reads the saved archives)."""


def rows(cases):
    row, key = cases.row, cases.key
    return [
        # "gravle" typed into the Name field, F7, Change to the first suggestion; the
        # field is still being edited when the dialog closes, so Tab writes "gravel".
        row("form_field_spelling_fixed", ["form.vqs"], 0,
            actions=[("click", (0.5, 0.2), 1, 1, None), ("spell_field", "gravle"), key("tab"),
                     key("ctrl+s", "file:form.vqs")],
            outputs=[("form.vqs", "case_text:gravel"), ("form.vqs", "case_text:-gravle")]),
    ]
