#!/usr/bin/env python3
"""Resource compiler for the locale resource libraries.

Reads the readable sources of one locale folder and writes the resource directory
that a Lingpak_<locale> library exports under the symbol VistrelResourceDirectory:
as a C source holding that one data symbol (--c; --symbol names it otherwise, for a
library that carries its own resources) and/or as raw bytes (--bin).

Sources (each optional) in the locale folder:
  strings.txt       string table: `<id> "<text>"` per line
  menus.txt         MENU <id> / POPUP "<text>" / MENUITEM <cmd> "<text>" [flags] / SEPARATOR / END
  accelerators.txt  ACCELERATORS <id> / `<vk> <cmd> <flags...>` / END
  version.txt       VERSIONINFO <id> with fixed part, STRINGTABLE blocks and TRANSLATION
  dialogs.txt       DIALOG <id> ... END: templates with their initialisation and layout records
  vector_icons.txt  vector icons (RT_XAML): <id> <size> <variant> <twin> <file>
  cursors.txt, icons.txt
                    cursor and icon images (character grids or PNG) and their groups
  bitmaps.txt       bitmaps, stored as DIBs without compression
  manifest.xml      stored as resource type 24, id 2
  language.txt      `LANGUAGE <id>`: the language every resource carries (default 1033)

Directory layout (little-endian), mirrored by platform/resources/resource_directory.cpp:
  header (40 bytes): magic "VSRESDIR", u16 format 1, u16 header size 40, u32 total size,
      u32 entry count, u32 entry offset, u32 entry size 20, u32 FNV-1a of bytes after the
      header, 2 x u32 zero
  entry (20 bytes): u32 type key, u32 name key, u16 language, u16 zero, u32 data offset,
      u32 data size. A key below 0x10000 is a number; 0x80000000 | offset names a record
      of u16 byte count + UTF-8 bytes.
  then the name records and the data, each started on a 4-byte boundary.
"""
import argparse
import os
import re
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

MAGIC = b"VSRESDIR"
FORMAT_VERSION = 1
HEADER_SIZE = 40
ENTRY_SIZE = 20
NAME_FLAG = 0x80000000
LANG_EN_US = 1033

RT_MENU = 4
RT_STRING = 6
RT_ACCELERATOR = 9
RT_VERSION = 16
RT_MANIFEST = 24

MF_GRAYED = 0x01
MF_DISABLED = 0x02
MF_CHECKED = 0x08
MF_POPUP = 0x10
MF_END = 0x80
MENU_FLAGS = {"GRAYED": MF_GRAYED, "DISABLED": MF_DISABLED, "CHECKED": MF_CHECKED}

ACCEL_FLAGS = {"VIRTKEY": 0x01, "NOINVERT": 0x02, "SHIFT": 0x04, "CONTROL": 0x08, "ALT": 0x10}
ACCEL_LAST = 0x80


class SourceError(Exception):
    pass


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text):
                raise SourceError(f"{where}: backslash at end of text")
            e = text[i + 1]
            if e == "n":
                out.append("\n")
            elif e == "r":
                out.append("\r")
            elif e == "t":
                out.append("\t")
            elif e == "\\":
                out.append("\\")
            elif e == '"':
                out.append('"')
            else:
                raise SourceError(f"{where}: unknown escape \\{e}")
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


TOKEN = re.compile(r'\s*(?:"((?:[^"\\]|\\.)*)"|([^\s"]+))')


def tokenize(line, where):
    """Words and quoted texts of one line; a '#' outside quotes starts a comment."""
    tokens = []
    pos = 0
    while pos < len(line):
        rest = line[pos:]
        if not rest.strip() or rest.lstrip().startswith("#"):
            break
        m = TOKEN.match(line, pos)
        if not m or m.end() == pos:
            raise SourceError(f"{where}: cannot read {rest.strip()[:30]!r}")
        if m.group(1) is not None:
            tokens.append(("text", unescape(m.group(1), where)))
        else:
            tokens.append(("word", m.group(2)))
        pos = m.end()
    return tokens


def number(tok, where, limit=0xFFFF):
    kind, value = tok
    if kind != "word":
        raise SourceError(f"{where}: number expected, found text")
    try:
        n = int(value, 0)
    except ValueError:
        raise SourceError(f"{where}: number expected, found {value!r}")
    if n < 0 or n > limit:
        raise SourceError(f"{where}: {n} out of range")
    return n


def text(tok, where):
    if tok[0] != "text":
        raise SourceError(f"{where}: quoted text expected, found {tok[1]!r}")
    return tok[1]


def read_lines(path):
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            yield f"{os.path.basename(path)}:{n}", line.rstrip("\n")


def token_lines(path):
    """(where, tokens) of each line of path that holds any."""
    for where, line in read_lines(path):
        toks = tokenize(line, where)
        if toks:
            yield where, toks


def first_word(toks):
    return toks[0][1] if toks[0][0] == "word" else None


def block_id(toks, keyword, where):
    """The <id> of the `<keyword> <id>` line that opens a block."""
    if first_word(toks) != keyword or len(toks) != 2:
        raise SourceError(f"{where}: {keyword} <id> expected")
    return number(toks[1], where)


def flag_bits(toks, names, what, where):
    """The flags named by toks (each a key of names), or'ed together."""
    flags = 0
    for tok in toks:
        if tok[0] != "word" or tok[1] not in names:
            raise SourceError(f"{where}: unknown {what} flag {tok[1]!r}")
        flags |= names[tok[1]]
    return flags


def utf16(s):
    return s.encode("utf-16-le")


def utf16z(s):
    return utf16(s) + b"\0\0"


# ---- string table -------------------------------------------------------------------

def read_strings(path):
    table = {}
    for where, toks in token_lines(path):
        if len(toks) != 2:
            raise SourceError(f"{where}: expected <id> \"<text>\"")
        sid = number(toks[0], where)
        value = text(toks[1], where)
        if sid in table:
            raise SourceError(f"{where}: string {sid} defined twice")
        if not value:
            raise SourceError(f"{where}: string {sid} is empty")
        table[sid] = value
    return table


