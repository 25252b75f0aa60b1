"""Rows where a user brings symbols from the symbol pane into the diagram: a crosswalk
dragged across a street, a door dragged onto a wall, a symbol double-clicked and then
placed with a click. The saved case is read back with python3-olefile for the classes
it stores."""


def drop(source, at):
    """A left-button drag from ("window", x, y), pixels of the case window (an icon of the
    symbol pane), to a point of the sheet (fractions); waits until the drawing on screen
    changes."""
    return ("drop", source, at)


def click(at, button=1, count=1, then=None):
    return ("click", at, button, count, then)


# The symbol pane's area of the case window (pixels).
PANE = (1400, 125, 1600, 860)


def pane_click(x, y, count=1):
    """A click at pixels of the case window in the symbol pane; waits until the pane
    shows something else (a tab, a group opened, a list filled)."""
    return ("pane_click", (x, y), count, PANE)


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    OPEN, SAVE = cases.OPEN_STREETS, cases.SAVE_STREETS
    ACROSS = cases.ACROSS

    def saved(*classes):
        return [("streets.vqs", "classes:" + ",".join(classes))]

    # The symbol pane as the row's screen (1600 x 1000) lays it out: the layer tabs, the
    # symbol tree's groups and the first icon of the list below it.
    SYMBOLS_TAB = pane_click(1454, 187)
    STREETS_GROUP = pane_click(1443, 412)
    CROSSWALK_LEAF = pane_click(1466, 430)
    STRUCTURES_GROUP = pane_click(1451, 395)
    FIRST_ICON = ("window", 1441, 452)
    DOOR_LEAF = pane_click(1453, 430)
    ORIENTATION_GROUP = pane_click(1455, 362)
    NORTH_ARROW_LEAF = pane_click(1466, 379)
    street = [key("alt+s"), drag(ACROSS[0], ACROSS[1]), key("escape")]
    # Walls from the ribbon's Structure button (Home tab), one click a corner; the click on
    # the first corner closes the plan.
    corners = [(0.3, 0.25), (0.7, 0.25), (0.7, 0.75), (0.3, 0.75)]
    walls = [click(("window", 730, 42)), click(corners + corners[:1], then="canvas")]
    return [
        # A crosswalk dragged from the symbol pane across a street lands on it as a
        # crosswalk (not a symbol made of its outline).
        row("dnd_crosswalk_across_street", OPEN, 0,
            actions=street + [SYMBOLS_TAB, STREETS_GROUP, CROSSWALK_LEAF, drop(FIRST_ICON, (0.5, 0.52)), SAVE],
            outputs=saved("kStrt", "cfCrossWalk", "-kRSymb")),
        # A door dragged from the symbol pane onto a wall goes into the wall.
        row("dnd_door_onto_wall", OPEN, 0,
            actions=[SYMBOLS_TAB] + walls + [key("escape"), STRUCTURES_GROUP, DOOR_LEAF,
                                             drop(FIRST_ICON, (0.7, 0.5)), SAVE],
            outputs=saved("scStructure", "seWall", "seDoor")),
        # A symbol double-clicked in the symbol pane is placed with a click on the sheet,
        # where the click was.
        row("dnd_symbol_double_clicked", OPEN, 0,
            actions=[SYMBOLS_TAB, ORIENTATION_GROUP, NORTH_ARROW_LEAF, click(FIRST_ICON, count=2),
                     click((0.5, 0.5), then="canvas"), ("dark_near", (0.5, 0.5), 30, True), SAVE],
            outputs=saved("kRSymb")),
    ]
