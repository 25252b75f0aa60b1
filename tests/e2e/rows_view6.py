"""Rows of a legacy diagram in the case window and of the property bar below it: a
callout drawn from the ribbon's Callout button is saved; a wide divider is chosen from a
street panel's divider menu, one undoable step; a case saved, closed and opened
again keeps its shapes for more editing; text typed into the panel's text field is
stored with the shape; a vehicle unit placed from the symbol pane shows the unit ring
button, which turns it into the truck unit. The saved case is read back with
python3-olefile."""
import rows_dnd
import rows_drawing
import rows_legacyview
import rows_propbar
from rows_frame import FILE_DIALOG, close, file_dialog, window

STREETS_WINDOW, SHEET_WINDOW = "streets.vqs - Vistrel 8.1", "sheet.vqs - Vistrel 8.1"
# The ribbon's Callout button (Home tab, Text group), pixels of the case window.
CALLOUT_BUTTON = (950, 63)
# The symbol pane (pixels of the case window): the Symbols layer tab, the Vehicles group,
# its "Vehicle Unit" leaf, and the first icon of the list below the tree.
SYMBOLS_TAB, VEHICLES, VEHICLE_UNIT = (1454, 187), (1451, 296), (1488, 497)
FIRST_ICON = ("window", 1441, 452)
# A unit's panel: its "Shape:" label, and its ring button (after the two flip buttons).
UNIT_LABEL_BOX = (514, 919, 612, 933)
UNIT_RING_BUTTON = (572, 896)
# A street's panel (pixels of the case window): its "Shape:" label, and its divider button.
STREET_LABEL_BOX = (368, 919, 460, 933)
DIVIDER_BUTTON = (497, 896)
# The rectangle panel's text field (second row, first field), pixels of sheet.vqs' window.
TEXT_FIELD = (86, 927)


def rows(cases):
    row, key, menu, drag = cases.row, cases.key, cases.menu, cases.drag
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    click = rows_drawing.click
    rectangle_tool = menu((0.5, 0.5), ["d", "r"])
    rectangle = [rectangle_tool, drag((0.3, 0.3), (0.6, 0.6))]
    line = [key("alt+l"), drag((0.2, 0.8), (0.8, 0.7))]
    # Reopened: another case opened, the first one's window closed, and the first case
    # opened again from the other's window; later steps act on its new window, once the
    # pointer has entered its drawing (a tool chosen before that would end on entering).
    reopen = [key("ctrl+o"), file_dialog(FILE_DIALOG, "sheet.vqs", "open"), window(SHEET_WINDOW),
              close("streets.vqs"), window("streets.vqs", False),
              ("dialog", SHEET_WINDOW, [("key", "ctrl+o")], False),
              file_dialog(FILE_DIALOG, "streets.vqs", "open"), ("follow", STREETS_WINDOW), ("idle",),
              click((0.95, 0.1)), ("idle",)]
    select = [click((0.0, 0.5)), rows_propbar.in_window(("filled",) + rows_propbar.KIND_LABEL_BOX), ("idle",)]
    sheet_save = key("ctrl+s", "file:sheet.vqs")
    pane_click = rows_dnd.pane_click
    # The vehicle unit double-clicked in the symbol pane and placed at the middle of the
    # sheet: it stays selected and its panel shows the unit's ring button.
    unit = [pane_click(*SYMBOLS_TAB), pane_click(*VEHICLES), pane_click(*VEHICLE_UNIT), click(FIRST_ICON, count=2),
            click((0.5, 0.5), then="canvas"), key("escape"),
            ("dialog", STREETS_WINDOW, [("filled",) + UNIT_LABEL_BOX, ("at",) + UNIT_RING_BUTTON + (1,)], False)]
    # A street drawn left to right through the middle, saved, then selected afresh by a
    # click on it once nothing is selected: its own panel stands.
    street = [key("alt+s"), drag(cases.ACROSS[0], cases.ACROSS[1]), key("escape"), SAVE,
              ("copy_file", "streets.vqs", "first_save.vqs"), click((0.3, 0.1), then="canvas"),
              click((0.3, 0.475), then="canvas"), ("dialog", STREETS_WINDOW, [("filled",) + STREET_LABEL_BOX], False),
              ("idle",)]
    # The divider button's menu: Wide; the street is drawn anew before the next key.
    wide = [("ribbon_click",) + DIVIDER_BUTTON + (["w"], "canvas"), ("idle",)]
    return [
        # A wide divider chosen from the street panel's divider menu changes the saved
        # street; Ctrl+Z takes it back to the bytes saved before.
        row("propbar_street_divider_menu", OPEN, 0, actions=street + wide + [SAVE],
            outputs=[("streets.vqs", "new_layers_from:first_save.vqs")]),
        row("propbar_street_divider_menu_undone", OPEN, 0, actions=street + wide + [key("ctrl+z", "canvas"), SAVE],
            outputs=[("streets.vqs", "same_layers_as:first_save.vqs")]),
        # The ribbon's Callout button, then a drag on the sheet: a callout is saved.
        row("legacy_callout_from_ribbon", OPEN, 0,
            actions=[("ribbon_click",) + CALLOUT_BUTTON + (None,), drag((0.3, 0.3), (0.5, 0.45)), key("escape"), SAVE],
            outputs=[("streets.vqs", "classes:kCallout")]),
        # A rectangle saved, the case closed and opened again: a line drawn in it then is
        # saved beside the rectangle.
        row("legacy_reopened_keeps_edits", OPEN, 0,
            actions=rectangle + [key("escape"), SAVE] + reopen + line + [SAVE],
            outputs=[("streets.vqs", "classes:cfRect,olLn"),
                     ("streets.vqs", rows_legacyview.rectangle_centred((0.45, 0.45)))]),
        # Text typed into the rectangle panel's text field is stored with the rectangle.
        row("propbar_text_typed_in_field", rows_propbar.OPEN, 0,
            actions=select + [rows_propbar.in_window(("at",) + TEXT_FIELD + (1,), ("type", "Skid 12")),
                              ("idle",), sheet_save],
            outputs=[("sheet.vqs", "case_text:Skid 12")]),
        # The unit's ring button turns the vehicle unit into the truck unit (its catalogue
        # path and file are stored with it); Ctrl+Z turns it back.
        row("propbar_unit_ring_flip", OPEN, 0, actions=unit + [SAVE],
            outputs=[("streets.vqs", "case_text:truck_unit"), ("streets.vqs", "case_text:-vehicle_unit")]),
        row("propbar_unit_ring_flip_undone", OPEN, 0, actions=unit + [key("ctrl+z", "canvas"), SAVE],
            outputs=[("streets.vqs", "case_text:vehicle_unit"), ("streets.vqs", "case_text:-truck_unit")]),
    ]

