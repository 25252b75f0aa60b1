"""What the end-to-end checks search in a saved file: its bytes and every zlib block in
them that inflates (diagrams and formset masters keep parts of themselves packed)."""
import re
import zlib


def with_inflated(data):
    blobs = [data]
    for m in re.finditer(rb"\x78[\x01\x5e\x9c\xda]", data):
        try:
            blobs.append(zlib.decompressobj().decompress(data[m.start():]))
        except zlib.error:
            pass
    return blobs


def file_blobs(path):
    """A plain archive (a formset master) and its inflated blocks."""
    with open(path, "rb") as f:
        return with_inflated(f.read())


def case_blobs(path):
    """Every stream of a compound file (python3-olefile) and its inflated blocks."""
    import olefile
    blobs = []
    with olefile.OleFileIO(path) as ole:
        for entry in ole.listdir(streams=True, storages=False):
            blobs += with_inflated(ole.openstream(entry).read())
    return blobs
