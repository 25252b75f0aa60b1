"""Rows of the navigator's form menu on a formset master: scenes of another case file
appended after choosing them in the checklist."""
import re
import zlib

from rows_formentry4 import MASTER, archive_texts
from rows_frame import FILE_DIALOG, file_dialog
from rows_nav import window_menu

# The navigator's first form row (pixels of the row's 1600 x 1000 screen); its menu's
# last item is Append Scenebook.
FIRST_FORM = (98, 197)
APPEND_SCENEBOOK = ["up", "return"]
CREATE_GUID = ["up", "up", "up", "return"]
GUID = re.compile(rb"-\x00".join(rb"(?:[0-9A-F]\x00){%d}" % n for n in (8, 4, 4, 4, 12)))


def guids(data):
    """The upper-case GUIDs (UTF-16) a formset file's bytes hold, as they are or inside
    their zlib blocks."""
    found = set(m.group(0) for m in GUID.finditer(data))
    for m in re.finditer(rb"\x78[\x01\x5e\x9c\xda]", data):
        try:
            found |= set(g.group(0) for g in GUID.finditer(zlib.decompressobj().decompress(data[m.start():])))
        except zlib.error:
            pass
    return found


def new_guid(path, ctx):
    """The saved formset holds a GUID its fixture did not."""
    added = guids(open(path, "rb").read()) - guids(ctx["before"].get(path) or b"")
    if not added:
        print("FAIL: %s holds no new GUID" % path)
    return bool(added)


def rows(cases):
    row, key = cases.row, cases.key
    return [
        # Append Scenebook: browse.vqs chosen in the open prompt, every scene checked
        # (Select All, OK): the saved master holds the witness form beside its own.
        row("nav_master_appends_scenebook", [MASTER], 0, env=cases.INSTALLED,
            actions=[window_menu(*FIRST_FORM, APPEND_SCENEBOOK), file_dialog(FILE_DIALOG, "browse.vqs", "open"),
                     ("template_click", "Make Selections", 2435, 5000, 1),
                     ("template_click", "Make Selections", 2435, 1, 1),
                     key("ctrl+s", "file:" + MASTER)],
            outputs=[(MASTER, archive_texts("Witness Statement", "Incident Report"))]),
        # Create GUID on the form shown: the saved master holds a new GUID.
        row("nav_master_form_guid_created", [MASTER], 0, env=cases.INSTALLED,
            actions=[window_menu(*FIRST_FORM, CREATE_GUID), key("ctrl+s", "file:" + MASTER)],
            outputs=[(MASTER, new_guid)]),
    ]
