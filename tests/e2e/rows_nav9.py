"""Rows of the navigator in symbol mode: a case (or formset master) whose first scene is a
symbol drawing lists its symbols alone, each under its icon, and their menu renames,
clones, deletes, reorders them and makes, copies and pastes their icons. The saved file
is read back with python3-olefile (scene names in order) and Pillow (the icons)."""
import io
import re
import struct

from blobs import case_blobs, file_blobs
from rows_frame import SAVE_QUESTION, answer, close, ended
from rows_nav import typed, window_menu

# The symbols panel fills the navigator, each icon centred above its name: the icons of its
# first and second items (pixels of the case window in the row's 1600 x 1000 screen).
FIRST_SYMBOL, SECOND_SYMBOL = (92, 158), (92, 215)
# Menu 2581: Rename..., Position (Move Up, Move Down, Move to Top, Move to Bottom), Delete,
# Clone, Icon (Make from Symbol, Copy to Clipboard, Paste from Clipboard), Append Scenebook.
RENAME, DELETE, CLONE = ["down", "return"], ["down"] * 3 + ["return"], ["down"] * 4 + ["return"]
POSITION, ICON = ["down"] * 2 + ["right"], ["down"] * 5 + ["right"]
MOVE_TO_TOP = POSITION + ["down", "down", "return"]
MAKE_ICON, COPY_ICON, PASTE_ICON = ICON + ["return"], ICON + ["down", "return"], ICON + ["down", "down", "return"]
MASTER = "formsets/E2ESymbols.zkvt"
DIB_HEADER = struct.pack("<iii", 40, 56, 32)  # a symbol icon's header: 56 x 32 pixels
RED, GREEN = "red", "green"


def fail(msg):
    print("FAIL: " + msg)
    return False


def icon_colours(path):
    """The colour in the middle of each 56 x 32 icon the saved case holds."""
    from PIL import Image
    colours = []
    for blob in case_blobs(path):
        for m in re.finditer(re.escape(DIB_HEADER), blob):
            dib = blob[m.start():]
            bits, used = struct.unpack_from("<H", dib, 14)[0], struct.unpack_from("<I", dib, 32)[0]
            offset = 14 + 40 + 4 * (used or (1 << bits if bits <= 8 else 0))
            try:
                im = Image.open(io.BytesIO(b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, offset) + dib))
                r, g, b = im.convert("RGB").getpixel((28, 16))
            except (OSError, struct.error):
                continue
            colours.append(RED if r > 150 and g < 90 and b < 90 else GREEN if g > 150 and r < 90 and b < 90 else
                           "(%d, %d, %d)" % (r, g, b))
    return colours


def icons(*wanted):
    """The saved case holds exactly these icons (middle colours, any order)."""
    def check(path, ctx):
        got = icon_colours(path)
        return True if sorted(got) == sorted(wanted) else fail("%s holds the icons %r, expected %r" % (path, got, wanted))
    return check


def master_order(*names):
    """The saved formset master holds the scene names, first found in this order."""
    def check(path, ctx):
        data = b"".join(file_blobs(path))
        at = [data.find(n.encode("utf-16-le")) for n in names]
        return True if -1 not in at and at == sorted(at) else fail("%s: names %r at %r" % (path, names, at))
    return check


def rows(cases):
    row = cases.row
    OPEN, SAVE = ["{d}/symbols.vqs"], ("key_saves", "ctrl+s", "symbols.vqs")
    save_on_close = [close("symbols.vqs"), answer(SAVE_QUESTION, ["alt+y"]), ended()]
    return [
        # Rename... (40034) on the first symbol: the saved case stores the new name.
        row("nav_symbol_renamed", OPEN, 0,
            actions=[window_menu(*FIRST_SYMBOL, RENAME), answer("Rename", ["ctrl+a"] + typed("Pylon") + ["return"]),
                     SAVE],
            outputs=[("symbols.vqs", "scenes:Pylon,Barrier/Cone")]),
        # Clone (40038) of the second symbol, then Delete (40037) of the first: the frame
        # shows the neighbour first, and the case keeps the other two.
        row("nav_symbol_cloned_and_deleted", OPEN, 0,
            actions=[window_menu(*SECOND_SYMBOL, CLONE), window_menu(*FIRST_SYMBOL, DELETE), SAVE],
            outputs=[("symbols.vqs", "scenes:Barrier,Barrier 2/Cone")]),
        # Make from Symbol (40039) marks the case changed (closing asks to save) and the
        # saved case holds both symbols' icons.
        row("nav_symbol_icon_made", OPEN, 0,
            actions=[window_menu(*FIRST_SYMBOL, MAKE_ICON)] + save_on_close,
            outputs=[("symbols.vqs", icons(RED, GREEN))]),
        # The first symbol's icon copied (40043) and pasted (40044) onto the second: both
        # icons are the red box.
        row("nav_symbol_icon_copied_and_pasted", OPEN, 0,
            actions=[window_menu(*FIRST_SYMBOL, COPY_ICON), window_menu(*SECOND_SYMBOL, PASTE_ICON)] + save_on_close,
            outputs=[("symbols.vqs", icons(RED, RED))]),
        # In a formset master the Position commands move symbols: Move to Top (40041) on
        # the second puts it first.
        row("nav_symbol_moved_to_top", [MASTER], 0, env=cases.INSTALLED,
            actions=[window_menu(*SECOND_SYMBOL, MOVE_TO_TOP), ("key_saves", "ctrl+s", MASTER)],
            outputs=[(MASTER, master_order("Barrier", "Cone"))]),
    ]
