"""Rows of link symbols on printed diagrams: a symbol that names a photo prints the photo's
exhibit label, not the text it was saved with (pdftotext of the diagram's page)."""
import subprocess


def diagram_page_shows_label(path, ctx):
    """linklabel.vqs names the second of its two photos: the diagram's page (the first)
    shows "2" and no longer the saved text."""
    text = subprocess.run(["pdftotext", "-layout", "-f", "1", "-l", "1", path, "-"],
                          capture_output=True, text=True).stdout
    ok = "2" in text.split() and "stale" not in text
    if not ok:
        print("FAIL: %s: the diagram's page reads %r" % (path, text))
    return ok


def rows(cases):
    return [
        cases.row("createpdf_link_symbol_label", ["createpdf", "{d}/linklabel.vqs", "{d}/out.pdf"], 0,
                  outputs=[("out.pdf", diagram_page_shows_label), ("linklabel.vqs", "unchanged")]),
    ]
