"""Rows where a form shows the signal palette: a form holding a light-sequence field opens
with the palette of signal layouts and lamp types on the right of the form (its gradient
background and the green lamps of its icons on screen); a form without such a field
shows no palette (the screen is read with Pillow)."""

# The green lamp of the palette's signal icons and the left colour of its background.
LAMP_GREEN = (0x00, 0xFF, 0x00)
PALETTE_LEFT = (0xC2, 0xD9, 0xF8)


def rows(cases):
    row = cases.row
    return [
        row("icon_palette_shows_signal_icons", ["{d}/ltseq.vqs"], 0,
            actions=[("idle",), ("wait_colour", PALETTE_LEFT, True, None, 300),
                     ("wait_colour", LAMP_GREEN, True, None, 100)]),
        row("icon_palette_absent_without_signal_field", ["{d}/form.vqs"], 0,
            actions=[("idle",), ("wait_colour", LAMP_GREEN, False)]),
    ]
