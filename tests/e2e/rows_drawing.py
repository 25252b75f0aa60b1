"""Rows where a user draws streets and floor plans in the case window: the street kinds
from the sheet's Draw menu, a street's profile, intersections, stripes, a crosswalk
fitted across a street, walls drawn click by click, a closed shape converted to a
structure, and the undo of each step. The saved case is read back with python3-olefile
for the classes it stores."""


def click(at, button=1, count=1, then=None):
    """A click at a point of the sheet (fractions), or at ("window", x, y) pixels of the
    case window, or at each of a list of sheet points in turn; then "canvas" waits until
    the drawing on screen changes (after each click but the first of a list)."""
    return ("click", at, button, count, then)


# The ribbon's Structure button (Home tab, Structure Tools group) in the case window as
# the row's screen (1600 x 1000) lays it out.
STRUCTURE_BUTTON = ("window", 730, 42)


def rows(cases):
    row, key, drag, menu = cases.row, cases.key, cases.drag, cases.menu
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    ACROSS, DOWN = cases.ACROSS, cases.DOWN
    UNDO = key("ctrl+z", "canvas")

    def saved(*classes):
        return [("streets.vqs", "classes:" + ",".join(classes))]

    # The Draw submenu of the sheet's context menu ("d" opens it on its first item).
    def draw_menu(*keys, at=(0.5, 0.5)):
        return menu(at, ["d"] + list(keys))

    street = [key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("escape")]
    # The street's own context menu: Set Profile (its sixth item; "p" also names Paste),
    # Double Arc (the third of its submenu): the axis becomes a chain of arcs.
    arc_profile = [menu((0.5, 0.5), ["down"] * 6 + ["right", "down", "down", "return"])]
    # A crosswalk from the Draw menu dragged across the street (a click on the empty
    # sheet first, so that the right click finds no selected street).
    crosswalk = [click((0.5, 0.15)), draw_menu("w", at=(0.5, 0.15)), drag((0.5, 0.3), (0.5, 0.7))]
    # Walls from the ribbon's Structure button, one click a corner; the click on the
    # first corner closes the plan. The walls tool holds the pointer from its first
    # click on, so the clicks are one step.
    corners = [(0.3, 0.25), (0.7, 0.25), (0.7, 0.75), (0.3, 0.75)]
    walls = [click(STRUCTURE_BUTTON), click(corners + corners[:1], then="canvas")]
    # A closed shape from the Draw menu, one click a corner, ended with a right click (Enter
    # ends it too: rows_drawing2.py).
    polygon = [draw_menu("h"), click(corners, then="canvas"), click(corners[-1], button=3, then="canvas"),
               key("escape")]
    # The polygon's context menu ends with Convert to a Structure.
    convert = [menu((0.3, 0.5), ["up", "return"])]
    return [
        # The other street kinds, chosen from the Draw menu.
        row("draw_curved_street_from_menu", OPEN, 0,
            actions=[draw_menu(*["down"] * 7, "return"), drag((0.2, 0.3), (0.8, 0.7)), SAVE],
            outputs=saved("kStrt")),
        row("draw_closed_street_from_menu", OPEN, 0,
            actions=[draw_menu(*["down"] * 8, "return"), drag((0.3, 0.2), (0.7, 0.8)), SAVE],
            outputs=saved("kStrt")),
        # A straight street bent into a double arc, and the bend undone.
        row("street_profile_double_arc", OPEN, 0, actions=street + arc_profile + [SAVE],
            outputs=saved("kStrt", "olPolyArc")),
        # The double arc made of a straight street still lies straight, so its undo shows
        # nothing new on screen: the saved case tells.
        row("street_profile_double_arc_undone", OPEN, 0, actions=street + arc_profile + [key("ctrl+z"), SAVE],
            outputs=saved("kStrt", "-olPolyArc")),
        # Crossing streets form an intersection: curb returns and the intersection area.
        row("draw_streets_intersection_area", OPEN, 0,
            actions=[key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("alt+s"), drag(DOWN[0], DOWN[1]), SAVE],
            outputs=saved("kStrt", "kCrbRet", "kSCInt")),
        # The drags' screen waits may end on the first street's new look alone, so the
        # second street is waited for where only it shows, and its undo by its going.
        row("draw_streets_intersection_undone", OPEN, 0,
            actions=[key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("alt+s"), drag(DOWN[0], DOWN[1]),
                     ("dark_near", (0.5, 0.27), 70, True), key("escape"), key("ctrl+z"),
                     ("dark_near", (0.5, 0.27), 70, False), SAVE],
            outputs=saved("kStrt", "-kCrbRet")),
        # A traffic stripe (Alt+F), and its undo.
        row("draw_stripe", OPEN, 0, actions=[key("alt+f"), drag((0.2, 0.2), (0.8, 0.2)), SAVE],
            outputs=saved("kFrStrp")),
        row("draw_stripe_undone", OPEN, 0,
            actions=[key("alt+f"), drag((0.2, 0.2), (0.8, 0.2)), key("escape"), UNDO, SAVE],
            outputs=saved("-kFrStrp")),
        # A crosswalk fitted across a street, and its undo.
        row("crosswalk_across_street", OPEN, 0, actions=street + crosswalk + [SAVE],
            outputs=saved("kStrt", "cfCrossWalk")),
        row("crosswalk_across_street_undone", OPEN, 0, actions=street + crosswalk + [key("escape"), UNDO, SAVE],
            outputs=saved("kStrt", "-cfCrossWalk")),
        # Walls drawn from the ribbon, and their undo.
        row("walls_from_ribbon", OPEN, 0, actions=walls + [SAVE], outputs=saved("scStructure", "seWall")),
        row("walls_from_ribbon_undone", OPEN, 0, actions=walls + [key("escape"), UNDO, SAVE],
            outputs=saved("-scStructure", "-seWall")),
        # A closed shape converted to a structure, and the conversion undone.
        row("closed_shape_to_structure", OPEN, 0, actions=polygon + convert + [SAVE],
            outputs=saved("scStructure", "seWall", "-cfPolyg")),
        row("closed_shape_to_structure_undone", OPEN, 0, actions=polygon + convert + [UNDO, SAVE],
            outputs=saved("cfPolyg", "-scStructure")),
    ]