def string_blocks(table):
    """Blocks of 16 entries: block n holds ids 16(n-1) .. 16(n-1)+15."""
    blocks = {}
    for sid in table:
        blocks.setdefault(sid // 16 + 1, None)
    out = []
    for block in sorted(blocks):
        data = bytearray()
        for i in range(16):
            units = utf16(table.get((block - 1) * 16 + i, ""))
            count = len(units) // 2
            if count > 0xFFFF:
                raise SourceError(f"string {(block - 1) * 16 + i} too long")
            data += struct.pack("<H", count) + units
        out.append((block, bytes(data)))
    return out


# ---- menus --------------------------------------------------------------------------

def read_menus(path):
    menus = []
    stack = None  # list of item lists being filled
    current = None
    for where, toks in token_lines(path):
        word = first_word(toks)
        if current is None:
            current = (block_id(toks, "MENU", where), [])
            stack = [current[1]]
            continue
        if word == "END":
            if len(stack) == 1:
                if not current[1]:
                    raise SourceError(f"{where}: menu {current[0]} is empty")
                menus.append(current)
                current = None
            else:
                if not stack[-1]:
                    raise SourceError(f"{where}: empty pop-up")
                stack.pop()
        elif word == "POPUP":
            if len(toks) < 2:
                raise SourceError(f"{where}: POPUP \"<text>\" expected")
            flags = flag_bits(toks[2:], MENU_FLAGS, "menu", where)
            children = []
            stack[-1].append(("popup", flags, text(toks[1], where), children))
            stack.append(children)
        elif word == "MENUITEM":
            if len(toks) < 3:
                raise SourceError(f"{where}: MENUITEM <id> \"<text>\" expected")
            flags = flag_bits(toks[3:], MENU_FLAGS, "menu", where)
            stack[-1].append(("item", flags, number(toks[1], where), text(toks[2], where)))
        elif word == "SEPARATOR" and len(toks) == 1:
            if len(stack) == 1:
                raise SourceError(f"{where}: separator outside a pop-up")
            stack[-1].append(("item", 0, 0, ""))
        else:
            raise SourceError(f"{where}: unexpected {toks[0][1]!r}")
    if current is not None:
        raise SourceError(f"{os.path.basename(path)}: menu {current[0]} lacks END")
    return menus


def encode_menu_items(items):
    data = bytearray()
    for i, item in enumerate(items):
        last = MF_END if i == len(items) - 1 else 0
        if item[0] == "popup":
            _, flags, caption, children = item
            data += struct.pack("<H", flags | MF_POPUP | last) + utf16z(caption)
            data += encode_menu_items(children)
        else:
            _, flags, cmd, caption = item
            data += struct.pack("<HH", flags | last, cmd) + utf16z(caption)
    return bytes(data)


def encode_menu(items):
    # standard menu template: version 0, header offset 0, then the items
    return struct.pack("<HH", 0, 0) + encode_menu_items(items)


# ---- accelerators -------------------------------------------------------------------

def read_accelerators(path):
    tables = []
    current = None
    for where, toks in token_lines(path):
        word = first_word(toks)
        if current is None:
            current = (block_id(toks, "ACCELERATORS", where), [])
        elif word == "END":
            if not current[1]:
                raise SourceError(f"{where}: accelerator table {current[0]} is empty")
            tables.append(current)
            current = None
        else:
            if len(toks) < 2:
                raise SourceError(f"{where}: <key> <command> <flags> expected")
            key = number(toks[0], where)
            cmd = number(toks[1], where)
            flags = flag_bits(toks[2:], ACCEL_FLAGS, "accelerator", where)
            current[1].append((flags, key, cmd))
    if current is not None:
        raise SourceError(f"{os.path.basename(path)}: accelerator table lacks END")
    return tables


def encode_accelerators(entries):
    data = bytearray()
    for i, (flags, key, cmd) in enumerate(entries):
        if i == len(entries) - 1:
            flags |= ACCEL_LAST
        data += struct.pack("<HHHH", flags, key, cmd, 0)
    return bytes(data)


# ---- version block ------------------------------------------------------------------

def pad4(data):
    return data + b"\0" * (-len(data) % 4)


def version_node(key, value, value_length, is_text, children=()):
    """One node: u16 length, u16 value length, u16 type, key, padding, value, children."""
    body = struct.pack("<HHH", 0, value_length, 1 if is_text else 0) + utf16z(key)
    body = pad4(body) + value
    for child in children:
        body = pad4(body) + child
    if len(body) > 0xFFFF:
        raise SourceError("version block too large")
    return struct.pack("<H", len(body)) + body[2:]


def version_numbers(tok, where):
    parts = tok[1].split(".") if tok[0] == "word" else []
    if len(parts) != 4 or not all(p.isdigit() and int(p) <= 0xFFFF for p in parts):
        raise SourceError(f"{where}: version a.b.c.d expected")
    a, b, c, d = (int(p) for p in parts)
    return (a << 16) | b, (c << 16) | d


def read_version(path):
    blocks = []
    current = None
    table = None
    for where, toks in token_lines(path):
        word = first_word(toks)
        if current is None:
            current = {"id": block_id(toks, "VERSIONINFO", where), "fixed": {}, "tables": [], "translation": []}
        elif table is not None:
            if word == "END":
                current["tables"].append(table)
                table = None
            elif len(toks) == 2:
                table[1].append((text(toks[0], where), text(toks[1], where)))
            else:
                raise SourceError(f"{where}: \"<name>\" \"<value>\" expected")
        elif word in ("FILEVERSION", "PRODUCTVERSION") and len(toks) == 2:
            current["fixed"][word] = version_numbers(toks[1], where)
        elif word in ("FILEFLAGSMASK", "FILEFLAGS", "FILEOS", "FILETYPE", "FILESUBTYPE") and len(toks) == 2:
            current["fixed"][word] = number(toks[1], where, 0xFFFFFFFF)
        elif word == "STRINGTABLE" and len(toks) == 2:
            key = text(toks[1], where)
            if not re.fullmatch(r"[0-9A-Fa-f]{8}", key):
                raise SourceError(f"{where}: string table key of eight hex digits expected")
            table = (key, [])
        elif word == "TRANSLATION" and len(toks) >= 3 and len(toks) % 2 == 1:
            for i in range(1, len(toks), 2):
                current["translation"].append((number(toks[i], where), number(toks[i + 1], where)))
        elif word == "END" and len(toks) == 1:
            blocks.append(current)
            current = None
        else:
            raise SourceError(f"{where}: unexpected {toks[0][1]!r}")
    if current is not None or table is not None:
        raise SourceError(f"{os.path.basename(path)}: version block lacks END")
    return blocks


def encode_version(block):
    f = block["fixed"]
    fv = f.get("FILEVERSION", (0, 0))
    pv = f.get("PRODUCTVERSION", (0, 0))
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x00010000, fv[0], fv[1], pv[0], pv[1],
                        f.get("FILEFLAGSMASK", 0), f.get("FILEFLAGS", 0), f.get("FILEOS", 0),
                        f.get("FILETYPE", 0), f.get("FILESUBTYPE", 0), 0, 0)
    tables = []
    for key, strings in block["tables"]:
        children = [version_node(name, utf16z(value), len(value) + 1, True)
                    for name, value in strings]
        tables.append(version_node(key, b"", 0, True, children))
    children = [version_node("StringFileInfo", b"", 0, True, tables)]
    if block["translation"]:
        value = b"".join(struct.pack("<HH", lang, cp) for lang, cp in block["translation"])
        var = version_node("Translation", value, len(value), False)
        children.append(version_node("VarFileInfo", b"", 0, True, [var]))
    return version_node("VS_VERSION_INFO", fixed, len(fixed), False, children)


