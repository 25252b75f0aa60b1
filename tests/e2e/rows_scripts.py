"""Rows on cases whose formset carries Lua scripts: the installed formset E2EScript.zkvt
gets a Script folder, and the scripts fill the shown form, answer a typed name, feed a
"+name" table to a combo, refuse a save while a value is invalid, answer a button and
the case manager, and change a form copied for print. The saved case is read back with
python3-olefile, the PDF with pdftotext."""
import os
import shutil

from rows_frame import FILE_DIALOG, SAVE_QUESTION, answer, close, ended
from rows_casewiz2 import NEW_CASE_WINDOW, WIZARD
from rows_casewiz2 import OK as WIZARD_OK
from rows_nav3 import ADD, FIRST_FORM, MANAGER, OK

# Selectors of the form the event concerns. Main.lua uses them at load time: it runs
# only when helpers.lua loads first (file names in order, letter case aside).
# A refused save says why in a box with the error icon.
SAVE_REFUSED = "Vistrel - Error"

HELPERS = """-- Selectors of the form an event concerns.
function this_item(name)
  return "<s><formfilter><context>this</context></formfilter><itemfilter><name>" .. name ..
         "</name></itemfilter></s>"
end
this_form = "<s><formfilter><context>this</context></formfilter></s>"
"""

MAIN = """local item = assert(this_item, "helpers.lua comes first")

class 'DossekLuaScript' (DossekScript)
objDossekScript = DossekLuaScript()

local function value(self, name)
  self:DossekItemGetProperty(item(name), tonumber(prop.ShapeText))
  return resultset[1] and resultset[1].result or ""
end

function DossekScript.DossekReady(self, nameInFormset, formName)
  if nameInFormset ~= "Report" then return end
  self:EventRegister(item("Name"), tonumber(event.change), "NameChanged")
  self:EventRegister(item("Speed"), tonumber(event.validate), "CheckSpeed")
  self:EventRegister(item("Stamp"), tonumber(event.click), "Stamped")
  self:EventRegister(this_form, tonumber(event.dkmanagement), "Managed")
end

function DossekScript.FormReady(self, nameInFormset, formName)
  if nameInFormset == "Report" then
    self:DossekItemSetTextValue(item("Officer"), "Unit 7")
  end
end

function DossekScript.FormPrint(self, nameInFormset, formName)
  self:DossekItemSetTextValue("<s><formfilter><context>this</context></formfilter>" ..
                              "<itemfilter><namesearch>Title</namesearch></itemfilter></s>", "Scripted")
end

function DossekScript.DossekEventDispatch(self, nameInFormset, formName, code, handler)
  if handler == "Managed" then
    self:DossekItemSetTextValue(item("Greeting"), "Managed")
  end
end

function DossekScript.EventHandler(self, code, nameInFormset, formName, itemName, handler)
  if handler == "NameChanged" then
    self:DossekItemSetTextValue(item("Greeting"), "Hello " .. value(self, "Name"))
  elseif handler == "CheckSpeed" then
    if value(self, "Speed") == "fast" then
      return "<r><msg>Speed too high</msg><result>3</result></r>"
    end
    return "<r><result>1</result></r>"
  elseif handler == "Stamped" then
    self:DossekItemSetTextValue(item("Officer"), "Stamped")
  elseif handler == "GetTable" and itemName == "Counties" then
    return "<t><ITEM CODE='a'>Adams</ITEM><ITEM CODE='b'>Brown</ITEM><ITEM CODE='c'>Clay</ITEM></t>"
  end
end
"""

# A file whose name starts with "_" is never loaded (this one would end every script).
SKIPPED = "this is not Lua (\n"


def scripted_formset(d, keep):
    """E2EScript.zkvt installed with its scripts (folder names in other letter case)."""
    forms = os.path.join(d, "install", "Forms")
    shutil.copy(os.path.join(d, "formsets", "E2EScript.zkvt"), os.path.join(forms, "E2EScript.zkvt"))
    folder = os.path.join(forms, "E2EScript", "SCRIPT")
    os.makedirs(folder)
    for name, text in (("Main.lua", MAIN), ("helpers.lua", HELPERS), ("_broken.lua", SKIPPED)):
        with open(os.path.join(folder, name), "w", newline="\r\n") as f:
            f.write(text)


def only_scripted_formset(d, keep):
    """E2EScript.zkvt is the one installed formset: a new case is one of its cases."""
    os.remove(os.path.join(d, "install", "Forms", "E2E.zkvt"))
    scripted_formset(d, keep)


def typed(text):
    """The keys that type a lower-case word."""
    return [("key", c, None) for c in text]


