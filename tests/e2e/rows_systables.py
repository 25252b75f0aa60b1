"""Rows on the tables file installed with the program: a form combo whose table is a
"^name" system table lists that table's rows, and the row chosen is what the case saves.
The saved case is read back with python3-olefile."""


def rows(cases):
    row, key = cases.row, cases.key
    # surfaces.vqs's combo "Surface" as a fraction of its page.
    surface = (0.3, 0.17)
    save = key("ctrl+s", "file:surfaces.vqs")
    return [
        # The list is the installed "StreetSurface" table: the second entry is chosen.
        row("system_table_feeds_combo", ["surfaces.vqs"], 0,
            actions=[("click", surface, 1, 1, "canvas"), key("down"), key("down"), key("tab", "canvas"), save],
            outputs=[("surfaces.vqs", "case_text:Gravel"), ("surfaces.vqs", "case_text:-Paved")]),
    ]
