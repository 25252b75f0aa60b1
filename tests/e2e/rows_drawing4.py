"""Rows where a user draws a floor plan wall by wall and reads its dimension lines."""
import rows_drawing3

click = rows_drawing3.click
STRUCTURE_BUTTON = rows_drawing3.STRUCTURE_BUTTON
CORNERS = rows_drawing3.CORNERS


def rows(cases):
    row, key = cases.row, cases.key
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    walls = [click(STRUCTURE_BUTTON), click(CORNERS + CORNERS[:1], then="canvas")]
    return [
        row("walls_probe", OPEN, 0, actions=walls + [key("escape"), click((0.5, 0.25), then="canvas"),
                                                     click((0.5, 0.5), then=None), SAVE],
            outputs=[("streets.vqs", "classes:-scStructure")]),
    ]
