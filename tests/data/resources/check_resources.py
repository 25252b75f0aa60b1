#!/usr/bin/env python3
"""Checks a resource file (.res) written from a resource library with independent readers.

Usage: check_resources.py <file.res> <expected.tsv> <vector_icons.txt> <work folder>

  dialogs      x86_64-w64-mingw32-windres -J res -O rc decompiles them; every dialog's form,
               place, caption and every control's id and rectangle must be what the
               expectation lists (written from the program's own parser)
  cursors, icons
               each group is rebuilt as a .cur or .ico file; icotool -l must list the sizes,
               depths and hot spots expected
  bitmaps      each is wrapped in a bitmap file; gm identify must give its size and depth
  vector icons each parses with xml.etree; its root is Viewbox or Canvas and its nominal size
               (viewbox size, inner canvas or root canvas) is the listing's
Prints every difference and exits 1 when there is any.
"""
import os
import re
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

problems = []


def problem(text):
    if len(problems) < 200:
        problems.append(text)


def read_res(path):
    data = open(path, "rb").read()
    pos, out = 0, []

    def key(at):
        first = struct.unpack_from("<H", data, at)[0]
        if first == 0xFFFF:
            return struct.unpack_from("<H", data, at + 2)[0], at + 4
        end = at
        while struct.unpack_from("<H", data, end)[0] != 0:
            end += 2
        return data[at:end].decode("utf-16-le"), end + 2

    while pos + 8 <= len(data):
        size, head = struct.unpack_from("<II", data, pos)
        t, at = key(pos + 8)
        n, at = key(at)
        body = data[pos + head:pos + head + size]
        if size:
            out.append((t, n, body))
        pos += head + size
        pos += (-pos) % 4
    return out


def check_dialogs(res, expected, work):
    path = os.path.join(work, "dialogs.res")
    with open(path, "wb") as f:
        f.write(struct.pack("<IIHHHHIHHII", 0, 32, 0xFFFF, 0, 0xFFFF, 0, 0, 0, 0, 0, 0))
        for t, n, body in res:
            if t not in (5, 240, "AFX_DIALOG_LAYOUT"):
                continue
            head = b"".join(struct.pack("<HH", 0xFFFF, v) if isinstance(v, int) else v.encode("utf-16-le") + b"\0\0"
                            for v in (t, n))
            head += b"\0\0" * (len(head) % 4 != 0)
            head += struct.pack("<IHHII", 0, 0x1030, 1033, 0, 0)
            f.write(struct.pack("<II", len(body), 8 + len(head)) + head + body)
            f.write(b"\0" * ((-len(body)) % 4))
    rc = subprocess.run(["x86_64-w64-mingw32-windres", "-J", "res", "-O", "rc", "-i", path],
                        capture_output=True, text=True, encoding="utf-8", errors="replace")
    if rc.returncode != 0:
        problem("windres failed: " + rc.stderr.strip())
        return
    dialogs, current = {}, None
    head = re.compile(r'^("?[\w]+"?) (DIALOG|DIALOGEX) MOVEABLE PURE DISCARDABLE (-?\d+), (-?\d+), (\d+), (\d+)')
    for line in rc.stdout.splitlines():
        m = head.match(line)
        if m:
            current = {"form": "extended" if m.group(2) == "DIALOGEX" else "classic",
                       "rect": tuple(int(v) for v in m.group(3, 4, 5, 6)), "caption": "", "controls": [],
                       "menu": ""}
            dialogs[m.group(1).strip('"')] = current
            continue
        if current is None:
            continue
        if line.startswith("CAPTION "):
            current["caption"] = line[8:].strip().strip('"')
        elif line.startswith("MENU "):
            current["menu"] = line[5:].strip()
        elif line == "END":
            current = None
        elif line.startswith("  "):
            body = line.strip()
            text = ""
            m = re.match(r'^(\w+)\s+(.*)$', body)
            kind, rest = m.group(1), m.group(2)
            text = None
            if rest.startswith('"'):
                q = re.match(r'"((?:[^"]|"")*)",\s*(.*)$', rest)
                text, rest = q.group(1).replace('""', '"'), q.group(2)
            fields = [v.strip() for v in rest.split(",")]
            if kind == "CONTROL":  # id, "class", style, x, y, cx, cy
                cid, rect = fields[0], fields[3:7]
            else:                  # id, x, y, cx, cy, style
                cid, rect = fields[0], fields[1:5]
            cid = int(cid)
            current["controls"].append((cid if cid != 65535 or current["form"] == "extended" else -1,
                                        tuple(int(v) for v in rect), text))
    if len(dialogs) != sum(1 for row in expected if row[0] == "D"):
        problem(f"windres lists {len(dialogs)} dialogs")
    for row in expected:
        if row[0] == "D":
            _, did, form, x, y, cx, cy, count, menu, caption = row
            d = dialogs.get(did)
            if d is None:
                problem(f"windres lists no dialog {did}")
                continue
            if d["form"] != form or d["rect"] != (int(x), int(y), int(cx), int(cy)):
                problem(f"dialog {did}: windres reads {d['form']} {d['rect']}")
            if d["caption"] != caption.replace('"', '""'):
                problem(f"dialog {did}: caption {d['caption']!r}")
            if d["menu"] != menu:
                problem(f"dialog {did}: menu {d['menu']!r}")
            if len(d["controls"]) != int(count):
                problem(f"dialog {did}: windres reads {len(d['controls'])} controls")
        elif row[0] == "C":
            _, did, index, cid, x, y, cx, cy, text = row
            d = dialogs.get(did)
            if d is None or int(index) >= len(d["controls"]):
                continue
            got = d["controls"][int(index)]
            want = (int(cid) if int(cid) != -1 or d["form"] == "extended" else -1,
                    (int(x), int(y), int(cx), int(cy)))
            if (got[0] if got[0] != 4294967295 else -1, got[1]) != want:
                problem(f"dialog {did} control {index}: windres reads {got[:2]}, expected {want}")
            # windres writes a backslash as two; the expectation carries \n and \t escaped
            if got[2] is not None and got[2].replace("\\\\", "\\") != text:
                problem(f"dialog {did} control {index}: windres reads text {got[2]!r}, expected {text!r}")


