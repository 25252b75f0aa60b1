"""Rows of the web diagram editor's map: a map source of the user's Map Options (an ESRI
custom layer address) served by a local tile server started by the row; the user sets
the diagram's place, picks the source on the MAP tab and the map is drawn behind the
diagram. python3-olefile reads the saved case's diagram back, xml.etree parses it and
Pillow decodes the map's pictures."""
import base64
import io
import json
import math
import os
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from rows_web10 import OPEN_CASE
from rows_web12 import DIAGRAM_PLACE_SET, LATITUDE_FIELD, MAP_TAB, MESSAGE_TEXT, PROMPT_LABEL, SVG, diagram_root
from rows_webeditor import DRAW_TAB, click
from rows_webeditor7 import fail

# The diagram's place as the user types it.
LATITUDE, LONGITUDE = 35.5, -97.25
# The colour of every tile the server draws, and as the diagram shows it at the first
# opacity (0.8 over white).
TILE_COLOUR = (40, 150, 70)
MAP_SHOWN = (83, 171, 107)
# The diagram's sheet in the case window.
SHEET = (300, 200, 600, 400)
# The MAP tab's Map Source box (its arrow) and opacity slider, in the row's 1600 x 1000
# screen.
MAP_SOURCE_ARROW = (665, 41)
# The VIEWS tab.
VIEWS_TAB = ("window", 436, 12)
# The VIEWS tab's Capture Area and Show Map (its box and its caption).
CAPTURE_AREA = (245, 63)
SHOW_MAP, SHOW_MAP_CAPTION = (803, 41), (840, 41)
# The message bar's text (its start), above the editor.
BAR_TEXT = (150, 136)
# A quarter along the opacity slider's trough.
OPACITY_QUARTER = (737, 42)


class TileServer:
    """Tiles on 127.0.0.1: /tiles/z/x/y.png a plain PNG of TILE_COLOUR, /broken/... a
    web page; every path asked for is kept in {d}/tiles.log."""

    def __init__(self, d):
        from PIL import Image
        buf = io.BytesIO()
        Image.new("RGB", (256, 256), TILE_COLOUR).save(buf, "PNG")
        png, log = buf.getvalue(), os.path.join(d, "tiles.log")

        class Handler(BaseHTTPRequestHandler):
            def do_GET(self):
                with open(log, "a") as f:
                    f.write(self.path + "\n")
                if self.path.startswith("/tiles/") and self.path.endswith(".png"):
                    body, kind = png, "image/png"
                else:
                    body, kind = b"<html><body>Sign in to see this map</body></html>", "image/png"
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        if self.server is None:
            return
        self.server.shutdown()
        self.server.server_close()
        self.server = None


def map_source(folder):
    """The user's map options: the ESRI custom layer at the row's tile server."""
    def setup(d, keep):
        server = TileServer(d)
        keep.append(server)
        os.makedirs(os.path.join(d, "user"), exist_ok=True)
        with open(os.path.join(d, "user", "user.ini"), "a") as f:
            f.write("[MapSettings]\nMapServiceESRICustom=1\nCustomLayerURLESRI1=http://127.0.0.1:%d/%s/{z}/{x}/{y}.png\n"
                    % (server.port, folder))
    return setup


def centre_tile(z=19):
    n = 2 ** z
    lat = math.radians(LATITUDE)
    x = (LONGITUDE + 180) / 360 * n
    y = (1 - math.log(math.tan(lat) + 1 / math.cos(lat)) / math.pi) / 2 * n
    return int(x), int(y)


