"""Rows of the options sheet as a user meets it: File, Options opens the sheet on its
Editor page; OK stores what changed in the user settings at once, Cancel leaves them
as they were."""
from rows_frame import answer, backstage, user_settings

# The File column's entries counted from the bottom: Exit, then Options.
OPTIONS = 2
SHEET = "Vistrel Options"


def rows(cases):
    row = cases.row
    quarter_inch = user_settings("[WorldSettings]\nUomUsLinear=2\n")
    return [
        # "U.S. Feet && &Tenths" (Alt+T) and OK: the unit style is stored by the time the
        # sheet closes.
        row("options_unit_style_ok", ["streets.vqs"], 0,
            actions=[backstage(OPTIONS), answer(SHEET, ["alt+t", "return"])],
            outputs=[("user/user.ini", "setting:WorldSettings/UomUsLinear=1")]),
        # "&Gray inactive layers" (Alt+G) unticked with OK.
        row("options_gray_layers_ok", ["streets.vqs"], 0,
            actions=[backstage(OPTIONS), answer(SHEET, ["alt+g", "return"])],
            outputs=[("user/user.ini", "setting:Visual/GrayInactiveLayers=0")]),
        # The same change cancelled: the stored style stays the user's own.
        row("options_unit_style_cancel", ["streets.vqs"], 0, setup=quarter_inch,
            actions=[backstage(OPTIONS), answer(SHEET, ["alt+t", "escape"])],
            outputs=[("user/user.ini", "setting:WorldSettings/UomUsLinear=2")]),
    ]
