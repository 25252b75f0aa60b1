"""Rows of a case with one scene whose packed layers no longer inflate: the open
names that scene once, in one warning box, and the case opens with its other scenes."""
import os
import shutil
import struct
import zlib

from rows_frame import answer, window

SCENE = "Diagram 7"


def damaged_scene_case(d, keep):
    """diagrams20.vqs as damaged.vqs, the zlib block of SCENE's layers flipped after its
    header (python3-olefile rewrites the Contents stream at its size)."""
    import olefile
    path = os.path.join(d, "damaged_scene.vqs")
    shutil.copyfile(os.path.join(d, "diagrams20.vqs"), path)
    ole = olefile.OleFileIO(path, write_mode=True)
    data = bytearray(ole.openstream("Contents").read())
    name = SCENE.encode("utf-16-le")
    at = data.find(name)
    while at >= 0 and data[at + len(name):at + len(name) + 2] in (b"0\0", b"1\0", b"2\0", b"3\0", b"4\0",
                                                                 b"5\0", b"6\0", b"7\0", b"8\0", b"9\0"):
        at = data.find(name, at + 1)
    assert at >= 0, "no scene named " + SCENE
    for b in range(at + len(name), len(data) - 11):
        raw, stored = struct.unpack_from("<II", data, b + 1)
        if data[b] != 2 or data[b + 9] != 0x78 or not 0 < stored < raw or b + 9 + stored > len(data):
            continue
        try:
            zlib.decompress(bytes(data[b + 9:b + 9 + stored]))
        except zlib.error:
            continue
        for i in range(b + 9 + 2, b + 9 + stored, 3):
            data[i] ^= 0x5A
        break
    else:
        raise AssertionError("no layer block after " + SCENE)
    ole.write_stream("Contents", bytes(data))
    ole.close()


def rows(cases):
    row = cases.row
    return [
        # One box names the damaged scene; the case window follows with no second box,
        # and nothing is written to the file.
        row("damaged_scene_named_once_at_open", ["damaged_scene.vqs"], 0, setup=damaged_scene_case,
            actions=[answer("Vistrel - Warning", ["return"]), window("damaged_scene.vqs - Vistrel")],
            outputs=[("log:Damaged scene data kept unchanged: " + SCENE, "log"),
                     ("log:The file is corrupted or truncated.", "log"),
                     ("damaged_scene.vqs", "unchanged")]),
        # A batch run logs the same report (the log writes a line break as backslash-n) and
        # exports the other scenes.
        row("damaged_scene_reported_by_batch_export", ["exportdrawingtoimage", "{d}/damaged_scene.vqs", "{d}/img.png"],
            0, setup=damaged_scene_case,
            outputs=[("img_Diagram %d.png" % n, "image") for n in range(1, 21) if n != 7] +
                    [("log:The file is corrupted or truncated.\\n" + SCENE, "log"), ("damaged_scene.vqs", "unchanged")]),
    ]
