"""Rows of printing from the case window, against a private print server (queues Office,
the default, and Lab): the backstage's Print page previews the case page by page; its
"Print..." button opens the toolkit's print dialog, where a printer, a page range and
copies are chosen. The server keeps each job's document and attributes in its spool:
pdfinfo and pdftotext read the document, the attributes are read from the job's
control file (an IPP message)."""
import os
import struct
import subprocess

from rows_frame import backstage, file_dialog, wait_file
from rows_interchange3 import FAKE_PATH, fake_program
from rows_nav3 import RIGHT_OF_NAV  # the navigator shows the photo's thumbnail too

PRINT_PAGE = 4  # the backstage entry, counted from the bottom
# The preview's bar (1600 x 1000 screen): Next Page, and where Prev Page's caption turns
# black once there is a page before.
NEXT_PAGE = ("at", 557, 14, 1)
PREV_PAGE_ENABLED = ("filled", 610, 6, 690, 22)
PRINT_BUTTON = ("window_click", 282, 74)  # the sidebar's "Print..."
# The toolkit's print dialog, from its top-left corner: the printer list's second row
# (Lab), the "Pages:" choice and its field, the copies field, the Print button.
LAB, PAGES, COPIES, PRINT = (("at", 58, 109, 1), ("at", 35, 426, 1),
                                    ("at", 473, 370, 1), ("at", 576, 486, 1))


def ipp_attributes(path):
    """name -> list of values of an IPP message (a job's control file); integers as int,
    the rest as text."""
    data = open(path, "rb").read()
    at, found, name = 8, {}, None
    while at < len(data):
        tag = data[at]
        at += 1
        if tag < 0x10:  # a group's start, or the end
            if tag == 0x03:
                break
            continue
        n = struct.unpack(">H", data[at:at + 2])[0]
        if n:
            name = data[at + 2:at + 2 + n].decode("utf-8", "replace")
        at += 2 + n
        m = struct.unpack(">H", data[at:at + 2])[0]
        value = data[at + 2:at + 2 + m]
        at += 2 + m
        found.setdefault(name, []).append(struct.unpack(">i", value)[0] if tag in (0x21, 0x23) and m == 4
                                          else value.decode("utf-8", "replace"))
    return found


def print_job(queue, pages, words, copies=1, absent=(), job=1):
    """The job (1 unless told) went to queue with copies copies; its document has pages pages and shows the
    words in order (pdftotext), and none of the absent ones."""
    def check(path, ctx):
        spool = os.path.join(ctx["dir"], "cups", "spool")
        control, document = os.path.join(spool, "c%05d" % job), os.path.join(spool, "d%05d-001" % job)
        if not os.path.isfile(control) or not os.path.isfile(document):
            print("FAIL: no job %d in the server's spool" % job)
            return False
        attrs = ipp_attributes(control)
        uri = (attrs.get("job-printer-uri") or attrs.get("printer-uri") or [""])[0]
        got_copies = (attrs.get("copies") or [1])[0]
        info = subprocess.run(["pdfinfo", document], capture_output=True, text=True).stdout
        got_pages = int(dict(l.split(":", 1) for l in info.splitlines() if ":" in l).get("Pages", "0"))
        text = subprocess.run(["pdftotext", "-layout", document, "-"], capture_output=True, text=True).stdout
        order = [text.find(w) for w in words]
        ok = uri.endswith("/printers/" + queue) and got_copies == copies and got_pages == pages and \
            all(i >= 0 for i in order) and order == sorted(order) and not any(w in text for w in absent)
        if not ok:
            print("FAIL: job %d went to %r with %r copies, %d pages, words at %r; attributes %r" % (
                job, uri, got_copies, got_pages, order, attrs))
        return ok
    return check


def case_printer(queue):
    """The saved case (read by python3-olefile) keeps queue as its printer: a print setup
    text "<queue>|..." in UTF-16."""
    def check(path, ctx):
        import olefile
        if not olefile.isOleFile(path):
            print("FAIL: %s is not a compound file" % path)
            return False
        want = (queue + "|").encode("utf-16-le")
        with olefile.OleFileIO(path) as ole:
            held = any(want in ole.openstream(s).read() for s in ole.listdir() if ole.get_type(s) == olefile.STGTY_STREAM)
        if not held:
            print("FAIL: %s keeps no print setup for %s" % (path, queue))
        return held
    return check


