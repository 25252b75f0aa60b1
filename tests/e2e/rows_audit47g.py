"""Rows of spelling and of the template library as a user meets them: a misspelt word
typed into a form field is fixed from the spelling dialog that F7 opens there, and the
field keeps the correction (python3-olefile reads the saved archives); Refresh
Templates on the options sheet's Template page rebuilds the template database from the
template folders (sqlite3 reads it), and the first start's load keeps a template whose older
twin's extension is written in capitals."""
import os
import shutil
import sqlite3

from rows_frame import answer, backstage

OPTIONS, SHEET = 2, "Vistrel Options"
# Pixels from the sheet's top-left: the Template entry of its page list, a box of the
# page's heading, the Refresh Templates button.
TEMPLATE_ENTRY, HEADING, REFRESH = (82, 380), (202, 13, 467, 37), (292, 293)


def template_svg(group, name):
    return ('<svg xmlns="http://www.w3.org/2000/svg" diagramVersion="1"><g><g data-dojo-attach-point="viewport"/>'
            '</g><metadata><template sgroup="%s" sname="%s"/></metadata></svg>\n' % (group, name))


def plans_folder(d, keep):
    """The user's template folder "plans" holding one template; a second one waits beside
    it under another extension until the row copies it in."""
    plans = os.path.join(d, "plans")
    os.makedirs(plans, exist_ok=True)
    with open(os.path.join(plans, "main.svg"), "w") as f:
        f.write(template_svg("Plans", "Main St"))
    with open(os.path.join(plans, "later.svgx"), "w") as f:
        f.write(template_svg("Plans", "Later Ave"))
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[PrivTemplates]\nFolder1=%s\n" % plans)


def both_templates(path, ctx):
    """The rebuilt database holds the template found at start-up and the one added since."""
    with sqlite3.connect("file:%s?mode=ro" % path, uri=True) as db:
        found = sorted(db.execute("SELECT groupName, name FROM template WHERE source LIKE '%plans%'").fetchall())
    want = [("Plans", "Later Ave"), ("Plans", "Main St")]
    if found != want:
        print("FAIL: the template library holds %r" % found)
    return found == want


def capital_twin_folder(d, keep):
    """The user's template folder "plans": main.svg, the user's own template, beside an
    older drawing of the same name whose extension is written in capitals."""
    plans = os.path.join(d, "plans")
    os.makedirs(plans, exist_ok=True)
    with open(os.path.join(plans, "main.svg"), "w") as f:
        f.write(template_svg("Plans", "Main St"))
    shutil.copy(os.path.join(d, "streets.vqs"), os.path.join(plans, "main.VQS"))
    os.makedirs(os.path.join(d, "user"), exist_ok=True)
    with open(os.path.join(d, "user", "user.ini"), "a") as f:
        f.write("[PrivTemplates]\nFolder1=%s\n" % plans)


def own_template_kept(path, ctx):
    """main.svg is still the user's file, and the library lists it once, by its own name."""
    if not os.path.isfile(path):
        print("FAIL: main.svg is gone")
        return False
    with open(path) as f:
        text = f.read()
    if text != template_svg("Plans", "Main St"):
        print("FAIL: main.svg was rewritten: %r" % text[:200])
        return False
    library = os.path.join(ctx["dir"], "data/System/Templates/DB/svgTemplates.db")
    with sqlite3.connect("file:%s?mode=ro" % library, uri=True) as db:
        found = db.execute("SELECT groupName, name FROM template WHERE source LIKE '%plans%'").fetchall()
    if found != [("Plans", "Main St")]:
        print("FAIL: the template library holds %r" % found)
    return found == [("Plans", "Main St")]


def rows(cases):
    row, key = cases.row, cases.key
    return [
        # "gravle" typed into the Name field, F7, Change to the first suggestion; the
        # field is still being edited when the dialog closes, so Tab writes "gravel".
        row("form_field_spelling_fixed", ["form.vqs"], 0,
            actions=[("click", (0.5, 0.2), 1, 1, None), ("spell_field", "gravle"), key("tab"),
                     key("ctrl+s", "file:form.vqs")],
            outputs=[("form.vqs", "case_text:gravel"), ("form.vqs", "case_text:-gravle")]),
        # A template file added after start-up reaches the library through Options,
        # Template, Refresh Templates (Yes to the question, then the completion message);
        # the sheet is then cancelled.
        row("options_template_rebuild", ["streets.vqs"], 0, setup=plans_folder,
            actions=[("idle",), ("copy_file", "plans/later.svgx", "plans/later.svg"), backstage(OPTIONS),
                     ("dialog", SHEET, [("at",) + TEMPLATE_ENTRY + (1,), ("filled",) + HEADING,
                                        ("at",) + REFRESH + (1,)], False),
                     answer("Vistrel", ["alt+y"]), answer("Vistrel", ["return"]),
                     ("dialog", SHEET, [("key", "escape"), ("gone",)], False)],
            outputs=[("data/System/Templates/DB/svgTemplates.db", both_templates)]),
        # The first start loads the template folders; the drawing main.VQS is a twin of the
        # template main.svg and is neither converted over it nor listed.
        row("template_capital_twin_kept", ["streets.vqs"], 0, display=True, setup=capital_twin_folder,
            outputs=[("log:is finished.", "log"), ("plans/main.svg", own_template_kept),
                     ("plans/main.VQS", "unchanged")]),
    ]
