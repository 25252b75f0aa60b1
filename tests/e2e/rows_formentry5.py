"""A case's form brings its remembered dynamic rows back: Keep remembers the filled rows
of the table under their group, a value typed into the first row is saved, then Restore
asks before it replaces the rows and fills them from what was remembered. The case has
no formset master to clone new rows from, so its table cannot grow: Restore keeps one
row and fills it with the first remembered one. python3-olefile reads the saved cases:
the copy saved after typing holds the typed value, the case saved after Restore holds
the first remembered value again and not the typed one."""


def rows(cases):
    row, key = cases.row, cases.key

    def click(at):
        return ("click", at, 1, 1, None)

    # remember.vqs: its form "Vehicles" is 10000 x 6000 world units; Keep at (7750, 5000),
    # Restore at (7750, 1000), the first row's item Vehicle[0] ("Van") at (3000, 4000).
    KEEP, RESTORE, FIRST = (0.775, 1 - 5000 / 6000), (0.775, 1 - 1000 / 6000), (0.3, 1 - 4000 / 6000)
    save = key("ctrl+s", "file:remember.vqs")
    return [
        row("form_rows_restored", ["remember.vqs"], 0,
            actions=[click(KEEP), ("answer", "Vistrel", ["alt+y"], False), ("wait_file", "user/Vehicles.xml"),
                     ("idle",), click(FIRST), key("shift+k"), key("i"), key("m"), key("tab", "canvas"), save,
                     ("copy_file", "remember.vqs", "typed.vqs"),
                     click(RESTORE), ("answer", "Vistrel", ["alt+y"], False), ("idle",), save],
            outputs=[("typed.vqs", "case_text:Kim"), ("remember.vqs", "case_text:Van"),
                     ("remember.vqs", "case_text:-Kim")]),
    ]