def formset_printer(key, queue):
    """The user settings keep queue as the printer of the formset whose key is given
    ([PrintSetup])."""
    def check(path, ctx):
        import configparser
        settings = configparser.ConfigParser(interpolation=None, strict=False)
        settings.read(path, encoding="utf-8")
        got = settings.get("PrintSetup", key, fallback=None)
        if not (got or "").startswith(queue + "|"):
            print("FAIL: [PrintSetup] %s is %r" % (key, got))
            return False
        return True
    return check


# The backstage's Export entry, its page drawn (the first target, Create Adobe PDF, chosen)
# and the page's Export button.
EXPORT, EXPORT_PAGE, EXPORT_BUTTON = 5, ("wait_colour", (194, 213, 242), True), ("window_click", 757, 230)
# The stand-in desktop opener: a copy of the file it is asked to open.
OPENER = """#!/bin/sh
out="$(dirname "$0")/.."
cp "$1" "$out/opened.tmp" && mv "$out/opened.tmp" "$out/opened.pdf"
"""


def pdf_folder(d, keep):
    """The row's folder as [Folders] PDF, where the save dialog starts, and the opener."""
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[Folders]\nPDF=%s\n" % d)
    fake_program("xdg-open", OPENER)(d, keep)


def pdf_outline(pages, title, words):
    """pypdf reads the PDF: one outline entry a page, each titled from the page's form
    (starting with title); pdftotext shows the words in order."""
    def check(path, ctx):
        import pypdf
        if not os.path.isfile(path):
            print("FAIL: %s was not written" % path)
            return False

        def flat(items):
            for item in items:
                if isinstance(item, list):
                    yield from flat(item)
                else:
                    yield item.title
        reader = pypdf.PdfReader(path)
        got = list(flat(reader.outline))
        text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True).stdout
        order = [text.find(w) for w in words]
        ok = len(reader.pages) == pages and len(got) == pages and all(t.startswith(title) for t in got) and all(i >= 0 for i in order) and order == sorted(order)
        if not ok:
            print("FAIL: outline %r, words at %r" % (got, order))
        return ok
    return check


# A program holding a picture (64 x 48, green) on the clipboard until it is stopped, as
# an image viewer does after Copy.
CLIPBOARD_OWNER = """
import sys
import gi
gi.require_version("Gtk", "3.0")
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gtk
picture = GdkPixbuf.Pixbuf.new(GdkPixbuf.Colorspace.RGB, False, 8, 64, 48)
picture.fill(0x20C040FF)
Gtk.Clipboard.get_default(__import__("gi.repository.Gdk", fromlist=["Gdk"]).Display.get_default()).set_image(picture)
print("ready", flush=True)
Gtk.main()
"""


class ClipboardPicture:
    def __init__(self, d):
        self.proc = subprocess.Popen(["/usr/bin/python3", "-c", CLIPBOARD_OWNER], stdout=subprocess.PIPE, text=True)
        if self.proc.stdout.readline().strip() != "ready":
            raise RuntimeError("the clipboard owner did not start")

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def clipboard_picture(d, keep):
    keep.append(ClipboardPicture(d))


def pasted_picture(path, ctx):
    """The saved case (python3-olefile) holds one attachment more than before the row
    (a "changed" check of the file comes first and keeps its bytes),
    a JPEG of the clipboard's picture (Pillow: 64 x 48, green); no working file is left
    in the row's folder."""
    import glob
    import io
    import olefile
    from PIL import Image
    def contents(source):
        with olefile.OleFileIO(source) as ole:
            return [ole.openstream(e).read() for e in ole.listdir(streams=True) if len(e) == 3 and e[-1] == "Contents"]
    held, before = contents(path), contents(io.BytesIO(ctx["before"][path]))
    pictures = []
    for data in held:
        if data[:2] == b"\xff\xd8":
            image = Image.open(io.BytesIO(data)).convert("RGB")
            pictures.append((image.size, image.resize((1, 1)).getpixel((0, 0))))
    green = [p for p in pictures if p[0] == (64, 48) and abs(p[1][0] - 0x20) < 24 and abs(p[1][1] - 0xC0) < 24 and
             abs(p[1][2] - 0x40) < 24]
    left = glob.glob(os.path.join(ctx["dir"], "**", "vistrel-paste-*"), recursive=True)
    if len(held) != len(before) + 1 or len(green) != 1 or left:
        print("FAIL: %d attachments (%d before), JPEG pictures %r, working files left %r" % (len(held), len(before), pictures, left))
        return False
    return True


