"""Rows on a case's forms and scripts: a form button inserts forms of the installed
formset after its own form (a name the formset lacks is reported and skipped); the
rich-text view of a case of the formset "scriptlog" shows the lines scripts log; the place
typed into the diagram editor's prompt (MAP, Dossek Location, Set) becomes the case's and
reaches the script's location handler. The saved case is read back with python3-olefile
(unrtf for the RTF)."""
import os
import shutil

from rows_frame import answer
from rows_nav3 import MANAGER, OK
from rows_richtext import rtf_text

# The case-management handler logs a line (level 11, the form's name in the formset as
# its source) when the case manager's OK reaches it.
LOGGING = """class 'DossekLuaScript' (DossekScript)
objDossekScript = DossekLuaScript()

function DossekScript.DossekReady(self, nameInFormset, formName)
  self:EventRegister("<s><formfilter><context>this</context></formfilter></s>",
                     tonumber(event.dkmanagement), "Managed")
end

function DossekScript.DossekEventDispatch(self, nameInFormset, formName, code, handler)
  if handler == "Managed" then
    LogMsg("11", "Case managed", nameInFormset)
  end
end
"""


def forms_formset(d, keep):
    """The fixtures' formset of two form groups is installed beside E2E.zkvt."""
    forms = os.path.join(d, "install", "Forms")
    shutil.copy(os.path.join(d, "formsets", "E2EForms.zkvt"), os.path.join(forms, "E2EForms.zkvt"))


# The location handler writes the first form's "Greeting", and "Speed", which a save needs.
LOCATING = """class 'DossekLuaScript' (DossekScript)
objDossekScript = DossekLuaScript()

local function item(name)
  return "<s><formfilter><context>this</context></formfilter><itemfilter><name>" .. name ..
         "</name></itemfilter></s>"
end

function DossekScript.UpdateLoc(self, nameInFormset, formName)
  self:DossekItemSetTextValue(item("Greeting"), "Located")
  self:DossekItemSetTextValue(item("Speed"), "slow")
end
"""


def locating_formset(d, keep):
    """E2EScript.zkvt installed with a script that answers the case's location."""
    forms = os.path.join(d, "install", "Forms")
    shutil.copy(os.path.join(d, "formsets", "E2EScript.zkvt"), os.path.join(forms, "E2EScript.zkvt"))
    folder = os.path.join(forms, "E2EScript", "Script")
    os.makedirs(folder)
    with open(os.path.join(folder, "Main.lua"), "w", newline="\r\n") as f:
        f.write(LOCATING)


def scriptlog_formset(d, keep):
    """ScriptLog.zkvt installed with a script that logs."""
    forms = os.path.join(d, "install", "Forms")
    shutil.copy(os.path.join(d, "formsets", "ScriptLog.zkvt"), os.path.join(forms, "ScriptLog.zkvt"))
    folder = os.path.join(forms, "ScriptLog", "Script")
    os.makedirs(folder)
    with open(os.path.join(folder, "Main.lua"), "w", newline="\r\n") as f:
        f.write(LOGGING)


# The case window as the row's screen (1600 x 1000) lays it out: the navigator's second
# row (the diagram), the ribbon's tab of the case's place and its Location button.
DIAGRAM_ROW = (98, 271)
LOCATION_TAB = ("window", 387, 12)
LOCATION_BUTTON = (145, 41)
# The page's prompt for the place: its first label and field, and the field's box with
# its focus ring (left, top, right, bottom).
PROMPT_LABEL, LATITUDE_FIELD = (250, 157), (375, 157)
LATITUDE_BOX = (280, 144, 472, 170)
# A click into the field that waits until the field shows it has the keys (its ring): keys
# typed before would be lost.
FOCUS_LATITUDE = ("pane_click", LATITUDE_FIELD, 1, LATITUDE_BOX)


def rows(cases):
    row, key = cases.row, cases.key
    # append.vqs's button across the top of its page (fractions of the page).
    append = (0.5, 0.21)
    return [
        # "Witness, Ghost, Incident Report": Witness goes after the button's form, Ghost is
        # reported with the stop icon (the formset lacks it) and Incident Report still
        # follows Witness.
        row("form_button_appends_forms", ["append.vqs"], 0, env=cases.INSTALLED, setup=forms_formset,
            actions=[("click", append, 1, 1, None), answer("Vistrel - Error", ["return"]), ("idle",),
                     key("ctrl+s", "file:append.vqs")],
            outputs=[("append.vqs", "scenes:Report,Witness,Incident Report"),
                     ("log:Form Ghost could not be loaded from formset E2EForms.zkvt", "log")]),
        # The case's rich-text item is open when the case manager's OK runs the script's
        # handler: its line goes to the log file and into the item's text, which the save
        # stores.
        row("scriptlog_case_shows_script_lines", ["scriptlog.vqs"], 0, env=cases.INSTALLED, setup=scriptlog_formset,
            actions=[("click", (0.5, 0.2), 1, 1, "canvas"), ("click", ("window",) + MANAGER, 1, 1, None),
                     ("dialog", "Case Manager", [("at",) + OK + (1,), ("gone",)], False), ("idle",),
                     key("ctrl+s", "file:scriptlog.vqs")],
            outputs=[("scriptlog.vqs", rtf_text("Case managed")), ("log:[LUA] Case managed", "log")]),
        # The diagram's editor asks for the case's place (Location): the typed place is
        # the case's, and the script's location handler fills the form.
        row("webeditor_location_reaches_script", ["script.vqs"], 0, env=cases.INSTALLED, setup=locating_formset,
            actions=[("click", ("window",) + DIAGRAM_ROW, 1, 1, "canvas"), ("idle",),
                     ("click", LOCATION_TAB, 1, 1, None), ("ribbon_click",) + LOCATION_BUTTON + (None,),
                     ("window_dark",) + PROMPT_LABEL + (8,), FOCUS_LATITUDE] +
                    [key(k) for k in ("3", "5", ".", "5", "tab", "-", "9", "7", "tab", "m", "a", "i", "n",
                                      "return")] + [("idle",), key("ctrl+s", "file:script.vqs")],
            outputs=[("script.vqs", "case_text:Located"), ("script.vqs", "case_text:35.500000"),
                     ("script.vqs", "case_text:97.000000")]),
    ]
