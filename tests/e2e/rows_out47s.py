"""Rows of printed forms laid onto host pages: a form naming its host page prints its
rows inside the host's body area, page after page, with the host's own text on each and
the body marker left out (pdftotext, page by page)."""
from rows_print11 import checks_hold, pdf_pages

VEHICLES = ["Vehicle %02d" % i for i in range(1, 25)]


def hosted_pages(path, ctx):
    """Every page carries the host's title above the rows; the rows come once each and in
    order over more than one page; the host's "Body" item never prints."""
    texts = pdf_pages(path)
    whole = "".join(texts)
    rows = [t for t in texts if "Vehicle " in t]
    print("%s: %d pages, %d with rows" % (path, len(texts), len(rows)))
    checks = [
        ("more than one page of rows", len(rows) >= 2),
        ("host title on every page of rows", all(t.count("Hosted log page") == 1 for t in rows)),
        ("title above the rows", all(t.find("Hosted log page") < t.find("Vehicle ") for t in rows)),
        ("rows once each", all(whole.count(v) == 1 for v in VEHICLES)),
        ("rows in order", [v for t in texts for v in VEHICLES if v in t] == VEHICLES),
        ("no body marker", "Body area" not in whole),
    ]
    return checks_hold(path, checks, texts)


def rows(cases):
    return [
        cases.row("createpdf_form_rows_fill_host_body", ["createpdf", "{d}/hosted.vqs", "{d}/hosted.pdf"], 0,
                  outputs=[("hosted.pdf", hosted_pages), ("hosted.vqs", "unchanged")]),
    ]
