"""Runs one row of cases.py against the built program, makes the fixtures, checks the
README against the table, or checks the installed desktop entry.

  run_row.py --bin <build>/bin --work <folder> --fixtures      make the fixture folder
  run_row.py --bin <build>/bin --work <folder> --row <name>    run one row
  run_row.py --source <tree> --readme                          every README line has a row
  run_row.py --build <build> --work <folder> --desktop         cmake --install, then check
"""
import argparse
import ctypes
import ctypes.util
import faulthandler
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cases  # noqa: E402

DEADLINE = 120  # seconds a row may run
WATCHDOG = DEADLINE + 20  # the runner's own end (faulthandler), before CTest's 150 s
STARTED = time.monotonic()


def fail(msg):
    print("FAIL: " + msg)
    return False


# ---- fixtures -------------------------------------------------------------------------

LIST_XML = ("<ImportList><Header><HeaderID>Weapons</HeaderID><HeaderName>Weapons</HeaderName></Header>"
            "<ListItems><ListItem><ListID>1</ListID><ListName>Knife</ListName></ListItem>"
            "<ListItem><ListID>2</ListID><ListName>Rope</ListName></ListItem></ListItems></ImportList>")
# Case XML as another program would write it: the metadata names the fixtures' formset
# and its version, one officer on an empty form list (no form of the formset matches).
CASE_XML = ('<?xml version="1.0" encoding="UTF-8"?>\n<CASE><Metadata><CaseName>from-xml</CaseName>'
            '<DossekGuid>0B6F1C2E-5D4A-4E9B-8C3F-2A1D7E6B9C40</DossekGuid><CreatedByProduct>Vistrel</CreatedByProduct>'
            '<CreatedByVersion>8.1.0.0</CreatedByVersion><FormsetName guid="">E2E.zkvt</FormsetName>'
            '<FormsetVersion>1.0</FormsetVersion></Metadata><LatentData><IncidentDate/><Location>Main St</Location>'
            '</LatentData><FormGroupList/><attachmentList/></CASE>\n')
IDENTITY_XSL = ('<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">'
                '<xsl:template match="@*|node()"><xsl:copy><xsl:apply-templates select="@*|node()"/></xsl:copy>'
                '</xsl:template></xsl:stylesheet>\n')
# A workbook transform: diagram workbook XML to case XML of the fixtures' formset, the
# diagram count kept as the location.
WORKBOOK_XSL = ('<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">'
                '<xsl:template match="/Workbook"><CASE><Metadata><CaseName>converted</CaseName>'
                '<CreatedByProduct>Vistrel</CreatedByProduct><FormsetName guid="">E2E.zkvt</FormsetName>'
                '<FormsetVersion>1.0</FormsetVersion></Metadata><LatentData><Location>'
                '<xsl:value-of select="count(diagramList/diagram)"/> diagrams</Location></LatentData>'
                '<FormGroupList/><attachmentList/></CASE></xsl:template></xsl:stylesheet>\n')


