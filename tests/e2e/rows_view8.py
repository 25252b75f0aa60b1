"""Rows of a photograph's image sliders (the IMAGE tab's Modify button): the photo
chosen in the navigator is brightened by clicks on the brightness slider's track, the
picture on screen loses the photo's red for a lighter one, and one Ctrl+Z takes the
whole run of clicks back."""
from rows_drawing import click
from rows_attach5 import IMAGE_TAB
from rows_nav3 import PHOTO, PHOTO_RED

# The IMAGE tab's Modify button and, in the popup it opens, the brightness slider's
# track (pixels of the case window in the row's 1600 x 1000 screen): its middle is 0,
# its right end 100.
MODIFY = ("ribbon_click", 830, 60, None)
BRIGHTNESS_TRACK_Y = 140
# A click on the ribbon's empty right end closes the popup.
CLOSE_POPUP = ("window_click", 1400, 60)
# The part of a slider's track left of its knob.
SLIDER_BLUE = (53, 132, 228)


def rows(cases):
    row, key = cases.row, cases.key
    show_photo = [click(("window",) + PHOTO), ("wait_colour", PHOTO_RED, True), ("idle",), click(IMAGE_TAB)]
    # Two clicks on the brightness track right of its middle: the photo brightens.
    brighten = [MODIFY, ("wait_colour", SLIDER_BLUE, True), ("window_click", 960, BRIGHTNESS_TRACK_Y),
                ("window_click", 985, BRIGHTNESS_TRACK_Y), ("wait_colour", PHOTO_RED, False), CLOSE_POPUP, ("idle",)]
    return [
        row("attachment_photo_brightened", ["browse.vqs"], 0,
            actions=show_photo + brighten + [key("ctrl+s", "file:browse.vqs")],
            outputs=[("browse.vqs", "changed")]),
        # The clicks were one run of the same slider: one undo step takes both back.
        row("attachment_photo_brightened_undone", ["browse.vqs"], 0,
            actions=show_photo + brighten + [key("ctrl+z"), ("wait_colour", PHOTO_RED, True)]),
    ]