# ---- dialogs ------------------------------------------------------------------------

RT_DIALOG = 5
RT_DLGINIT = 240
RT_DIALOG_LAYOUT = "AFX_DIALOG_LAYOUT"

WS_POPUP = 0x80000000
WS_CHILD = 0x40000000
WS_VISIBLE = 0x10000000
WS_DISABLED = 0x08000000
WS_CLIPSIBLINGS = 0x04000000
WS_CLIPCHILDREN = 0x02000000
WS_BORDER = 0x00800000
WS_VSCROLL = 0x00200000
WS_HSCROLL = 0x00100000
WS_GROUP = 0x00020000
WS_TABSTOP = 0x00010000
DS_SETFONT = 0x40

# dialog style words -> (style bits, extended style bits)
DIALOG_STYLES = {
    "pop-up": (WS_POPUP, 0),
    "child": (WS_CHILD, 0),
    "caption": (0x00C00000, 0),
    "system menu": (0x00080000, 0),
    "thin border": (WS_BORDER, 0),
    "visible": (WS_VISIBLE, 0),
    "disabled": (WS_DISABLED, 0),
    "clips siblings": (WS_CLIPSIBLINGS, 0),
    "clips children": (WS_CLIPCHILDREN, 0),
    "resizable frame": (0x00040000, 0),
    "maximize box": (0x00010000, 0),
    "3D look": (0x0004, 0),
    "modal frame": (0x0080, 0),
    "control container": (0x0400, 0),
    "centred": (0x0800, 0),
    "shell font": (0x0048, 0),
    "control parent": (0, 0x00010000),
    "static edge": (0, 0x00020000),
    "tool window": (0, 0x00000080),
}

# control kind -> (family, window class: ordinal or name, base style)
CONTROL_KINDS = {
    "text": ("static", 0x82, 0x0000),
    "centred text": ("static", 0x82, 0x0001),
    "right-aligned text": ("static", 0x82, 0x0002),
    "text without word wrap": ("static", 0x82, 0x000C),
    "icon": ("static", 0x82, 0x0003),
    "black frame": ("static", 0x82, 0x0007),
    "push button": ("button", 0x80, WS_TABSTOP | 0x0000),
    "default push button": ("button", 0x80, WS_TABSTOP | 0x0001),
    "check box": ("button", 0x80, WS_TABSTOP | 0x0002),
    "auto check box": ("button", 0x80, WS_TABSTOP | 0x0003),
    "radio button": ("button", 0x80, 0x0004),
    "auto radio button": ("button", 0x80, 0x0009),
    "group box": ("button", 0x80, 0x0007),
    "edit": ("edit", 0x81, WS_TABSTOP | WS_BORDER | 0x0080),
    "list box": ("listbox", 0x83, WS_TABSTOP),
    "drop-down list": ("combo", 0x85, WS_TABSTOP | 0x0003),
    "drop-down combo box": ("combo", 0x85, WS_TABSTOP | 0x0002),
    "vertical scroll bar": ("scrollbar", 0x84, 0x0001),
    "list view (report view)": ("listview", "SysListView32", WS_TABSTOP | 0x0001),
    "list view (icon view)": ("listview", "SysListView32", WS_TABSTOP | 0x0000),
    "tree view": ("treeview", "SysTreeView32", WS_TABSTOP),
    "tab control": ("tab", "SysTabControl32", 0),
    "date-time picker": ("datetime", "SysDateTimePick32", WS_TABSTOP),
    "month calendar": ("monthcal", "SysMonthCal32", WS_TABSTOP),
    "progress bar": ("progress", "msctls_progress32", 0),
    "slider": ("slider", "msctls_trackbar32", WS_TABSTOP),
    "spin": ("spin", "msctls_updown32", 0),
    "link text": ("link", "SysLink", WS_TABSTOP),
    "link button": ("button", "MfcLink", WS_TABSTOP),
    "edit with browse button": ("edit", "MfcEditBrowse", WS_TABSTOP | WS_BORDER | 0x0080),
}

