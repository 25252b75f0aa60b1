#!/usr/bin/python3
"""The rendering library end to end, as a caller uses it.

The fixture maker writes a legacy document whose one diagram holds every family the
library converts from symbols, vehicles, photographs, floor plans, measurements,
stripes, offset arcs and streets, one layer each, with the model's bounds of every
layer. This script loads libOmbrel.so with ctypes (nothing else of the project), calls
its entry points on that document, and checks the SVG with readers of its own:
xml.etree for the element kinds and the metadata sub-documents, Python's math for a few
placements, Pillow for the embedded photographs, and rsvg-convert for the ink of every
family, which must lie where the model put the family's shapes.

Usage: e2e_families.py --library libOmbrel.so --maker ombrel_make_fixture --work DIR
Exits 0 when every check holds; otherwise lists the failed checks and exits 1.
"""
import argparse
import base64
import ctypes
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

from PIL import Image

SVG_NS = "http://www.w3.org/2000/svg"
XLINK_NS = "http://www.w3.org/1999/xlink"
# The library writes world units and scales the finished document by 1/63.5.
WORLD_PER_SVG = 63.5
RENDER_WIDTH = 1600

# The entry points of ombrel.h have C++ linkage: their Itanium ABI names.
ENTRY = {
    "initialize": "_Z16initializeOmbrelPPw",
    "finalize": "_Z14finalizeOmbrelv",
    "convertLegacyDiagram": "_Z20convertLegacyDiagramPwPS_",
    "convertSingleDiagram": "_Z20convertSingleDiagramPKSt6vectorIhSaIhEEPPwi",
    "loadDiagramFromFile": "_Z19loadDiagramFromFilePwPS_",
    "loadDossekFromFile": "_Z18loadDossekFromFilePwPS_",
    "ConvertLegacyFileToSvg": "_ZN7SvgUtil22ConvertLegacyFileToSvgEPKwS1_",
}

FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return bool(condition)


class ByteVector(ctypes.Structure):
    """The layout of std::vector<uint8_t> in the GNU C++ library: three pointers."""
    _fields_ = [("begin", ctypes.c_void_p), ("end", ctypes.c_void_p), ("capacity", ctypes.c_void_p)]


class Ombrel:
    """The shared object's entry points. A returned text is an OLE Automation string:
    a 32-bit byte count just before the characters, the block allocated by malloc with
    a 16-byte prefix; the caller frees it (SysFreeString's part, done here with free)."""

    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.libc = ctypes.CDLL(None)
        self.libc.free.argtypes = [ctypes.c_void_p]
        self.libc.free.restype = None

    def _text(self, out):
        if not out.value:
            return None
        chars = ctypes.c_uint32.from_address(out.value - 4).value // ctypes.sizeof(ctypes.c_wchar)
        text = ctypes.wstring_at(out.value, chars)
        self.libc.free(out.value - 16)
        return text

    def _call_text(self, name, *args):
        fn = getattr(self.lib, ENTRY[name])
        fn.restype = ctypes.c_int32
        out = ctypes.c_void_p()
        code = fn(*args, ctypes.byref(out))
        return code, self._text(out)

    def initialize(self):
        fn = getattr(self.lib, ENTRY["initialize"])
        fn.restype = ctypes.c_int32
        out = ctypes.c_void_p()
        code = fn(ctypes.byref(out))
        return code, self._text(out)

    def finalize(self):
        getattr(self.lib, ENTRY["finalize"])()

    def load_diagram_from_file(self, path):
        return self._call_text("loadDiagramFromFile", ctypes.c_wchar_p(path))

    def convert_legacy_diagram(self, text):
        return self._call_text("convertLegacyDiagram", ctypes.c_wchar_p(text))

    def load_dossek_from_file(self, path):
        return self._call_text("loadDossekFromFile", ctypes.c_wchar_p(path))

    def convert_single_diagram(self, block, template_flag=0):
        buffer = ctypes.create_string_buffer(block, len(block))
        start = ctypes.addressof(buffer)
        vector = ByteVector(start, start + len(block), start + len(block))
        fn = getattr(self.lib, ENTRY["convertSingleDiagram"])
        fn.restype = ctypes.c_int32
        fn.argtypes = [ctypes.POINTER(ByteVector), ctypes.POINTER(ctypes.c_void_p), ctypes.c_int32]
        out = ctypes.c_void_p()
        code = fn(ctypes.byref(vector), ctypes.byref(out), template_flag)
        return code, self._text(out)

    def convert_legacy_file_to_svg(self, source, target):
        fn = getattr(self.lib, ENTRY["ConvertLegacyFileToSvg"])
        fn.restype = ctypes.c_int
        fn.argtypes = [ctypes.c_wchar_p, ctypes.c_wchar_p]
        return fn(source, target)


