"""Rows of the navigator's saved-view commands: a web diagram's views, listed under it in
the forms panel, renamed, made primary and deleted from their context menu (the saved
case's diagram is read back with python3-olefile); and a photo renamed in the navigator
while it is shown, which its attachment view still saves (Pillow reads the picture)."""
import html
import json
import re

from rows_attach5 import IMAGE_TAB, SAVE_MODIFIED, photo_picture
from rows_frame import FILE_DIALOG, answer, file_dialog, wait_file
from rows_nav import typed, window_menu
from rows_nav3 import PHOTO, PHOTO_RED, RIGHT_OF_NAV
from rows_web10 import ACTIVE_VIEW_RENAMED
from rows_web9 import CAPTURE_AREA, VIEW_TAKEN, VIEWS_TAB, ZOOM_IN
from rows_drawing import click
from rows_webeditor5 import fail
from rows_webeditor7 import stored_svgs

# sceneviews.vqs in the row's 1600 x 1000 screen once two views are captured: the forms
# panel lists the form "Scene Views", its diagram, then the views "View 1" and "View 2".
VIEW_1, VIEW_2 = (98, 345), (98, 419)
# Menu 2583 of a view: Rename..., Make Primary View, Delete View; menu 2589 of the
# primary view: Rename..., Delete View.
# The page's name field over the diagram's top-left corner (blank inside the diagram's
# frame until the field shows the view's name).
NAME_FIELD, NAME_SHOWN = ("window", 300, 150), ("window_dark", 240, 150, 6)
RENAME, MAKE_PRIMARY = ["down", "return"], ["down", "down", "return"]
PRIMARY_DELETE = ["down", "down", "return"]
# Menu 2596 of the only photo: its moves are disabled, Rename... comes first.
RENAME_ATTACHMENT = ["down", "return"]


def views_stored(wanted):
    """The saved diagram's views by name, each with its primary flag, are wanted."""
    def check(path, ctx):
        for text in stored_svgs(path):
            m = re.search(r'<metadata id="korrinViews">([^<]*)</metadata>', text)
            if m:
                views = {v["name"]: bool(v.get("isPrimary")) for v in json.loads(html.unescape(m.group(1)))}
                return True if views == wanted else fail("the stored views are %r" % views)
        return fail(path + " holds no views")
    return check


def rows(cases):
    row = cases.row
    OPEN, SAVE = ["{d}/sceneviews.vqs"], ("key_saves", "ctrl+s", "sceneviews.vqs")
    # Two views captured, zoomed in; the first is the primary one.
    # The pane is rebuilt once the editor has stored them.
    two_views = [click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [CAPTURE_AREA, VIEW_TAKEN] + [ZOOM_IN] * 2 + [CAPTURE_AREA, ("idle",)]
    return [
        # The second view renamed and made primary from its menu in the navigator (a
        # triple click selects the name in the page's field: without a window manager the
        # case window does not take the keyboard back from the menu by itself; the program
        # hears of the field's focus before the keys come).
        row("nav_saved_view_renamed_made_primary", OPEN, 0,
            actions=two_views + [window_menu(*VIEW_2, RENAME), NAME_SHOWN, click(NAME_FIELD, count=3), ("idle",),
                                 ("type_focused", "Lane area", ["return"], "canvas"), ACTIVE_VIEW_RENAMED, ("idle",),
                                 window_menu(*VIEW_2, MAKE_PRIMARY), ("idle",), SAVE],
            outputs=[("sceneviews.vqs", views_stored({"View 1": False, "Lane area": True}))]),
        # The primary view deleted from its menu: the other stays, primary no longer.
        row("nav_saved_view_deleted", OPEN, 0,
            actions=two_views + [window_menu(*VIEW_1, PRIMARY_DELETE), ("idle",), SAVE],
            outputs=[("sceneviews.vqs", views_stored({"View 2": False}))]),
        # The photo on screen renamed from its menu; Save Modified still writes it.
        row("nav_shown_photo_renamed_still_saved", ["browse.vqs"], 0,
            actions=[click(("window",) + PHOTO), ("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV), ("idle",),
                     window_menu(*PHOTO, RENAME_ATTACHMENT), answer("Rename", ["ctrl+a"] + typed("Skid") + ["return"]),
                     click(IMAGE_TAB), SAVE_MODIFIED, file_dialog(FILE_DIALOG, "renamed.jpg", "save"),
                     wait_file("renamed.jpg")],
            outputs=[("renamed.jpg", photo_picture("inputs/photo.jpg"))]),
    ]