# The photo in the navigator of attachments.vqs, its colour, the IMAGE tab and its Paste
# Attachment button (1600 x 1000 screen).
PHOTO_ROW, PHOTO_RED = ("window", 98, 322), (200, 40, 40)
IMAGE_TAB, PASTE_ATTACHMENT = ("window_click_redraws", 392, 12), ("window_click_redraws", 488, 42)


def rows(cases):
    row = cases.row

    def print_row(name, case, acts, outputs, after=()):
        return row(name, ["{d}/" + case], 0, setup=cases.print_server, env=cases.PRINTER,
                   actions=[backstage(PRINT_PAGE), ("dialog", case + " - Vistrel 8.1", [NEXT_PAGE, PREV_PAGE_ENABLED],
                                                    False),
                            PRINT_BUTTON, ("dialog", "Print", acts, False)] + list(after),
                   outputs=outputs)
    spooled = ("wait_glob", "cups/spool/d00001-001")
    return [
        # File > Print shows the case page by page; "Print..." opens the print dialog, where
        # Lab, page 2 alone and two copies are chosen: one job of that page reaches Lab
        # with two copies. The printer picked becomes the case's and its formset's.
        print_row("print_dialog_printer_range_copies", "rows60.vqs",
                  [LAB, PAGES, ("type", "2"), COPIES, ("key", "ctrl+a"), ("type", "2"), PRINT],
                  [("cups/spool/d00001-001", print_job("Lab", 1, ["Vehicle 26", "Vehicle 51"], copies=2,
                                                       absent=["Vehicle 25", "Vehicle 52"])),
                   ("rows60.vqs", case_printer("Lab")), ("user/user.ini", formset_printer("e2e", "Lab"))],
                  after=[spooled, cases.key("ctrl+s", "file:rows60.vqs")]),
        # A case set up for Lab comes back with Lab chosen in the print dialog: the whole
        # case goes there, not to the default printer.
        print_row("print_dialog_case_printer_comes_back", "rows60_lab.vqs", [PRINT],
                  [("cups/spool/d00001-001", print_job("Lab", 3, ["Vehicle 01", "Vehicle 26", "Vehicle 60"]))],
                  after=[spooled]),
        # Create Adobe PDF on the Export page: the save dialog starts in [Folders] PDF, the
        # PDF is written there and opened with the desktop's opener; pypdf reads its outline.
        row("create_pdf_from_export_page", ["{d}/rows60.vqs"], 0, setup=pdf_folder, env=FAKE_PATH,
            actions=[backstage(EXPORT), EXPORT_PAGE, EXPORT_BUTTON, file_dialog("Export To PDF", "log.pdf", "save"),
                     wait_file("opened.pdf")],
            outputs=[("log.pdf", pdf_outline(3, "Vehicle Log", ["Vehicle 01", "Vehicle 60"])), ("opened.pdf", "same_as:log.pdf"),
                     ("rows60.vqs", "unchanged")]),
        # A picture copied in another program is pasted as an attachment from the IMAGE
        # tab (shown with the photo) and saved with the case.
        row("paste_attachment_from_clipboard", ["{d}/attachments.vqs"], 0, setup=clipboard_picture,
            actions=[("click", PHOTO_ROW, 1, 1, None), ("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV), IMAGE_TAB, PASTE_ATTACHMENT,
                     ("key_saves", "ctrl+s", "attachments.vqs")],
            outputs=[("attachments.vqs", "changed"), ("attachments.vqs", pasted_picture)]),
        # Cancel in the print dialog prints nothing and leaves the case as it was.
        print_row("print_dialog_cancelled", "rows60.vqs", [("key", "escape"), ("gone",)],
                  [("cups/spool/d00001-001", "absent"), ("rows60.vqs", "unchanged")]),
    ]

