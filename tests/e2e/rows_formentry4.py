"""Rows on an opened formset master, whose ribbon shows the Formset group once the forms
are unprotected: the item properties grid changes one item's label, and a localised copy
of the formset is written from a translation file. The formset files are plain archives:
the rows read their texts (UTF-16, inside zlib blocks) with Python alone. And a case's
form keeps its dynamic rows under their group (xml.etree reads the file)."""
import os
from blobs import file_blobs

# The formset master's case window as the row's screen (1600 x 1000) lays it out: the
# Unprotect button (Forms group), then, in the Formset group it brings, Form Item
# Properties and Save Localized Copy of Formset.
UNPROTECT = ("window", 46, 63)
ITEM_PROPERTIES, LOCALIZED_COPY = ("window_click", 723, 85), ("window_click", 881, 85)
# The symbols pane's selected row, shown with the group.
FORMSET_GROUP_SHOWN = ("wait_colour", (133, 178, 239), True)
# The grid dialog fitted to a one-item grid: its OK button.
GRID_OK = ("at", 639, 109, 1)
MASTER, COPY = "formsets/E2ELocal.zkvt", "install/Forms/fr.zkvt"

FRENCH = """<?xml version="1.0" encoding="UTF-8"?>
<formset Name="E2ELocal.zkvt">
  <propertyList>
    <description FsetText="Traffic incident"><LocText>Accident de la route</LocText></description>
  </propertyList>
  <sceneList>
    <form name="Incident Report">
      <layerList><layer name="Form Entry"><itemList><fiText name="Name"><propertyList>
        <Label FsetText="Name"><LocText>Nom du conducteur</LocText></Label>
      </propertyList></fiText></itemList></layer></layerList>
    </form>
  </sceneList>
</formset>
"""


def grid_label_column(d, keep):
    """The user's grid columns offer the items' labels."""
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[ShapeProperties]\nGrid1=Label,2\n")


def french_file(d, keep):
    """The translation in the installation's forms folder, where the open dialog starts."""
    with open(os.path.join(d, "install", "Forms", "fr.xml"), "w", encoding="utf-8") as f:
        f.write(FRENCH)


def archive_texts(*texts):
    """The formset file holds each text (UTF-16, as the file itself or inside a zlib block
    of it); "-text": none of them does."""
    def check(path, ctx):
        if not os.path.isfile(path):
            print("FAIL: %s was not written" % path)
            return False
        blobs = file_blobs(path)
        ok = True
        for text in texts:
            absent = text.startswith("-")
            word = text.lstrip("-")
            held = any(word.encode("utf-16-le") in b for b in blobs)
            if held == absent:
                print("FAIL: %s %s %r" % (path, "holds" if held else "does not hold", word))
                ok = False
        return ok
    return check


def remembered_makes(path, ctx):
    """The remembered rows: the filled ones, renumbered from 0 (Van, then Bus)."""
    import xml.etree.ElementTree as ET
    if not os.path.isfile(path):
        print("FAIL: %s was not written" % path)
        return False
    makes = [v.findtext("Make") for v in ET.parse(path).getroot().iter("Vehicle")]
    if makes != ["Van", "Bus"]:
        print("FAIL: %s remembers %r" % (path, makes))
        return False
    return True


def rows(cases):
    row, key = cases.row, cases.key
    unprotect = [("click", UNPROTECT, 1, 1, None), FORMSET_GROUP_SHOWN]
    return [
        # The grid offers the label column; Tab from the first cell (the item's name) to its
        # label, a new label typed, OK: the saved master holds it, the name stays.
        row("formset_item_properties_grid", [MASTER], 0, env=cases.INSTALLED, setup=grid_label_column,
            actions=unprotect + [
                ITEM_PROPERTIES, ("template_click", "Make Selections", 2435, 5000, 1),
                ("template_click", "Make Selections", 2435, 1, 1),
                ("dialog", "Form Item Properties Editor",
                 [("key", "tab", True), ("type", "Driver"), ("key", "tab", True), GRID_OK, ("gone",)], False),
                key("ctrl+s", "file:" + MASTER)],
            outputs=[(MASTER, archive_texts("Driver", "Name", "Incident Report"))]),
        # The translation file is picked; the save dialog proposes its name with the
        # formset's extension beside it: the copy holds the translated texts, the master
        # open in the program is left as it was.
        row("formset_localized_copy_saved", [MASTER], 0, env=cases.INSTALLED, setup=french_file,
            actions=unprotect + [
                LOCALIZED_COPY,
                ("file_dialog", "Select the formset localization XML file for the target locale", "fr.xml", "open"),
                ("answer", "Save Localized Formset As", ["return"], False), ("wait_file", COPY)],
            outputs=[(COPY, archive_texts("Nom du conducteur", "Accident de la route", "-Traffic incident")),
                     (MASTER, "unchanged")]),
        # Keep asks before the form's filled rows are remembered under its group.
        row("form_rows_remembered", ["remember.vqs"], 0,
            actions=[("click", (0.775, 0.17), 1, 1, None), ("answer", "Vistrel", ["alt+y"], False),
                     ("wait_file", "user/Vehicles.xml")],
            outputs=[("user/Vehicles.xml", remembered_makes), ("remember.vqs", "unchanged")]),
    ]
