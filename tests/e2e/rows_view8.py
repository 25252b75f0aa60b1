"""Rows of pictures. A photograph's image sliders (the IMAGE tab's Modify button): the
photo chosen in the navigator is brightened by clicks on the brightness slider's track,
the picture on screen loses the photo's red for a lighter one, and one Ctrl+Z takes the
whole run of clicks back. Its Rotate and Crop menus turn and cut the picture (Save
Modified writes it; Pillow reads its size). A picture in a legacy diagram, selected,
lists its attributes in the property panel."""
from rows_drawing import click
from rows_attach5 import IMAGE_TAB, SAVE_MODIFIED, picture_beside, red_middle
from rows_frame import FILE_DIALOG, file_dialog, wait_file
from rows_nav3 import PHOTO, PHOTO_RED, RIGHT_OF_NAV

# The IMAGE tab's Modify button and, in the popup it opens, the brightness slider's
# track (pixels of the case window in the row's 1600 x 1000 screen): its middle is 0,
# its right end 100.
MODIFY = ("ribbon_click", 874, 60, None)
# The Crop button's menu: its third item, Replace Current Attachment, starts the Crop
# tool.
CROP_REPLACING = ("ribbon_click", 685, 60, ["down", "down", "down", "return"])
# The Rotate button's menu: its first item turns the picture right by 90 degrees.
ROTATE_RIGHT = ("ribbon_click", 834, 60, ["down", "return"])
BRIGHTNESS_TRACK_Y = 140
# A click on the ribbon's empty right end closes the popup.
CLOSE_POPUP = ("window_click", 1400, 60)
# The part of a slider's track left of its knob.
SLIDER_BLUE = (53, 132, 228)


def turned_photo(source):
    """The saved picture is the attached photo turned a quarter: its width and height
    swapped."""
    return picture_beside(source, lambda a, b: b.size == (a.height, a.width))


def cropped_photo(source):
    """The saved picture is a part of the attached photo: smaller both ways, still red."""
    return picture_beside(source, lambda a, b: b.width < a.width and b.height < a.height and red_middle(b))


# picture.vqs: a legacy diagram whose active layer holds a picture of 20 by 30 pixels
# over the sheet's middle. Selected, its panel lists the picture's attributes: the
# value column's three rows (size in pixels, width, height on the sheet) and the
# panel's kind label (pixels of the case window in the row's 1600 x 1000 screen).
PICTURE = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/picture.vqs"]
PICTURE_TITLE = "picture.vqs - Vistrel 8.1"
ATTRIBUTE_VALUES = [(48, 890, 118, 906), (48, 912, 118, 928), (48, 934, 118, 946)]
PICTURE_KIND_LABEL = (588, 885, 690, 905)


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    show_photo = [click(("window",) + PHOTO), ("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV), ("idle",), click(IMAGE_TAB)]
    # Two clicks on the brightness track right of its middle: the photo brightens.
    brighten = [MODIFY, ("wait_colour", SLIDER_BLUE, True), ("window_click", 1004, BRIGHTNESS_TRACK_Y),
                ("window_click", 1029, BRIGHTNESS_TRACK_Y), ("wait_colour", PHOTO_RED, False, RIGHT_OF_NAV), CLOSE_POPUP, ("idle",)]
    return [
        # A picture clicked on shows its attribute list in the panel below the drawing.
        row("propbar_picture_attributes_listed", PICTURE, 0,
            actions=[click((0.5, 0.5)), ("idle",),
                     ("dialog", PICTURE_TITLE, [("filled",) + box for box in [PICTURE_KIND_LABEL] + ATTRIBUTE_VALUES],
                      False)]),
        row("attachment_photo_brightened", ["browse.vqs"], 0,
            actions=show_photo + brighten + [key("ctrl+s", "file:browse.vqs")],
            outputs=[("browse.vqs", "changed")]),
        # The clicks were one run of the same slider: one undo step takes both back.
        row("attachment_photo_brightened_undone", ["browse.vqs"], 0,
            actions=show_photo + brighten + [key("ctrl+z"), ("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV)]),
        # Rotate, Right 90 degrees, turns the picture (every shape of its layer) a
        # quarter; Save Modified writes it turned.
        row("attachment_photo_rotated", ["browse.vqs"], 0,
            actions=show_photo + [ROTATE_RIGHT, ("idle",), SAVE_MODIFIED, file_dialog(FILE_DIALOG, "turned.jpg", "save"),
                                  wait_file("turned.jpg")],
            outputs=[("turned.jpg", turned_photo("inputs/photo.jpg"))]),
        # Crop, Replace Current Attachment, then a rectangle dragged over the upper left of
        # the picture: the attachment becomes that part alone (Save Modified writes it).
        # The fractions are of the first form's field box shown at the start; both ends
        # lie on the picture, below the metadata strip (a fifth of the view's width high).
        row("attachment_photo_cropped", ["browse.vqs"], 0,
            actions=show_photo + [CROP_REPLACING, drag((0.6, 0.55), (0.95, 0.95)), ("idle",), SAVE_MODIFIED,
                                  file_dialog(FILE_DIALOG, "cropped.jpg", "save"), wait_file("cropped.jpg")],
            outputs=[("cropped.jpg", cropped_photo("inputs/photo.jpg"))]),
    ]
