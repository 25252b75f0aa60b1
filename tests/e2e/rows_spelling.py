"""Rows of the spelling windows: a misspelt word typed into a dialog of the program is
fixed from the spelling dialog that F7 opens."""


def rows(cases):
    street = [cases.key("alt+s"), cases.drag(cases.ACROSS[0], cases.ACROSS[1])]
    return [
        # "gravle" typed at the layer command prompt, F7, Change to "gravel" in the
        # spelling dialog: the corrected surface word redraws the street (a misspelt one
        # would change nothing).
        cases.row("spell_fix_layer_word", cases.OPEN_STREETS, 0,
                  actions=street + [("spell_prompt", "Enter layer command", "gravle"), cases.SAVE_STREETS],
                  outputs=[("streets.vqs", "classes:kStrt")]),
    ]
