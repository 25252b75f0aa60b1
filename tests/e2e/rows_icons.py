"""Rows where a form shows the signal palette: a form holding a light-sequence field opens
with the palette of signal layouts and lamp types on the right of the form (its gradient
background and the yellow lamps of its layout icons on screen, clear of each other); a form without such a field
shows no palette (the screen is read with Pillow)."""

# The yellow lamp of the palette's layout icons (six of them, about 100 pixels each when
# no icon covers another) and the left colour of its background.
LAMP_YELLOW = (0xFF, 0xCC, 0x00)
PALETTE_LEFT = (0xC2, 0xD9, 0xF8)


def rows(cases):
    row = cases.row
    return [
        row("icon_palette_shows_signal_icons", ["{d}/ltseq.vqs"], 0,
            actions=[("idle",), ("wait_colour", PALETTE_LEFT, True, None, 300),
                     ("wait_colour", LAMP_YELLOW, True, None, 250)]),
        row("icon_palette_absent_without_signal_field", ["{d}/form.vqs"], 0,
            actions=[("idle",), ("wait_colour", LAMP_YELLOW, False)]),
    ]
