"""Printed pages of forms, continued: a form whose one row is a long rich text prints it
over as many host pages as it needs (pdftotext, page by page); the case manager refills
the case's photo form from the case's images (the saved case printed, pdfimages)."""
from rows_nav3 import MANAGER
from rows_print11 import checks_hold, pdf_pages, photo_form_shows_new_photo
from rows_print5 import in_order

# The case manager's Cancel (from its top-left corner; OK stays disabled while nothing
# changed).
CANCEL = (720, 479)
STATEMENT = ["Statement line %03d." % i for i in range(1, 151)]
CONTINUED = "(continued on next page)"


def statement_pages(path, ctx):
    """Every line of the statement once and in order, over three or more host pages; each
    of them has the host's title, the page header, the form's row header and the page
    footer; every part but the last ends with the continued note, the row footer comes
    once, after the last line."""
    texts = pdf_pages(path)
    hosts = [t for t in texts if "Statement line" in t]
    whole = "".join(hosts)
    checks = [
        ("every line once", all(whole.count(line) == 1 for line in STATEMENT)),
        ("in order", in_order(whole, STATEMENT + ["End of statement"])),
        ("three or more host pages", len(hosts) >= 3),
        ("bands on every page", all(all(w in t for w in ("Merged Row Pages", "Page head", "Statement list",
                                                         "Page foot")) for t in hosts)),
        ("continued note on all but the last", all(CONTINUED in t for t in hosts[:-1]) and
         CONTINUED not in hosts[-1]),
        ("row footer once, at the end", whole.count("End of statement") == 1 and
         "End of statement" in hosts[-1]),
    ]
    return checks_hold(path, checks, texts)


def rows(cases):
    return [
        cases.row("createpdf_rich_text_row_continues_over_host_pages",
                  ["createpdf", "{d}/mergedstory.vqs", "{d}/mergedstory.pdf"], 0,
                  outputs=[("mergedstory.pdf", statement_pages), ("mergedstory.vqs", "unchanged")]),
        # The case holds a photo its photo form does not show yet: closing the case
        # manager, even with Cancel, brings the form up to date.
        cases.row("case_manager_refills_photo_form", ["{d}/photostale.vqs"], 0,
                  actions=[("click", ("window",) + MANAGER, 1, 1, None),
                           ("dialog", "Case Manager", [("at",) + CANCEL + (1,), ("gone",)], False), ("idle",),
                           ("key_saves", "ctrl+s", "photostale.vqs")],
                  outputs=[("photostale.vqs", photo_form_shows_new_photo)]),
    ]
