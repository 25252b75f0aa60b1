"""Rows where a form shows a case diagram in form entry: the form's view item asks the
rasterizer for the diagram's picture and the form-entry window polls for the answer until
the picture shows in place of the spinner (the screen is read with Pillow)."""
from rows_webeditor import click

# scenegreen.vqs in the row's 1600 x 1000 screen: the case opens on its diagram; the
# forms panel lists the form "Scene Views" first. Shown across the window's width, the
# form's view item "Diagram" lies in this box of the case window (left, top, right,
# bottom), below where the web editor showed the diagram.
SCENE_VIEWS = ("window", 98, 197)
VIEW_ITEM = (740, 625, 1130, 715)
DIAGRAM_GREEN = (0x20, 0xC0, 0x40)


def rows(cases):
    row, key = cases.row, cases.key
    return [
        # The form "Scene Views" shows the case's diagram (a green block along the top of a frame) in its
        # view item: the rendered picture replaces the spinner (without the window's
        # polling the spinner turns into the failure symbol after 30 seconds instead).
        # The form opens editing its first field, the view item's caption over the
        # picture: Escape ends the edit.
        row("formentry_diagram_view_shows_rendered_picture", ["{d}/scenegreen.vqs"], 0,
            actions=[click(SCENE_VIEWS), ("idle",), key("escape"),
                     ("wait_colour", DIAGRAM_GREEN, True, VIEW_ITEM, 150)]),
    ]
