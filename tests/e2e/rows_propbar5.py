"""Rows of the property bar on a street's stripe and on a symbol of a ring: a stripe
picked out of a street drawn in the case window shows its own panel, whose Split toggle
is one undoable step of the street; a north arrow placed from the symbol pane shows the
ring button, which flips it over to the next symbol of its ring, one undoable step. The
saved case is read back with python3-olefile."""
import rows_dnd
import rows_drawing
from rows_propbar4 import in_window

# A point of the sheet on the stripe between the street's two lanes (the street drawn
# left to right through the middle): the first click selects the street, the second the
# stripe under it.
STRIPE = (0.3, 0.5)
# Pixels of the case window (the row's screen is 1600 x 1000): where the stripe panel's
# Split toggle stands once the panel is built, and the ring button of a symbol's panel.
SPLIT_TOGGLE = (230, 895)
SPLIT_CAPTION = (212, 888, 248, 903)
RING_BUTTON = (610, 896)
RING_CAPTION = (585, 889, 640, 903)


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    ACROSS = cases.ACROSS
    click = rows_drawing.click
    pane_click = rows_dnd.pane_click
    street = [key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("escape")]
    first_save = [SAVE, ("copy_file", "streets.vqs", "first_save.vqs")]
    # The Split toggle's caption shows once the stripe's panel stands.
    stripe = [click(STRIPE, then="canvas"), click(STRIPE), in_window(("filled",) + SPLIT_CAPTION)]
    split = [in_window(("at",) + SPLIT_TOGGLE + (1,))]
    undo = [key("ctrl+z", "canvas")]
    # The north arrow from the symbol pane's Orientation group, placed at the middle of
    # the sheet: it stays selected, and its panel shows the ring button.
    arrow = [pane_click(1454, 187), pane_click(1455, 362), pane_click(1466, 379),
             click(("window", 1441, 452), count=2), click((0.5, 0.5), then="canvas"), key("escape")]
    ring = [in_window(("filled",) + RING_CAPTION, ("at",) + RING_BUTTON + (1,))]
    return [
        # Split on the stripe's panel gives it a second pattern in the saved street;
        # Ctrl+Z in the drawing takes it back to the bytes saved before.
        row("propbar_stripe_split", OPEN, 0, actions=street + first_save + stripe + split + [SAVE],
            outputs=[("streets.vqs", "new_layers_from:first_save.vqs")]),
        row("propbar_stripe_split_undone", OPEN, 0, actions=street + first_save + stripe + split + undo + [SAVE],
            outputs=[("streets.vqs", "same_layers_as:first_save.vqs")]),
        # The ring button turns the north arrow into the next symbol of its ring, the east
        # arrow (its catalogue path and file are stored with it); Ctrl+Z turns it back.
        row("propbar_ring_flip", OPEN, 0, actions=arrow + ring + [SAVE],
            outputs=[("streets.vqs", "case_text:east_arrow"), ("streets.vqs", "case_text:-north_arrow")]),
        row("propbar_ring_flip_undone", OPEN, 0, actions=arrow + ring + undo + [SAVE],
            outputs=[("streets.vqs", "case_text:north_arrow"), ("streets.vqs", "case_text:-east_arrow")]),
    ]
