"""A form's diagram view in a PDF made on the command line holds the diagram's picture at
the PDF resolution: rows.vqs's view is 5 to 1, and the picture drawn into it is rendered
at that size (pdfimages lists it), not a sliver."""
import subprocess


def view_picture(path, ctx):
    r = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True)
    sizes = []
    for line in r.stdout.splitlines()[2:]:
        cols = line.split()
        if len(cols) > 4 and cols[2] == "image":
            sizes.append((int(cols[3]), int(cols[4])))
    # The view's picture: wide, at least 100 pixels across, its sides as the view's.
    if any(w >= 100 and 4.5 <= w / h <= 5.5 for w, h in sizes if h > 0):
        return True
    print("FAIL: %s holds the pictures %r, none the 5 to 1 view's" % (path, sizes))
    return False


def rows(cases):
    return [
        cases.row("createpdf_form_diagram_view_drawn", ["createpdf", "{d}/rows.vqs", "{d}/rows.pdf"], 0,
                  outputs=[("rows.pdf", "pdf"), ("rows.pdf", view_picture), ("rows.vqs", "unchanged")]),
    ]
