#!/usr/bin/python3
"""Builds the editor resource database: table items(path, mimeType, content)."""
import mimetypes
import os
import sqlite3
import sys

out, files = sys.argv[1], sys.argv[2:]
tmp = out + ".tmp"
if os.path.exists(tmp):
    os.remove(tmp)
db = sqlite3.connect(tmp)
db.execute("CREATE TABLE items (path TEXT PRIMARY KEY, mimeType TEXT, content BLOB)")
for f in files:
    mime = mimetypes.guess_type(f)[0] or "application/octet-stream"
    with open(f, "rb") as fh:
        db.execute("INSERT INTO items VALUES (?, ?, ?)", (os.path.basename(f).lower(), mime, fh.read()))
db.commit()
db.close()
os.replace(tmp, out)
