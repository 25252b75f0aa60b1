"""Rows where a user fills a case's form where it stands: a click on a text item opens
its edit, the typed value goes to the item when Tab leaves it, Ctrl+Z takes it back, and
the saved case holds what stands (python3-olefile reads the archives)."""


def rows(cases):
    row, key = cases.row, cases.key

    def click(at):
        return ("click", at, 1, 1, None)

    typed = [key("shift+k"), key("i"), key("m"), key("tab")]
    return [
        row("form_typed_value_saved", ["form.vqs"], 0,
            actions=[click((0.5, 0.2))] + typed + [key("ctrl+s", "file:form.vqs")],
            outputs=[("form.vqs", "case_text:Kim")]),
        # Ctrl+Z takes the value back off the form (the screen changes), then a typed
        # value is saved in its place.
        row("form_typed_value_undone", ["form.vqs"], 0,
            actions=[click((0.5, 0.2))] + typed + [key("escape"), key("ctrl+z", "canvas"), click((0.5, 0.2)),
                                                  key("shift+j"), key("o"), key("tab"),
                                                  key("ctrl+s", "file:form.vqs")],
            outputs=[("form.vqs", "case_text:Jo"), ("form.vqs", "case_text:-Kim")]),
    ]
