"""Rows of the case window's rich-text and attachment views. A click on a rich-text form
item opens the rich-text view, the typed text goes to the item when the case is saved,
and the saved case holds it as RTF (python3-olefile reads the archives, unrtf the RTF).
A click on an attachment in the navigator shows it: a photograph below its metadata
form, a PDF with its form alone."""
import os
import subprocess
import sys
import tempfile


def stored_rtf(path):
    """Every RTF text (UTF-16, as an item stores its text) in the case's archives."""
    runner = sys.modules["__main__"]
    found = []
    for blob in runner.archived_classes(path):
        for start in (0, 1):
            text = blob[start:len(blob) - (len(blob) - start) % 2].decode("utf-16-le", "replace")
            at = text.find("{\\rtf")
            while at >= 0:
                depth, end = 0, at
                for end in range(at, len(text)):
                    depth += {"{": 1, "}": -1}.get(text[end], 0)
                    if depth == 0:
                        break
                found.append(text[at:end + 1])
                at = text.find("{\\rtf", end + 1)
    return found


def rtf_text(expected):
    """The saved case holds an RTF text whose plain text (unrtf --text) has expected."""
    def check(path, ctx):
        import olefile
        if not os.path.isfile(path) or not olefile.isOleFile(path):
            print("FAIL: %s is not a compound file" % path)
            return False
        texts = []
        for rtf in stored_rtf(path):
            with tempfile.NamedTemporaryFile("w", suffix=".rtf", delete=False, encoding="latin-1",
                                             errors="replace") as f:
                f.write(rtf)
            try:
                out = subprocess.run(["unrtf", "--text", f.name], capture_output=True, timeout=30).stdout
            finally:
                os.remove(f.name)
            texts.append(out.decode("utf-8", "replace"))
        if any(expected in t for t in texts):
            return True
        print("FAIL: %s holds no RTF with %r (%d RTF texts: %r)" % (path, expected, len(texts), texts))
        return False
    return check


# The navigator's attachment items in the row's 1600 x 1000 screen (attachments.vqs: one
# diagram, then the photo and the PDF), and the photo's colour.
PHOTO_ROW, PDF_ROW = (98, 322), (98, 453)
PHOTO_RED = (200, 40, 40)
RIGHT_OF_NAV = (200, 0, 1600, 1000)  # the navigator shows the photo's thumbnail too


def rows(cases):
    row, key = cases.row, cases.key
    typed = [key(k) for k in ("shift+k", "i", "m", " ", "shift+l", "e", "e")]
    # The click on the item switches the window to the rich-text view (the screen changes).
    open_item = [("click", (0.5, 0.2), 1, 1, "canvas")]
    return [
        row("richtext_typed_saved", ["richtext.vqs"], 0,
            actions=open_item + typed + [key("ctrl+s", "file:richtext.vqs")],
            outputs=[("richtext.vqs", rtf_text("Kim Lee"))]),
        # Backspace takes the last letter back before the save.
        row("richtext_backspace_saved", ["richtext.vqs"], 0,
            actions=open_item + typed + [key("backspace"), key("ctrl+s", "file:richtext.vqs")],
            outputs=[("richtext.vqs", rtf_text("Kim Le")), ("richtext.vqs", "case_text:-Kim Lee")]),
        # The photo (red, as the fixtures make it) shows in the attachment view, and goes
        # when the PDF is shown; looking changes nothing in the case.
        row("attachment_view_photo_then_pdf", ["attachments.vqs"], 0,
            actions=[("click", ("window",) + PHOTO_ROW, 1, 1, None), ("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV),
                     ("click", ("window",) + PDF_ROW, 1, 1, None), ("wait_colour", PHOTO_RED, False, RIGHT_OF_NAV)],
            outputs=[("attachments.vqs", "unchanged")]),
    ]
