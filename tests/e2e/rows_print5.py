"""Rows of a case leaving the program as XML, pictures and printed pages: Save As to a
".xml" name writes the formset's XML (read by xmllint and xml.etree), a save with
[Export] ExportOnSave writes a picture of every diagram and view (read by Pillow), and
the PDF of a case holds every form, output and supplemental page (pdftotext, pdfimages)."""
import glob
import os
import subprocess
import tempfile

from rows_frame import FILE_DIALOG, file_dialog, wait_file, window


def export_on_save(d, keep):
    """[Export] ExportOnSave on, pictures into the row's folder "images"."""
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    os.makedirs(os.path.join(d, "images"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[Export]\nExportOnSave=1\nDefaultFolder=%s\n" % os.path.join(d, "images"))


def pictures(names):
    """The folder holds exactly these PNG pictures, each read by Pillow: 1200 x 1200 (the
    export's default), white paper with dark lines on it."""
    def check(path, ctx):
        from PIL import Image
        got = sorted(os.path.basename(p) for p in glob.glob(os.path.join(path, "*")))
        if got != sorted(names):
            print("FAIL: pictures %r, expected %r" % (got, sorted(names)))
            return False
        for name in names:
            with Image.open(os.path.join(path, name)) as im:
                grey = im.convert("L")
                dark = sum(grey.histogram()[:160])
                if im.format != "PNG" or im.size != (1200, 1200) or grey.getpixel((0, 0)) < 240 or dark == 0:
                    print("FAIL: %s: %s %r, paper %d, %d dark pixels" % (name, im.format, im.size, grey.getpixel((0, 0)),
                                                                        dark))
                    return False
        return True
    return check


def page_text(path, page):
    return subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), "-layout", path, "-"], capture_output=True,
                          text=True).stdout


def in_order(text, words):
    at = 0
    for w in words:
        i = text.find(w, at)
        if i < 0:
            return False
        at = i + len(w)
    return True


def book_pages(path, ctx):
    """The PDF of book.vqs, page by page: the form (its name value), the vehicle log's two
    output pages (title, then each vehicle once and in order), the evidence log of the
    custom list (its name and items), the photo page and the index of the other
    attachments."""
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    pages = int(dict(l.split(":", 1) for l in info.splitlines() if ":" in l).get("Pages", "0"))
    vehicles = ["Vehicle %02d" % i for i in range(1, 31)]
    logs = page_text(path, 2) + page_text(path, 3)
    checks = [("6 pages", pages == 6),
              ("the form", "Jane Roe" in page_text(path, 1)),
              ("the vehicle log", in_order(logs, ["Vehicles at the"] + vehicles) and
               all(logs.count(v) == 1 for v in vehicles) and "Vehicle 26" in page_text(path, 3)),
              ("the evidence log", in_order(page_text(path, 4), ["Weapons", "Knife", "Rope"])),
              ("the photo page", not page_text(path, 5).strip()),
              ("the attachment index", in_order(page_text(path, 6), ["attachment.pdf", "PDF File"]))]
    failed = [what for what, ok in checks if not ok]
    if failed:
        print("FAIL: %s: wrong or missing: %s" % (path, ", ".join(failed)))
    return not failed


def photo_on_page(page):
    """pdfimages finds the attached photo (red) on that page of the PDF (Pillow reads it):
    the picture's middle is red (the photo keeps its proportions inside its frame)."""
    def check(path, ctx):
        from PIL import Image
        with tempfile.TemporaryDirectory() as out:
            subprocess.run(["pdfimages", "-f", str(page), "-l", str(page), "-png", path, os.path.join(out, "p")],
                           check=False)
            colours = []
            for name in sorted(glob.glob(os.path.join(out, "*.png"))):
                with Image.open(name) as im:
                    rgb = im.convert("RGB")
                    colours.append(rgb.getpixel((rgb.width // 2, rgb.height // 2)))
        if not any(r > 150 and g < 90 and b < 90 for r, g, b in colours):
            print("FAIL: %s: page %d holds pictures of colours %r, no red photo" % (path, page, colours))
            return False
        return True
    return check


def rows(cases):
    row = cases.row
    return [
        # Save As with a ".xml" name writes the formset's XML content (UTF-16 read by
        # xmllint and xml.etree: root, metadata, the photo's and the PDF's bytes); the
        # case itself is neither saved nor renamed.
        row("save_as_xml_read_by_another_program", ["{d}/xmlcontent.vqs"], 0,
            actions=[cases.key("ctrl+shift+s"), file_dialog(FILE_DIALOG, "saved.xml", "save"), wait_file("saved.xml"),
                     window("xmlcontent.vqs - Vistrel")],
            outputs=[("saved.xml", "xml_content"), ("xmlcontent.vqs", "unchanged")]),
        # With ExportOnSave on, Ctrl+S writes a picture of each of the two diagrams and of
        # the first diagram's second view into the export folder.
        row("export_on_save_writes_pictures", ["{d}/views.vqs"], 0, setup=export_on_save,
            actions=[("key_saves", "ctrl+s", "views.vqs"), ("wait_glob", "images/views_Diagram 2.png")],
            outputs=[("images", pictures(["views_Diagram 1.png", "views_Diagram 1_North.png",
                                          "views_Diagram 2.png"]))]),
        # The case's PDF holds its form, the output pages of its grown row, and the pages
        # composed from its formset's templates: its custom list, its photo and its
        # other attachments.
        row("createpdf_print_book_every_page", ["createpdf", "{d}/book.vqs", "{d}/book.pdf"], 0,
            outputs=[("book.pdf", book_pages), ("book.vqs", "unchanged")]),
        # The photo page's picture reads the photo's bytes from the case file also in a
        # run without a window.
        row("createpdf_photo_page_shows_photo", ["createpdf", "{d}/book.vqs", "{d}/book.pdf"], 0,
            outputs=[("book.pdf", photo_on_page(5))]),
    ]