# ---- reading the SVG ---------------------------------------------------------------------

def parse(text):
    root = ET.fromstring(text)
    return root


def local(tag):
    return tag.split("}")[-1]


def texts(node):
    """The texts of the node's text elements (the library writes blanks as no-break spaces)."""
    return [(t.text or "").replace("\u00a0", " ") for t in node.iter("{%s}text" % SVG_NS)]


def agents(node, word):
    return [e for e in node.iter() if e.get("jqv-agent") == word]


def roles(node, word):
    return [e for e in node.iter() if e.get("jqv-role") == word]


def metadata(node):
    for child in node:
        if local(child.tag) == "metadata":
            return child
    return None


def sub_document(node, name):
    meta = metadata(node)
    if meta is None:
        return None
    for child in meta:
        if local(child.tag) == name:
            return child
    return None


def layer_groups(root):
    """The layer groups by their "slayer" word."""
    found = {}
    for g in root.iter("{%s}g" % SVG_NS):
        if g.get("jqv-agent") in ("layer", "mapLayer", "measurementLayer"):
            meta = metadata(g)
            found[meta.get("slayer") if meta is not None else ""] = g
    return found


def numbers(text):
    return [float(v) for v in re.findall(r"-?\d+(?:\.\d+)?(?:e[-+]?\d+)?", text)]


def near(a, b, tolerance):
    return abs(a - b) <= tolerance


# ---- ink -------------------------------------------------------------------------------

def render(svg_text, path):
    """rsvg-convert's rendering at RENDER_WIDTH pixels; the alpha channel as an image.
    The pictures' MIME word "image/jpg" (which browsers take by the bytes) is one
    rsvg-convert does not know; the rendered copy names them "image/jpeg"."""
    with open(path + ".svg", "w", encoding="utf-8") as f:
        f.write(svg_text.replace("data:image/jpg;", "data:image/jpeg;"))
    subprocess.run(["rsvg-convert", "-w", str(RENDER_WIDTH), "-o", path + ".png", path + ".svg"], check=True,
                   capture_output=True)
    with Image.open(path + ".png") as image:
        return image.convert("RGBA").getchannel("A")


def ink_count(alpha):
    return sum(alpha.histogram()[1:])


def pixel_box(box, view_box, width):
    """A world rectangle [left, bottom, right, top] in the rendering's pixels."""
    vx, vy, vw, _ = view_box
    s = width / vw
    left = (box[0] / WORLD_PER_SVG - vx) * s
    right = (box[2] / WORLD_PER_SVG - vx) * s
    top = (-box[3] / WORLD_PER_SVG - vy) * s
    bottom = (-box[1] / WORLD_PER_SVG - vy) * s
    return left, top, right, bottom


def only_layer(root, keep, with_texts):
    """The document with every layer group but `keep` removed (and its texts, unless
    with_texts), as text."""
    copy = ET.fromstring(ET.tostring(root))
    for parent in copy.iter():
        for child in list(parent):
            if child.get("jqv-agent") in ("layer", "mapLayer", "measurementLayer"):
                meta = metadata(child)
                if meta is None or meta.get("slayer") != keep:
                    parent.remove(child)
            elif not with_texts and (local(child.tag) == "text" or
                                     "text" in (child.get("jqv-role"), child.get("jqv-agent"))):
                parent.remove(child)
    return ET.tostring(copy, encoding="unicode")