def make_fixtures(bin_dir, src, out):
    if os.path.exists(out):
        shutil.rmtree(out)
    inputs = os.path.join(out, "inputs")
    os.makedirs(inputs)
    from PIL import Image
    Image.new("RGB", (64, 48), (200, 40, 40)).save(os.path.join(inputs, "photo.jpg"), quality=90)
    from pypdf import PdfWriter
    w = PdfWriter()
    w.add_blank_page(width=612, height=792)
    with open(os.path.join(inputs, "attachment.pdf"), "wb") as f:
        w.write(f)
    with open(os.path.join(inputs, "list.xml"), "w") as f:
        f.write(LIST_XML)
    with open(os.path.join(out, "bad_list.xml"), "w") as f:
        f.write("<ImportList/>")
    # Our own cases, through the program's save road.
    r = subprocess.run([os.path.join(bin_dir, "vistrel_make_cases"), out], capture_output=True, text=True)
    if r.returncode != 0:
        return fail("vistrel_make_cases: " + r.stdout + r.stderr)
    case = os.path.join(out, "case.vqs")
    # A case written by an independent compound-file writer.
    tmp = tempfile.mkdtemp()
    try:
        subprocess.run(["/usr/bin/python3", os.path.join(src, "tests/data/document/case_contents.py"), "163",
                        os.path.join(tmp, "Contents")], check=True)
        subprocess.run(["gsf", "createole", os.path.join(out, "gsf.vqs"), "Contents"], cwd=tmp, check=True)
    finally:
        shutil.rmtree(tmp)
    data = open(case, "rb").read()
    with open(os.path.join(out, "truncated.vqs"), "wb") as f:
        f.write(data[:len(data) // 2])
    # The compound file's header stands; every sector behind it is noise.
    damaged = bytearray(data)
    for i in range(512, len(damaged)):
        damaged[i] = (i * 37 + (i >> 8)) & 0xFF
    with open(os.path.join(out, "damaged.vqs"), "wb") as f:
        f.write(damaged)
    os.makedirs(os.path.join(out, "ViewOnly"))
    shutil.copy(case, os.path.join(out, "ViewOnly", "case.vqs"))
    # Templates: two cases and a stray file (the subfolder and the pipe come per row).
    os.makedirs(os.path.join(out, "templates"))
    shutil.copy(case, os.path.join(out, "templates", "a.vqs"))
    shutil.copy(os.path.join(out, "attachments.vqs"), os.path.join(out, "templates", "b.vqs"))
    with open(os.path.join(out, "templates", "stray.txt"), "w") as f:
        f.write("not a template\n")
    os.makedirs(os.path.join(out, "dir.v2"))
    with open(os.path.join(out, "case.xml"), "w") as f:
        f.write(CASE_XML)
    with zipfile.ZipFile(os.path.join(out, "case.vqsm"), "w") as z:
        z.writestr("export.xml", CASE_XML)
        z.writestr("photos/photo.jpg", open(os.path.join(inputs, "photo.jpg"), "rb").read())
    for name in ("link.xsd", "Traffic.zkvt"):
        with open(os.path.join(out, name), "w") as f:
            f.write("placeholder\n")
    with open(os.path.join(out, "identity.xsl"), "w") as f:
        f.write(IDENTITY_XSL)
    with open(os.path.join(out, "workbook.xsl"), "w") as f:
        f.write(WORKBOOK_XSL)
    # An installation with the fixtures' formset in its Forms folder (VISTREL_INSTALL_DIR):
    # the program's own files are linked, not copied.
    install = os.path.join(out, "install")
    os.makedirs(os.path.join(install, "Forms"))
    for entry in os.listdir(bin_dir):
        if entry not in ("Forms",) and not entry.endswith(("_tests", "_guitests", "_bench")):
            os.symlink(os.path.join(bin_dir, entry), os.path.join(install, entry))
    shutil.copy(os.path.join(out, "formsets", "E2E.zkvt"), os.path.join(install, "Forms", "E2E.zkvt"))
    return True


def copy_fixtures(src, dst):
    for entry in os.listdir(src):
        s, t = os.path.join(src, entry), os.path.join(dst, entry)
        if os.path.isdir(s):
            shutil.copytree(s, t, symlinks=True)
        elif os.path.isfile(s):
            shutil.copy2(s, t)


# ---- oracles -------------------------------------------------------------------------

def oracle_case_file(path, ctx):
    """python3-olefile reads the file as a compound file holding a case."""
    import olefile
    if not os.path.isfile(path) or not olefile.isOleFile(path):
        return fail(path + " is not a compound file")
    with olefile.OleFileIO(path) as ole:
        for stream in ("Contents", "EditHistory"):
            if not ole.exists(stream):
                return fail(path + " holds no %s stream" % stream)
    return True


def oracle_case(path, ctx):
    """A case file that the program itself reads back and saves again."""
    import olefile
    if not oracle_case_file(path, ctx):
        return False
    again = path + ".again.vqs"
    r = ctx["run"](["createpdf", path, again])
    if r.returncode != 0 or not olefile.isOleFile(again):
        return fail("the program does not read back " + path + " (status %d)" % r.returncode)
    os.remove(again)
    return True


def read_case_xml(path):
    """The root of a case XML file that xmllint finds well formed, else None."""
    if not os.path.isfile(path):
        return fail(path + " was not written") or None
    r = subprocess.run(["xmllint", "--noout", path], capture_output=True, text=True)
    if r.returncode != 0:
        return fail(path + " is not well formed: " + r.stderr) or None
    root = ET.parse(path).getroot()
    if root.tag != "CASE" or root.find("Metadata") is None:
        return fail(path + " is no case XML (root %s)" % root.tag) or None
    return root


def oracle_case_xml(path, ctx):
    """Case XML of a case made from the fixtures' formset."""
    root = read_case_xml(path)
    if root is None:
        return False
    name = root.findtext("Metadata/FormsetName")
    return True if name == "E2E.zkvt" else fail("%s names formset %r" % (path, name))


def oracle_case_xml_attachments(path, ctx):
    """Each attachment's bytes decode from the file's base64 exactly; the custom list's
    items stand as elements."""
    import base64
    root = read_case_xml(path)
    if root is None:
        return False
    bits = {a.get("filename"): a.find("*/bits") for a in root.iter("Attachment")}
    ok = True
    for name in ("photo.jpg", "attachment.pdf"):
        want = open(os.path.join(ctx["dir"], "inputs", name), "rb").read()
        node = bits.get(name)
        got = base64.b64decode("".join((node.text or "").split())) if node is not None else None
        if got != want:
            ok = fail("%s: the bytes of %s differ" % (path, name))
    names = [e.text for e in root.iter("ListName")]
    return ok if names == ["Knife", "Rope"] else fail("%s: custom list items %r" % (path, names))


def oracle_case_xml_no_attachments(path, ctx):
    root = read_case_xml(path)
    if root is None:
        return False
    found = [a.get("filename") for a in root.iter("Attachment")]
    return True if not found else fail("%s holds attachments %r" % (path, found))


def oracle_pdf(path, ctx):
    """pdfinfo reads the file: at least one page, the first of letter size (no paper set)."""
    if not os.path.isfile(path):
        return fail(path + " was not written")
    r = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
    if r.returncode != 0:
        return fail("pdfinfo cannot read %s: %s" % (path, r.stderr))
    info = dict(line.split(":", 1) for line in r.stdout.splitlines() if ":" in line)
    pages = int(info.get("Pages", "0").strip() or 0)
    size = info.get("Page size", "").strip()
    if pages < 1 or not size.startswith("612 x 792"):
        return fail("%s: %d pages of %r" % (path, pages, size))
    return True


def oracle_absent(path, ctx):
    return True if not os.path.lexists(path) else fail(path + " exists")


def oracle_unchanged(path, ctx):
    before = ctx["before"].get(path)
    now = open(path, "rb").read() if os.path.isfile(path) else None
    return True if before == now else fail(path + " changed")


def oracle_templates_setting(path, ctx):
    text = open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else ""
    m = re.search(r"(?ms)^\[PrivTemplates\][^\[]*?^OpenTemplatesAsDossek\s*=\s*(\S*)", text)
    return True if not m or m.group(1) in ("", "0") else fail("OpenTemplatesAsDossek left at " + m.group(1))


def oracle_log(text, ctx):
    return True if text in ctx["log"]() else fail("the log lacks: " + text)


def oracle_window(title, ctx):
    return True if any(title in t for t in ctx["titles"]) else fail("no window titled %r (saw %r)" % (
        title, sorted(ctx["titles"])))


def archived_classes(path):
    """The class names found in the case file's archives: python3-olefile opens the
    compound file, and each stream is searched as it stands and inside every zlib block
    that inflates (a diagram keeps its layers packed). A class is named once, the first
    time an object of it is stored, as a 16-bit length and its name."""
    from blobs import case_blobs
    return case_blobs(path)


def archived(blobs, name):
    tag = len(name).to_bytes(2, "little") + name.encode("ascii")
    return any(tag in b for b in blobs)


def oracle_classes(arg):
    """'classes:A,B,-C': the saved case holds objects of A and B and none of C."""
    def check(path, ctx):
        import olefile
        if not os.path.isfile(path) or not olefile.isOleFile(path):
            return fail(path + " is not a compound file")
        blobs = archived_classes(path)
        ok = True
        for name in arg.split(","):
            absent = name.startswith("-")
            if archived(blobs, name.lstrip("-")) == absent:
                ok = fail("%s %s objects of class %s" % (path, "holds" if absent else "holds no", name.lstrip("-")))
        return ok
    return check


def oracle_changed(path, ctx):
    before = ctx["before"].get(path)
    now = open(path, "rb").read() if os.path.isfile(path) else None
    return True if now is not None and before != now else fail(path + " was not saved")


ORACLES = {"case": oracle_case, "pdf": oracle_pdf, "case_xml": oracle_case_xml, "case_xml_attachments": oracle_case_xml_attachments,
           "case_xml_no_attachments": oracle_case_xml_no_attachments, "case_file": oracle_case_file, "absent": oracle_absent, "unchanged": oracle_unchanged,
           "templates_setting_restored": oracle_templates_setting, "log": oracle_log, "window": oracle_window,
           "changed": oracle_changed}


def oracle_image(path, ctx):
    """Pillow reads the file as the export's default picture: 1200 x 1200, PNG or JPEG as
    its extension says, white paper with the diagram's lines drawn dark on it."""
    from PIL import Image
    if not os.path.isfile(path):
        return fail(path + " was not written")
    want = "JPEG" if path.lower().endswith((".jpg", ".jpeg")) else "PNG"
    with Image.open(path) as im:
        fmt, size = im.format, im.size
        grey = im.convert("L")
        dark = sum(grey.histogram()[:160])
        paper = grey.getpixel((0, 0))
    if fmt != want or size != (1200, 1200):
        return fail("%s: %s %r, expected %s 1200 x 1200" % (path, fmt, size, want))
    if paper < 240 or not 100 <= dark <= 1200 * 1200 // 4:
        return fail("%s: paper %d, %d dark pixels: no drawing on white" % (path, paper, dark))
    return True


ORACLES["image"] = oracle_image


def oracle_xml_content(path, ctx):
    """The XmlContent export of the fixtures' XML formset: xmllint finds it well formed
    (the save road writes UTF-16LE without a byte-order mark: read as such), the root
    is the formset's, the metadata names it, the photo's bits open in Pillow and the PDF's
    bits are the attached file's."""
    import base64
    from PIL import Image
    if not os.path.isfile(path):
        return fail(path + " was not written")
    data = open(path, "rb").read()
    text = data.decode("utf-16-le") if data[1:2] == b"\0" else data.decode("utf-8")
    r = subprocess.run(["xmllint", "--noout", "-"], input=text.encode("utf-8"), capture_output=True)
    if r.returncode != 0:
        return fail(path + " is not well formed: " + r.stderr.decode("utf-8", "replace"))
    root = ET.fromstring(text.encode("utf-8"))
    if root.tag != "E2EIncident" or root.findtext("Metadata/FormsetName") != "E2EXml.zkvt":
        return fail("%s: root %s, formset %r" % (path, root.tag, root.findtext("Metadata/FormsetName")))
    bits = lambda node: base64.b64decode("".join((node.text or "").split())) if node is not None else b""
    try:
        with Image.open(io.BytesIO(bits(root.find("Attachments/ImageList/Image/ImageBits")))) as im:
            im.verify()
    except Exception as e:  # noqa: BLE001 - any failure to open is the finding
        return fail("%s: the photo's ImageBits do not open: %s" % (path, e))
    pdf = open(os.path.join(ctx["dir"], "inputs", "attachment.pdf"), "rb").read()
    streams = [bits(n) for n in root.iter("StreamBits")]
    return True if pdf in streams else fail(path + ": no StreamBits hold the attached PDF")


ORACLES["xml_content"] = oracle_xml_content


def oracle_xml_content_metadata_only(path, ctx):
    """The XmlContent export under [SaveAsXml] options that keep only the metadata: the
    formset's root holding Metadata and nothing else."""
    if not os.path.isfile(path):
        return fail(path + " was not written")
    data = open(path, "rb").read()
    root = ET.fromstring(data.decode("utf-16-le" if data[1:2] == b"\0" else "utf-8").encode("utf-8"))
    sections = [child.tag for child in root]
    return True if root.tag == "E2EIncident" and sections == ["Metadata"] else fail(
        "%s: root %s with sections %r" % (path, root.tag, sections))


ORACLES["xml_content_metadata_only"] = oracle_xml_content_metadata_only


def oracle_setting(arg):
    """'setting:Section/key=value': the settings file holds that value."""
    section, rest = arg.split("/", 1)
    key, want = rest.split("=", 1)

    def check(path, ctx):
        text = open(path, encoding="utf-8", errors="replace").read() if os.path.isfile(path) else ""
        m = re.search(r"(?ms)^\[%s\][^\[]*?^%s\s*=\s*(\S*)" % (re.escape(section), re.escape(key)), text)
        got = m.group(1) if m else None
        return True if got == want else fail("%s: [%s] %s is %r, expected %r" % (path, section, key, got, want))
    return check


def oracle_holds(arg):
    """'holds:text': the file's lines include text."""
    def check(path, ctx):
        lines = open(path, encoding="utf-8", errors="replace").read().splitlines() if os.path.isfile(path) else None
        return True if lines and arg in lines else fail("%s holds %r, expected the line %r" % (path, lines, arg))
    return check


def oracle_same_as(arg):
    """'same_as:name': the file's bytes are those of the row's file name (as the row
    began)."""
    def check(path, ctx):
        want = ctx["before"].get(os.path.join(ctx["dir"], arg))
        if want is None:
            want = open(os.path.join(ctx["dir"], arg), "rb").read()
        now = open(path, "rb").read() if os.path.isfile(path) else None
        return True if now == want else fail("%s is not a byte copy of %s" % (path, arg))
    return check


def oracle_same_case_as(arg):
    """'same_case_as:name': python3-olefile reads the file and the row's file name with
    the same streams, byte for byte, but the edit history, which has grown (a transfer
    records itself there)."""
    def check(path, ctx):
        import olefile
        if not os.path.isfile(path) or not olefile.isOleFile(path):
            return fail(path + " is not a compound file")
        streams = {}
        for name in (path, os.path.join(ctx["dir"], arg)):
            with olefile.OleFileIO(name) as ole:
                streams[name] = {"/".join(e): ole.openstream(e).read() for e in ole.listdir(streams=True)}
        got, want = streams[path], streams[os.path.join(ctx["dir"], arg)]
        if sorted(got) != sorted(want):
            return fail("%s holds streams %r, %s %r" % (path, sorted(got), arg, sorted(want)))
        differ = [n for n in got if n != "EditHistory" and got[n] != want[n]]
        if differ:
            return fail("%s: streams %r differ from %s" % (path, differ, arg))
        if len(got["EditHistory"]) < len(want["EditHistory"]):
            return fail(path + ": the edit history shrank")
        return True
    return check


def packed_layers(path):
    """The drawings' layers as a case stores them (zlib-packed inside its Contents
    stream), unpacked, in the stream's order; None when the file is not a case."""
    import olefile
    import zlib
    if not os.path.isfile(path) or not olefile.isOleFile(path):
        return None
    with olefile.OleFileIO(path) as ole:
        if not ole.exists("Contents"):
            return None
        data = ole.openstream("Contents").read()
    found, i = [], data.find(b"x\x9c")
    while i >= 0:
        d = zlib.decompressobj()
        try:
            unpacked = d.decompress(data[i:])
        except zlib.error:
            unpacked = None
        if unpacked is not None and d.eof:
            found.append(unpacked)
            i = len(data) - len(d.unused_data)
        else:
            i += 1
        i = data.find(b"x\x9c", i)
    return found


def oracle_layers(arg, same):
    """'same_layers_as:name' / 'new_layers_from:name': python3-olefile reads the file
    and the row's file name; their drawings' packed layers (every shape's stored bytes)
    are equal / differ."""
    def check(path, ctx):
        got, want = packed_layers(path), packed_layers(os.path.join(ctx["dir"], arg))
        if not got or not want:
            return fail("%s or %s holds no packed layers" % (path, arg))
        if (got == want) != same:
            why = "; ".join(layers_difference(got, want)) if same else ""
            return fail("%s: the stored shapes %s those of %s%s" % (path, "differ from" if same else "are", arg,
                                                                  ": " + why if why else ""))
        return True
    return check


def layers_difference(got, want):
    """Where two drawings' packed layers part: for each drawing whose bytes differ, their
    sizes, the first differing offset, the class of the last object record named before
    it (a class is named once, at its first object: 0xFFFF, schema, length, name) and the
    bytes around it."""
    said = []
    if len(got) != len(want):
        said.append("%d drawings, expected %d" % (len(got), len(want)))
    for n, (a, b) in enumerate(zip(got, want)):
        if a == b:
            continue
        at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        named = []
        for m in re.finditer(rb"\xff\xff..(..)", b, re.S):
            size = int.from_bytes(m.group(1), "little")
            name = b[m.end():m.end() + size]
            if 0 < size < 64 and re.fullmatch(rb"[A-Za-z_][A-Za-z0-9_]*", name):
                named.append((m.start(), name.decode()))
        before = [c for i, c in named if i <= at]
        after = [c for i, c in named if i > at]
        lo = max(0, at - 12)
        said.append("drawing %d: %d bytes, expected %d; first difference at byte %d, after the first %s object and "
                    "before the first %s; got %s, expected %s (from byte %d)" % (
                        n, len(a), len(b), at, before[-1] if before else "(none)", after[0] if after else "(none)",
                        a[lo:at + 12].hex(" "), b[lo:at + 12].hex(" "), lo))
    return said


def oracle_case_text(arg):
    """'case_text:text': the saved case's archives hold the text (UTF-16), as a form item
    stores its value; 'case_text:-text': they do not."""
    def check(path, ctx):
        import olefile
        if not os.path.isfile(path) or not olefile.isOleFile(path):
            return fail(path + " is not a compound file")
        absent = arg.startswith("-")
        text = arg[1:] if absent else arg
        held = any(text.encode("utf-16-le") in b for b in archived_classes(path))
        return True if held != absent else fail("%s %s %r" % (path, "holds" if held else "does not hold", text))
    return check


def oracle_svg_holds(arg):
    """'svg_holds:text' ('svg_holds:-text'): a diagram's SVG stored in the case (UTF-16
    inside a zlib block of a stream) holds text (none of them does)."""
    def check(path, ctx):
        import olefile
        if not os.path.isfile(path) or not olefile.isOleFile(path):
            return fail(path + " is not a compound file")
        absent, text = arg.startswith("-"), arg.lstrip("-")
        svgs = [t for t in (b.decode("utf-16-le", "replace") for b in archived_classes(path)) if "<svg" in t]
        found = any(text in t for t in svgs)
        if not svgs:
            return fail(path + " holds no SVG diagram")
        return True if found != absent else fail("%s: a stored diagram %s %r" % (path, "holds" if absent else "lacks", text))
    return check


def oracle_scenes(arg):
    """'scenes:A,B': the names A and B, and in that order, are the only ones of the row's
    candidate names (A, B and any named after "/") that python3-olefile finds, as
    UTF-16 text, in the case file's "Contents" stream: 'scenes:A,B/C' also says C is gone."""
    wanted, _, gone = arg.partition("/")
    want = [n for n in wanted.split(",") if n]
    names = want + [n for n in gone.split(",") if n]

    def check(path, ctx):
        import olefile
        if not os.path.isfile(path) or not olefile.isOleFile(path):
            return fail(path + " is not a compound file")
        with olefile.OleFileIO(path) as ole:
            data = ole.openstream("Contents").read()
        found = sorted((data.find(n.encode("utf-16-le")), n) for n in names if n.encode("utf-16-le") in data)
        got = [n for _, n in found]
        return True if got == want else fail("%s stores the scenes %r, expected %r" % (path, got, want))
    return check


def oracle_pdf_words(arg):
    """pdf_words:<pages>:<a>|<b>|...: pdfinfo reads at least that many pages and pdftotext
    shows every text in the given order."""
    pages, words = arg.split(":", 1)
    want = words.split("|")

    def check(path, ctx):
        if not oracle_pdf(path, ctx):
            return False
        r = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
        got_pages = int(dict(l.split(":", 1) for l in r.stdout.splitlines() if ":" in l)["Pages"].strip())
        if got_pages < int(pages):
            return fail("%s has %d pages, expected at least %s" % (path, got_pages, pages))
        text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, text=True).stdout
        at = 0
        for w in want:
            i = text.find(w, at)
            if i < 0:
                return fail("%s: %r missing or out of order after offset %d" % (path, w, at))
            at = i + len(w)
        return True
    return check


def oracle_svg_count(arg):
    """'svg_count:N:text': N of the diagrams' SVG texts stored in the case hold text."""
    def check(path, ctx):
        import olefile
        if not os.path.isfile(path) or not olefile.isOleFile(path):
            return fail(path + " is not a compound file")
        want, text = arg.split(":", 1)
        svgs = [t for t in (b.decode("utf-16-le", "replace") for b in archived_classes(path)) if "<svg" in t]
        got = sum(1 for t in svgs if text in t)
        return True if got == int(want) else fail("%s: %d of %d diagrams hold %r, expected %s" % (
            path, got, len(svgs), text, want))
    return check


def oracle_attachment(arg):
    """'attachment:name': python3-olefile finds, among the case file's attachment
    storages, one whose "Contents" stream holds the bytes of the row's file name."""
    def check(path, ctx):
        import olefile
        if not os.path.isfile(path) or not olefile.isOleFile(path):
            return fail(path + " is not a compound file")
        want = open(os.path.join(ctx["dir"], arg), "rb").read()
        with olefile.OleFileIO(path) as ole:
            held = [e for e in ole.listdir(streams=True) if len(e) == 3 and e[-1] == "Contents"]
            found = any(ole.openstream(e).read() == want for e in held)
        return True if found else fail("%s: no attachment of %d storages holds the bytes of %s" % (path, len(held), arg))
    return check


def find_oracle(name):
    if callable(name):  # a row file's own check
        return name
    if name.startswith(("same_layers_as:", "new_layers_from:")):
        kind, arg = name.split(":", 1)
        return oracle_layers(arg, kind == "same_layers_as")
    if name.startswith("case_text:"):
        return oracle_case_text(name.split(":", 1)[1])
    if name.startswith("classes:"):
        return oracle_classes(name.split(":", 1)[1])
    for prefix, make in (("setting:", oracle_setting), ("holds:", oracle_holds), ("same_as:", oracle_same_as),
                         ("same_case_as:", oracle_same_case_as), ("svg_holds:", oracle_svg_holds),
                         ("scenes:", oracle_scenes), ("pdf_words:", oracle_pdf_words),
                         ("svg_count:", oracle_svg_count), ("attachment:", oracle_attachment)):
        if name.startswith(prefix):
            return make(name[len(prefix):])
    return ORACLES[name]


# ---- windows -------------------------------------------------------------------------

class Windows:
    """The top-level windows of the X server named by DISPLAY: titles, and a close
    request (WM_DELETE_WINDOW) as a user's click on the close button sends it."""

    def __init__(self):
        x = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
        P, U = ctypes.c_void_p, ctypes.c_ulong
        x.XOpenDisplay.restype = P
        x.XDefaultRootWindow.restype, x.XDefaultRootWindow.argtypes = U, [P]
        x.XInternAtom.restype, x.XInternAtom.argtypes = U, [P, ctypes.c_char_p, ctypes.c_int]
        x.XQueryTree.argtypes = [P, U, ctypes.POINTER(U), ctypes.POINTER(U), ctypes.POINTER(ctypes.POINTER(U)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [P, U, ctypes.POINTER(ctypes.c_char_p)]
        x.XSendEvent.argtypes = [P, U, ctypes.c_int, ctypes.c_long, P]
        x.XFlush.argtypes = [P]
        x.XSync.argtypes = [P, ctypes.c_int]

        class Msg(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", U), ("send_event", ctypes.c_int), ("display", P),
                        ("window", U), ("message_type", U), ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", Msg), ("pad", ctypes.c_long * 24)]

        x.XSetInputFocus.argtypes = [P, U, ctypes.c_int, U]
        x.XKeysymToKeycode.restype, x.XKeysymToKeycode.argtypes = ctypes.c_ubyte, [P, U]
        x.XTranslateCoordinates.argtypes = [P, U, U, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(U)]
        self.xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.xtst.XTestFakeKeyEvent.argtypes = [P, ctypes.c_uint, ctypes.c_int, U]
        self.xtst.XTestFakeButtonEvent.argtypes = [P, ctypes.c_uint, ctypes.c_int, U]
        self.xtst.XTestFakeMotionEvent.argtypes = [P, ctypes.c_int, ctypes.c_int, ctypes.c_int, U]
        # A window that went or is not mapped answers with an X error: ignored.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, P, P)
        self.ignore_errors = handler_type(lambda display, event: 0)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self.ignore_errors)
        self.x, self.U, self.Event = x, U, Event
        self.d = x.XOpenDisplay(None)
        self.protocols = x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        self.delete = x.XInternAtom(self.d, b"WM_DELETE_WINDOW", 0)

    def input_free(self):
        """Whether no client holds the pointer or the keyboard (a drag in progress holds
        both): a grab of our own succeeds and is given back at once."""
        x, U = self.x, self.U
        x.XGrabPointer.argtypes = [ctypes.c_void_p, U, ctypes.c_int, ctypes.c_uint, ctypes.c_int, ctypes.c_int,
                                   U, U, U]
        x.XGrabKeyboard.argtypes = [ctypes.c_void_p, U, ctypes.c_int, ctypes.c_int, ctypes.c_int, U]
        x.XUngrabPointer.argtypes = x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, U]
        root = x.XDefaultRootWindow(self.d)
        free = True
        if x.XGrabPointer(self.d, root, 0, 0, 1, 1, 0, 0, 0) == 0:
            x.XUngrabPointer(self.d, 0)
        else:
            free = False
        if x.XGrabKeyboard(self.d, root, 0, 1, 1, 0) == 0:
            x.XUngrabKeyboard(self.d, 0)
        else:
            free = False
        x.XSync(self.d, 0)
        return free

    def answers(self, window, timeout=10.0):
        """Whether the program owning the window answers a ping (its main loop runs
        again) within the timeout."""
        import time
        x, U = self.x, self.U
        x.XSelectInput.argtypes = [ctypes.c_void_p, U, ctypes.c_long]
        x.XCheckTypedEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p]
        ping = x.XInternAtom(self.d, b"_NET_WM_PING", 0)
        root = x.XDefaultRootWindow(self.d)
        self.ping_token = getattr(self, "ping_token", 1000) + 1
        x.XSelectInput(self.d, root, 1 << 19)  # the answer comes back to the root window
        e = self.Event()
        e.xclient.type, e.xclient.window, e.xclient.message_type, e.xclient.format = 33, window, self.protocols, 32
        e.xclient.l[0], e.xclient.l[1], e.xclient.l[2] = ping, self.ping_token, window
        x.XSendEvent(self.d, window, 0, 0, ctypes.byref(e))
        x.XFlush(self.d)
        answered, end = False, time.monotonic() + timeout
        while not answered and time.monotonic() < end:
            got = self.Event()
            while x.XCheckTypedEvent(self.d, 33, ctypes.byref(got)):
                if got.xclient.message_type == self.protocols and got.xclient.l[0] == ping and \
                        got.xclient.l[1] == self.ping_token:
                    answered = True
            if not answered:
                time.sleep(0.02)
        x.XSelectInput(self.d, root, 0)
        x.XSync(self.d, 1)  # drops the root window's other notifications
        return answered

    def tooltip(self, window):
        """Whether the window is a tooltip (its _NET_WM_WINDOW_TYPE says so): it takes
        no input and stays while the pointer rests on its control."""
        x, U = self.x, self.U
        P = ctypes.c_void_p
        x.XGetWindowProperty.argtypes = [P, U, U, ctypes.c_long, ctypes.c_long, ctypes.c_int, U, ctypes.POINTER(U),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(U))]
        x.XFree.argtypes = [P]
        kind = x.XInternAtom(self.d, b"_NET_WM_WINDOW_TYPE", 0)
        wanted = x.XInternAtom(self.d, b"_NET_WM_WINDOW_TYPE_TOOLTIP", 0)
        got_type, fmt, n, rest, data = U(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(U)()
        if x.XGetWindowProperty(self.d, window, kind, 0, 16, 0, 4, ctypes.byref(got_type), ctypes.byref(fmt),
                                ctypes.byref(n), ctypes.byref(rest), ctypes.byref(data)) != 0 or not data:
            return False
        found = fmt.value == 32 and any(data[i] == wanted for i in range(n.value))
        x.XFree(data)
        return found

    def owned(self, window):
        """The titled windows on screen that stand over the window for it (its dialogs
        and progress windows; not tooltips)."""
        x, U = self.x, self.U
        x.XGetTransientForHint.argtypes = [ctypes.c_void_p, U, ctypes.POINTER(U)]
        shown = set(self.viewable())
        found = []
        for w, t in self.titled():
            owner = U()
            if w in shown and w != window and x.XGetTransientForHint(self.d, w, ctypes.byref(owner)) and \
                    owner.value == window and not self.tooltip(w):
                found.append((w, t))
        return found

    def viewable(self):
        """The top-level windows on screen larger than a few pixels (the splash screen
        has no title)."""
        x, U = self.x, self.U
        P = ctypes.c_void_p

        class Attributes(ctypes.Structure):
            _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                        ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", P), ("root", U),
                        ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                        ("backing_store", ctypes.c_int), ("backing_planes", U), ("backing_pixel", U),
                        ("save_under", ctypes.c_int), ("colormap", U), ("map_installed", ctypes.c_int),
                        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                        ("override_redirect", ctypes.c_int), ("screen", P)]
        x.XGetWindowAttributes.argtypes = [P, U, ctypes.POINTER(Attributes)]
        x.XSync(self.d, 0)
        root, parent, kids, n = U(), U(), ctypes.POINTER(U)(), ctypes.c_uint()
        x.XQueryTree(self.d, x.XDefaultRootWindow(self.d), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(kids), ctypes.byref(n))
        found = []
        for i in range(n.value):
            a = Attributes()
            if x.XGetWindowAttributes(self.d, kids[i], ctypes.byref(a)) and a.map_state == 2 and \
                    a.width > 8 and a.height > 8:
                found.append(kids[i])
        return found

    def titled(self):
        x, U = self.x, self.U
        x.XSync(self.d, 0)
        root, parent, kids, n = U(), U(), ctypes.POINTER(U)(), ctypes.c_uint()
        x.XQueryTree(self.d, x.XDefaultRootWindow(self.d), ctypes.byref(root), ctypes.byref(parent),
                     ctypes.byref(kids), ctypes.byref(n))
        found = []
        for i in range(n.value):
            name = ctypes.c_char_p()
            if x.XFetchName(self.d, kids[i], ctypes.byref(name)) and name.value:
                found.append((kids[i], name.value.decode("utf-8", "replace")))
        return found

    def on_screen(self):
        """(window, title) of the titled top-level windows on screen."""
        shown = set(self.viewable())
        return [(w, t) for w, t in self.titled() if w in shown]

    def box(self, window):
        """The window's (left, top, right, bottom) on the screen."""
        class Geometry(ctypes.Structure):
            _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("w", ctypes.c_uint), ("h", ctypes.c_uint)]
        root, x, y, w, h, border, depth = self.U(), ctypes.c_int(), ctypes.c_int(), ctypes.c_uint(), ctypes.c_uint(), \
            ctypes.c_uint(), ctypes.c_uint()
        self.x.XGetGeometry.argtypes = [ctypes.c_void_p, self.U, ctypes.POINTER(self.U), ctypes.POINTER(ctypes.c_int),
                                        ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_uint),
                                        ctypes.POINTER(ctypes.c_uint), ctypes.POINTER(ctypes.c_uint),
                                        ctypes.POINTER(ctypes.c_uint)]
        self.x.XGetGeometry(self.d, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y), ctypes.byref(w),
                            ctypes.byref(h), ctypes.byref(border), ctypes.byref(depth))
        left, top = self.origin(window)
        return left, top, left + w.value - 1, top + h.value - 1

    def click(self, x, y, number=1):
        self.move(x, y)
        self.button(True, number)
        self.button(False, number)

    def press_return(self, window):
        """Return typed into the window, as a user answers a message box."""
        code = self.x.XKeysymToKeycode(self.d, 0xFF0D)
        self.x.XSetInputFocus(self.d, window, 2, 0)
        self.xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.x.XFlush(self.d)

    # Keysyms of the modifier and named keys a user action may hold or press.
    KEYSYMS = {"ctrl": 0xFFE3, "shift": 0xFFE1, "alt": 0xFFE9, "return": 0xFF0D, "escape": 0xFF1B,
               "delete": 0xFFFF, "backspace": 0xFF08, "tab": 0xFF09, "down": 0xFF54, "up": 0xFF52,
               "right": 0xFF53, "left": 0xFF51, "f5": 0xFFC2}

    def keysym(self, name):
        if name in self.KEYSYMS:
            return self.KEYSYMS[name]
        if len(name) == 1 and " " <= name <= "~":
            return ord(name.lower()) if name.isalpha() else ord(name)
        raise ValueError("unknown key " + name)

    def key(self, chord):
        """A chord such as "ctrl+shift+l" pressed and released through XTest."""
        names = chord.split("+") if chord != "+" else ["+"]
        codes = [self.x.XKeysymToKeycode(self.d, self.keysym(n)) for n in names]
        for c in codes:
            self.xtst.XTestFakeKeyEvent(self.d, c, 1, 0)
        for c in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.d, c, 0, 0)
        self.x.XSync(self.d, 0)

    def type_text(self, text):
        # Capitals and the upper symbols of a US keyboard are typed with Shift.
        for ch in text:
            self.key("shift+" + ch.lower() if ch.isupper() or ch in '~!@#$%^&*()_{}|:"<>?' else ch)

    def focus(self, window):
        self.x.XSetInputFocus(self.d, window, 2, 0)
        self.x.XSync(self.d, 0)

    def origin(self, window):
        """The window's top-left corner on the screen."""
        x, y, child = ctypes.c_int(), ctypes.c_int(), self.U()
        self.x.XTranslateCoordinates(self.d, window, self.x.XDefaultRootWindow(self.d), 0, 0, ctypes.byref(x),
                                     ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.d, -1, int(x), int(y), 0)
        self.x.XSync(self.d, 0)
        self.pointer = (int(x), int(y))

    def button(self, down, number=1):
        self.xtst.XTestFakeButtonEvent(self.d, number, 1 if down else 0, 0)
        self.x.XSync(self.d, 0)
        if not down:
            self.released = (time.monotonic(), getattr(self, "pointer", None), number)

    # A press within 500 ms and 4 px of the last press is a double click to the program's
    # canvases (400 ms and 5 px to the toolkit), and a drag started so is no drag: the wait
    # counts from the last release, with a margin over both.
    DOUBLE_CLICK_S, DOUBLE_CLICK_PX = 0.7, 8

    def drag_press(self, number=1):
        """The button pressed to start a drag: a press that would make a double click
        with the last click waits until it no longer would, as a user's drag after a
        click comes a moment later."""
        at, last = getattr(self, "pointer", None), getattr(self, "released", None)
        if at and last and last[1] and last[2] == number and \
                max(abs(at[0] - last[1][0]), abs(at[1] - last[1][1])) <= self.DOUBLE_CLICK_PX:
            time.sleep(max(0.0, last[0] + self.DOUBLE_CLICK_S - time.monotonic()))
        self.button(True, number)

    def grab(self):
        """The whole screen as an RGB image."""
        from PIL import ImageGrab
        return ImageGrab.grab(xdisplay=os.environ["DISPLAY"]).convert("RGB")

    def close(self, window):
        e = self.Event()
        e.xclient.type, e.xclient.window, e.xclient.message_type, e.xclient.format = 33, window, self.protocols, 32
        e.xclient.l[0] = self.delete
        self.x.XSendEvent(self.d, window, 0, 0, ctypes.byref(e))
        self.x.XFlush(self.d)