def map_drawn(path, ctx):
    """The saved diagram keeps the map: its source, place and opacity in its metadata and,
    behind the drawing, pictures of the server's tiles (the place's tile among them), each
    the server's colour; the opacity is the slider's (a step of 0.05 other than 0.8)."""
    root = diagram_root(path)
    if root is None:
        return False
    meta = [m for m in root.iter(SVG + "metadata") if m.get("id") == "korrinMap"]
    if len(meta) != 1:
        return fail("the diagram keeps %d maps" % len(meta))
    info = json.loads(meta[0].text or "{}")
    if info.get("service") != "ESRI Custom" or info.get("zoom") != 19 or \
            (info.get("latitude"), info.get("longitude")) != (LATITUDE, LONGITUDE):
        return fail("the map's metadata is %r" % info)
    opacity = info.get("opacity")
    if not isinstance(opacity, (int, float)) or abs(opacity * 20 - round(opacity * 20)) > 1e-9 or \
            abs(opacity - 0.8) < 1e-9:
        return fail("the map's opacity is %r" % opacity)
    drawn = [e for e in root if e.tag != SVG + "metadata"]
    layer = drawn[0] if drawn and drawn[0].get("id") == "korrinMapLayer" else None
    if layer is None:
        return fail("the map's pictures do not come first (behind the drawing)")
    if abs(float(layer.get("opacity")) - opacity) > 1e-9:
        return fail("the pictures' opacity %s differs from %r" % (layer.get("opacity"), opacity))
    from PIL import Image
    images = list(layer.iter(SVG + "image"))
    for img in images:
        href = img.get("{http://www.w3.org/1999/xlink}href") or ""
        if not href.startswith("data:image/png;base64,"):
            return fail("a map picture is %r" % href[:40])
        pixel = Image.open(io.BytesIO(base64.b64decode(href.split(",", 1)[1]))).convert("RGB").getpixel((128, 128))
        if pixel != TILE_COLOUR:
            return fail("a map picture shows %r" % (pixel,))
    asked = open(os.path.join(os.path.dirname(path), "tiles.log")).read().split()
    x, y = centre_tile()
    if "/tiles/19/%d/%d.png" % (x, y) not in asked:
        return fail("the place's tile 19/%d/%d was not asked for: %r" % (x, y, asked[:5]))
    if not 1 <= len(images) <= 64 or len(images) > len(set(asked)):
        return fail("%d pictures from %d tiles asked for" % (len(images), len(set(asked))))
    return True


def no_map(path, ctx):
    """The saved diagram keeps no map (its tiles were no pictures) but the place."""
    root = diagram_root(path)
    if root is None:
        return False
    ids = [m.get("id") for m in root.iter(SVG + "metadata")]
    if "korrinMap" in ids or any(g.get("id") == "korrinMapLayer" for g in root.iter(SVG + "g")):
        return fail("a map was kept")
    return True if "korrinLocation" in ids else fail("the place is gone")


def view_hides_map(path, ctx):
    """The saved diagram keeps its map and one view, which hides it."""
    root = diagram_root(path)
    if root is None:
        return False
    meta = {m.get("id"): m.text for m in root.iter(SVG + "metadata")}
    if "korrinMap" not in meta:
        return fail("the map is gone")
    views = json.loads(meta.get("korrinViews") or "[]")
    if len(views) != 1 or views[0].get("suppressMap") is not True:
        return fail("the diagram's views are %r" % views)
    return True


# A 4000 x 2000 JPEG (8 megapixels) of one colour, and the DRAW tab's Image button.
PICTURE_COLOUR = (200, 60, 40)
IMAGE_BUTTON = (1522, 74)


def big_picture(d, keep):
    from PIL import Image
    Image.new("RGB", (4000, 2000), PICTURE_COLOUR).save(os.path.join(d, "scene.jpg"), "JPEG", quality=95)
    # A web page saved under a picture's name.
    with open(os.path.join(d, "page.jpg"), "wb") as f:
        f.write(b"<html><body>not a picture</body></html>")


def picture_reduced(path, ctx):
    """The saved diagram holds the picture as a JPEG data address reduced to 2500 x 1250
    (its colour kept) and placed with the picture's own proportion."""
    root = diagram_root(path)
    if root is None:
        return False
    from PIL import Image
    images = [i for i in root.iter(SVG + "image")
              if (i.get("{http://www.w3.org/1999/xlink}href") or "").startswith("data:image/")]
    if len(images) != 1:
        return fail("the diagram holds %d pictures" % len(images))
    href = images[0].get("{http://www.w3.org/1999/xlink}href")
    if not href.startswith("data:image/jpeg;base64,"):
        return fail("the picture is %r" % href[:40])
    picture = Image.open(io.BytesIO(base64.b64decode(href.split(",", 1)[1])))
    if picture.format != "JPEG" or picture.size != (2500, 1250):
        return fail("the picture is a %s of %r" % (picture.format, picture.size))
    pixel = picture.convert("RGB").getpixel((1250, 625))
    if max(abs(a - b) for a, b in zip(pixel, PICTURE_COLOUR)) > 12:
        return fail("the picture shows %r" % (pixel,))
    w, h = float(images[0].get("width")), float(images[0].get("height"))
    if h <= 0 or abs(w / h - 2) > 0.01:
        return fail("the picture is placed %r x %r" % (w, h))
    return True


