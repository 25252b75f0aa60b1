"""Rows of a case leaving the window as XML and pictures: Save As to a ".xml" name writes
the formset's XML (read by xmllint and xml.etree), and a save with [Export] ExportOnSave
writes a picture of every diagram and view (read by Pillow)."""
import glob
import os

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
    ]
