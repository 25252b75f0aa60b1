"""Rows where a user opens a case whose diagram older versions drew in layers: the program
converts it through the rendering library as the case opens, the save stores the SVG, and
xml.etree finds an editable element for every shape family the diagram holds."""
import re
import sys
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"


def bad(msg):
    print("FAIL: " + msg, file=sys.stderr)
    return False


def stored_svgs(path):
    """The SVG texts of the case's diagrams: UTF-16 inside the zlib blocks of its streams
    (python3-olefile opens the compound file)."""
    import olefile
    blobs = []
    with olefile.OleFileIO(path) as ole:
        for entry in ole.listdir(streams=True, storages=False):
            data = ole.openstream(entry).read()
            for m in re.finditer(rb"\x78[\x01\x5e\x9c\xda]", data):
                try:
                    blobs.append(zlib.decompressobj().decompress(data[m.start():]))
                except zlib.error:
                    pass
    out = []
    for t in (b.decode("utf-16-le", "replace") for b in blobs):
        start, end = t.find("<svg"), t.rfind("</svg>")
        if start >= 0 and end > start:
            out.append(t[start:end + len("</svg>")])
    return out


def agents(svg):
    """(agent, element) pairs of every element carrying jqv-agent, in document order."""
    root = ET.fromstring(svg)
    return [(e.get("jqv-agent"), e) for e in root.iter() if e.get("jqv-agent")]


def texts_of(element):
    return "".join(t.text or "" for t in element.iter(SVG + "text")).replace("\u00a0", " ")


def core(element, tag):
    """The element's child tag whose role is "core"."""
    for c in element.findall(SVG + tag):
        if c.get("jqv-role") == "core":
            return c
    return None


def number(text):
    return float((text or "0").replace("px", ""))


def is_arc(a, e):
    """An axial line whose core path draws an elliptical arc ("A" command)."""
    path = core(e, "path")
    return a == "axial" and path is not None and re.search(r"[Aa]\s*[-\d.]", path.get("d", "")) is not None


def form_item(a, e):
    """The button's frame: a cluster whose core rectangle is twice as wide as tall (the
    rectangle of the diagram is square)."""
    r = core(e, "rect")
    return a == "cluster" and r is not None and abs(number(r.get("width")) - 2 * number(r.get("height"))) < 1


def text_box(a, e):
    """A group whose core figure is the text box, beside the text block of its words."""
    return any(c.get("jqv-agent") == "textBox" for c in e) and "Witness stood here" in texts_of(e)


# Each family of families.vqs and how its element is known: the writer's agent, and
# what the element must hold besides.
FAMILIES = [
    ("rectangle", lambda a, e: a == "cluster" and core(e, "rect") is not None),
    ("ellipse", lambda a, e: a == "cluster" and core(e, "ellipse") is not None),
    ("polygon", lambda a, e: a == "cluster" and core(e, "path") is not None),
    ("arrowed line", lambda a, e: a == "axial" and
     sum(1 for c in e if c.get("jqv-agent") == "terminator") == 2),
    ("arc", is_arc),
    ("crosswalk", lambda a, e: a == "crosswalk" and e.find(SVG + "g[@jqv-role='crosswalkStripes']") is not None),
    ("parking stalls", lambda a, e: a == "parkingStalls"),
    ("callout", lambda a, e: a == "callout" and "Skid marks" in texts_of(e)),
    ("text box", text_box),
    ("form item", form_item),
]


def families_written(path, ctx):
    svgs = [s for s in stored_svgs(path) if 'diagramVersion="11"' in s]
    if not svgs:
        return bad(path + " holds no converted diagram")
    ok = True
    for svg in svgs:
        try:
            found = agents(svg)
        except ET.ParseError as e:
            return bad("a stored diagram does not parse: %s" % e)
        for name, test in FAMILIES:
            if not any(test(a, e) for a, e in found):
                ok = bad("no %s element in the converted diagram:\n%s" % (name, svg))
        if re.search(r'="[^"]*\bnan\b', svg, re.I):
            ok = bad("a converted diagram holds nan")
    return ok


def converted_case_row(cases, name, case_file, check):
    """A row opening the fixture case (its legacy diagrams converted as it opens), saving
    it with Ctrl+S and checking the stored case with check(path, ctx)."""
    return cases.row(name, ["--action", "createdossek", "--dossekFilepathInCreate", "{d}/" + case_file], 0,
                     actions=[("window", case_file + " - Vistrel", True), ("key_saves", "ctrl+s", case_file)],
                     forbid=["Ombrel is not available", "Error converting legacy diagram to SVG"],
                     outputs=[(case_file, check), ("log:Converted legacy diagram to svg", "log")])


def rows(cases):
    return [converted_case_row(cases, "ombrel_legacy_families_converted", "families.vqs", families_written)]
