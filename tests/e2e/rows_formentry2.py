"""Rows where a user steps through a case's validation in its form: F6 in a field runs the
validation, and the bar takes the user to the required item that is empty; what is
typed there is saved in that item. Row buttons add a row from the installed formset and
delete a row whose view shows a diagram after the user said yes (python3-olefile reads
the archives)."""
import collections
import os
import re
import shutil


def rows_formset(d, keep):
    """The fixtures' rows formset installed beside E2E.zkvt."""
    shutil.copy(os.path.join(d, "formsets", "E2ERows.zkvt"), os.path.join(d, "install", "Forms", "E2ERows.zkvt"))



def view_diagram_stored(path, ctx):
    """The case's "Contents" stream names some scene by a GUID twice (the scene and the
    view that shows it): the new occurrence's view has a diagram of its own."""
    import olefile
    from blobs import with_inflated
    if not os.path.isfile(path) or not olefile.isOleFile(path):
        print("FAIL: %s is not a compound file" % path)
        return False
    with olefile.OleFileIO(path) as ole:
        blobs = with_inflated(ole.openstream("Contents").read())
    guid = r"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"
    found = collections.Counter(g for b in blobs for off in (0, 1)
                                for g in re.findall(guid, b[off:].decode("utf-16-le", "replace")))
    if any(n >= 2 for n in found.values()):
        return True
    print("FAIL: %s names no scene of a view by a GUID (%r)" % (path, dict(found)))
    return False


def rows(cases):
    row, key = cases.row, cases.key

    def click(at):
        return ("click", at, 1, 1, None)

    # The row's buttons, as fractions of the form's page.
    add_row, delete_row = (0.625, 0.163), (0.825, 0.163)
    return [
        # "Name" holds "Ann"; the case requires "Badge" below it. F6 while "Name" is
        # edited validates and opens "Badge": the typed value lands there, "Ann" stays.
        # The sheet found is the "Name" box: the click waits until it shows the edit, else
        # F6's edit leaving it looks as the box did before the click.
        row("form_validation_goes_to_required_item", ["required.vqs"], 0,
            actions=[("click", (0.5, 0.5), 1, 1, "canvas"), ("fkey", 6, "canvas"), ("idle",), key("shift+k"), key("i"), key("m"),
                     key("tab"), key("ctrl+s", "file:required.vqs")],
            outputs=[("required.vqs", "case_text:Kim"), ("required.vqs", "case_text:Ann")]),
        # "Add" puts a second "Vehicle" row under the first: the saved case holds it and
        # the copy of the master's diagram that its view shows.
        row("form_row_added_saved", ["rows.vqs"], 0, env=cases.INSTALLED, setup=rows_formset,
            actions=[("click", add_row, 1, 1, "canvas"), key("ctrl+s", "file:rows.vqs")],
            outputs=[("rows.vqs", "case_text:Vehicle[1]"), ("rows.vqs", view_diagram_stored)]),
        # With two rows, "Del" on the first asks before its diagram goes; yes deletes the
        # row and the diagram "Crash sketch" with it.
        row("form_row_deleted_with_diagram", ["rows.vqs"], 0, env=cases.INSTALLED, setup=rows_formset,
            actions=[("click", add_row, 1, 1, "canvas"), click(delete_row), ("answer", "Vistrel", ["alt+y"], False),
                     key("ctrl+s", "file:rows.vqs")],
            outputs=[("rows.vqs", "scenes:/Crash sketch"), ("rows.vqs", "case_text:-Vehicle[1]")]),
    ]
