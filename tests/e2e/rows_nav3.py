"""Rows that bring a dimension line into a diagram from the symbol pane, and that move
through a case in the navigator pane: forms, the diagram and a photo shown in turn by
clicks, a form moved up from its menu, and a form added by the case manager. The saved
case is read back with python3-olefile."""
from rows_dnd import drop, pane_click
from rows_drawing import click
from rows_casewiz import at, dialog
import rows_casewiz2
from rows_frame import FILE_DIALOG, answer, backstage, close, ended, file_dialog, wait_file, window
from rows_nav import window_menu
import rows_nav2

# browse.vqs in the row's 1600 x 1000 screen: the forms panel lists "Incident Report",
# "Witness Statement" and "Diagram 1" (74 pixels a row); the attachments panel below
# lists the photo (red, as the fixtures make it).
INCIDENT, WITNESS, DIAGRAM, PHOTO = (98, 197), (98, 271), (98, 345), (98, 470)
PHOTO_RED = (200, 40, 40)
# The window right of the navigator pane, whose attachments panel shows the photo's
# thumbnail too.
RIGHT_OF_NAV = (200, 0, 1600, 1000)
# Menu 113 of a case's form: Move Up, Move Down, Delete.
MOVE_UP = ["down", "return"]
# The quick access bar's Manager button (pixels of the case window), and points of the
# case manager (from its top-left corner): the first entry of its forms list, its Add
# button and OK.
MANAGER = (135, 12)
FIRST_FORM, ADD, OK = (120, 82), (326, 85), (616, 479)
# The backstage's Import page: its "From Mobile Dossek" and "From Dossek XML" entries
# (pixels of the case window).
FROM_MOBILE, FROM_XML = (334, 99), (324, 154)


def shows(row_at):
    """A click on a navigator row; waits until the drawing on screen changes."""
    return click(("window",) + row_at, then="canvas")


def rows(cases):
    row = cases.row
    SAVE = cases.key("ctrl+s", "file:browse.vqs")
    # The symbol pane (row's screen): the Symbols layer tab, the Structures group and its
    # first leaf, "Dimension Line", whose icon heads the list below the tree.
    symbols_tab, structures, dimension_leaf = pane_click(1454, 187), pane_click(1451, 395), pane_click(1466, 412)
    first_icon = ("window", 1441, 452)
    return [
        # A dimension line dragged from the symbol pane lands in the diagram as a line.
        row("dnd_dimension_line_dropped", cases.OPEN_STREETS, 0,
            actions=[symbols_tab, structures, dimension_leaf, drop(first_icon, (0.5, 0.5)), cases.SAVE_STREETS],
            outputs=[("streets.vqs", "classes:kLnWrap,-kRSymb")]),
        # The photo dragged from the attachments panel onto the shown diagram: an
        # attachment icon linked to it lands where it was dropped.
        row("nav_attachment_dragged_onto_diagram", ["browse.vqs"], 0,
            actions=[shows(DIAGRAM), drop(("window",) + PHOTO, (0.5, 0.5)), SAVE],
            outputs=[("browse.vqs", "classes:kLinkSymb")]),
        # The diagram, a form, the photo and the other form shown in turn; looking
        # changes nothing in the case.
        row("nav_browse_forms_diagram_photo", ["browse.vqs"], 0,
            actions=[shows(DIAGRAM), shows(WITNESS), click(("window",) + PHOTO), ("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV),
                     click(("window",) + INCIDENT), ("wait_colour", PHOTO_RED, False, RIGHT_OF_NAV)],
            outputs=[("browse.vqs", "unchanged")]),
        # The second form moved up from its menu (the diagram shown first): the saved
        # case stores it first.
        row("nav_form_moved_up", ["browse.vqs"], 0,
            actions=[shows(DIAGRAM), window_menu(*WITNESS, MOVE_UP), SAVE],
            outputs=[("browse.vqs", "scenes:Witness Statement,Incident Report,Diagram 1")]),
        # A new case of the wizard's required form alone; the case manager, from the
        # quick access bar, adds the witness form; Save As writes both in that order.
        row("nav_manager_adds_form", ["streets.vqs"], 0, env=cases.INSTALLED, setup=rows_casewiz2.forms_formset_only,
            actions=[cases.key("ctrl+n"),
                     dialog(rows_casewiz2.WIZARD, [at(rows_casewiz2.OK), ("gone",)]),
                     dialog(rows_casewiz2.NEW_CASE_WINDOW, [at(MANAGER)]),
                     dialog("Case Manager", [at(FIRST_FORM), ("key", "down", True), at(ADD), at(OK), ("gone",)]),
                     dialog(rows_casewiz2.NEW_CASE_WINDOW, [("key", "ctrl+s")]),
                     file_dialog(FILE_DIALOG, "new.vqs", "save"), wait_file("new.vqs")],
            outputs=[("new.vqs", "case"), ("new.vqs", "scenes:Incident Report,Witness"),
                     ("streets.vqs", "unchanged")]),
        # A mobile case archive imported from the backstage (its entry chosen again after
        # the case XML one: each click waits for the page to change and settle) opens as
        # a new case in a window of its own; its XML names no forms, so no case wizard is
        # offered for the sceneless case. Closing both cases ends the program.
        row("nav_import_mobile_archive", cases.OPEN_STREETS, 0, env=cases.INSTALLED, setup=rows_nav2.mobile_folder,
            actions=[backstage(rows_nav2.IMPORT),
                     dialog(rows_casewiz2.STREETS_WINDOW, [at(FROM_XML), at(FROM_MOBILE), at(rows_nav2.IMPORT_BUTTON[1:])]),
                     file_dialog("Import File", "case.vqsm", "open"),
                     window("Dossek1 - Vistrel"), close("Dossek1"), close("streets.vqs"), ended()],
            outputs=[("window:Dossek1 - Vistrel", "window"), ("streets.vqs", "unchanged")]),
    ]
