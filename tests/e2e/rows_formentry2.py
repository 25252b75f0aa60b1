"""Rows where a user steps through a case's validation in its form: F6 in a field runs the
validation, and the bar takes the user to the required item that is empty; what is
typed there is saved in that item (python3-olefile reads the archives)."""


def rows(cases):
    row, key = cases.row, cases.key

    def click(at):
        return ("click", at, 1, 1, None)

    return [
        # "Name" holds "Ann"; the case requires "Badge" below it. F6 while "Name" is
        # edited validates and opens "Badge": the typed value lands there, "Ann" stays.
        row("form_validation_goes_to_required_item", ["required.vqs"], 0,
            actions=[click((0.5, 0.5)), ("fkey", 6, "canvas"), key("shift+k"), key("i"), key("m"),
                     key("tab"), key("ctrl+s", "file:required.vqs")],
            outputs=[("required.vqs", "case_text:Kim"), ("required.vqs", "case_text:Ann")]),
    ]