# note -> (families it applies to or None for all, style bits set, style bits cleared, extended bits)
CONTROL_NOTES = {
    "hidden": (None, 0, WS_VISIBLE, 0),
    "disabled": (None, WS_DISABLED, 0, 0),
    "group start": (None, WS_GROUP, 0, 0),
    "no tab stop": (None, 0, WS_TABSTOP, 0),
    "border": (None, WS_BORDER, 0, 0),
    "no border": (None, 0, WS_BORDER, 0),
    "vertical scroll bar": (None, WS_VSCROLL, 0, 0),
    "horizontal scroll bar": (None, WS_HSCROLL, 0, 0),
    "clips siblings": (None, WS_CLIPSIBLINGS, 0, 0),
    "transparent": (None, 0, 0, 0x00000020),
    "static edge": (None, 0, 0, 0x00020000),
    "right-aligned extended style": (None, 0, 0, 0x00001000),
    "no prefix": ({"static"}, 0x0080, 0, 0),
    "centred vertically": ({"static"}, 0x0200, 0, 0),
    "flat": ({"button"}, 0x8000, 0, 0),
    "multi-line": ({"edit"}, 0x0004, 0, 0),
    "scrolls vertically": ({"edit"}, 0x0040, 0, 0),
    "read-only": ({"edit"}, 0x0800, 0, 0),
    "accepts Enter": ({"edit"}, 0x1000, 0, 0),
    "digits only": ({"edit"}, 0x2000, 0, 0),
    "keeps selection shown": ({"edit"}, 0x0100, 0, 0),
    "no horizontal scrolling": ({"edit"}, 0, 0x0080, 0),
    "password": ({"edit"}, 0x0020, 0, 0),
    "notify": ({"listbox"}, 0x0001, 0, 0),
    "sorted": ({"listbox"}, 0x0002, 0, 0),
    "owner-drawn fixed": ({"listbox", "combo"}, 0x0010, 0, 0),
    "owner-drawn variable": ({"listbox", "combo"}, 0x0020, 0, 0),
    "has strings": ({"listbox"}, 0x0040, 0, 0),
    "tab stops in text": ({"listbox"}, 0x0080, 0, 0),
    "no integral height": ({"listbox"}, 0x0100, 0, 0),
    "multi-column": ({"listbox"}, 0x0200, 0, 0),
    "scroll bar always shown": ({"listbox"}, 0x1000, 0, 0),
    "no selection": ({"listbox"}, 0x4000, 0, 0),
    "scrolls horizontally": ({"combo"}, 0x0040, 0, 0),
    "automatic ticks": ({"slider"}, 0x0001, 0, 0),
    "sets its buddy's number": ({"spin"}, 0x0002, 0, 0),
    "aligned right of its buddy": ({"spin"}, 0x0004, 0, 0),
    "takes the previous control as buddy": ({"spin"}, 0x0010, 0, 0),
    "arrow keys": ({"spin"}, 0x0020, 0, 0),
    "single selection": ({"listview"}, 0x0004, 0, 0),
    "sorted ascending": ({"listview"}, 0x0010, 0, 0),
    "shared image lists": ({"listview"}, 0x0040, 0, 0),
    "auto-arrange": ({"listview"}, 0x0100, 0, 0),
    "no column header": ({"listview"}, 0x4000, 0, 0),
    "header not sortable": ({"listview"}, 0x8000, 0, 0),
    "expand buttons": ({"treeview"}, 0x0001, 0, 0),
    "lines": ({"treeview"}, 0x0002, 0, 0),
    "lines at root": ({"treeview"}, 0x0004, 0, 0),
    "no drag and drop": ({"treeview"}, 0x0010, 0, 0),
    "no tooltips": ({"treeview"}, 0x0080, 0, 0),
    "check boxes": ({"treeview"}, 0x0100, 0, 0),
    "full-row selection": ({"treeview"}, 0x1000, 0, 0),
    "uneven item heights": ({"treeview"}, 0x4000, 0, 0),
    "labels on the left": ({"tab"}, 0x0020, 0, 0),
    "buttons": ({"tab"}, 0x0100, 0, 0),
    "fixed width": ({"tab"}, 0x0400, 0, 0),
    "never takes focus": ({"tab"}, 0x8000, 0, 0),
    "no circle around today": ({"monthcal"}, 0x0008, 0, 0),
    "time format with up-down arrows": ({"datetime"}, 0x0009, 0, 0),
    "right-aligned drop-down": ({"datetime"}, 0x0020, 0, 0),
}
# notes whose bits depend on the family
FAMILY_NOTES = {
    ("combo", "sorted"): 0x0100,
    ("combo", "has strings"): 0x0200,
    ("combo", "no integral height"): 0x0400,
    ("listview", "selection always shown"): 0x0008,
    ("treeview", "selection always shown"): 0x0020,
    ("treeview", "hot tracking"): 0x0200,
    ("tab", "hot tracking"): 0x0040,
    ("tab", "multi-line"): 0x0200,
}


def style_words(value, where):
    words = [w.strip() for w in value.split(",")]
    if any(not w for w in words):
        raise SourceError(f"{where}: empty style word")
    return words


def dialog_style(words, where):
    style, ex = 0, 0
    for w in words:
        if w not in DIALOG_STYLES:
            raise SourceError(f"{where}: unknown dialog style {w!r}")
        style |= DIALOG_STYLES[w][0]
        ex |= DIALOG_STYLES[w][1]
    return style, ex


def control_style(kind, notes, where):
    if kind not in CONTROL_KINDS:
        raise SourceError(f"{where}: unknown control kind {kind!r}")
    family, cls, base = CONTROL_KINDS[kind]
    style, ex = WS_CHILD | WS_VISIBLE | base, 0
    for n in notes:
        if (family, n) in FAMILY_NOTES:
            style |= FAMILY_NOTES[(family, n)]
            continue
        spec = CONTROL_NOTES.get(n)
        if spec is None or (spec[0] is not None and family not in spec[0]):
            raise SourceError(f"{where}: unknown note {n!r} for {kind!r}")
        style = (style | spec[1]) & ~spec[2]
        ex |= spec[3]
    return cls, style, ex