# ---- the checks --------------------------------------------------------------------------

def check_entry_points(ombrel, work):
    """Every entry point a caller reaches the diagram through gives the same drawing."""
    kmw = os.path.join(work, "families.kmw")
    code, text = ombrel.initialize()
    check(code == 0 and text == "", "initializeOmbrel answers 0 and an empty text: %r %r" % (code, text))

    code, svg = ombrel.load_diagram_from_file(kmw)
    check(code == 0 and svg, "loadDiagramFromFile converts the document: %r %r" % (code, (svg or "")[:200]))

    with open(kmw, "rb") as f:
        document = f.read()
    code, from_text = ombrel.convert_legacy_diagram("data:application/octet-stream;base64," +
                                                     base64.b64encode(document).decode())
    check(code == 0, "convertLegacyDiagram converts the document as a data URL: %r" % code)
    check(from_text == svg, "convertLegacyDiagram writes what loadDiagramFromFile writes")

    code, listing = ombrel.load_dossek_from_file(kmw)
    check(code == 0, "loadDossekFromFile describes the document: %r %r" % (code, (listing or "")[:200]))
    described = json.loads(listing or "{}").get("Diagrams", [])
    check(len(described) == 1 and described[0].get("Name") == "Families",
          "the description lists the one diagram by name: %r" % [d.get("Name") for d in described])
    if described:
        body = described[0].get("Svg", "")
        check(body.startswith("<?xml"), "the description's SVG carries its XML declaration")
        check(body[body.find("<!--"):] == svg, "the description's SVG is the diagram's conversion")

    with open(os.path.join(work, "families.block"), "rb") as f:
        block = f.read()
    code, from_block = ombrel.convert_single_diagram(block)
    check(code == 0 and from_block, "convertSingleDiagram converts the archived diagram: %r" % code)
    if from_block:
        mine = {k: len(agents(parse(from_block), k)) for k in FAMILY_AGENTS}
        theirs = {k: len(agents(parse(svg), k)) for k in FAMILY_AGENTS}
        check(mine == theirs, "the archived diagram writes the same families: %r against %r" % (mine, theirs))

    target = os.path.join(work, "families.svg")
    code = ombrel.convert_legacy_file_to_svg(kmw, target)
    check(code == 0 and os.path.exists(target), "SvgUtil::ConvertLegacyFileToSvg writes the file: %r" % code)
    if os.path.exists(target):
        with open(target, encoding="utf-8") as f:
            written = f.read()
        check(len(agents(parse(written), "street")) == 2, "the written file is the diagram's SVG")

    # A cut document fails with a message and the library goes on working.
    cut = os.path.join(work, "cut.kmw")
    with open(cut, "wb") as f:
        f.write(document[:len(document) // 2])
    code, message = ombrel.load_diagram_from_file(cut)
    check(code == 1 and message, "a cut document answers 1 with a message: %r %r" % (code, message))
    code, again = ombrel.load_diagram_from_file(kmw)
    check(code == 0 and again == svg, "the next conversion after a failure is unchanged")
    return svg


FAMILY_AGENTS = ["cluster", "imageAttachment", "symbolLinear", "articulating", "articulatingNode", "structure",
                 "structureWall", "counterTop", "stationLine", "triangulationNetwork", "freeStripe", "offsetArc",
                 "street", "curbReturn", "streetSurface"]


def placement(turn, x, y, about=(0.0, 0.0)):
    """A turn about a point, then a move: rows as the library writes them (a, b), (c, d), (e, f)."""
    c, s = math.cos(turn), math.sin(turn)
    px, py = about
    return [[c, s, 0], [-s, c, 0], [px * (1 - c) + py * s + x, py * (1 - c) - px * s + y, 1]]


def product(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def check_matrix(node, rows, what):
    values = numbers(node.get("transform", ""))
    expected = [rows[0][0], rows[0][1], rows[1][0], rows[1][1], rows[2][0] / WORLD_PER_SVG, rows[2][1] / WORLD_PER_SVG]
    # Translations are whole world units before the document is scaled.
    check(len(values) == 6 and all(near(a, b, 0.03) for a, b in zip(values, expected)),
          "%s: transform %r is %r" % (what, node.get("transform"), expected))


def check_symbols(layers):
    g = layers.get("symbols")
    clusters = agents(g, "cluster")
    if check(len(clusters) == 1, "one placed symbol cluster"):
        core = [c for c in clusters[0] if c.get("jqv-role") == "core"]
        if check(len(core) == 1, "the cluster's core group"):
            check_matrix(core[0], placement(0.6, 7000, 94000), "placed symbol")
            check(len([c for c in core[0] if local(c.tag) == "rect"]) == 2, "the symbol's two boxes")
        written = texts(g)
        check(written == ["Bed"], "the symbol's text: %r" % written)


def check_linked_symbol(layers):
    g = layers.get("attachments")
    markers = agents(g, "imageAttachment")
    if check(len(markers) == 1, "a camera symbol is an image attachment marker"):
        meta = metadata(markers[0])
        check(meta.get("sattachmentId") == "{E2E-PHOTO-1}", "the marker names its attachment")
        check(meta.get("sresizeHandleType") == "proportional", "the marker resizes proportionally")
        nodes = agents(markers[0], "articulatingNode")
        check(len(nodes) == 1 and len(agents(nodes[0], "cluster")) == 1, "the symbol drawn in one articulating node")
        core = agents(markers[0], "articulatingCore")
        check(len(core) == 1 and core[0].get("pointer-events") == "none", "the invisible core rectangle")


def check_symbol_line(layers):
    g = layers.get("symbollines")
    lines = agents(g, "symbolLinear")
    if check(len(lines) == 1, "one symbol line"):
        line = lines[0]
        source = roles(line, "symbolSource")
        check(len(source) == 1 and source[0].get("display") == "none", "the hidden source group")
        check(len(roles(line, "multiFigWrapper")) == 2, "both components in the source group")
        check(len(roles(line, "repeat")) == 2, "both components drawn along the line")
        check(len(roles(line, "selectable")) >= 1, "a selection band")
        meta = metadata(line)
        check(float(meta.get("nwidth", "0")) > 0, "the line's symbol width")
        check(texts(line) == ["Fence"], "the line's text")


def check_vehicle(layers):
    g = layers.get("vehicles")
    vehicles = agents(g, "articulating")
    if check(len(vehicles) == 1, "one articulated vehicle"):
        core = agents(vehicles[0], "articulatingCore")
        nodes = agents(vehicles[0], "articulatingNode")
        check([n.get("jqv-key") for n in nodes] == ["1", "2", "3"], "three articulating nodes")
        if len(nodes) == 3 and core:
            # The parts span x -3060..5060 and y -1060..1060 with their lines: written
            # about their centre (1000, 0), which the core matrix moves back first.
            m = product(placement(0.0, 1000, 0), placement(0.4, 68000, 94000))
            check_matrix(core[0], m, "vehicle core")
            # The tractor and its bar hang on nothing that turns: the core matrix.
            check(nodes[0].get("transform") == core[0].get("transform") == nodes[2].get("transform"),
                  "the tractor and its bar are placed by the core matrix")
            # The trailer turns by 0.5 about its pin (-1000, 0; -15.75 as written) as the core matrix moves
            # it: the hitch at the vehicle's origin.
            check_matrix(nodes[1], product(m, placement(0.5, 0, 0, about=(68000, 94000))), "trailer node")
            meta = metadata(nodes[1])
            check(meta.get("nparentKey") == "1" and meta.get("sptPin") == "-15.75,0",
                  "the trailer hangs on the tractor: %r" % meta.attrib)
            check(near(float(meta.get("nrotation", "nan")), math.degrees(0.5), 0.1), "the trailer's joint angle")


def check_photos(layers, work):
    g = layers.get("photos")
    images = [e for e in g.iter("{%s}image" % SVG_NS)]
    if not check(len(images) == 2, "two embedded photographs: %d" % len(images)):
        return
    with open(os.path.join(work, "photo.jpg"), "rb") as f:
        stored = f.read()
    uris = [i.get("{%s}href" % XLINK_NS) or i.get("href") or "" for i in images]
    check(uris[0] == "data:image/jpg;base64," + base64.b64encode(stored).decode(),
          "the unturned JPEG goes in as stored")
    sizes = []
    for uri in uris:
        head, _, data = uri.partition(",")
        with Image.open(io.BytesIO(base64.b64decode(data))) as picture:
            picture.load()
            sizes.append((head, picture.format, picture.size))
    check(sizes[0][1:] == ("JPEG", (160, 100)), "Pillow reads the stored photograph: %r" % (sizes[0],))
    check(sizes[1][0] == "data:image/jpg;base64" and sizes[1][1:] == ("JPEG", (100, 160)),
          "the turned photograph is turned and encoded again: %r" % (sizes[1],))
    check([(i.get("width"), i.get("height")) for i in images] == [("160", "100"), ("100", "160")],
          "the pictures' sizes as written")


def check_floor_plan(layers):
    g = layers.get("plans")
    structures = agents(g, "structure")
    if not check(len(structures) == 1, "one structure"):
        return
    s = structures[0]
    core = agents(s, "structureCore")
    check(len(core) == 1 and metadata(core[0]).get("nnextKey") not in (None, "", "0"), "the structure's next key")
    walls = agents(s, "structureWall")
    check(len(walls) == 4, "four walls: %d" % len(walls))
    kinds = {}
    for word in ("structureWallOpening", "structureDoorStandard", "structureDoorFrench", "structureDoorGarage",
                 "structureDoorPocket", "structureDoorSliding", "structureWindowStandard"):
        kinds[word] = len(agents(s, word))
    check(kinds == {"structureWallOpening": 1, "structureDoorStandard": 1, "structureDoorFrench": 1,
                    "structureDoorGarage": 1, "structureDoorPocket": 1, "structureDoorSliding": 1,
                    "structureWindowStandard": 2}, "a doorway, every door kind and two windows: %r" % kinds)
    # Walls come before the doors and windows in the core group.
    order = [c.get("jqv-agent") for c in core[0] if c.get("jqv-agent")] if core else []
    last_wall = max(i for i, a in enumerate(order) if a == "structureWall") if "structureWall" in order else -1
    first_element = min((i for i, a in enumerate(order) if a != "structureWall"), default=len(order))
    check(last_wall < first_element, "walls are written before their elements: %r" % order)
    # The first wall (y = 46000 from x 1000 to 29000) leaves a gap for each of its
    # doorway, door and French door.
    if walls:
        render_path = roles(walls[0], "render")
        pieces = render_path[0].get("d").count("M") if render_path else 0
        check(pieces == 4, "the first wall is drawn in four pieces around its three openings: %d" % pieces)
    doors = agents(s, "structureDoorStandard")
    if doors:
        meta = metadata(doors[0])
        check(meta.get("ndepth") is not None, "the door's leaf depth")
        sweep = roles(doors[0], "sweep")
        if check(len(sweep) == 1, "the door's swing"):
            radius = numbers(sweep[0].get("d"))[2]
            check(near(radius, 2400 / WORLD_PER_SVG, 1.0), "the swing's radius is the door's width: %r" % radius)
    # The label follows the structure's group.
    check(texts(g) == ["House"], "the structure's label")


def check_countertop(layers):
    g = layers.get("counters")
    tops = agents(g, "counterTop")
    if check(len(tops) == 1, "one countertop"):
        segments = sub_document(tops[0], "counterSegments")
        corners = sub_document(tops[0], "corners")
        check(segments is not None and [i.get("nwidth") for i in segments] == ["28.35", "28.35"],
              "the countertop's segment sub-document")
        check(corners is not None and [(i.get("scornerId"), i.get("brounded")) for i in corners] == [("p1", "true")],
              "the countertop's corner sub-document")


def check_station_line(layers):
    g = layers.get("stations")
    lines = agents(g, "stationLine")
    if check(len(lines) == 1, "one station line"):
        markers = sub_document(lines[0], "markers")
        listed = [(i.get("smarkerId"), i.get("sdescription")) for i in markers] if markers is not None else []
        check(listed == [("1", "debris"), ("2", "tyre mark")], "the station line's markers sub-document: %r" % listed)
        # The zero point is the line's origin.
        zero = roles(lines[0], "zero")
        if check(len(zero) == 1, "the zero point"):
            cx, cy = numbers(zero[0].get("cx"))[0], numbers(zero[0].get("cy"))[0]
            check(near(cx, 56000 / WORLD_PER_SVG, 0.05) and near(cy, 50000 / WORLD_PER_SVG, 0.05),
                  "the zero point at the origin: %r" % ((cx, cy),))
        check(len(agents(lines[0], "terminator")) == 1, "the station line's head arrow")


def check_triangulation(layers):
    g = layers.get("triangulation")
    nets = agents(g, "triangulationNetwork")
    if not check(len(nets) == 1, "one triangulation network"):
        return
    refs = sub_document(nets[0], "triangnetrefpts")
    measured = sub_document(nets[0], "triangnetmeaspts")
    check(refs is not None and [i.get("srefPtLabel") for i in refs] == ["A", "B"], "the reference points listed")
    check(measured is not None and [i.get("sid") for i in measured] == ["M1", "M2"], "the markers listed")
    check(len(agents(nets[0], "referencePoint")) == 2, "both reference points drawn")
    # Each marker lies at its two distances (metres, 2500 units a metre) from A and B.
    group = roles(nets[0], "triangNetMeasPts")
    crosses = [numbers(p.get("d")) for p in group[0].iter("{%s}path" % SVG_NS)] if group else []
    a, b = (82000 / WORLD_PER_SVG, 50000 / WORLD_PER_SVG), (90000 / WORLD_PER_SVG, 50000 / WORLD_PER_SVG)
    expected = [(2.5, 2.5), (3.0, 2.0)]
    if check(len(crosses) == 2, "both markers drawn"):
        for cross, (da, db) in zip(crosses, expected):
            centre = ((cross[0] + cross[2]) / 2, cross[1])
            unit = 2500 / WORLD_PER_SVG
            check(near(math.dist(centre, a), da * unit, 0.2) and near(math.dist(centre, b), db * unit, 0.2),
                  "a marker lies at its distances from A and B: %r" % (centre,))


PATTERN_NAMES = ["invisible", "singlesolid", "singledash", "doublesolid", "dashsolid", "soliddash", "circles",
                 "irregular", "doubledash", "singlesolid"]


def check_stripes(layers):
    g = layers.get("stripes")
    stripes = agents(g, "freeStripe")
    if not check(len(stripes) == 10, "ten free stripes: %d" % len(stripes)):
        return
    for kind, stripe in enumerate(stripes):
        patterns = sub_document(stripe, "patterns")
        names = [i.get("spattern") for i in patterns] if patterns is not None else []
        check(names == ["singlesolid", PATTERN_NAMES[kind]], "kind %d's pattern list: %r" % (kind, names))
        check(sub_document(stripe, "handles") is not None, "kind %d's handles sub-document" % kind)
        painted = roles(stripe, "visibleCore")
        d = painted[0].get("d") if painted else ""
        values = numbers(d)
        y = (68000 + 1600 * kind) / WORLD_PER_SVG
        start, cut, stop = 1000 / WORLD_PER_SVG, 1000 / WORLD_PER_SVG + 0.2 * 44000 / WORLD_PER_SVG, 45000 / WORLD_PER_SVG
        # The first fifth is solid on the axis.
        check(len(values) >= 4 and near(values[0], start, 0.05) and near(values[1], y, 0.05) and
              near(values[2], cut, 0.05), "kind %d: the solid first fifth" % kind)
        rest = d[d.find("M", 1):] if d.count("M") > 1 else ""
        if kind in (0, 9):
            check(rest == "", "kind %d paints nothing after the first fifth" % kind)
        elif kind == 2:
            # Dashes of 2400 with gaps of 1600 from the cut on.
            runs = [numbers(m) for m in re.findall(r"M[^M]+", rest)]
            lengths = [r[2] - r[0] for r in runs]
            gaps = [b[0] - a[2] for a, b in zip(runs, runs[1:])]
            check(all(near(v, 2400 / WORLD_PER_SVG, 0.05) for v in lengths[:-1]) and
                  all(near(v, 1600 / WORLD_PER_SVG, 0.05) for v in gaps), "kind 2's dashes and gaps")
            check(runs and near(runs[0][0], cut, 0.05) and 0 <= stop - runs[-1][2] < 1600 / WORLD_PER_SVG + 0.05,
                  "kind 2's runs fill the stripe from the cut to its end")
        elif kind in (3, 4, 5, 8):
            edges = {round(v[1] - y, 2) for v in (numbers(m) for m in re.findall(r"M[^M]+", rest))}
            check(edges == {-3.15, 3.15}, "kind %d paints on both edges: %r" % (kind, edges))
        elif kind == 6:
            check(rest.count("a") >= 2 * 5, "kind 6 paints circles")


def check_offset_arcs(layers):
    g = layers.get("shifts")
    arcs = agents(g, "offsetArc")
    if not check(len(arcs) == 1, "the lane shift writes an offset arc group"):
        return
    meta = metadata(arcs[0])
    check(meta.get("nstopOffset") == "47.24", "the shift's offset: %r" % meta.get("nstopOffset"))
    draw = roles(arcs[0], "drawPath")
    if not check(len(draw) == 1, "the shift's drawn path"):
        return
    v = numbers(draw[0].get("d"))
    # M x0,y0 L x1,y1 A r,r 0 0 1 xm,ym A r,r 0 0 0 x2,y2 L x3,y3
    x1, y1, r = v[2], v[3], v[4]
    xm, ym = v[9], v[10]
    axis = 70000 / WORLD_PER_SVG
    check(near(v[1], axis - 47.24, 0.02) and near(v[-1], axis + 47.24, 0.02), "the runs at -D and +D")
    check(near(float(meta.get("ntransitionRadius")), r, 0.02), "the transition radius as written")
    # The first arc leaves the straight run tangentially: its centre lies on the normal
    # at the run's end, one radius away.
    cx, cy = x1, y1 + r
    check(near(math.dist((cx, cy), (xm, ym)), r, 0.05), "the transition arc is tangent to the run")
    check(near(ym, axis, 0.05), "the transition's midpoint is on the axis")
    check(len(agents(g, "axial")) == 1, "the shifted line")


def check_streets(layers):
    g = layers.get("base")
    streets = agents(g, "street")
    if not check(len(streets) == 2, "two streets: %d" % len(streets)):
        return
    keys = set()
    for street in streets:
        meta = metadata(street)
        keys.add(meta.get("nkey"))
        components = sub_document(street, "components")
        words = [local(c.tag) for c in components] if components is not None else []
        check(words[:5] == ["stripe", "lane", "stripe", "lane", "stripe"], "a street's components list: %r" % words)
        check(meta.get("ssurfaceType") == "paved", "a paved street")
        check(meta.get("stravelDirBorder"), "the travel-direction border")
    surfaces = agents(g, "streetSurface")
    check(len(surfaces) == 1, "one shared surface group")
    if surfaces:
        check(len(roles(surfaces[0], "streetFill")) == 2 and len(roles(surfaces[0], "isectFill")) == 1,
              "both streets and the intersection fill the surface group")
    corners = agents(g, "curbReturn")
    check(len(corners) == 4, "four curb returns: %d" % len(corners))
    apexes = set()
    for corner in corners:
        stripes = sub_document(corner, "streetstripes")
        named = [s.get("nkeyStreet") for s in stripes] if stripes is not None else []
        check(len(named) == 2 and set(named) <= keys and len(set(named)) == 2,
              "a curb return joins both streets: %r" % named)
        apexes.add(metadata(corner).get("sptApex"))
        core = roles(corner, "visibleCore")
        if core:
            v = numbers(core[0].get("d"))
            setback = math.dist(v[0:2], v[-2:])
            check(setback > 0, "a curb return has a curve")
    check(len(apexes) == 4, "the four corners of the crossing")
    check(texts(g) == ["First Avenue"], "the street's name")


def check_ink(root, manifest, work):
    """Each family drawn alone inks only where the model put it (its texts, placed beside
    their shapes by the writers, a little farther); together, every family inks its place."""
    view_box = numbers(root.get("viewBox", ""))
    if not check(len(view_box) == 4, "the document's view box"):
        return
    whole = render(ET.tostring(root, encoding="unicode"), os.path.join(work, "whole"))
    # World units beyond the shapes' bounds: strokes, heads and markers; labels.
    margins = {False: 1000, True: 2500}
    for entry in manifest:
        layer, box = entry["layer"], entry["box"]
        word = "base" if layer == "Streets" else layer.lower()
        for with_texts, margin in margins.items():
            alpha = render(only_layer(root, word, with_texts), os.path.join(work, "ink_%s_%d" % (word, with_texts)))
            count = ink_count(alpha)
            check(count > 200, "%s draws ink: %d pixels" % (layer, count))
            grown = [box[0] - margin, box[1] - margin, box[2] + margin, box[3] + margin]
            left, top, right, bottom = pixel_box(grown, view_box, alpha.width)
            found = alpha.getbbox()
            if found:
                check(found[0] >= left - 2 and found[1] >= top - 2 and found[2] <= right + 2 and
                      found[3] <= bottom + 2, "%s's ink %s %r lies within its shapes' place %r" %
                      (layer, "with texts" if with_texts else "", found, (left, top, right, bottom)))
        inner = pixel_box(box, view_box, whole.width)
        cropped = whole.crop(tuple(int(round(v)) for v in inner))
        check(ink_count(cropped) > 100, "%s is inked in the whole drawing" % layer)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    ET.register_namespace("", SVG_NS)
    ET.register_namespace("xlink", XLINK_NS)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    made = subprocess.run([args.maker, args.work], capture_output=True, text=True)
    if made.returncode != 0:
        print("the fixture maker failed: " + made.stderr)
        return 1
    with open(os.path.join(args.work, "families.json")) as f:
        manifest = json.load(f)

    ombrel = Ombrel(args.library)
    svg = check_entry_points(ombrel, args.work)
    if svg:
        check("nan" not in svg and "inf" not in svg.replace("info", ""), "no number is NaN or infinite")
        root = parse(svg)
        layers = layer_groups(root)
        expected = {"base" if e["layer"] == "Streets" else e["layer"].lower() for e in manifest}
        if check(expected <= set(layers), "a group per layer: %r" % sorted(layers)):
            check_symbols(layers)
            check_linked_symbol(layers)
            check_symbol_line(layers)
            check_vehicle(layers)
            check_photos(layers, args.work)
            check_floor_plan(layers)
            check_countertop(layers)
            check_station_line(layers)
            check_triangulation(layers)
            check_stripes(layers)
            check_offset_arcs(layers)
            check_streets(layers)
            check_ink(root, manifest, args.work)
    ombrel.finalize()
    for failure in FAILURES:
        print("FAILED: " + failure)
    if FAILURES:
        return 1
    print("every family converts through libOmbrel.so")
    return 0


if __name__ == "__main__":
    sys.exit(main())
