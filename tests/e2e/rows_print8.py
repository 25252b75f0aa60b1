"""Rows of a case's printer coming back: Lab picked in the print dialog is saved with the
case; another case is opened, the first case's window closed and the case opened again
from the other case's window, and its next print from the dialog goes to Lab without a printer being chosen."""
import rows_print4
from rows_frame import FILE_DIALOG, backstage, close, file_dialog, window

CASE_WINDOW, OTHER_WINDOW = "rows60.vqs - Vistrel 8.1", "streets.vqs - Vistrel 8.1"


def print_from_dialog(acts, job, browse):
    """File > Print (browse: the preview shown page by page), "Print...", acts in the print
    dialog, then a wait for the server's job."""
    shown = [("dialog", CASE_WINDOW, [rows_print4.NEXT_PAGE, rows_print4.PREV_PAGE_ENABLED], False)] if browse \
        else [("idle",)]
    return [backstage(rows_print4.PRINT_PAGE)] + shown + [
            rows_print4.PRINT_BUTTON, ("dialog", "Print", acts, False),
            ("wait_glob", "cups/spool/d%05d-001" % job)]


def rows(cases):
    return [
        cases.row("print_case_printer_back_after_reopen", ["{d}/rows60.vqs"], 0,
                  setup=cases.print_server, env=cases.PRINTER,
                  actions=print_from_dialog([rows_print4.LAB, rows_print4.PRINT], 1, True) +
                  [cases.key("ctrl+s", "file:rows60.vqs"), cases.key("ctrl+o"),
                   file_dialog(FILE_DIALOG, "streets.vqs", "open"), window(OTHER_WINDOW),
                   close("rows60.vqs"), window("rows60.vqs", False),
                   ("dialog", OTHER_WINDOW, [("key", "ctrl+o")], False),
                   file_dialog(FILE_DIALOG, "rows60.vqs", "open"), ("follow", CASE_WINDOW)] +
                  print_from_dialog([rows_print4.PRINT], 2, False),
                  outputs=[("cups/spool/d00002-001", rows_print4.print_job("Lab", 3, ["Vehicle 01", "Vehicle 60"],
                                                                             job=2)),
                           ("rows60.vqs", rows_print4.case_printer("Lab"))]),
    ]