# The diagram's own place typed into the page's prompt.
SET_PLACE = [click(MAP_TAB), DIAGRAM_PLACE_SET, ("window_dark",) + PROMPT_LABEL + (8,),
             click(("window",) + LATITUDE_FIELD), ("type_focused", str(LATITUDE), ["tab"], None),
             ("type_focused", str(LONGITUDE), ["tab"], None), ("type_focused", "Main & 5th", ["return"], None),
             ("idle",)]
# The source picked in the Map Source box: its list opened, its first entry taken.
PICK_SOURCE = [("ribbon_click",) + MAP_SOURCE_ARROW + (["down", "return"],), ("idle",)]


def rows(cases):
    row, key = cases.row, cases.key
    return [
        # The diagram's place, then ESRI Custom in the Map Source box: the map of the
        # place comes from the local tile server and stands behind the drawing; the
        # opacity slider moved; the case saved keeps both.
        row("map60o_map_drawn_from_local_source", OPEN_CASE, 0, setup=map_source("tiles"),
            actions=SET_PLACE + PICK_SOURCE + [("wait_colour", MAP_SHOWN, True, SHEET), ("window_click",) + OPACITY_QUARTER,
                                                ("wait_colour", MAP_SHOWN, False, SHEET), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", map_drawn)]),
        # A source that answers with a web page instead of a picture: the message bar
        # names the tile and the trouble; the case saved keeps the place and no map.
        row("map60o_bad_tile_named", OPEN_CASE, 0, setup=map_source("broken"),
            actions=SET_PLACE + PICK_SOURCE + [("window_dark",) + BAR_TEXT + (8,), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", no_map), ("log:the map source sent no PNG or JPEG picture", "log")]),
        row("map60o_view_hides_map", OPEN_CASE, 0, setup=map_source("tiles"),
            actions=SET_PLACE + PICK_SOURCE + [("wait_colour", MAP_SHOWN, True, SHEET), click(VIEWS_TAB),
                                                ("ribbon_click",) + CAPTURE_AREA + (None,),
                                                ("control_enabled",) + SHOW_MAP_CAPTION, ("window_click",) + SHOW_MAP,
                                                ("wait_colour", MAP_SHOWN, False, SHEET), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", view_hides_map)]),
        # Image on the DRAW tab: the user picks an 8-megapixel JPEG; the diagram shows it
        # and the case saved keeps it reduced to 2500 x 1250.
        row("map60o_image_import_reduced", OPEN_CASE, 0, setup=big_picture,
            actions=[click(DRAW_TAB), ("ribbon_click",) + IMAGE_BUTTON + (None,),
                     ("file_dialog", "Import Image", "scene.jpg", "open"),
                     ("wait_colour", PICTURE_COLOUR, True, SHEET), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", picture_reduced)]),
        # A file that is no picture: the program says so and the diagram stays as it was;
        # the picture taken next is the diagram's only one.
        row("map60o_image_import_refuses_non_picture", OPEN_CASE, 0, setup=big_picture,
            actions=[click(DRAW_TAB), ("ribbon_click",) + IMAGE_BUTTON + (None,),
                     ("file_dialog", "Import Image", "page.jpg", "open"), ("answer", "Vistrel", ["return"], False),
                     ("ribbon_click",) + IMAGE_BUTTON + (None,), ("file_dialog", "Import Image", "scene.jpg", "open"),
                     ("wait_colour", PICTURE_COLOUR, True, SHEET), key("ctrl+s", "file:case.vqs")],
            outputs=[("case.vqs", picture_reduced)]),
    ]