def dialog_key(tok, where):
    if tok[0] == "word" and re.fullmatch(r"-?\d+|0x[0-9A-Fa-f]+", tok[1]):
        return number(tok, where)
    if tok[0] == "word" and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", tok[1]):
        return tok[1]
    raise SourceError(f"{where}: dialog id or name expected")


def signed_id(tok, where):
    if tok[0] != "word" or not re.fullmatch(r"-?\d+", tok[1]):
        raise SourceError(f"{where}: control id expected")
    n = int(tok[1])
    if not -1 <= n <= 0xFFFF:
        raise SourceError(f"{where}: control id {n} out of range")
    return n


def read_dialogs(path):
    dialogs = []
    cur = None
    for where, toks in token_lines(path):
        word = first_word(toks)
        if cur is None:
            if word != "DIALOG" or len(toks) != 2:
                raise SourceError(f"{where}: DIALOG <id> expected")
            cur = {"id": dialog_key(toks[1], where), "controls": [], "init": [], "layout": False,
                   "menu": None, "where": where}
            continue
        n = len(toks)
        if word == "END" and n == 1:
            for k in ("form", "caption", "pos", "font", "style"):
                if k not in cur:
                    raise SourceError(f"{cur['where']}: dialog {cur['id']} lacks {k.upper()}")
            dialogs.append(cur)
            cur = None
        elif word == "FORM" and n == 2 and toks[1] in (("word", "classic"), ("word", "extended")):
            cur["form"] = toks[1][1]
        elif word == "CAPTION" and n == 2:
            cur["caption"] = "" if toks[1] == ("word", "none") else text(toks[1], where)
        elif word == "AT" and n == 6 and toks[3] == ("word", "SIZE"):
            cur["pos"] = [number(t, where, 0x7FFF) for t in (toks[1], toks[2], toks[4], toks[5])]
        elif word == "FONT" and n >= 3:
            font = {"face": text(toks[1], where), "points": number(toks[2], where), "weight": None,
                    "italic": 0, "charset": None}
            rest = toks[3:]
            while rest:
                w = first_word(rest)
                if w == "WEIGHT" and len(rest) >= 2:
                    font["weight"] = number(rest[1], where, 1000)
                    rest = rest[2:]
                elif w == "CHARSET" and len(rest) >= 2:
                    font["charset"] = number(rest[1], where, 255)
                    rest = rest[2:]
                elif w == "ITALIC":
                    font["italic"] = 1
                    rest = rest[1:]
                else:
                    raise SourceError(f"{where}: unknown font word {rest[0][1]!r}")
            cur["font"] = font
        elif word == "STYLE" and n == 2:
            cur["style"] = dialog_style(style_words(text(toks[1], where), where), where)
        elif word == "MENU" and n == 2:
            cur["menu"] = text(toks[1], where)
        elif word == "USED-BY" and n == 2:
            pass
        elif word == "CONTROL" and n in (10, 11) and toks[4] == ("word", "AT") and toks[7] == ("word", "SIZE"):
            cid = signed_id(toks[1], where)
            kind = text(toks[2], where)
            notes = style_words(text(toks[10], where), where) if n == 11 else []
            cls, style, ex = control_style(kind, notes, where)
            pos = [number(t, where, 0x7FFF) for t in (toks[5], toks[6], toks[8], toks[9])]
            cur["controls"].append((cid, cls, text(toks[3], where), pos, style, ex))
        elif word == "INIT" and n == 4:
            cid = signed_id(toks[1], where)
            msg = number(toks[2], where)
            value = text(toks[3], where)
            if msg == 0x0403:
                try:
                    data = value.encode("cp1252") + b"\0"
                except UnicodeEncodeError:
                    raise SourceError(f"{where}: combo item outside Windows-1252")
            elif msg == 0x037C:
                data = value.encode("cp1252")
            else:
                raise SourceError(f"{where}: unknown initialisation message {msg:#x}")
            if not any(c[0] == cid for c in cur["controls"]):
                raise SourceError(f"{where}: no control {cid} before this record")
            cur["init"].append((cid, msg, data))
        elif word == "LAYOUT" and n % 4 == 1:
            # an empty record, or move and size percentages per control in template order
            values = [number(t, where, 100) for t in toks[1:]]
            if len(values) // 4 > len(cur["controls"]):
                raise SourceError(f"{where}: more layout entries than controls")
            cur["layout"] = values
        else:
            raise SourceError(f"{where}: unexpected {toks[0][1]!r}")
    if cur is not None:
        raise SourceError(f"{os.path.basename(path)}: dialog {cur['id']} lacks END")
    return dialogs


def name_or_ordinal(value):
    if value is None:
        return b"\0\0"
    if isinstance(value, int):
        return struct.pack("<HH", 0xFFFF, value)
    return utf16z(value)


def encode_dialog(dlg):
    extended = dlg["form"] == "extended"
    style, ex = dlg["style"]
    style |= DS_SETFONT
    x, y, cx, cy = dlg["pos"]
    font = dlg["font"]
    count = len(dlg["controls"])
    if extended:
        data = bytearray(struct.pack("<HHIIIHhhhh", 1, 0xFFFF, 0, ex, style, count, x, y, cx, cy))
    else:
        if font["weight"] is not None or font["charset"] is not None or font["italic"]:
            raise SourceError(f"dialog {dlg['id']}: a classic template has only face and points")
        data = bytearray(struct.pack("<IIHhhhh", style, ex, count, x, y, cx, cy))
    data += name_or_ordinal(dlg["menu"]) + name_or_ordinal(None) + utf16z(dlg["caption"])
    data += struct.pack("<H", font["points"])
    if extended:
        data += struct.pack("<HBB", font["weight"] or 0, font["italic"],
                            1 if font["charset"] is None else font["charset"])
    data += utf16z(font["face"])
    for cid, cls, caption, (ix, iy, icx, icy), istyle, iex in dlg["controls"]:
        data = bytearray(pad4(bytes(data)))
        if extended:
            data += struct.pack("<IIIhhhhI", 0, iex, istyle, ix, iy, icx, icy, cid & 0xFFFFFFFF)
        else:
            data += struct.pack("<IIhhhhH", istyle, iex, ix, iy, icx, icy, cid & 0xFFFF)
        data += name_or_ordinal(cls) + utf16z(caption) + struct.pack("<H", 0)
    return bytes(data)