# ---- user actions in a case window -----------------------------------------------------

class ActionFailed(Exception):
    pass


def find_sheet(img):
    """The screen box (left, top, right, bottom) of the largest rectangle outlined
    darker than light grey in img: two long rows of the same span joined by columns at
    both ends (or just outside them, where the corners are rounded)."""
    import numpy as np
    dark = np.asarray(img.convert("L")) < 160
    h, w = dark.shape
    spans = {}
    for y in range(h):
        row = dark[y]
        if row.sum() < 150:
            continue
        edges = np.flatnonzero(np.diff(np.concatenate(([0], row.astype(np.int8), [0]))))
        for a, b in zip(edges[::2], edges[1::2]):
            if b - a >= 150:
                spans.setdefault((int(a), int(b) - 1), []).append(y)
    def side(x, step, top, bottom):
        # The column of an outline's side: x itself, or for rounded corners (a field
        # being edited) a column up to 6 px further out, dark between the corners.
        if dark[top:bottom + 1, x].mean() >= 0.95:
            return x
        for k in range(1, 7):
            c = x + step * k
            if 0 <= c < w and dark[top + 6:bottom - 5, c].mean() >= 0.95:
                return c
        return None
    best = None
    for (a, b), ys in spans.items():
        top, bottom = min(ys), max(ys)
        if bottom - top < 80:
            continue
        a, b = side(a, -1, top, bottom), side(b, 1, top, bottom)
        if a is None or b is None:
            continue
        if dark[top + 3:bottom - 2, a + 3:b - 2].mean() > 0.5:
            continue  # a filled block (the splash screen), not an outline
        if best is None or (b - a) * (bottom - top) > (best[2] - best[0]) * (best[3] - best[1]):
            best = (a, top, b, bottom)
    return best


class UserActions:
    """Plays a row's user actions once the case window is up: X events through XTest,
    each step waiting for what it should bring about (the screen, a window, a file)."""

    def __init__(self, windows, window, d, deadline, proc=None):
        self.w, self.window, self.d, self.deadline = windows, window, d, deadline
        self.sheet = None
        self.proc = proc  # the program: a wait ends when it has gone
        self.seen = set()  # every window title seen while the steps ran

    def wait(self, what, test):
        while True:
            got = test()
            if got:
                return got
            if time.monotonic() > self.deadline:
                self.shot("timed_out")
                raise ActionFailed("timed out waiting for %s (on screen: %r)" % (
                    what, sorted(t for _, t in self.w.on_screen())))
            if self.proc is not None and self.proc.poll() is not None:
                raise ActionFailed("the program ended (status %d) while waiting for %s" % (self.proc.returncode, what))
            time.sleep(0.05)

    def canvas(self):
        return self.w.grab().crop(self.sheet).tobytes()

    def locate(self):
        # The view shows the sheet fitted; it has settled once two grabs agree.
        last = [None]

        def settled():
            box = find_sheet(self.w.grab())
            ok = box is not None and box == last[0]
            last[0] = box
            return box if ok else None
        self.sheet = self.wait("the drawing on screen", settled)
        # The pointer rests on the sheet before a tool is chosen: entering the editing
        # window later would end the tool.
        self.w.move(*self.point((0.5, 0.5)))

    def point(self, f):
        l, t, r, b = self.sheet
        return l + (r - l) * f[0], t + (b - t) * f[1]

    def changed_canvas(self, before, what):
        self.wait(what, lambda: self.canvas() != before)

    def shot(self, name):
        # With E2E_KEEP set, the screen after each step stays in the row's folder.
        if os.environ.get("E2E_KEEP") is not None:
            self.w.grab().save(os.path.join(self.d, "screen_%s.png" % name))

    def idle(self):
        """Waits until the program's main loop runs again and no window of its own stands
        over the case window: keys pressed while a progress window holds the input are
        lost, as on any desktop."""
        if self.window is None:
            self.case_window()
        self.wait("the program to answer", lambda: self.w.answers(self.window, 2.0))
        self.wait("the program's own windows over the case window to go", lambda: not self.w.owned(self.window))
        self.wait("the program to answer", lambda: self.w.answers(self.window, 2.0))

    def ready(self):
        # The splash screen shows after the case window: once the log says it has
        # closed, only the case window stands, and it shows the sheet.
        self.case_window()
        self.wait("the other windows to go", lambda: self.w.viewable() == [self.window])
        self.locate()
        self.shot("0")

    def run(self, steps):
        for n, step in enumerate(steps, 1):
            if step[0] in WINDOW_STEPS:
                # Steps on the program's windows, not on the sheet: also before the
                # first case window stands.
                self.shot("%d_before" % n)
                WINDOW_STEPS[step[0]](self, step)
                continue
            if self.sheet is None:
                self.ready()
            self.shot("%d_before" % n)
            self.w.focus(self.window)
            before = self.canvas()
            if step[0] == "key":
                _, chord, then = step
                path = os.path.join(self.d, then[5:]) if then and then.startswith("file:") else None
                old = open(path, "rb").read() if path and os.path.isfile(path) else None
                self.w.key(chord)
                if then == "canvas":
                    self.changed_canvas(before, "the drawing to change after " + chord)
                elif path:
                    self.wait(path + " to be written after " + chord,
                              lambda: os.path.isfile(path) and open(path, "rb").read() != old)
                    # A save into the file as it stands changes its bytes in several writes:
                    # it is over once the program's loop runs again.
                    self.wait("the program to answer after " + chord, lambda: self.w.answers(self.window, 2.0))
            elif step[0] == "drag":
                (x0, y0), (x1, y1) = self.point(step[1]), self.point(step[2])
                self.w.move(x0, y0)
                self.w.drag_press()
                for i in range(1, 11):
                    self.w.move(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10)
                self.w.button(False)
                self.changed_canvas(before, "the drawing to change after a drag")
            elif step[0] == "menu":
                # A right click on the sheet; once the context menu stands on screen, its
                # keys; the step is over when every menu has gone and the drawing changed.
                _, at, keys = step
                self.w.move(*self.point(at))
                self.w.button(True, 3)
                self.w.button(False, 3)
                self.wait("the context menu", lambda: len(self.w.viewable()) > 1)
                for k in keys:
                    before_menus = len(self.w.viewable())
                    self.w.key(k)
                    if k not in ("down", "up"):
                        # A submenu opens, or the menu closes: the windows change.
                        self.wait("the menu to follow " + k, lambda: len(self.w.viewable()) != before_menus)
                self.wait("the context menu to close", lambda: self.w.viewable() == [self.window])
                self.w.move(*self.point((0.5, 0.5)))
            elif step[0] == "prompt":
                _, title, text, then = step
                self.w.key("ctrl+shift+l" if title == "Enter layer command" else "ctrl+shift+d")
                dialog = self.wait("a window titled " + title,
                                   lambda: next((win for win, t in self.w.titled() if t == title), None))
                # Keys go to the dialog once it stands on screen (the focus of a window
                # not yet mapped is refused, and the keys would reach the case window).
                self.wait("the dialog on screen", lambda: dialog in self.w.viewable())
                self.w.focus(dialog)
                self.w.type_text(text)
                self.shot("%d_typed" % n)
                self.w.key("return")
                self.wait("the dialog to close", lambda: all(t != title for _, t in self.w.titled()))
                if then == "canvas":
                    self.changed_canvas(before, "the drawing to change after " + text)
            elif step[0] == "spell_prompt":
                spell_prompt(self, n, step, before)
            elif step[0] == "spell_field":
                spell_field(self, n, step)
            elif step[0] == "click":
                play_click(self, step, before)
            elif step[0] == "drop":
                play_drop(self, step, before)
            elif step[0] == "pane_click":
                play_pane_click(self, step)
            else:
                raise ValueError(step[0])


