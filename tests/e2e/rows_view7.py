"""Rows of a legacy diagram in the case window that look at the screen while the left
button is still held: the rectangle tool's rubber band, the outline of a rectangle being
moved, the selection band, and the drawing scrolling by itself while the pointer stays
past the window's left edge. After the release the saved case is read back with
python3-olefile. Also: text typed into the property panel's text field is one undo
step that Ctrl+Z in the drawing takes back whole."""
import rows_drawing
import rows_drawing3
import rows_legacyview
import rows_propbar
import rows_view6

# The case window's left edge, left of the editing window (pixels of the case window).
PAST_LEFT_EDGE = ("window", 2, 500)


def rectangle_left_of(x):
    """The saved case holds a rectangle whose centre lies left of a point of the sheet
    (fraction x): it reached past where the pointer was let go while the picture
    scrolled."""
    def check(path, ctx):
        want = rows_drawing3.world((x, 0))[0]
        found = rows_legacyview.rectangle_centres(path)
        print("rectangles centred at %r, wanted left of %r" % (found, want))
        return any(c[0] < want for c in found) or rows_drawing3.bad("no rectangle is centred left of %r" % want)
    return check


def held(start, end, *checks):
    return ("drag_hold", start, end, list(checks))


def rows(cases):
    row, key, menu, drag = cases.row, cases.key, cases.menu, cases.drag
    click = rows_drawing.click
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    rectangle_tool = menu((0.5, 0.5), ["d", "r"])
    rectangle = [rectangle_tool, drag((0.3, 0.3), (0.6, 0.6))]
    sheet_save = key("ctrl+s", "file:sheet.vqs")
    sheet_first_save = [sheet_save, ("copy_file", "sheet.vqs", "first_save.vqs")]
    panel_select = [click((0.0, 0.5)), rows_propbar.in_window(("filled",) + rows_propbar.KIND_LABEL_BOX), ("idle",)]
    return [
        # The rectangle tool's band follows the pointer: its right and bottom sides stand
        # before the release; the rectangle is saved where the band was.
        row("legacy_rectangle_band_while_held", OPEN, 0,
            actions=[rectangle_tool,
                     held((0.3, 0.3), (0.6, 0.6), ("dark", (0.6, 0.45), 4), ("dark", (0.45, 0.6), 4)), SAVE],
            outputs=[("streets.vqs", rows_legacyview.rectangle_centred((0.45, 0.45)))]),
        # A rectangle picked by its left side and moved a tenth of the sheet left and down
        # shows its outline at the new place while the button is held; after the
        # release nothing is left where its left side was.
        row("legacy_move_outline_while_held", OPEN, 0,
            actions=rectangle + [key("escape"),
                                 held((0.3, 0.36), (0.2, 0.46), ("dark", (0.2, 0.55), 4), ("dark", (0.35, 0.7), 4)),
                                 ("dark_near", (0.3, 0.33), 4, False), SAVE],
            outputs=[("streets.vqs", rows_legacyview.rectangle_centred((0.35, 0.55)))]),
        # With nothing selected, the selection pointer dragged from empty sheet around
        # the rectangle shows its band; the release selects the rectangle.
        row("legacy_selection_band_while_held", OPEN, 0,
            actions=rectangle + [key("escape"), click((0.9, 0.1), then="canvas"), held((0.2, 0.2), (0.7, 0.7), ("dark", (0.7, 0.45), 4),
                                                     ("dark", (0.45, 0.7), 4))]),
        # With the pointer held past the editing window's left edge the drawing scrolls
        # by itself (the sheet's left side moves 200 px right); the rectangle then
        # reaches further left than the pointer's place alone would take it.
        row("legacy_drag_past_left_edge_scrolls", OPEN, 0,
            actions=[rectangle_tool, held((0.3, 0.3), PAST_LEFT_EDGE, ("scrolls", 200)), SAVE],
            outputs=[("streets.vqs", rectangle_left_of(0.0))]),
        # Text typed into the rectangle panel's text field and committed with Return
        # (the drawing has the keys again) is saved with it, and one Ctrl+Z takes it back
        # whole: the saved rectangle is as before the typing.
        row("propbar_text_typed_undone", rows_propbar.OPEN, 0,
            actions=sheet_first_save + panel_select + [
                rows_propbar.in_window(("at",) + rows_view6.TEXT_FIELD + (1,), ("type", "Skid 12"), ("key", "return")),
                ("idle",), sheet_save, ("copy_file", "sheet.vqs", "typed.vqs"), key("ctrl+z", "canvas"), sheet_save],
            outputs=[("typed.vqs", "case_text:Skid 12"), ("sheet.vqs", "same_layers_as:first_save.vqs"),
                     ("sheet.vqs", "case_text:-Skid")]),
    ]
