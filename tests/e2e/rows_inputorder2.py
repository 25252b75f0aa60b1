"""Rows of clicks and keys given to the web editor's page while it lags behind (its process
stopped while they come): a click after typed keys, and keys after a click, reach the page
in the order they were made. The saved case's SVG is read back with python3-olefile."""
import xml.etree.ElementTree as ET

from rows_nav import window_menu
from rows_nav52h import NAME_FIELD, NAME_SHOWN, RENAME, VIEW_2, views_stored
from rows_web9 import CAPTURE_AREA, VIEW_TAKEN, VIEWS_TAB, ZOOM_IN
from rows_web10 import ACTIVE_VIEW_RENAMED
from rows_web13 import SVG
from rows_webeditor import DRAW_TAB, click
from rows_webeditor4 import TEXT_BOX_BUTTON
from rows_webeditor7 import fail, stored_svgs


def text_kept(path, ctx):
    """The stored diagram holds the typed text whole."""
    texts = [t.text for text in stored_svgs(path) for t in ET.fromstring(text).iter(SVG + "text")]
    return True if "Skid marks 12" in texts else fail("the stored texts are %r" % texts)


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    open_case = ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/case.vqs"]
    two_views = [click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [CAPTURE_AREA, VIEW_TAKEN] + [ZOOM_IN] * 2 + [CAPTURE_AREA, ("idle",)]
    return [
        # A text typed into a new text box, then a click beside it that ends the edit: the
        # box keeps the whole text.
        row("webeditor_click_after_lagging_typing", open_case, 0,
            actions=[click(DRAW_TAB), click(TEXT_BOX_BUTTON), drag((0.2, 0.2), (0.6, 0.3)), ("idle",),
                     ("page_paused_steps", [("type_focused", "Skid marks 12", ["return"], None), click((0.5, 0.8))]),
                     key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", text_kept)]),
        # The view's name field selected by a triple click and the new name typed right
        # after it: the whole name is replaced.
        row("webeditor_keys_after_lagging_click", ["{d}/sceneviews.vqs"], 0,
            actions=two_views + [window_menu(*VIEW_2, RENAME), NAME_SHOWN,
                                 ("page_paused_steps", [click(NAME_FIELD, count=3),
                                                        ("type_focused", "Lane area", ["return"], None)]),
                                 ACTIVE_VIEW_RENAMED, ("idle",), ("key_saves", "ctrl+s", "sceneviews.vqs")],
            outputs=[("sceneviews.vqs", views_stored({"View 1": True, "Lane area": False}))]),
    ]
