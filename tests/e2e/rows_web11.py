"""Rows of the web diagram editor: the keys go back to the canvas after a pick in a ribbon
box (Ctrl+S saves at once; python3-olefile reads the case back); a view picked in the
Active View box, or drawn and resized on the canvas, is the one exported (Pillow measures
the pictures); a picture dropped on the diagram becomes an attachment of the case."""
from rows_web9 import CAPTURE_AREA, RENAME_VIEW, NAME_FIELD_SHOWN, VIEW_TAKEN, VIEWS_TAB, ZOOM_IN
from rows_frame import file_dialog, wait_file
from rows_web10 import (ACTIVE_VIEW_RENAMED, CAPTURE_SECOND, EXPORT_VIEW, OPEN_CASE, PRIMARY_VIEW_ARROW, dark_height,
                        primary_view_stored, typed_text, view_exported_larger)
from rows_webeditor import click

# The VIEWS tab's Active View box's arrow, Draw View Rectangle and Resize, in the
# 1600 x 1000 screen.
ACTIVE_VIEW_ARROW = (576, 42)
DRAW_VIEW = ("ribbon_click", 262, 42, None)
# The navigator pane, whose attachments panel shows the fixtures' (red) photo once added.
PHOTO_LISTED = ("wait_colour", (200, 40, 40), True, (0, 0, 200, 1000))
RESIZE_VIEW = ("ribbon_click", 762, 63, None)


def resized_view_smaller(path, ctx):
    """The drawn view (a part around the text) shows the text larger than the whole
    diagram; resized to most of the canvas, the view shows it smaller than before."""
    import os
    if not view_exported_larger(os.path.join(ctx["dir"], "view.png"), ctx):
        return False
    drawn, resized = dark_height(os.path.join(ctx["dir"], "view.png")), dark_height(path)
    if not resized or resized > 0.8 * drawn:
        print("FAIL: the text fills %.3f of the drawn view's picture and %.3f of the resized one's" % (drawn, resized))
        return False
    return True


def rows(cases):
    row, key = cases.row, cases.key
    open_case, typed = OPEN_CASE, typed_text(cases)
    return [
        # Right after a pick in the Primary View box, with no click in the canvas, Ctrl+S
        # saves the case with the picked view primary.
        row("webeditor_ctrl_s_after_view_box_pick", open_case, 0,
            actions=typed + [click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [CAPTURE_AREA, VIEW_TAKEN] + [ZOOM_IN] * 2 + [
                     CAPTURE_SECOND, RENAME_VIEW, NAME_FIELD_SHOWN, ("type_focused", "Lane area", ["return"], "canvas"),
                     ACTIVE_VIEW_RENAMED, PRIMARY_VIEW_ARROW, ("idle",), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", primary_view_stored)]),
        # A captured view is the active one; the Active View box's last item (the whole
        # diagram) exports the whole diagram, its first (the view) the view alone: the
        # text comes out larger.
        row("webeditor_active_view_picked", open_case, 0,
            actions=typed + [click(VIEWS_TAB)] + [ZOOM_IN] * 6 + [
                     CAPTURE_AREA, VIEW_TAKEN, ("ribbon_click",) + ACTIVE_VIEW_ARROW + (["down", "return"],), ("idle",),
                     EXPORT_VIEW, file_dialog("Image Export", "whole.png", "save"), wait_file("whole.png"),
                     ("ribbon_click",) + ACTIVE_VIEW_ARROW + (["up", "return"],), ("idle",),
                     EXPORT_VIEW, file_dialog("Image Export", "view.png", "save"), wait_file("view.png")],
            outputs=[("view.png", view_exported_larger)]),
        # Draw View Rectangle: a drag around the text makes the active view, exported
        # larger than the whole diagram; Resize: a drag over most of the canvas makes the
        # view larger, so its export shows the text smaller again.
        row("webeditor_view_drawn_and_resized", open_case, 0,
            actions=typed + [key("ctrl+e"), file_dialog("Image Export", "whole.png", "save"), wait_file("whole.png"),
                             click(VIEWS_TAB), DRAW_VIEW, ("drag_plain", (0.15, 0.15), (0.65, 0.35)), VIEW_TAKEN,
                             EXPORT_VIEW, file_dialog("Image Export", "view.png", "save"), wait_file("view.png"),
                             RESIZE_VIEW, ("drag_plain", (0.02, 0.02), (0.98, 0.98)),
                             EXPORT_VIEW, file_dialog("Image Export", "resized.png", "save"), wait_file("resized.png")],
            outputs=[("resized.png", resized_view_smaller)]),
        # A photo dropped on the diagram is listed among the case's attachments and saved
        # with the case.
        row("webeditor_dropped_picture_attached", open_case, 0,
            actions=[("drop_file", "inputs/photo.jpg", (0.5, 0.5)), PHOTO_LISTED, key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", "attachment:inputs/photo.jpg")]),
    ]