def check_groups(res, expected, work):
    images = {(t, n): body for t, n, body in res if t in (1, 3)}
    groups = {(t, n): body for t, n, body in res if t in (12, 14)}
    by_group = {}
    for row in expected:
        if row[0] == "G":
            by_group.setdefault((row[1], row[2]), []).append(row)
    for (kind, name), rows in sorted(by_group.items()):
        cursor = kind == "cursor"
        gkey = (12 if cursor else 14, int(name) if name.isdigit() else name)
        if gkey not in groups:
            problem(f"no {kind} group {name}")
            continue
        g = groups[gkey]
        count = struct.unpack_from("<H", g, 4)[0]
        entries, blobs = [], []
        offset = 6 + 16 * count
        for i in range(count):
            e = g[6 + 14 * i:6 + 14 * (i + 1)]
            image = images[(1 if cursor else 3, struct.unpack_from("<H", e, 12)[0])]
            if cursor:
                w, h2, planes, bits, size, _ = struct.unpack("<HHHHIH", e)
                hx, hy = struct.unpack_from("<HH", image)
                image = image[4:]
                entry = struct.pack("<BBBBHHII", w & 0xFF, (h2 // 2) & 0xFF, 0, 0, hx, hy, len(image), offset)
            else:
                entry = e[:8] + struct.pack("<II", len(image), offset)
            entries.append(entry)
            blobs.append(image)
            offset += len(image)
        file = os.path.join(work, f"{kind}_{name}.{'cur' if cursor else 'ico'}")
        with open(file, "wb") as f:
            f.write(struct.pack("<HHH", 0, 2 if cursor else 1, count) + b"".join(entries) + b"".join(blobs))
        out = subprocess.run(["icotool", "-l", file], capture_output=True, text=True)
        listed = []
        for line in out.stdout.splitlines():
            fields = dict(re.findall(r"--([\w-]+)=(\d+)", line))
            listed.append(fields)
        if len(listed) != len(rows):
            problem(f"icotool lists {len(listed)} images in {kind} {name}: {out.stdout.strip()} {out.stderr.strip()}")
            continue
        for fields, row in zip(listed, rows):
            _, _, _, image_id, w, h, bits, hx, hy = row
            got = (fields.get("width"), fields.get("height"), fields.get("bit-depth"))
            if got != (w, h, bits):
                problem(f"{kind} {name} image {image_id}: icotool lists {got}, expected {(w, h, bits)}")
            if cursor and (fields.get("hotspot-x"), fields.get("hotspot-y")) != (hx, hy):
                problem(f"cursor {name} image {image_id}: hot spot {fields.get('hotspot-x')},"
                        f"{fields.get('hotspot-y')}")


def check_bitmaps(res, expected, work):
    bitmaps = {n: body for t, n, body in res if t == 2}
    for row in expected:
        if row[0] != "B":
            continue
        _, bid, w, h, bits = row
        body = bitmaps.get(int(bid))
        if body is None:
            problem(f"no bitmap {bid}")
            continue
        size, _, _, _, bc, _, _, _, _, used = struct.unpack_from("<IiiHHIIiiI", body)
        colours = used or ((1 << bc) if bc <= 8 else 0)
        offset = 14 + size + 4 * colours
        file = os.path.join(work, f"bitmap_{bid}.bmp")
        with open(file, "wb") as f:
            f.write(b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body)
        out = subprocess.run(["gm", "identify", "-format", "%w %h %q %r\n", file], capture_output=True, text=True)
        got = out.stdout.split()
        if len(got) < 2 or got[:2] != [w, h]:
            problem(f"bitmap {bid}: gm identify gives {out.stdout.strip()!r} {out.stderr.strip()!r}")
            continue
        palette = got[-1] in ("Bilevel", "Palette", "Grayscale", "PaletteMatte")
        if palette != (int(bits) <= 8) or (got[-1] == "Bilevel") != (int(bits) == 1):
            problem(f"bitmap {bid}: gm identify reads {out.stdout.strip()!r} for {bits} bits")


def nominal(root):
    local = root.tag.split("}")[-1]
    if local == "Viewbox":
        inner = [c for c in root if c.tag.split("}")[-1] == "Canvas"]
        if len(inner) != 1:
            return None, "a viewbox holds one canvas"
        w, h = inner[0].get("Width"), inner[0].get("Height")
        if root.get("Width") and (root.get("Width"), root.get("Height")) != (w, h):
            return None, "viewbox and canvas sizes differ"
        if root.get("Stretch") != "Uniform":
            return None, "viewbox stretch is not Uniform"
        return float(w), None
    if local == "Canvas":
        w, h = float(root.get("Width")), float(root.get("Height"))
        size = 16 if max(w, h) < 24 else 32
        if abs(w - size) > 10 or abs(h - size) > 4:
            return None, f"canvas {w} x {h} is not near 16 or 32"
        return size, None
    return None, f"root {local}"


def check_xaml(res, listing):
    icons = {n: body for t, n, body in res if t == "RT_XAML"}
    expected = {}
    for line in open(listing, encoding="utf-8"):
        f = line.split()
        if f and not f[0].startswith("#"):
            expected[int(f[0]) if f[0].isdigit() else f[0]] = int(f[1])
    if set(icons) != set(expected):
        problem(f"vector icons differ from the listing: {sorted(map(str, set(icons) ^ set(expected)))[:10]}")
    for key, body in icons.items():
        try:
            root = ET.fromstring(body)
        except ET.ParseError as e:
            problem(f"vector icon {key}: {e}")
            continue
        size, why = nominal(root)
        if why:
            problem(f"vector icon {key}: {why}")
        elif size != expected.get(key):
            problem(f"vector icon {key}: nominal size {size}, listed {expected.get(key)}")


def main():
    res_path, expected_path, listing, work = sys.argv[1:5]
    res = read_res(res_path)
    expected = [line.rstrip("\n").split("\t") for line in open(expected_path, encoding="utf-8") if line.strip()]
    check_dialogs(res, expected, work)
    check_groups(res, expected, work)
    check_bitmaps(res, expected, work)
    check_xaml(res, listing)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