def encode_dialog_init(records):
    data = bytearray()
    for cid, msg, value in records:
        data += struct.pack("<HHI", cid, msg, len(value)) + value
    return bytes(data + b"\0\0")


# ---- pictures -----------------------------------------------------------------------

RT_CURSOR = 1
RT_BITMAP = 2
RT_ICON = 3
RT_GROUP_CURSOR = 12
RT_GROUP_ICON = 14
RT_XAML = "RT_XAML"
MAX_SIDE = 1024

VGA_PALETTE = [(0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
               (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
               (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
               (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF)]
NONE, INVERT = "none", "invert"


def resource_key(tok, where):
    if tok[0] == "word" and re.fullmatch(r"\d+", tok[1]):
        return number(tok, where)
    if tok[0] == "word" and re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", tok[1]):
        return tok[1]
    raise SourceError(f"{where}: resource id or name expected")


def read_vector_icons(path):
    import xml.etree.ElementTree as ET
    folder = os.path.dirname(path)
    icons = []
    for where, toks in token_lines(path):
        if len(toks) != 5 or toks[2][1] not in ("normal", "disabled"):
            raise SourceError(f"{where}: <id> <size> normal|disabled <twin> <file> expected")
        key = resource_key(toks[0], where)
        size = number(toks[1], where)
        if size not in (16, 32):
            raise SourceError(f"{where}: nominal size 16 or 32 expected")
        file = os.path.join(folder, toks[4][1])
        with open(file, "rb") as f:
            data = f.read()
        try:
            root = ET.fromstring(data)
        except ET.ParseError as e:
            raise SourceError(f"{where}: {toks[4][1]}: {e}")
        local = root.tag.split("}")[-1]
        if local not in ("Viewbox", "Canvas"):
            raise SourceError(f"{where}: {toks[4][1]}: root {local!r} is neither Viewbox nor Canvas")
        icons.append((key, data))
    return icons


def read_pictures(path):
    """Images (cursor, icon or bitmap records) and groups of one picture file."""
    folder = os.path.dirname(path)
    name = os.path.basename(path)
    with open(path, encoding="ascii") as f:
        raw = f.read().split("\n")
    images, groups = [], []
    i = 0
    while i < len(raw):
        where = f"{name}:{i + 1}"
        toks = tokenize(raw[i], where)
        i += 1
        if not toks:
            continue
        word = first_word(toks)
        if word == "GROUP" and len(toks) >= 3:
            groups.append((resource_key(toks[1], where), [number(t, where) for t in toks[2:]], where))
            continue
        if word not in ("IMAGE", "BITMAP"):
            raise SourceError(f"{where}: unexpected {toks[0][1]!r}")
        rec = {"where": where, "id": number(toks[1], where), "hotspot": None}
        rest = toks[2:]
        if word == "IMAGE":
            if not rest or rest[0][1] not in ("CURSOR", "ICON"):
                raise SourceError(f"{where}: IMAGE <id> CURSOR|ICON expected")
            rec["kind"] = rest[0][1].lower()
            rest = rest[1:]
        else:
            rec["kind"] = "bitmap"
        png = None
        while rest:
            w = first_word(rest)
            if w == "SIZE" and len(rest) >= 3:
                rec["w"], rec["h"] = number(rest[1], where, MAX_SIDE), number(rest[2], where, MAX_SIDE)
                rest = rest[3:]
            elif w == "BITS" and len(rest) >= 2:
                rec["bits"] = number(rest[1], where, 32)
                rest = rest[2:]
            elif w == "HOTSPOT" and len(rest) >= 3 and rec["kind"] == "cursor":
                rec["hotspot"] = (number(rest[1], where), number(rest[2], where))
                rest = rest[3:]
            elif w == "PNG" and len(rest) >= 2:
                png = rest[1][1]
                rest = rest[2:]
            else:
                raise SourceError(f"{where}: unknown word {rest[0][1]!r}")
        if "w" not in rec or "bits" not in rec or not rec["w"] or not rec["h"]:
            raise SourceError(f"{where}: SIZE and BITS expected")
        if rec["bits"] not in (1, 4, 8, 24, 32):
            raise SourceError(f"{where}: {rec['bits']} bits per pixel are not written")
        if rec["kind"] == "cursor" and rec["hotspot"] is None:
            raise SourceError(f"{where}: a cursor needs its HOTSPOT")
        if rec["hotspot"] and (rec["hotspot"][0] >= rec["w"] or rec["hotspot"][1] >= rec["h"]):
            raise SourceError(f"{where}: hot spot outside the image")
        if png:
            from picture_art import read_png
            try:
                pw, ph, rows = read_png(os.path.join(folder, png))
            except (ValueError, OSError) as e:
                raise SourceError(f"{where}: {e}")
            if (pw, ph) != (rec["w"], rec["h"]):
                raise SourceError(f"{where}: {png} is {pw} x {ph}")
            rec["pixels"] = [[NONE if a < 128 else (r, g, b) for r, g, b, a in row] for row in rows]
            rec["palette"] = None
        else:
            if i >= len(raw):
                raise SourceError(f"{where}: palette line expected")
            ptoks = tokenize(raw[i], f"{name}:{i + 1}")
            if not ptoks or first_word(ptoks) != "PALETTE":
                raise SourceError(f"{name}:{i + 1}: PALETTE expected")
            colours, order = {}, []
            for tok in ptoks[1:]:
                m = re.fullmatch(r"(\S)=([0-9A-Fa-f]{6}|none|invert)", tok[1]) if tok[0] == "word" else None
                if not m:
                    raise SourceError(f"{name}:{i + 1}: palette entry <char>=<RRGGBB|none|invert> expected")
                v = m.group(2)
                colours[m.group(1)] = v if v in (NONE, INVERT) else tuple(int(v[k:k + 2], 16) for k in (0, 2, 4))
                if v not in (NONE, INVERT):
                    order.append(colours[m.group(1)])
            i += 1
            pixels = []
            for y in range(rec["h"]):
                if i >= len(raw) or len(raw[i]) != rec["w"]:
                    raise SourceError(f"{name}:{i + 1}: row of {rec['w']} characters expected")
                row = []
                for ch in raw[i]:
                    if ch not in colours:
                        raise SourceError(f"{name}:{i + 1}: {ch!r} is not in the palette")
                    row.append(colours[ch])
                pixels.append(row)
                i += 1
            if i >= len(raw) or raw[i].strip() != "END":
                raise SourceError(f"{name}:{i + 1}: END expected")
            i += 1
            rec["pixels"] = pixels
            rec["palette"] = order
        images.append(rec)
    return images, groups


def dib_palette(rec):
    """The colour table of a record and the index of each colour."""
    bits, where = rec["bits"], rec["where"]
    colours = [p for row in rec["pixels"] for p in row if p not in (NONE, INVERT)]
    if rec["kind"] == "bitmap" and (NONE in sum(rec["pixels"], []) or INVERT in sum(rec["pixels"], [])):
        raise SourceError(f"{where}: a bitmap has no transparent pixels")
    if bits == 1:
        table = list(rec["palette"]) if rec["kind"] == "bitmap" else [(0, 0, 0), (255, 255, 255)]
        if len(table) != 2:
            raise SourceError(f"{where}: a 1-bit picture has two palette colours")
    elif bits == 4:
        table = VGA_PALETTE
    elif bits == 8:
        table = sorted(set(colours) | {(0, 0, 0), (255, 255, 255)})
        if len(table) > 256:
            raise SourceError(f"{where}: more than 256 colours")
    else:
        return None, None
    index = {c: n for n, c in enumerate(table)}
    for c in colours:
        if c not in index:
            what = "off the 16-colour palette" if bits == 4 else "not in the palette"
            raise SourceError(f"{where}: colour {c[0]:02X}{c[1]:02X}{c[2]:02X} is {what}")
    return table, index


def dib_rows(rec, table, index):
    """XOR (colour) bits and AND mask, rows from the bottom."""
    bits, w, h = rec["bits"], rec["w"], rec["h"]
    stride = (w * bits + 31) // 32 * 4
    mstride = (w + 31) // 32 * 4
    xor, mask = bytearray(), bytearray()
    white = index.get((255, 255, 255), len(table) - 1) if table else None
    for row in reversed(rec["pixels"]):
        line = bytearray(stride)
        mline = bytearray(mstride)
        for x, p in enumerate(row):
            masked = p in (NONE, INVERT)
            if masked:
                mline[x // 8] |= 0x80 >> (x % 8)
            if bits <= 8:
                v = 0 if p == NONE else white if p == INVERT else index[p]
                if bits == 8:
                    line[x] = v
                elif bits == 4:
                    line[x // 2] |= v << (0 if x % 2 else 4)
                elif v:
                    line[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = (0, 0, 0) if p == NONE else (255, 255, 255) if p == INVERT else p
                n = bits // 8
                line[x * n:x * n + 3] = bytes((b, g, r))
                if bits == 32:
                    line[x * n + 3] = 0 if masked else 255
        xor += line
        mask += mline
    return bytes(xor), bytes(mask)


def encode_dib(rec, with_mask):
    table, index = dib_palette(rec)
    xor, mask = dib_rows(rec, table, index)
    h = rec["h"] * 2 if with_mask else rec["h"]
    used = len(table) if rec["bits"] == 8 else 0
    body = xor + (mask if with_mask else b"")
    header = struct.pack("<IiiHHIIiiII", 40, rec["w"], h, 1, rec["bits"], 0, len(body), 0, 0, used, 0)
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in table) if table else b""
    return header + pal + body


def picture_resources(folder, language):
    resources = []
    path = os.path.join(folder, "vector_icons.txt")
    if os.path.exists(path):
        for key, data in read_vector_icons(path):
            resources.append((RT_XAML, key, language, data))
    for file, image_type, group_type in (("cursors.txt", RT_CURSOR, RT_GROUP_CURSOR),
                                         ("icons.txt", RT_ICON, RT_GROUP_ICON)):
        path = os.path.join(folder, file)
        if not os.path.exists(path):
            continue
        images, groups = read_pictures(path)
        by_id = {}
        for rec in images:
            if rec["kind"] != ("cursor" if image_type == RT_CURSOR else "icon"):
                raise SourceError(f"{rec['where']}: {rec['kind']} record in {file}")
            if rec["id"] in by_id:
                raise SourceError(f"{rec['where']}: image {rec['id']} defined twice")
            data = encode_dib(rec, True)
            if rec["hotspot"]:
                data = struct.pack("<HH", *rec["hotspot"]) + data
            by_id[rec["id"]] = (rec, data)
            resources.append((image_type, rec["id"], language, data))
        for key, ids, where in groups:
            entries = bytearray(struct.pack("<HHH", 0, 2 if image_type == RT_CURSOR else 1, len(ids)))
            for n in ids:
                if n not in by_id:
                    raise SourceError(f"{where}: no image {n}")
                rec, data = by_id[n]
                if image_type == RT_CURSOR:
                    entries += struct.pack("<HHHHIH", rec["w"], rec["h"] * 2, 1, rec["bits"], len(data), n)
                else:
                    colours = (1 << rec["bits"]) if rec["bits"] < 8 else 0
                    entries += struct.pack("<BBBBHHIH", rec["w"] & 0xFF, rec["h"] & 0xFF, colours, 0, 1,
                                           rec["bits"], len(data), n)
            resources.append((group_type, key, language, bytes(entries)))
    path = os.path.join(folder, "bitmaps.txt")
    if os.path.exists(path):
        images, groups = read_pictures(path)
        if groups:
            raise SourceError(f"{groups[0][2]}: bitmaps have no groups")
        for rec in images:
            resources.append((RT_BITMAP, rec["id"], language, encode_dib(rec, False)))
    return resources


# ---- directory ----------------------------------------------------------------------

def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def build_directory(resources):
    """resources: list of (type, name, language, bytes); type and name are int or str."""
    resources = sorted(resources, key=lambda r: (
        (1, r[0].upper()) if isinstance(r[0], str) else (0, r[0]),
        (1, r[1].upper()) if isinstance(r[1], str) else (0, r[1]), r[2]))
    seen = set()
    for t, n, lang, _ in resources:
        k = (t.upper() if isinstance(t, str) else t, n.upper() if isinstance(n, str) else n, lang)
        if k in seen:
            raise SourceError(f"resource {t}/{n} defined twice")
        seen.add(k)

    entries_end = HEADER_SIZE + ENTRY_SIZE * len(resources)
    names = bytearray()
    name_offsets = {}

    def key(value):
        if isinstance(value, int):
            if not 0 <= value <= 0xFFFF:
                raise SourceError(f"resource number {value} out of range")
            return value
        if value not in name_offsets:
            raw = value.encode("utf-8")
            if not raw or len(raw) > 255:
                raise SourceError(f"bad resource name {value!r}")
            name_offsets[value] = len(names)
            names.extend(pad4(struct.pack("<H", len(raw)) + raw))
        return name_offsets[value]

    keyed = [(key(t), key(n), isinstance(t, str), isinstance(n, str), lang, data)
             for t, n, lang, data in resources]
    names_start = entries_end
    data_start = names_start + len(names)
    entries = bytearray()
    blob = bytearray()
    for tk, nk, t_named, n_named, lang, data in keyed:
        tk = (NAME_FLAG | (names_start + tk)) if t_named else tk
        nk = (NAME_FLAG | (names_start + nk)) if n_named else nk
        entries += struct.pack("<IIHHII", tk, nk, lang, 0, data_start + len(blob), len(data))
        blob.extend(pad4(data))
    body = bytes(entries) + bytes(names) + bytes(blob)
    total = HEADER_SIZE + len(body)
    header = MAGIC + struct.pack("<HHIIIII", FORMAT_VERSION, HEADER_SIZE, total, len(resources),
                                 HEADER_SIZE, ENTRY_SIZE, fnv1a(body)) + b"\0" * 8
    assert len(header) == HEADER_SIZE
    return header + body


def read_language(path):
    language = None
    for where, toks in token_lines(path):
        if len(toks) != 2 or toks[0] != ("word", "LANGUAGE") or language is not None:
            raise SourceError(f"{where}: one line LANGUAGE <id> expected")
        language = number(toks[1], where)
    if language is None:
        raise SourceError(f"{os.path.basename(path)}: LANGUAGE <id> missing")
    return language


def collect(source):
    resources = []

    def path(name):
        p = os.path.join(source, name)
        return p if os.path.exists(p) else None

    language = read_language(path("language.txt")) if path("language.txt") else LANG_EN_US

    if path("strings.txt"):
        for block, data in string_blocks(read_strings(path("strings.txt"))):
            resources.append((RT_STRING, block, language, data))
    if path("menus.txt"):
        for mid, items in read_menus(path("menus.txt")):
            resources.append((RT_MENU, mid, language, encode_menu(items)))
    if path("accelerators.txt"):
        for aid, entries in read_accelerators(path("accelerators.txt")):
            resources.append((RT_ACCELERATOR, aid, language, encode_accelerators(entries)))
    if path("version.txt"):
        for block in read_version(path("version.txt")):
            resources.append((RT_VERSION, block["id"], language, encode_version(block)))
    if path("dialogs.txt"):
        for dlg in read_dialogs(path("dialogs.txt")):
            resources.append((RT_DIALOG, dlg["id"], language, encode_dialog(dlg)))
            if dlg["init"]:
                resources.append((RT_DLGINIT, dlg["id"], language, encode_dialog_init(dlg["init"])))
            if dlg["layout"] is not False:
                resources.append((RT_DIALOG_LAYOUT, dlg["id"], language,
                                  struct.pack(f"<{1 + len(dlg['layout'])}H", 0, *dlg["layout"])))
    resources += picture_resources(source, language)
    if path("manifest.xml"):
        with open(path("manifest.xml"), "rb") as f:
            resources.append((RT_MANIFEST, 2, language, f.read()))
    return resources


def write_c(path, directory, source, symbol="VistrelResourceDirectory"):
    lines = [
        f"/* Resource directory generated by rescomp.py from {os.path.basename(os.path.normpath(source))}/. */",
        "__attribute__((visibility(\"default\"), aligned(16), used))",
        f"const unsigned char {symbol}[{len(directory)}] = {{",
    ]
    for i in range(0, len(directory), 24):
        lines.append(",".join(str(b) for b in directory[i:i + 24]) + ",")
    lines.append("};")
    write_if_changed(path, ("\n".join(lines) + "\n").encode("ascii"))


def write_if_changed(path, data):
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", help="locale source folder")
    parser.add_argument("--c", dest="c_out", help="C source to write")
    parser.add_argument("--bin", dest="bin_out", help="raw directory to write")
    parser.add_argument("--symbol", default="VistrelResourceDirectory",
                        help="name of the data symbol of the C source")
    args = parser.parse_args()
    try:
        directory = build_directory(collect(args.source))
    except (SourceError, OSError, UnicodeDecodeError) as e:
        print(f"rescomp: {args.source}: {e}", file=sys.stderr)
        return 1
    if args.c_out:
        if not re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*", args.symbol):
            print(f"rescomp: not a C name: {args.symbol}", file=sys.stderr)
            return 1
        write_c(args.c_out, directory, args.source, args.symbol)
    if args.bin_out:
        write_if_changed(args.bin_out, directory)
    return 0


if __name__ == "__main__":
    sys.exit(main())