def spell_prompt(runner, n, step, before):
    """The layer command prompt (Ctrl+Shift+L) with a misspelt word typed, F7 in its edit,
    Change (Alt+C) with the first suggestion in the "Spelling" dialog, Return on the
    completion message, then Return in the prompt; waits until the drawing changed."""
    _, title, text = step
    w = runner.w
    w.key("ctrl+shift+l")
    prompt = runner.wait("a window titled " + title,
                         lambda: next((win for win, t in w.titled() if t == title), None))
    runner.wait("the prompt on screen", lambda: prompt in w.viewable())
    w.focus(prompt)
    w.type_text(text)
    f7 = w.x.XKeysymToKeycode(w.d, 0xFFC4)
    w.xtst.XTestFakeKeyEvent(w.d, f7, 1, 0)
    w.xtst.XTestFakeKeyEvent(w.d, f7, 0, 0)
    w.x.XSync(w.d, 0)
    spelling = runner.wait("the spelling dialog",
                           lambda: next((win for win, t in w.titled() if t == "Spelling"), None))
    runner.wait("the spelling dialog on screen", lambda: spelling in w.viewable())
    runner.shot("%d_spelling" % n)
    w.focus(spelling)
    w.key("alt+c")
    known = {runner.window, prompt, spelling}
    message = runner.wait("the completion message",
                          lambda: next((win for win in w.viewable() if win not in known), None))
    w.press_return(message)
    runner.wait("the spelling dialog to close", lambda: all(t != "Spelling" for _, t in w.titled()))
    runner.wait("the prompt on screen again", lambda: prompt in w.viewable())
    runner.shot("%d_fixed" % n)
    w.focus(prompt)
    w.key("return")
    runner.wait("the prompt to close", lambda: all(t != title for _, t in w.titled()))
    runner.changed_canvas(before, "the drawing to change after the corrected " + text)


def spell_field(runner, n, step):
    """("spell_field", text): text typed where the keys go (a form field being edited),
    F7, Change (Alt+C) with the first suggestion in the "Spelling" dialog and Return on
    the completion message; waits until the dialog has gone."""
    w = runner.w
    w.type_text(step[1])
    runner.shot("%d_typed" % n)
    w.xtst.XTestFakeKeyEvent(w.d, w.x.XKeysymToKeycode(w.d, 0xFFC4), 1, 0)
    w.xtst.XTestFakeKeyEvent(w.d, w.x.XKeysymToKeycode(w.d, 0xFFC4), 0, 0)
    w.x.XSync(w.d, 0)
    spelling = runner.wait("the spelling dialog",
                           lambda: next((win for win, t in w.titled() if t == "Spelling"), None))
    runner.wait("the spelling dialog on screen", lambda: spelling in w.viewable())
    w.focus(spelling)
    w.key("alt+c")
    message = runner.wait("the completion message",
                          lambda: next((win for win in w.viewable() if win not in (runner.window, spelling)), None))
    w.press_return(message)
    runner.wait("the spelling dialog to close", lambda: all(t != "Spelling" for _, t in w.titled()))
    runner.shot("%d_fixed" % n)


# ---- steps on the program's windows (case windows, dialogs, panes, the backstage) ------

def is_case_title(title):
    return " - Vistrel" in title


def case_window(self):
    """The first case window, once it stands and the splash screen has closed."""
    if self.window is None:
        self.window = self.wait("a case window", lambda: next(
            (w for w, t in self.w.on_screen() if is_case_title(t)), None))
    self.wait("the splash screen to close", lambda: "Splash screen closed" in read_logs(self.d))
    return self.window


UserActions.case_window = case_window


def titles_now(self):
    shown = self.w.on_screen()
    self.seen.update(t for _, t in shown)
    return shown


UserActions.titles_now = titles_now


def step_answer(self, step):
    """A dialog or message box titled title (not a case window), whenever it comes:
    focused once on screen, the keys typed into it; done when it has gone. With alone,
    no case window may stand when it shows."""
    _, title, keys, alone = step
    if title is None:
        # An untitled box (the About box): any window on screen but the case windows.
        title = "(none)"
        cases = lambda: {w for w, t in self.titles_now() if is_case_title(t)}
        dialog = self.wait("a window besides the case windows", lambda: next(
            (w for w in self.w.viewable() if w not in cases()), None))
    else:
        dialog = self.wait("a window titled " + title, lambda: next(
            (w for w, t in self.titles_now() if t == title and w != self.window), None))
    if alone:
        cases_up = [t for _, t in self.titles_now() if is_case_title(t)]
        if cases_up:
            raise ActionFailed("the window titled %s came after the case window %r" % (title, cases_up))
    self.shot("dialog")
    self.w.focus(dialog)
    for k in keys:
        if k == "click":  # a click in the window's middle
            l, t, r, b = self.w.box(dialog)
            self.w.click((l + r) / 2, (t + b) / 2)
        else:
            self.w.key(k)
    self.wait("the window titled %s to close" % title, lambda: dialog not in self.w.viewable())


def step_close(self, step):
    """The close button of the case window whose title holds part (as the system's
    close sends it); what follows (a question, the end) is the next step's. Unless the
    step says the program shows no splash screen (a hand-off), the splash has closed first."""
    part = step[1]
    if len(step) < 3 or step[2]:
        self.case_window()
    window = self.wait("a case window titled *%s*" % part, lambda: next(
        (w for w, t in self.titles_now() if is_case_title(t) and part in t), None))
    self.w.close(window)


def step_window(self, step):
    """Waits until a window whose title holds part is on screen (shown True) or none is."""
    _, part, shown = step

    def test():
        now = self.titles_now()
        if shown and is_case_title(part):
            # A message box standing before the awaited case window fails the step at once.
            boxes = [t for _, t in now if t.startswith("Vistrel")]  # message boxes, not progress
            if boxes:
                self.shot("box")
                raise ActionFailed("a window titled %r stands before the window titled *%s*" % (boxes, part))
        return any(part in t for _, t in now) == shown
    self.wait("a window titled *%s* %s" % (part, "on screen" if shown else "to go"), test)


def step_ended(self, step):
    """Waits until the program has ended by itself (its last window closed)."""
    end = self.deadline
    while self.proc.poll() is None:
        if time.monotonic() > end:
            self.shot("timed_out")
            raise ActionFailed("the program did not end after its last window closed: %r" % [
                t for _, t in self.titles_now()])
        time.sleep(0.05)


def step_wait_file(self, step):
    """Waits until the row's file name exists and holds something."""
    path = os.path.join(self.d, step[1])
    self.wait(path + " to be written", lambda: os.path.isfile(path) and os.path.getsize(path) > 0)


def step_file_dialog(self, step):
    """The file dialog titled title: the name typed into its location field (Ctrl+L in
    an open dialog, the name field selected whole in a save dialog) and Return."""
    _, title, name, mode = step
    dialog = self.wait("a file dialog titled " + title, lambda: next(
        (w for w, t in self.w.on_screen() if t == title), None))
    area = self.w.box(dialog)
    look = lambda: self.w.grab().crop(area).tobytes()

    def settled(what):
        # Keys reach the dialog's fields once it has drawn them: three grabs agree.
        seen = []

        def test():
            seen.append(look())
            return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]
        self.wait(what, test)
    settled("the file dialog drawn")
    self.w.focus(dialog)
    if mode == "open":
        before = look()
        self.w.key("ctrl+l")
        self.wait("the file dialog's location field", lambda: look() != before)
        settled("the location field drawn")
    else:
        self.w.key("ctrl+a")
    before = look()
    self.w.type_text(name)
    self.wait("the typed name on screen", lambda: look() != before)
    settled("the typed name drawn")
    self.shot("typed")
    self.w.key("return")
    self.wait("the file dialog to close", lambda: dialog not in self.w.viewable())


def pane_caption(img, box, side):
    """The caption of the pane docked at the window's side ("left", "right"): the run of
    at least 12 rows that brighten step by step (the caption's gradient) in a column just
    inside that edge, as (top, bottom, left, right) of the caption bar; None when the side
    shows no caption (the pane is unpinned or closed)."""
    import numpy as np
    a = np.asarray(img.convert("L")).astype(int)
    l, t, r, b = box
    x = l + 3 if side == "left" else r - 3
    col = a[t:b + 1, x]
    found, start = None, 0
    for y in range(1, len(col) + 1):
        if y < len(col) and 0 <= col[y] - col[y - 1] <= 4:
            continue
        # Rows start..y-1 brighten step by step; flat rows before the first step are
        # not the bar's.
        while start < y - 1 and col[start + 1] == col[start]:
            start += 1
        if y - start >= 12 and col[y - 1] - col[start] >= 8:
            found = (start, y - 1)
            break
        start = y
    if found is None:
        return None
    top, bottom = t + found[0], t + found[1]
    # The bar's extent: its first row, the same shade from edge to edge.
    row, shade = a[top + 1], a[top + 1, x]
    left = right = x
    while left > l and abs(row[left - 1] - shade) <= 3:
        left -= 1
    while right < r and abs(row[right + 1] - shade) <= 3:
        right += 1
    return top, bottom, left, right


def pin_button(img, caption):
    """The centre of the pin button drawn at the right end of a caption bar: its dark
    pixels in the bar's last 28 columns."""
    import numpy as np
    top, bottom, left, right = caption
    a = np.asarray(img.convert("L")).astype(int)[top:bottom + 1, max(left, right - 28):right + 1]
    ys, xs = np.nonzero(a < a.max() - 60)
    if len(xs) == 0:
        return None
    return max(left, right - 28) + (xs.min() + xs.max()) / 2, top + (ys.min() + ys.max()) / 2


