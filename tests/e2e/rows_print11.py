"""Rows of forms laid out from other data: the PDF of merged.vqs lays the rows of
consecutive forms naming one host page onto one series of host pages, with the forms'
headers and footers around them (pdftotext, page by page); a photo added in the case
window fills the case's photo form (the saved case printed, pdfimages)."""
import os
import subprocess

from rows_print5 import in_order, page_text

CREW = ["Crew %02d" % i for i in range(1, 13)]
CARGO = ["Cargo %02d" % i for i in range(1, 6)]
TOW = ["Tow %02d" % i for i in range(1, 4)]


def pdf_pages(path):
    """The text of each page of the PDF (pdfinfo counts them, pdftotext reads each)."""
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    count = int(dict(l.split(":", 1) for l in info.splitlines() if ":" in l).get("Pages", "0"))
    return [page_text(path, p) for p in range(1, count + 1)]


def checks_hold(path, checks, texts):
    """True when every (what, ok) check holds; else the failed ones and every page."""
    failed = [what for what, ok in checks if not ok]
    if failed:
        print("FAIL: %s (%d pages): wrong or missing: %s" % (path, len(texts), ", ".join(failed)))
        for n, t in enumerate(texts, 1):
            print("--- page %d\n%s" % (n, t.strip()))
    return not failed


def merged_pages(path, ctx):
    """Every row once and in form order; each host page has its title, one page header
    and one page footer; a form's rows go on under the rows of the form before it on the
    same page; a form after an unrelated page starts a series of its own."""
    texts = pdf_pages(path)
    whole = "".join(texts)
    hosts = [t for t in texts if "Merged Row Pages" in t]
    rows = CREW + CARGO + TOW
    checks = [
        ("rows once each", all(whole.count(r) == 1 for r in rows)),
        ("form order", in_order(whole, ["Crew list"] + CREW + ["End of crew", "Cargo list"] + CARGO +
                                ["End of cargo", "Jane Roe", "Towing list"] + TOW + ["End of towing"])),
        ("every row on a host page", all(any(r in t for t in hosts) for r in rows)),
        ("one page header and footer a host page",
         all(t.count("Page head") == 1 and t.count("Page foot") == 1 for t in hosts)),
        ("crew over two pages with its header on each",
         sum(1 for t in hosts if "Crew 0" in t or "Crew 1" in t) >= 2 and
         all("Crew list" in t for t in hosts if "Crew 0" in t or "Crew 1" in t)),
        ("cargo below crew", any("End of crew" in t and "Cargo 01" in t for t in hosts)),
        ("towing apart", all("Cargo" not in t and "Crew" not in t for t in hosts if "Tow 01" in t)),
    ]
    return checks_hold(path, checks, texts)


def rows(cases):
    return photo_rows(cases) + [
        # Crew and Cargo name the host "Row Host" one after the other: their rows share
        # host pages; Towing, after the page "Incident Report", starts its own.
        cases.row("createpdf_merged_rows_share_host_pages", ["createpdf", "{d}/merged.vqs", "{d}/merged.pdf"], 0,
                  outputs=[("merged.pdf", merged_pages), ("merged.vqs", "unchanged")]),
    ]


def photo_form_shows_new_photo(path, ctx):
    """The saved case printed by the program: its photo form holds the photo added in the
    window (pdfimages finds a red picture in the PDF; the case had no image before)."""
    import glob
    import tempfile
    from PIL import Image
    pdf = path + ".pdf"
    r = ctx["run"](["createpdf", path, pdf])
    if r.returncode != 0 or not os.path.isfile(pdf):
        print("FAIL: createpdf of %s: status %d" % (path, r.returncode))
        return False
    with tempfile.TemporaryDirectory() as out:
        subprocess.run(["pdfimages", "-png", pdf, os.path.join(out, "p")], check=False)
        colours = []
        for name in sorted(glob.glob(os.path.join(out, "*.png"))):
            with Image.open(name) as im:
                rgb = im.convert("RGB")
                colours.append(rgb.getpixel((rgb.width // 2, rgb.height // 2)))
    os.remove(pdf)
    if not any(r > 150 and g < 90 and b < 90 for r, g, b in colours):
        print("FAIL: %s prints pictures of colours %r, no red photo" % (path, colours))
        return False
    return True


def evidence_photo(d, keep):
    """The fixtures' photo in the row's evidence folder, where the Attachment command's
    dialog opens."""
    from rows_nav2 import evidence_file
    with open(os.path.join(d, "inputs", "photo.jpg"), "rb") as f:
        evidence_file("photo.jpg", f.read())(d, keep)


def photo_rows(cases):
    from rows_nav2 import ATTACHMENT_BUTTON
    from rows_drawing import click
    from rows_frame import file_dialog
    return [
        # A photo added with the Attachment command lands on the case's photo form.
        cases.row("photo_added_fills_photo_form", ["{d}/photos.vqs"], 0, setup=evidence_photo,
                  actions=[click(ATTACHMENT_BUTTON), file_dialog("Add Attachments", "photo.jpg", "open"), ("idle",),
                           ("key_saves", "ctrl+s", "photos.vqs")],
                  outputs=[("photos.vqs", photo_form_shows_new_photo)]),
    ]