def rows(cases):
    row, key = cases.row, cases.key
    env, setup = cases.INSTALLED, scripted_formset
    # script.vqs's form as fractions of its page: the items down the left, the button.
    name, speed, county, stamp = (0.3, 0.125), (0.3, 0.675), (0.3, 0.858), (0.775, 0.125)
    # An empty part of the form: a click there ends the editing (a Tab from "Speed" would
    # open the combo's list, which may keep the keys from the window).
    aside = (0.8, 0.6)
    save = key("ctrl+s", "file:script.vqs")

    def click(at, then=None):
        return ("click", at, 1, 1, then)

    return [
        # The form shows filled by its ready event; a typed name is answered in the
        # greeting by the name's change handler.
        row("script_fills_form", ["script.vqs"], 0, env=env, setup=setup,
            actions=[click(name)] + typed("ann") + [key("tab", "canvas"), save],
            outputs=[("script.vqs", "case_text:Unit 7"), ("script.vqs", "case_text:Hello ann")]),
        # The combo's table "+Counties" comes from the script: the second entry is chosen.
        row("script_table_feeds_combo", ["script.vqs"], 0, env=env, setup=setup,
            actions=[click(county, "canvas"), key("down"), key("down"), key("tab", "canvas"), save],
            outputs=[("script.vqs", "case_text:Brown")]),
        # The script's check of "Speed" refuses the save while it reads "fast", with the
        # script's message; the user closes without saving and the file stays as it was.
        row("script_refuses_save", ["script.vqs"], 0, env=env, setup=setup,
            actions=[click(speed)] + typed("fast") + [click(aside, "canvas"), key("ctrl+s"), answer(SAVE_REFUSED, ["return"]),
                                                       close("script.vqs"), answer(SAVE_QUESTION, ["alt+n"]), ended()],
            outputs=[("script.vqs", "unchanged"), ("log:Speed too high", "log")]),
        # Once the value passes the check the case saves.
        row("script_refuses_then_saves", ["script.vqs"], 0, env=env, setup=setup,
            actions=[click(speed)] + typed("fast") + [click(aside, "canvas"), key("ctrl+s"),
                                                       answer(SAVE_REFUSED, ["return"]), click(speed)] + typed("slow") + [
                         click(aside, "canvas"), save],
            outputs=[("script.vqs", "case_text:slow")]),
        # A button whose only action is its click event.
        row("script_button_click", ["script.vqs"], 0, env=env, setup=setup,
            actions=[click(stamp, "canvas"), save],
            outputs=[("script.vqs", "case_text:Stamped")]),
        # A form added in the case manager (the diagram, of no group of the formset, stays):
        # its OK reaches the forms' case-management handlers.
        row("script_case_manager_event", ["script.vqs"], 0, env=env, setup=setup,
            actions=[("click", ("window",) + MANAGER, 1, 1, None),
                     ("dialog", "Case Manager", [("at",) + FIRST_FORM + (1,), ("key", "down", True), ("at",) + ADD + (1,),
                                                 ("at",) + OK + (1,), ("gone",)], False), save],
            outputs=[("script.vqs", "case_text:Managed"), ("script.vqs", "scenes:Report,Witness")]),
        # The shown form belongs to no form group of the formset, so the case manager
        # does not list it and its OK keeps it beside the added form: the case goes on
        # and saves.
        row("case_manager_keeps_shown_form", ["script_rows.vqs"], 0, env=env, setup=setup,
            actions=[("click", ("window",) + MANAGER, 1, 1, None),
                     ("dialog", "Case Manager", [("at",) + FIRST_FORM + (1,), ("key", "down", True), ("at",) + ADD + (1,),
                                                 ("at",) + OK + (1,), ("gone",)], False),
                     key("ctrl+s", "file:script_rows.vqs")],
            outputs=[("script_rows.vqs", "scenes:Vehicle Log,Witness")]),
        # A new case of the formset (the wizard's OK) is named by the formset's case-name
        # formula when first saved: the save dialog proposes that name and adds the case
        # extension.
        row("script_formset_names_new_case", [], 0, env=env, setup=only_scripted_formset,
            actions=[("dialog", WIZARD, [("at",) + WIZARD_OK + (1,), ("gone",)], True),
                     ("dialog", NEW_CASE_WINDOW, [("key", "ctrl+s")], False),
                     ("file_dialog_accept", FILE_DIALOG), ("wait_file", "CRASH-REPORT.vqs")],
            outputs=[("CRASH-REPORT.vqs", "case_file"), ("CRASH-REPORT", "absent")]),
        # Printing copies the repeating-row form for print; the script's FormPrint
        # handler changes the copy's title, the case keeps its own.
        row("script_form_print", ["createpdf", "{d}/script_rows.vqs", "{d}/rows.pdf"], 0, env=env, setup=setup,
            outputs=[("rows.pdf", "pdf_words:1:Scripted|Vehicle 01|Vehicle 03"), ("script_rows.vqs", "unchanged")]),
    ]