def step_pane(self, step):
    """A pane's pin: ("pane", side, "unpin") clicks the pin button of the pane docked at
    that side and waits for its caption to go (the side strip shows); "pin" clicks the
    pin button at the head of the side strip (where the caption stood, or at the top of
    the docking area) and waits for the caption; "pinned"/"unpinned" only wait until the
    screen shows that state."""
    _, side, what = step
    self.case_window()
    box = self.w.box(self.window)
    self.w.focus(self.window)
    captions = getattr(self, "captions", {})
    self.captions = captions
    caption = lambda: pane_caption(self.w.grab(), box, side)
    if what in ("unpin", "pinned"):
        found = self.wait("the %s pane's caption" % side, caption)
        captions[side] = found
        if what == "pinned":
            return
        at = pin_button(self.w.grab(), found)
        if at is None:
            raise ActionFailed("no pin button on the %s pane's caption" % side)
        self.w.click(*at)
        self.wait("the %s pane to unpin" % side, lambda: caption() is None)
    else:
        self.wait("the %s pane's strip" % side, lambda: caption() is None)
        if what == "unpinned":
            return
        top = captions[side][0] if side in captions else None
        if top is None:
            raise ActionFailed("the strip's place is known from the caption seen before")
        strip = 22  # the strip's width; its pin button is a square at its head
        x = box[0] + strip // 2 if side == "left" else box[2] - strip // 2
        # The button is pressed once it shows the pointer over it (a press that comes
        # before the button knows the pointer is there is no click).
        area = (x - strip // 2, top, x + strip // 2, top + strip)
        before = self.w.grab().crop(area).tobytes()
        self.w.move(x, top + strip // 2)
        self.wait("the %s strip's pin button to show the pointer" % side,
                  lambda: self.w.grab().crop(area).tobytes() != before)
        self.w.button(True)
        self.w.button(False)
        self.wait("the %s pane to pin" % side, lambda: caption() is not None)
        # The pointer leaves the strip so that the pane does not slide in again.
        self.w.move((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)


def backstage_entries(img, box):
    """The centres (y) of the enabled entries of the backstage column, top to bottom:
    rows of white text on the column's blue."""
    import numpy as np
    a = np.asarray(img.convert("RGB")).astype(int)
    l, t, r, b = box
    col = a[t:b + 1, l + 5:l + 140]
    text = (col.min(axis=2) > 200).any(axis=1)
    runs, start = [], None
    for y, v in enumerate(text):
        if v and start is None:
            start = y
        elif not v and start is not None:
            runs.append(t + (start + y - 1) / 2)
            start = None
    return runs


def backstage_buttons(img, box):
    """The boxes (left, top, right, bottom) of the page's command buttons: outlines of
    light grey on white right of the column, top to bottom."""
    import numpy as np
    a = np.asarray(img.convert("L")).astype(int)
    l, t, r, b = box
    page = a[t:b + 1, l + 160:r + 1]
    edge = (page >= 200) & (page < 245)
    rows = [y for y in range(page.shape[0]) if edge[y].sum() >= 200]
    # Each outline gives a top and a bottom row (runs of neighbouring rows are one).
    lines = [y for i, y in enumerate(rows) if i == 0 or rows[i - 1] != y - 1]
    found = []
    for top, bottom in zip(lines[::2], lines[1::2]):
        xs = np.nonzero(edge[top])[0]
        found.append((l + 160 + xs.min(), t + top, l + 160 + xs.max(), t + bottom))
    return found


def step_backstage(self, step):
    """The File button, then the column's entry counted from the bottom (1: the last),
    then the page's button counted from the end (None: none); done once clicked."""
    _, entry, button = step
    self.case_window()
    box = self.w.box(self.window)
    self.w.focus(self.window)
    self.w.click(box[0] + 20, box[1] + 12)  # the File button at the ribbon's left end
    blue = lambda: (lambda p: p[2] - p[0] > 60)(self.w.grab().getpixel((box[0] + 60, box[3] - 200)))
    self.wait("the backstage", blue)
    entries = self.wait("the backstage's entries", lambda: (lambda e: e if len(e) >= entry else None)(
        backstage_entries(self.w.grab(), box)))
    self.w.click(box[0] + 40, entries[-entry])
    if button is None:
        return
    # The page is drawn once two grabs agree.
    last = [None]

    def settled():
        found = backstage_buttons(self.w.grab(), box)
        ok = len(found) >= button and found == last[0]
        last[0] = found
        return found if ok else None
    buttons = self.wait("the page's buttons", settled)
    l, t, r, b = buttons[-button]
    self.shot("page")
    self.w.click((l + r) / 2, (t + b) / 2)


def dialog_on_screen(self, title, found=None):
    """The window titled title once it is on screen and has drawn itself (two grabs
    agree); found runs when the window is first seen. Gives the window and two
    functions: its picture and its look as bytes (None once it has gone)."""
    dialog = self.wait("a window titled " + title, lambda: next(
        (w for w, t in self.titles_now() if t == title), None))
    if found:
        found()
    self.wait("the window titled %s on screen" % title, lambda: dialog in self.w.viewable())

    def picture():
        # None once the window has gone (its box is no longer a box).
        l, t, r, b = self.w.box(dialog)
        return self.w.grab().crop((l, t, r, b)) if r > l and b > t else None

    def look():
        now = picture()
        return now.tobytes() if now is not None else None
    last = [None]

    def drawn():
        now = look()
        same = now is not None and now == last[0]
        last[0] = now
        return same
    self.wait("the window titled %s drawn" % title, drawn)
    return dialog, picture, look


def step_dialog(self, step):
    """("dialog", title, acts, alone): the window titled title (a dialog, or a case
    window by its whole title), whenever it comes (alone: before any case window), and
    acts played in it, each waiting for what it brings
    about: ("at", x, y, count) clicks count times at pixels from the dialog's top-left
    and waits until the dialog's look changes; ("type", text) types into the focused
    field and waits likewise; ("key", chord) presses a chord and waits for nothing,
    ("key", chord, True) until the look changes;
    ("filled", l, t, r, b) waits until that box of the dialog shows dark pixels (text
    arrived); ("gone",) waits until the dialog has closed."""
    _, title, acts, alone = step

    def first_case_window():
        if alone and any(is_case_title(t) for _, t in self.titles_now()):
            raise ActionFailed("the window titled %s came after a case window" % title)
    dialog, picture, look = dialog_on_screen(self, title, first_case_window)

    def settle(what):
        # A click may bring a page that lays itself out in several paints (a busy machine
        # shows the first long before the last): the dialog has settled once it has
        # looked the same for 0.3 s, a blinking caret (a change no wider than 4 px) aside.
        # Something that keeps moving (a progress bar) ends the wait after 5 s.
        from PIL import ImageChops
        state = {"pic": None, "since": 0.0}
        give_up = time.monotonic() + 5

        def quiet():
            now = picture()
            if now is None or time.monotonic() > give_up:
                return True
            prev, state["pic"] = state["pic"], now
            box = ImageChops.difference(prev, now).getbbox() if prev is not None and prev.size == now.size else (0, 0, 99, 99)
            if box is not None and box[2] - box[0] > 4:
                state["since"] = time.monotonic()
            return time.monotonic() - state["since"] >= 0.3
        state["since"] = time.monotonic()
        self.wait(what, quiet)
    self.w.focus(dialog)
    for n, act in enumerate(acts, 1):
        self.shot("dialog_%d" % n)
        if act[0] == "at":
            _, x, y, count = act
            before = look()
            ox, oy = self.w.origin(dialog)
            self.w.move(ox + x, oy + y)
            for _ in range(count):
                self.w.button(True)
                self.w.button(False)
            if count == 1:
                self.wait("the window titled %s to change after a click at %d, %d" % (title, x, y),
                          lambda: dialog not in self.w.viewable() or look() != before)
                if dialog in self.w.viewable():
                    settle("the window titled %s to settle after a click at %d, %d" % (title, x, y))
        elif act[0] == "type":
            before = look()
            self.w.type_text(act[1])
            self.wait("the typed %r on screen" % act[1], lambda: look() != before)
        elif act[0] == "key":
            before = look()
            self.w.key(act[1])
            if len(act) > 2 and act[2]:
                self.wait("the window titled %s to change after %s" % (title, act[1]), lambda: look() != before)
        elif act[0] == "filled":
            import numpy as np
            ox, oy = self.w.origin(dialog)
            box = (ox + act[1], oy + act[2], ox + act[3], oy + act[4])
            self.wait("text in the box %r of %s" % (act[1:], title),
                      lambda: (np.asarray(self.w.grab().crop(box).convert("L")) < 100).any())
        elif act[0] == "gone":
            self.wait("the window titled %s to close" % title, lambda: dialog not in self.w.viewable())
        else:
            raise ValueError(act[0])


def step_idle(self, step):
    """("idle",): waits until the program runs its main loop again with no progress or
    other window of its own over the case window (after a command that works a while)."""
    self.idle()


def step_copy_file(self, step):
    """("copy_file", name, copy): the row's file name copied as it stands now (a save the
    program made earlier in the row, to compare a later save with)."""
    shutil.copyfile(os.path.join(self.d, step[1]), os.path.join(self.d, step[2]))


def step_wait_glob(self, step):
    """("wait_glob", pattern): waits until a file of the row's folder matching the
    pattern (a shell glob below the folder) exists and holds something."""
    import glob
    pattern = os.path.join(self.d, step[1])
    self.wait("a file matching " + pattern, lambda: any(os.path.isfile(p) and os.path.getsize(p) > 0
                                                       for p in glob.glob(pattern)))


def step_menu_dialog(self, step):
    """("menu_dialog", at, keys, title): a right click at a point of the sheet (fractions),
    the keys that choose an item of the context menu, then waits until the dialog titled
    title that the item opens is on screen; answering it is the next step's."""
    _, at, keys, title = step
    if self.sheet is None:
        self.ready()
    self.w.focus(self.window)
    self.w.move(*self.point(at))
    self.w.button(True, 3)
    self.w.button(False, 3)
    self.wait("the context menu", lambda: len(self.w.viewable()) > 1)
    for k in keys:
        self.w.key(k)
    self.wait("a window titled " + title, lambda: any(t == title for _, t in self.titles_now()))


def step_window_menu(self, step):
    """("window_menu", x, y, keys): a right click at pixels (x, y) from the case window's
    top-left corner (a pane's item) and, once the context menu stands on screen, its keys;
    done when the menu has gone (what the chosen item opens is the next step's)."""
    _, x, y, keys = step
    self.case_window()
    ox, oy = self.w.origin(self.window)

    def item_drawn():
        # Something dark (an icon's outline, a caption) around the point: the item is
        # on screen (a command before may still be rebuilding the pane).
        img = self.w.grab()
        return any(sum(img.getpixel((ox + x + dx, oy + y + dy))) < 300
                   for dy in range(-30, 46, 2) for dx in range(-45, 46, 3))
    self.wait("the item at (%d, %d)" % (x, y), item_drawn)
    before = set(self.w.viewable())
    self.w.move(ox + x, oy + y)
    self.w.button(True, 3)
    self.w.button(False, 3)
    menus = self.wait("the context menu", lambda: [w for w in self.w.viewable() if w not in before])
    self.shot("menu")
    for k in keys:
        self.w.key(k)
    self.wait("the context menu to close", lambda: not any(w in self.w.viewable() for w in menus))


def step_canvas_settled(self, step):
    """("canvas_settled", seconds): waits until the drawing on screen shows dark lines and
    has stayed the same for that many seconds (a diagram loading into an editor just
    shown)."""
    seconds = step[1]
    seen = {"look": None, "since": time.monotonic()}

    def test():
        img = self.w.grab().crop(self.sheet)
        look = img.tobytes()
        if look != seen["look"]:
            seen["look"], seen["since"] = look, time.monotonic()
            return False
        dark = sum(img.convert("L").histogram()[:100])
        return dark > 20 and time.monotonic() - seen["since"] >= seconds
    self.wait("the drawing on screen to settle", test)


def step_wait_colour(self, step):
    """("wait_colour", (r, g, b), present[, (l, t, r, b)[, least]]): waits until the case
    window (or that box of it, in pixels of the window) shows pixels of that colour
    (within 24 per channel) in at least `least` (200) places, or, present false, until
    it shows fewer than 20."""
    import numpy as np
    _, colour, present = step[:3]
    region = step[3] if len(step) > 3 else None
    least = step[4] if len(step) > 4 else 200
    self.case_window()

    def count():
        l, t, r, b = self.w.box(self.window)
        if region:
            l, t, r, b = l + region[0], t + region[1], min(r, l + region[2]), min(b, t + region[3])
        img = np.asarray(self.w.grab().crop((l, t, r, b)).convert("RGB")).astype(int)
        return int((np.abs(img - np.array(colour)).max(axis=2) <= 24).sum())
    self.wait("the colour %r %s%s" % (colour, "on screen" if present else "gone", " in %r" % (region,) if region else ""),
              lambda: count() >= least if present else count() < 20)
    self.shot("colour")
def step_rulers(self, step):
    """("rulers", present): waits until the case window shows the editor's rulers (rows and
    columns of grey ticks on the rulers' light panel, at least 15 in one line) and grid
    lines on the sheet, or, present false, until it shows no ruler."""
    import numpy as np
    _, present = step
    if self.sheet is None:
        self.ready()

    def shown():
        l, t, r, b = self.w.box(self.window)
        img = np.asarray(self.w.grab().crop((l, t, r, b)).convert("RGB")).astype(int)
        tick = (np.abs(img - 128).max(axis=2) <= 12)
        panel = (np.abs(img - 240).max(axis=2) <= 4)
        grid = int((np.abs(img - 192).max(axis=2) <= 6).sum())
        # A ruler line: ticks separated by the panel colour.
        across = [y for y in range(1, img.shape[0] - 1) if tick[y].sum() >= 15 and panel[y].sum() >= 100]
        down = [x for x in range(1, img.shape[1] - 1) if tick[:, x].sum() >= 15 and panel[:, x].sum() >= 100]
        return bool(across) and bool(down) and grid >= 300
    self.wait("the rulers " + ("on screen" if present else "gone"), lambda: shown() == present)
    self.shot("rulers")
    # The sheet moved with the editing window.
    self.locate()


def sheet_moved(self, old):
    """The sheet's screen box once it differs from old and two grabs agree."""
    last = [None]

    def settled():
        box = find_sheet(self.w.grab())
        ok = box is not None and box != old and box == last[0]
        last[0] = box
        return box if ok else None
    return self.wait("the sheet at its new size", settled)


def step_relocate(self, step):
    """("relocate",): another view shows the drawing now (a form moved to its layout
    editor): the sheet is found again where it stands, and later points of the sheet
    are fractions of it."""
    if self.sheet is None:
        self.ready()
    self.sheet = sheet_moved(self, self.sheet)
    self.shot("relocated")
    self.w.move(*self.point((0.5, 0.5)))


def step_zoom_click(self, step):
    """("zoom_click", ("window", x, y), ratio): a click on a zoom button at pixels of the
    case window; waits until the sheet has settled at its new size and checks that its
    width changed by ratio (within 3 %) about the same centre (within 1 % of its width)."""
    _, (_, x, y), ratio = step
    if self.sheet is None:
        self.ready()
    old = self.sheet
    ox, oy = self.w.origin(self.window)
    self.w.move(ox + x, oy + y)
    self.w.button(True)
    self.w.button(False)
    box = sheet_moved(self, old)
    self.shot("zoom")
    got = (box[2] - box[0]) / (old[2] - old[0])
    shift = max(abs((box[0] + box[2]) - (old[0] + old[2])), abs((box[1] + box[3]) - (old[1] + old[3]))) / 2
    print("sheet %r -> %r: %.3f times as wide, centre moved %.1f px" % (old, box, got, shift))
    if abs(got - ratio) > 0.03 * ratio or shift > 0.01 * (old[2] - old[0]):
        raise ActionFailed("the sheet became %.3f times as wide about a centre %.1f px away, expected %.3f"
                           % (got, shift, ratio))
    self.sheet = box
    self.w.move(*self.point((0.5, 0.5)))


def open_sheet(img):
    """The screen box (left, top, right, bottom) of the widest outline that is cut off
    below: a dark row of at least 300 pixels whose end columns run down from it, dark
    to the lowest row they reach, with no dark row joining them there; bottom is that
    lowest row."""
    import numpy as np
    dark = np.asarray(img.convert("L")) < 160
    h, w = dark.shape
    best = None
    for y in range(h):
        row = dark[y]
        if row.sum() < 300:
            continue
        edges = np.flatnonzero(np.diff(np.concatenate(([0], row.astype(np.int8), [0]))))
        for a, b in zip(edges[::2], edges[1::2]):
            b -= 1
            if b - a < 300 or (best and b - a <= best[2] - best[0]):
                continue
            down = y
            while down + 1 < h and dark[down + 1, a] and dark[down + 1, b]:
                down += 1
            if down - y < 80 or dark[down, a + 3:b - 2].mean() > 0.5:
                continue
            best = (int(a), y, int(b), down)
    return best


def step_form_page_fit(self, step):
    """("form_page_fit", page_height): a form just shown in the legacy editor stands across
    the window's width with its top at the top and its foot cut off; Ctrl+0 (Zoom to Fit)
    then shows its page whole: the sheet's outline, narrower now, keeps its top, and the
    page, page_height times the sheet's height, reaches down to where the cut-off view
    ended (within 6 pixels). The whole sheet becomes the sheet of later steps."""
    _, page_height = step
    last = [None]

    def settled(find):
        def test():
            box = find(self.w.grab())
            ok = box is not None and box == last[0]
            last[0] = box
            return box if ok else None
        return test
    wide = self.wait("the form across the width, its foot cut off", settled(open_sheet))
    self.shot("form_width")
    self.w.focus(self.window)
    self.w.key("ctrl+0")
    last[0] = None
    whole = self.wait("the whole sheet", settled(lambda img: (lambda b: b if b and b[2] - b[0] < wide[2] - wide[0]
                                                                 else None)(find_sheet(img))))
    self.shot("form_fit")
    page_bottom = whole[1] + (whole[3] - whole[1]) * page_height
    print("cut off %r, fitted %r: the page reaches %.1f" % (wide, whole, page_bottom))
    if abs(whole[1] - wide[1]) > 2 or abs(page_bottom - wide[3]) > 6:
        raise ActionFailed("the form across the width %r and its fitted page from %r do not agree" % (wide, whole))
    self.sheet = whole
    self.w.move(*self.point((0.5, 0.5)))


def step_wheel(self, step):
    """("wheel", at, notches): the pointer rests at a point of the sheet (fractions) and the
    wheel turns notches clicks (negative: towards the user); waits until the sheet has
    settled at its new size and checks that the point under the pointer is the same point
    of the sheet (within 2 % of its size)."""
    _, at, notches = step
    if self.sheet is None:
        self.ready()
    old = self.sheet
    x, y = self.point(at)
    self.w.move(x, y)
    for _ in range(abs(notches)):
        self.w.button(True, 4 if notches > 0 else 5)
        self.w.button(False, 4 if notches > 0 else 5)
    box = sheet_moved(self, old)
    self.shot("wheel")
    fx, fy = (x - box[0]) / (box[2] - box[0]), (y - box[1]) / (box[3] - box[1])
    print("sheet %r -> %r; the pointer at %.3f, %.3f of the sheet" % (old, box, fx, fy))
    if abs(fx - at[0]) > 0.02 or abs(fy - at[1]) > 0.02:
        raise ActionFailed("the point under the pointer moved: %.3f, %.3f of the sheet, was %r" % (fx, fy, at))
    self.sheet = box


def step_window_click(self, step):
    """("window_click", x, y): a left click at pixels of the case window, whatever covers
    its sheet (the backstage, say); waits for nothing (a later step sees the effect)."""
    _, x, y = step
    self.case_window()
    ox, oy = self.w.origin(self.window)
    self.w.move(ox + x, oy + y)
    self.w.button(True)
    self.w.button(False)
def step_window_click_redraws(self, step):
    """("window_click_redraws", x, y): a left click at pixels of the case window, whatever
    covers its sheet; waits until the window shows something else."""
    _, x, y = step
    self.case_window()
    box = self.w.box(self.window)
    before = self.w.grab().crop(box).tobytes()
    step_window_click(self, ("window_click", x, y))
    self.wait("the window to redraw after a click", lambda: self.w.grab().crop(box).tobytes() != before)


def step_fkey(self, step):
    """("fkey", n, then): the function key Fn pressed in the case window; then "canvas"
    waits until the drawing on screen changes."""
    _, n, then = step
    if self.sheet is None:
        self.ready()
    self.w.focus(self.window)
    before = self.canvas()
    code = self.w.x.XKeysymToKeycode(self.w.d, 0xFFBE + n - 1)
    self.w.xtst.XTestFakeKeyEvent(self.w.d, code, 1, 0)
    self.w.xtst.XTestFakeKeyEvent(self.w.d, code, 0, 0)
    self.w.x.XSync(self.w.d, 0)
    if then == "canvas":
        self.changed_canvas(before, "the drawing to change after F%d" % n)



def template_rect(template, control):
    """(x, y, w, h) of a control and (w, h) of its dialog, in dialog units, as the
    resource library's dialogs.txt gives them."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "locale", "en-US", "dialogs.txt")
    text = open(path, encoding="utf-8").read()
    m = re.search(r"(?ms)^DIALOG %d\n(.*?)^END" % template, text)
    if not m:
        raise ValueError("no dialog template %d" % template)
    body = m.group(1)
    size = re.search(r"(?m)^  AT -?\d+ -?\d+ SIZE (\d+) (\d+)", body)
    item = re.search(r'(?m)^  CONTROL %d "[^"]*" "[^"]*" AT (-?\d+) (-?\d+) SIZE (\d+) (\d+)' % control, body)
    if not size or not item:
        raise ValueError("no control %d in dialog %d" % (control, template))
    return tuple(int(v) for v in item.groups()), (int(size.group(1)), int(size.group(2)))


def step_template_click(self, step):
    """("template_click", title, template, control, count): the dialog titled title,
    whose window the program built from dialog template `template`; a click (count
    times) at the middle of the control with that id, found from the template's
    rectangles scaled to the window's size. Waits until the dialog's look changes or
    it has gone."""
    _, title, template, control, count = step
    dialog, _, look = dialog_on_screen(self, title)
    (x, y, w, h), (tw, th) = template_rect(template, control)
    l, t, r, b = self.w.box(dialog)
    before = look()
    self.w.focus(dialog)
    self.w.move(l + (x + w / 2) * (r - l + 1) / tw, t + (y + h / 2) * (b - t + 1) / th)
    for _ in range(count):
        self.w.button(True)
        self.w.button(False)
    self.wait("the window titled %s to change after a click on %d" % (title, control),
              lambda: dialog not in self.w.viewable() or look() != before)


def step_type_focused(self, step):
    """("type_focused", text, keys, then): the text typed into whatever window has the
    keyboard now (a window without a title the program opened, say), then the key
    chords pressed; then "canvas" waits until the drawing on screen changes."""
    _, text, keys, then = step
    if self.sheet is None:
        self.ready()
    before = self.canvas()
    self.w.type_text(text)
    for k in keys:
        self.w.key(k)
    if then == "canvas":
        self.changed_canvas(before, "the drawing to change after typing " + text)


def step_click_held(self, step):
    """("click_held", at, button, keys): the pointer moves to a point of the sheet
    (fractions) and the button is clicked while the keys (e.g. "ctrl+shift") are held;
    waits for nothing (what the click opens is the next step's)."""
    _, at, button, keys = step
    if self.sheet is None:
        self.ready()
    self.w.focus(self.window)
    self.w.move(*self.point(at))
    codes = [self.w.x.XKeysymToKeycode(self.w.d, self.w.keysym(n)) for n in keys.split("+")]
    for c in codes:
        self.w.xtst.XTestFakeKeyEvent(self.w.d, c, 1, 0)
    self.w.x.XSync(self.w.d, 0)
    self.w.button(True, button)
    self.w.button(False, button)
    for c in reversed(codes):
        self.w.xtst.XTestFakeKeyEvent(self.w.d, c, 0, 0)
    self.w.x.XSync(self.w.d, 0)

def wait_control_enabled(self, x, y):
    """Waits until the control's caption at pixels (x, y) of the case window is drawn
    dark; gives the window's origin."""
    self.case_window()
    ox, oy = self.w.origin(self.window)

    def caption_dark():
        img = self.w.grab()
        return any(sum(img.getpixel((ox + x + dx, oy + y + dy))) < 200
                   for dy in range(-5, 6) for dx in range(-30, 31, 2))
    self.wait("the control at (%d, %d) drawn enabled" % (x, y), caption_dark)
    return ox, oy


def step_control_enabled(self, step):
    """("control_enabled", x, y): waits until the ribbon control at pixels (x, y) of the
    case window is drawn enabled (Undo, once a command has been recorded), then until the
    program is idle."""
    wait_control_enabled(self, step[1], step[2])
    self.idle()


def step_ribbon_click(self, step):
    """("ribbon_click", x, y, keys[, "canvas"]): waits until the control's caption at
    pixels (x, y) of the case window is drawn dark (shown and enabled: a group the ribbon
    adds later, a control that was greyed), then a left click; with keys (a button's
    menu), once the menu stands on screen its keys, done when it has gone. With "canvas",
    then waits until the drawing on screen changes (the command has run, so a key typed
    next cannot come before it); with a box (left, top, right, bottom) of the window, waits
    until the window shows something else there (a box the command refills); else the
    click's effect is the next step's."""
    _, x, y, keys = step[:4]
    watch = step[4] if len(step) > 4 else None
    ox, oy = wait_control_enabled(self, x, y)
    drawing = self.canvas() if watch == "canvas" else None

    def region():
        l, t, r, b = watch
        return self.w.grab().crop((ox + l, oy + t, ox + r, oy + b)).tobytes()
    shown = region() if isinstance(watch, tuple) else None
    before = set(self.w.viewable())
    self.w.focus(self.window)
    self.w.click(ox + x, oy + y)
    if keys is not None:
        menus = self.wait("the button's menu", lambda: [w for w in self.w.viewable() if w not in before])
        self.shot("menu")
        for k in keys:
            self.w.key(k)
        self.wait("the button's menu to close", lambda: not any(w in self.w.viewable() for w in menus))
    # The pointer leaves the ribbon, so that no tooltip (a window titled as the program's
    # message boxes) comes up over what the click brings.
    l, t, r, b = self.w.box(self.window)
    self.w.move(l + 5, b - 5)
    if drawing is not None:
        self.changed_canvas(drawing, "the drawing to change after the control at %d, %d" % (x, y))
    if shown is not None:
        self.wait("the window's box %r to change after the control at %d, %d" % (watch, x, y),
                  lambda: region() != shown)


def step_drag_held(self, step):
    """("drag_held", start, end, keys): a left-button drag between two points of the sheet
    (fractions) in small steps while the keys (e.g. "ctrl") are held; waits until the
    drawing on screen changes."""
    _, start, end, keys = step
    if self.sheet is None:
        self.ready()
    self.w.focus(self.window)
    before = self.canvas()
    (x0, y0), (x1, y1) = self.point(start), self.point(end)
    codes = [self.w.x.XKeysymToKeycode(self.w.d, self.w.keysym(n)) for n in keys.split("+")]
    self.w.move(x0, y0)
    for c in codes:
        self.w.xtst.XTestFakeKeyEvent(self.w.d, c, 1, 0)
    self.w.x.XSync(self.w.d, 0)
    self.w.drag_press()
    for i in range(1, 21):
        self.w.move(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20)
        time.sleep(0.02)
    self.w.button(False)
    for c in reversed(codes):
        self.w.xtst.XTestFakeKeyEvent(self.w.d, c, 0, 0)
    self.w.x.XSync(self.w.d, 0)
    self.changed_canvas(before, "the drawing to change after a drag with " + keys)


def step_window_dark(self, step):
    """("window_dark", x, y, half): waits until the case window shows dark pixels (text, a
    line) on a light ground within half pixels of (x, y) of the window: a window not
    painted yet is black throughout, which is no text."""
    import numpy as np
    _, x, y, half = step
    self.case_window()
    ox, oy = self.w.origin(self.window)

    def dark():
        img = self.w.grab().crop((ox + x - half, oy + y - half, ox + x + half + 1, oy + y + half + 1))
        grey = np.asarray(img.convert("L"))
        return int((grey < 100).sum()) >= 3 and int((grey > 160).sum()) >= 1
    self.wait("dark pixels on a light ground near (%d, %d) of the window" % (x, y), dark)


def step_dark_near(self, step):
    """("dark_near", at, half, present): waits until the sheet shows dark pixels (a
    drawn line) within half pixels of a point of the sheet (fractions), or, present
    false, until it shows none there."""
    import numpy as np
    _, at, half, present = step
    if self.sheet is None:
        self.ready()
    x, y = self.point(at)

    def dark():
        img = self.w.grab().crop((int(x - half), int(y - half), int(x + half) + 1, int(y + half) + 1))
        return int((np.asarray(img.convert("L")) < 100).sum())
    self.wait("dark pixels %s near %r" % ("shown" if present else "gone", at),
              lambda: dark() >= 3 if present else dark() == 0)

def step_hover_ring(self, step):
    """("hover_ring", at, radius): the pointer comes to rest a pixel beside a point of the
    sheet (fractions) in small moves; waits until cyan pixels (green and blue well above
    red) lie about that point at the radius (pixels, within two) in all eight directions,
    where they did not before; then moves 60 pixels away and waits until the ring has
    gone."""
    import math
    import numpy as np
    _, at, radius = step
    if self.sheet is None:
        self.ready()
    self.w.focus(self.window)
    x, y = (int(round(v)) for v in self.point(at))
    m = radius + 3

    def directions():
        img = np.asarray(self.w.grab().crop((x - m, y - m, x + m + 1, y + m + 1)).convert("RGB")).astype(int)
        red, green, blue = img[:, :, 0], img[:, :, 1], img[:, :, 2]
        seen = set()
        for j, i in zip(*np.nonzero((green - red > 60) & (blue - red > 60))):
            dx, dy = int(i) - m, int(j) - m
            if abs(math.hypot(dx, dy) - radius) <= 2:
                seen.add(int((math.atan2(dy, dx) + math.pi) / (math.pi / 4)) % 8)
        return len(seen)
    if directions() == 8:
        raise ActionFailed("a ring about %r stands before the pointer comes" % (at,))
    for i in range(10, -1, -1):
        self.w.move(x + 1 + 4 * i, y + 4 * i)
        time.sleep(0.03)
    self.wait("a ring of radius %d about %r" % (radius, at), lambda: directions() == 8)
    self.shot("ring")
    for i in range(1, 11):
        self.w.move(x + 1 + 6 * i, y + 6 * i)
        time.sleep(0.03)
    self.wait("the ring about %r to go" % (at,), lambda: directions() < 8)


def step_follow(self, step):
    """("follow", title): the case window titled title (one opened again after its first
    window closed) becomes the window the following steps act on."""
    _, title = step
    self.window = self.wait("a window titled " + title, lambda: next(
        (w for w, t in self.titles_now() if t == title), None))
    self.wait("the window titled %s on screen" % title, lambda: self.window in self.w.viewable())


WINDOW_STEPS = {"answer": step_answer, "close": step_close, "window": step_window, "ended": step_ended,
                "wait_file": step_wait_file, "file_dialog": step_file_dialog, "pane": step_pane,
                "backstage": step_backstage, "menu_dialog": step_menu_dialog}
WINDOW_STEPS["dialog"] = step_dialog
WINDOW_STEPS["copy_file"] = step_copy_file
WINDOW_STEPS["idle"] = step_idle
WINDOW_STEPS["wait_glob"] = step_wait_glob
WINDOW_STEPS["window_menu"] = step_window_menu
WINDOW_STEPS["canvas_settled"] = step_canvas_settled
WINDOW_STEPS["hover_ring"] = step_hover_ring
WINDOW_STEPS["wait_colour"] = step_wait_colour
WINDOW_STEPS["window_click"] = step_window_click
WINDOW_STEPS["window_click_redraws"] = step_window_click_redraws
WINDOW_STEPS["fkey"] = step_fkey
WINDOW_STEPS["rulers"] = step_rulers
WINDOW_STEPS["wheel"] = step_wheel
WINDOW_STEPS["zoom_click"] = step_zoom_click
WINDOW_STEPS["form_page_fit"] = step_form_page_fit
WINDOW_STEPS["template_click"] = step_template_click
WINDOW_STEPS["type_focused"] = step_type_focused
WINDOW_STEPS["click_held"] = step_click_held
WINDOW_STEPS["ribbon_click"] = step_ribbon_click
WINDOW_STEPS["control_enabled"] = step_control_enabled
WINDOW_STEPS["drag_held"] = step_drag_held


def step_drag_plain(self, step):
    """("drag_plain", start, end): a left-button drag between two points of the sheet
    (fractions) whose result shows nothing on the drawing (a view's rectangle); waits
    until the program is idle again."""
    _, start, end = step
    if self.sheet is None:
        self.ready()
    # The command before (a tool's button) has been handed to the page.
    self.idle()
    self.w.focus(self.window)
    (x0, y0), (x1, y1) = self.point(start), self.point(end)
    self.w.move(x0, y0)
    self.w.drag_press()
    for i in range(1, 11):
        self.w.move(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10)
    self.w.button(False)
    self.idle()


WINDOW_STEPS["drag_plain"] = step_drag_plain
WINDOW_STEPS["dark_near"] = step_dark_near
WINDOW_STEPS["follow"] = step_follow
WINDOW_STEPS["window_dark"] = step_window_dark
WINDOW_STEPS["relocate"] = step_relocate


def step_drag_hold(self, step):
    """("drag_hold", start, end, held): the left button pressed at a point of the sheet
    (fractions) and moved in small steps to end (fractions of the sheet, or ("window", x,
    y): pixels of the case window); while it is still held, waits for each of held:
    ("dark", at, half): dark pixels (a band, an outline) within half pixels of a point of
    the sheet; ("light", at, half): none there; ("scrolls", px): the sheet's left side has
    moved px pixels right while the pointer rests. Then
    the button is released and the drawing must change from what it showed before."""
    import numpy as np
    _, start, end, held = step
    if self.sheet is None:
        self.ready()
    self.w.focus(self.window)
    before = self.canvas()
    ox, oy = self.w.origin(self.window)
    x0, y0 = self.point(start)
    x1, y1 = (ox + end[1], oy + end[2]) if end[0] == "window" else self.point(end)
    self.w.move(x0, y0)
    self.w.drag_press()
    try:
        for i in range(1, 21):
            self.w.move(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20)
            time.sleep(0.02)
        l, t, r, b = self.w.box(self.window)

        def darkness(at, half):
            x, y = self.point(at)
            img = self.w.grab().crop((int(x - half), int(y - half), int(x + half) + 1, int(y + half) + 1))
            return int((np.asarray(img.convert("L")) < 100).sum())
        for check in held:
            if check[0] == "dark":
                self.wait("dark pixels near %r with the button held" % (check[1],),
                          lambda: darkness(check[1], check[2]) >= 3)
            elif check[0] == "light":
                self.wait("no dark pixels near %r with the button held" % (check[1],),
                          lambda: darkness(check[1], check[2]) == 0)
            elif check[0] == "scrolls":
                # The sheet's left side, on a row above the band, has moved right.
                sl, st, sr, sb = self.sheet
                y = int(st + (sb - st) * 0.15)

                def left_side():
                    row = np.asarray(self.w.grab().crop((sl - 5, y, sr, y + 1)).convert("L"))[0]
                    dark = np.flatnonzero(row < 160)  # the sheet's side is grey
                    return sl - 5 + int(dark[0]) if dark.size else None

                def moved():
                    x = left_side()
                    return x is not None and x - sl >= check[1]
                self.wait("the sheet to scroll %d px with the button held" % check[1], moved)
            else:
                raise ValueError(check[0])
        self.shot("held")
    finally:
        self.w.button(False)
    self.changed_canvas(before, "the drawing to change after a held drag")


WINDOW_STEPS["drag_hold"] = step_drag_hold


def step_file_dialog_accept(self, step):
    """("file_dialog_accept", title): the file dialog titled title accepted as it comes
    (the name it proposes, in the folder it opens on): Return once it has drawn."""
    title = step[1]
    dialog = self.wait("a file dialog titled " + title, lambda: next(
        (w for w, t in self.w.on_screen() if t == title), None))
    area = self.w.box(dialog)
    seen = []

    def drawn():
        seen.append(self.w.grab().crop(area).tobytes())
        return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]
    self.wait("the file dialog drawn", drawn)
    self.shot("proposed")
    self.w.focus(dialog)
    self.w.key("return")
    self.wait("the file dialog to close", lambda: dialog not in self.w.viewable())


WINDOW_STEPS["file_dialog_accept"] = step_file_dialog_accept


def step_drop_file(self, step):
    """("drop_file", name, at): a small window of another program offers the row folder's
    file as a dragged file (text/uri-list); the left button pressed on it, moved in steps
    onto a point of the sheet (fractions) and released there; waits until the other
    program has ended (the drop is over)."""
    _, name, at = step
    if self.sheet is None:
        self.ready()
    source = (
        "import sys, urllib.parse, gi\n"
        "gi.require_version('Gtk', '3.0')\n"
        "from gi.repository import Gtk, Gdk\n"
        "uri = 'file://' + urllib.parse.quote(sys.argv[1])\n"
        "w = Gtk.Window(title='Drag source')\n"
        "w.set_default_size(120, 60)\n"
        "w.move(1440, 900)\n"
        "b = Gtk.EventBox()\n"
        "b.add(Gtk.Label(label='file'))\n"
        "b.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)\n"
        "b.drag_source_add_uri_targets()\n"
        "b.connect('drag-data-get', lambda wd, c, data, i, t: data.set_uris([uri]))\n"
        "b.connect('drag-end', lambda *a: Gtk.main_quit())\n"
        "w.add(b)\n"
        "w.connect('destroy', Gtk.main_quit)\n"
        "w.show_all()\n"
        "Gtk.main()\n")
    helper = subprocess.Popen(["/usr/bin/python3", "-c", source, os.path.join(self.d, name)])
    try:
        win = self.wait("the drag source window", lambda: next(
            (w for w, t in self.w.titled() if t == "Drag source" and w in self.w.viewable()), None))
        time.sleep(0.3)
        ox, oy = self.w.origin(win)
        x0, y0 = ox + 60, oy + 30
        x1, y1 = self.point(at)
        self.w.move(x0, y0)
        self.w.button(True)
        for i in range(1, 6):
            self.w.move(x0 - 4 * i, y0)
            time.sleep(0.05)
        for i in range(1, 31):
            self.w.move(x0 + (x1 - x0) * i / 30, y0 + (y1 - y0) * i / 30)
            time.sleep(0.03)
        time.sleep(0.2)
        self.w.button(False)
        self.wait("the drag to end", lambda: helper.poll() is not None)
    finally:
        if helper.poll() is None:
            helper.kill()
            helper.wait()
WINDOW_STEPS["drop_file"] = step_drop_file


def step_key_saves(self, step):
    """("key_saves", chord, name): the chord pressed in the case window, whatever view it
    shows; waits until the row's file name has other bytes (the save has landed)."""
    _, chord, name = step
    self.case_window()
    path = os.path.join(self.d, name)
    old = open(path, "rb").read() if os.path.isfile(path) else None
    self.w.focus(self.window)
    self.w.key(chord)
    self.wait(path + " to be written after " + chord, lambda: os.path.isfile(path) and open(path, "rb").read() != old)


WINDOW_STEPS["key_saves"] = step_key_saves


def step_window_key(self, step):
    """("window_key", chord): the chord pressed in the case window, whatever view it shows
    (no sheet is looked for)."""
    self.case_window()
    self.w.focus(self.window)
    self.w.key(step[1])


WINDOW_STEPS["window_key"] = step_window_key


def step_chooser_fields(self, step):
    """("chooser_fields", title, acts): the file chooser titled title, once drawn, and acts
    played in it: ("name", text) replaces the file name (the name field has the keys when
    the chooser opens); ("field", n, text) types text into the n-th entry (from 0, top to
    bottom) of the chooser's extra panel after a click in it; ("beside", n) clicks the
    button right of that entry; ("key", chord) presses a chord. Each act but "key" waits
    until the chooser's look changes."""
    def chooser_fields(dialog):
        """The entries of a file chooser's extra panel, top to bottom, as (left, top, right,
        bottom) screen boxes: the white runs at least 15 px tall met going up a column at 40 %
        of the dialog's width from its bottom, until the file list (a taller run)."""
        img = self.w.grab()
        l, t, r, b = self.w.box(dialog)
        l, t, r, b = max(l, 0), max(t, 0), min(r, img.width - 1), min(b, img.height - 1)
        x = l + (r - l) * 2 // 5
        white = lambda px, py: img.getpixel((px, py)) == (255, 255, 255)
        found, y = [], b
        while y > t:
            if not white(x, y):
                y -= 1
                continue
            end = y
            while y > t and white(x, y):
                y -= 1
            if end - y > 60:
                break
            if end - y >= 15:
                left, right = x, x
                while left > l and white(left - 1, end - 2):
                    left -= 1
                while right < r and white(right + 1, end - 2):
                    right += 1
                found.append((left, y + 1, right, end))
        return found[::-1]

    _, title, acts = step
    dialog, picture, look = dialog_on_screen(self, title)
    self.w.focus(dialog)
    for n, act in enumerate(acts, 1):
        self.shot("chooser_%d" % n)
        before = look()
        if act[0] == "name":
            self.w.key("ctrl+a")
            self.w.type_text(act[1])
        elif act[0] in ("field", "beside"):
            fields = chooser_fields(dialog)
            if act[1] >= len(fields):
                raise ActionFailed("the chooser %s shows %d extra entries, not %d" % (title, len(fields), act[1] + 1))
            left, top, right, bottom = fields[act[1]]
            if act[0] == "field":
                self.w.click((left + right) // 2, (top + bottom) // 2)
                self.w.key("ctrl+a")
                self.w.type_text(act[2])
            else:
                self.w.click(right + 30, (top + bottom) // 2)
        elif act[0] == "key":
            self.w.key(act[1])
            continue
        else:
            raise ValueError(act[0])
        self.wait("the chooser %s to change after %r" % (title, act), lambda: look() != before)
        # Typing ends when the chooser has drawn its last key (three grabs agree): a key
        # pressed while the name's completion still runs can go to it.
        seen = []

        def settled():
            seen.append(look())
            return len(seen) >= 3 and seen[-1] == seen[-2] == seen[-3]
        self.wait("the chooser %s drawn after %r" % (title, act), settled)


WINDOW_STEPS["chooser_fields"] = step_chooser_fields


def step_window_blank(self, step):
    """("window_blank", x, y, half): waits until the case window shows no dark pixels
    (text, a line) within half pixels of (x, y) of the window."""
    import numpy as np
    _, x, y, half = step
    self.case_window()
    ox, oy = self.w.origin(self.window)

    def dark():
        img = self.w.grab().crop((ox + x - half, oy + y - half, ox + x + half + 1, oy + y + half + 1))
        return int((np.asarray(img.convert("L")) < 100).sum())
    self.wait("no dark pixels near (%d, %d) of the window" % (x, y), lambda: dark() == 0)
WINDOW_STEPS["window_blank"] = step_window_blank


def page_processes(proc):
    """The pids of the web view's page processes below the program (WebKit's web process)."""
    parents = {}
    for p in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = open("/proc/%s/stat" % p).read()
        except (OSError, ValueError):
            continue
        name, rest = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2:].split()
        parents[int(p)] = (int(rest[1]), name)
    found = []
    for pid, (_, name) in parents.items():
        q = pid
        while q in parents and q != proc.pid:
            q = parents[q][0]
        if q == proc.pid and name.startswith("WebKitWebProc"):
            found.append(pid)
    return found


def step_page_paused(self, step):
    """("page_paused", start, end, chord[, "file:name"]): the page's process is stopped
    (a machine too busy to run it) while a left-button drag between two points of the
    sheet (fractions) and the chord are played; it runs again once the program's own loop
    has taken them (it answers). With a file name, waits until the chord has written the
    file anew; else the effect is the next steps'."""
    _, start, end, chord = step[:4]
    path = os.path.join(self.d, step[4][5:]) if len(step) > 4 else None
    old = open(path, "rb").read() if path and os.path.isfile(path) else None
    if self.sheet is None:
        self.ready()
    pages = page_processes(self.proc)
    if not pages:
        raise ActionFailed("no page process below the program")
    self.w.focus(self.window)
    (x0, y0), (x1, y1) = self.point(start), self.point(end)
    for p in pages:
        os.kill(p, signal.SIGSTOP)
    try:
        self.w.move(x0, y0)
        self.w.drag_press()
        for i in range(1, 11):
            self.w.move(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10)
        self.w.button(False)
        self.w.key(chord)
        self.wait("the program to answer", lambda: self.w.answers(self.window, 2.0))
    finally:
        for p in pages:
            os.kill(p, signal.SIGCONT)
    if path:
        self.wait(path + " to be written after " + chord, lambda: os.path.isfile(path) and open(path, "rb").read() != old)
WINDOW_STEPS["page_paused"] = step_page_paused


def step_page_paused_steps(self, step):
    """("page_paused_steps", steps): the page's process is stopped while the steps are
    played (steps that wait for nothing the page draws: typing into a page field, ribbon
    clicks); it runs again once the program's own loop has taken them (it answers)."""
    if self.sheet is None:
        self.ready()
    pages = page_processes(self.proc)
    if not pages:
        raise ActionFailed("no page process below the program")
    for p in pages:
        os.kill(p, signal.SIGSTOP)
    try:
        self.run(step[1])
        self.wait("the program to answer", lambda: self.w.answers(self.window, 2.0))
    finally:
        for p in pages:
            os.kill(p, signal.SIGCONT)
WINDOW_STEPS["page_paused_steps"] = step_page_paused_steps


def play_click(actions, step, before):
    """("click", at, button, count, then): the pointer moves to at, a point of the sheet
    (fractions) or ("window", x, y), pixels from the case window's top-left corner, and
    the button (1 left, 3 right) is pressed and released count times; then "canvas"
    waits until the drawing on screen changes, None waits for nothing (a later step
    shows the effect). A list of sheet points is clicked in turn within the one step (a
    gesture that holds the pointer between its clicks keeps it), each click after the
    first waiting for the drawing to change when then is "canvas"."""
    _, at, button, count, then = step
    points = at if isinstance(at, list) else [at]
    for i, p in enumerate(points):
        if p[0] == "window":
            ox, oy = actions.w.origin(actions.window)
            actions.w.move(ox + p[1], oy + p[2])
        else:
            actions.w.move(*actions.point(p))
        for _ in range(count):
            actions.w.button(True, button)
            actions.w.button(False, button)
        if then == "canvas" and (i > 0 or len(points) == 1):
            actions.changed_canvas(before, "the drawing to change after a click")
        before = actions.canvas()


def play_pane_click(actions, step):
    """("pane_click", (x, y), box): a left click at pixels of the case window, count times;
    waits until the window's box (left, top, right, bottom pixels, e.g. the symbol pane)
    shows something else."""
    _, (x, y), count, box = step
    ox, oy = actions.w.origin(actions.window)
    area = (ox + box[0], oy + box[1], ox + box[2], oy + box[3])
    shown = actions.w.grab().crop(area).tobytes()
    actions.w.move(ox + x, oy + y)
    for _ in range(count):
        actions.w.button(True)
        actions.w.button(False)
    actions.wait("the pane to change after a click", lambda: actions.w.grab().crop(area).tobytes() != shown)


def play_drop(actions, step, before):
    """("drop", ("window", x, y), at): the left button pressed at pixels of the case window
    (an icon of the symbol pane), the pointer moved in steps onto a point of the sheet
    (fractions) and released there; waits until the drawing on screen changes."""
    _, (_, sx, sy), at = step
    ox, oy = actions.w.origin(actions.window)
    x0, y0 = ox + sx, oy + sy
    x1, y1 = actions.point(at)
    actions.w.move(x0, y0)
    actions.w.drag_press()
    # A few pixels first: the list starts its drag once the pointer left the press.
    for i in range(1, 4):
        actions.w.move(x0 + 3 * i, y0)
        time.sleep(0.05)
    for i in range(1, 21):
        actions.w.move(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20)
        time.sleep(0.02)
    actions.w.button(False)
    actions.changed_canvas(before, "the drawing to change after a drop")
    # The drag has ended when the program gives back the pointer and the keyboard it
    # holds while dragging (keys typed before would go to the drag).
    actions.wait("the drag to end", actions.w.input_free)
    last = [None]

    def settled():
        now = actions.canvas()
        same = now == last[0]
        last[0] = now
        return same
    actions.wait("the drawing to settle after a drop", settled)


# ---- one row -------------------------------------------------------------------------

def row_env(d, extra, display):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith("VISTREL_") and k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    if display:
        env["DISPLAY"] = os.environ["DISPLAY"]
    for sub in ("data", "user", "tmp", "xdg-config", "xdg-data", "xdg-cache"):
        os.makedirs(os.path.join(d, sub), exist_ok=True)
    env.update(VISTREL_DATA_DIR=os.path.join(d, "data"), VISTREL_USER_DIR=os.path.join(d, "user"),
               TMPDIR=os.path.join(d, "tmp"), XDG_CONFIG_HOME=os.path.join(d, "xdg-config"),
               XDG_DATA_HOME=os.path.join(d, "xdg-data"), XDG_CACHE_HOME=os.path.join(d, "xdg-cache"),
               HOME=d, LC_ALL="en_US.UTF-8")
    env.update({k: v.replace("{d}", d) for k, v in extra.items()})
    return env


def kill_group(proc):
    """Kills the program's process group (gone already when the program has ended)."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


def print_stacks(pid):
    """The stacks of a program that did not end (gdb, when installed), for the row's output.
    gdb gets a short while: the row must report before the runner's own watchdog and
    CTest's limit end it with nothing said."""
    gdb = shutil.which("gdb")
    if not gdb:
        return
    budget = max(1.0, min(12.0, STARTED + WATCHDOG - 5 - time.monotonic()))
    try:
        out = subprocess.run([gdb, "-p", str(pid), "-batch", "-nx", "-ex", "thread apply all bt 25"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=budget).stdout
    except subprocess.TimeoutExpired:
        print("---- gdb gave no stacks of the program that did not end within %.0f s" % budget)
        return
    lines = [l for l in out.decode("utf-8", "replace").splitlines() if l.startswith(("#", "Thread"))]
    print("---- stacks of the program that did not end")
    print("\n".join(lines[:400]))


def run_program(exe, args, d, env, display, actions=(), ready=()):
    """Runs the program in its own process group; a windowed run is ended the way a
    user ends it (every Vistrel window asked to close) once its windows are up and its
    log holds the texts of ready (the start-up's work the row checks), after the row's
    user actions when it has any."""
    titles = set()
    r_failed = None
    proc = subprocess.Popen([exe] + args, cwd=d, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            stdin=subprocess.DEVNULL, start_new_session=True)
    windows = Windows() if display else None
    start = time.monotonic()
    out_chunks = {"out": b"", "err": b""}
    import threading

    def drain(stream, key):
        out_chunks[key] = stream.read()

    threads = [threading.Thread(target=drain, args=(proc.stdout, "out")),
               threading.Thread(target=drain, args=(proc.stderr, "err"))]
    for t in threads:
        t.start()
    timed_out = False
    seen_since = first_case = None
    while proc.poll() is None:
        if time.monotonic() - start > DEADLINE:
            print_stacks(proc.pid)
            if windows:
                print("---- windows: %r; pointer and keyboard free: %s" % (windows.titled(), windows.input_free()))
                if os.environ.get("E2E_KEEP") is not None:
                    windows.grab().save(os.path.join(d, "screen_timeout.png"))
            kill_group(proc)
            timed_out = True
            break
        if windows:
            # The X server is the row's own: every titled window is the program's
            # (message boxes included).
            mine = windows.titled()
            titles.update(t for _, t in mine)
            # A row's user actions start with the program: each step waits for the
            # window it acts on (a dialog may come before any case window).
            if actions and seen_since is None:
                player = UserActions(windows, None, d, start + DEADLINE - 10, proc)
                try:
                    player.run(actions)
                except ActionFailed as e:
                    r_failed = str(e)
                titles.update(player.seen)
                seen_since = 0  # close now
                if r_failed:
                    # What the failed step left (a question, a box) is not answered.
                    kill_group(proc)
                    break
            # The start-up is over once a case window ("<case> - Vistrel ...") has stood
            # for a moment; then the user closes every window of the program.
            # With ready texts it waits for them, at most 10 s (a box may stand before
            # them, and answering it is the close's).
            if first_case is None and any(" - Vistrel" in t for _, t in mine):
                first_case = time.monotonic()
            if seen_since is None and first_case is not None and (
                    not ready or time.monotonic() - first_case > 10 or all(text in read_logs(d) for text in ready)):
                seen_since = time.monotonic()
            if seen_since is not None and time.monotonic() - seen_since > 2.0:
                for w, t in mine:
                    if " - Vistrel" in t:
                        windows.close(w)
                    else:
                        windows.press_return(w)  # a message box: its default button
        time.sleep(0.2)
    proc.wait()
    # A process the program started may outlive it holding its output open (a browser
    # left behind): after a while it is ended with the program's group.
    for t in threads:
        t.join(10)
    if any(t.is_alive() for t in threads):
        print("---- a process of the program's group outlived it; ended")
        kill_group(proc)
        for t in threads:
            t.join()
    r = subprocess.CompletedProcess(args, proc.returncode, out_chunks["out"].decode("utf-8", "replace"),
                                    out_chunks["err"].decode("utf-8", "replace"))
    r.timed_out, r.titles, r.action_failed = timed_out, titles, r_failed
    return r


def read_logs(d):
    logs = os.path.join(d, "user", "logs")
    text = ""
    if os.path.isdir(logs):
        for name in sorted(os.listdir(logs)):
            if name.endswith(".log"):
                text += open(os.path.join(logs, name), encoding="utf-8", errors="replace").read()
    return text


def check_row(r, bin_dir, fixtures, work):
    exe = os.path.join(bin_dir, r.get("program") or "Vistrel")  # a row may run another program of the build
    # In the system's temporary folder: Chromium's socket path below TMPDIR must stay
    # short (a UNIX socket path holds at most 107 bytes).
    d = tempfile.mkdtemp(prefix="e2e_")
    print("row folder: " + d)
    keep = []
    ok = True
    try:
        copy_fixtures(fixtures, d)
        if r["setup"]:
            r["setup"](d, keep)
        sub = lambda s: s.replace("{d}", d)
        args = [sub(a) for a in r["args"]]
        env = row_env(d, r["env"], r["display"])
        before = {}
        for path, oracle in r["outputs"]:
            p = os.path.join(d, sub(path))
            if oracle in ("unchanged", "changed"):
                before[p] = open(p, "rb").read() if os.path.isfile(p) else None
        # A windowed start-up without user actions stays open until the log lines the
        # row expects are written (a window can show before the start-up's last step).
        ready = [sub(path[len("log:"):]) for path, oracle in r["outputs"]
                 if oracle == "log" and path.startswith("log:")] if r["display"] and not r["actions"] else []
        result = run_program(exe, args, d, env, r["display"], r["actions"], ready)
        for f in keep:
            f.close()
        if result.action_failed:
            ok = fail("user actions: " + result.action_failed)
        if result.timed_out:
            ok = fail("the program did not end within %d s" % DEADLINE)
        if result.returncode != r["status"]:
            ok = fail("status %d, expected %d" % (result.returncode, r["status"]))
        report = os.path.join(d, "user", "logs", "CmdException.xml")
        if r["code"] is None:
            if os.path.exists(report):
                ok = fail("a failure report was written: " + open(report).read())
        elif not os.path.exists(report):
            ok = fail("no failure report")
        else:
            root = ET.parse(report).getroot()
            code = root.findtext("Code")
            messages = [m.text or "" for m in root.iter("Message")]
            if code != str(r["code"]):
                ok = fail("report Code %s, expected %d" % (code, r["code"]))
            want = [sub(m).replace("{bin}", bin_dir) for m in r["messages"]]
            if len(messages) != len(want) or not all(
                    re.fullmatch(w[3:], m) if w.startswith("re:") else w == m for w, m in zip(want, messages)):
                ok = fail("report Messages\n  %r\nexpected\n  %r" % (messages, want))
            if root.findtext("LogFile") != report:
                ok = fail("report LogFile " + str(root.findtext("LogFile")))
        for text in r["stdout"]:
            if text not in result.stdout:
                ok = fail("the console lacks %r:\n%s" % (text, result.stdout))
        everything = result.stdout + result.stderr + read_logs(d) + (
            open(report, errors="replace").read() if os.path.exists(report) else "")
        for secret in r["forbid"]:
            if secret in everything:
                ok = fail("%r reached the console, the log or the report" % secret)
        ctx = {"before": before, "log": lambda: read_logs(d), "titles": result.titles, "dir": d,
               "run": lambda a: run_program(exe, a, d, env, False)}
        for path, oracle in r["outputs"]:
            target = sub(path)
            if ":" in target and oracle in ("log", "window"):
                target = target.split(":", 1)[1]
            else:
                target = os.path.join(d, target)
            if not find_oracle(oracle)(target, ctx):
                ok = False
        if not ok:
            print("---- console\n" + result.stdout + result.stderr)
            print("---- log (last lines)\n" + "\n".join(read_logs(d).splitlines()[-40:]))
    finally:
        for f in keep:
            f.close()
        if (ok) or os.environ.get("E2E_KEEP") is None:
            shutil.rmtree(d, ignore_errors=True)
    return ok


# ---- README ---------------------------------------------------------------------------

def readme_sync(src):
    text = open(os.path.join(src, "README.md"), encoding="utf-8").read()
    m = re.search(r"(?ms)^## Running Vistrel\n(.*?)(?=^## )", text)
    if not m:
        return fail("README has no 'Running Vistrel' section")
    section = m.group(1)
    block = [l.strip() for l in section.splitlines() if l.startswith("    ") and l.strip()]
    ok = True
    rows_args = [" ".join(r["args"]) for r in cases.ROWS]
    for line in block:
        args = line.split()
        if args[:1] == ["tools/run"]:
            args = args[1:]
        if " ".join(args) not in rows_args:
            ok = fail("README line without a row: " + line)
    words = re.search(r"Action words:(.*?)(?:;|\.)\s*`--help`", section, re.S)
    listed = re.findall(r"`([a-z0-9]+)`", words.group(1)) if words else []
    if not listed:
        ok = fail("README lists no action words")
    for w in listed:
        if w not in cases.ACTION_WORDS:
            ok = fail("README names an action word the table does not know: " + w)
    for w in cases.ACTION_WORDS:
        if w not in listed:
            ok = fail("the table knows an action word the README does not list: " + w)
        named = [r for r in cases.ROWS if any(re.fullmatch(r"[-/]?%s" % w, a) or
                                               re.search(r"(^|%%20| )%s($|%%20| )" % w, a) for a in r["args"])]
        if not named:
            ok = fail("no row runs the action word " + w)
    return ok


# ---- desktop entry --------------------------------------------------------------------

def desktop_entry(build, work):
    prefix = tempfile.mkdtemp(prefix="e2e_install_")
    ok = True
    try:
        share = os.path.join(prefix, "share")
        env = dict(os.environ, XDG_DATA_HOME=share, XDG_DATA_DIRS=share, XDG_CONFIG_HOME=os.path.join(prefix, "cfg"),
                   XDG_CURRENT_DESKTOP="", HOME=prefix)
        env.pop("DISPLAY", None)
        r = subprocess.run(["cmake", "--install", build, "--prefix", prefix], capture_output=True, text=True)
        if r.returncode != 0:
            return fail("cmake --install: " + r.stdout + r.stderr)
        for entry in ("vistrel.desktop", "vistrel-url-handler.desktop"):
            path = os.path.join(share, "applications", entry)
            v = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
            if v.returncode != 0 or v.stdout.strip():
                ok = fail("desktop-file-validate %s: %s%s" % (entry, v.stdout, v.stderr))
            exe = re.search(r"(?m)^Exec=(\S+)", open(path).read()).group(1)
            if not os.access(exe, os.X_OK):
                ok = fail(entry + " names no program: " + exe)
        for mime, want in (("application/x-vistrel-case", "vistrel.desktop"),
                           ("x-scheme-handler/vistrel", "vistrel-url-handler.desktop"),
                           ("x-scheme-handler/dossekdesktop", "vistrel-url-handler.desktop")):
            q = subprocess.run(["xdg-mime", "query", "default", mime], capture_output=True, text=True, env=env)
            if q.stdout.strip() != want:
                ok = fail("xdg-mime query default %s: %r, expected %r" % (mime, q.stdout.strip(), want))
        # The MIME database built from the installed type names the case files.
        globs = os.path.join(share, "mime", "globs2")
        text = open(globs).read() if os.path.exists(globs) else ""
        if not re.search(r"(?m)^\d+:application/x-vistrel-case:\*\.vqs$", text):
            ok = fail("the MIME database has no *.vqs glob for application/x-vistrel-case")
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    return ok


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--bin")
    p.add_argument("--work")
    p.add_argument("--source")
    p.add_argument("--build")
    p.add_argument("--row")
    p.add_argument("--fixtures", action="store_true")
    p.add_argument("--readme", action="store_true")
    p.add_argument("--desktop", action="store_true")
    a = p.parse_args()
    for k in ("bin", "work", "source", "build"):
        if getattr(a, k):
            setattr(a, k, os.path.abspath(getattr(a, k)))
    if a.work:
        os.makedirs(a.work, exist_ok=True)
    fixtures = os.path.join(a.work, "fixtures") if a.work else None
    if a.fixtures:
        return 0 if make_fixtures(a.bin, a.source, fixtures) else 1
    if a.readme:
        return 0 if readme_sync(a.source) else 1
    if a.desktop:
        return 0 if desktop_entry(a.build, a.work) else 1
    # A row that hangs past the runner's own limits prints where before CTest ends it.
    sys.stdout.reconfigure(line_buffering=True)
    faulthandler.dump_traceback_later(max(1.0, STARTED + WATCHDOG - time.monotonic()), exit=True)
    r = cases.by_name(a.row)
    ok = check_row(r, a.bin, fixtures, a.work)
    if r["waits"]:
        print("note: this row expects today's failure; it changes when '%s' lands" % r["waits"])
    if r["xfail"]:
        if ok:
            print("XPASS: the row passes now; remove its xfail mark (%s)" % r["xfail"])
            return 1
        print("XFAIL: " + r["xfail"])
        return 0
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
