"""Rows of the case wizard: the wizard a new, empty case shows (at a plain start and
from File New beside an open case), its Search page finding a saved case and opening
the hit, and its service page checking a case out of the case service's test peer."""
import json
import os
import shutil
import subprocess

import rows_frame

WIZARD = "Case Wizard"
# Points of the wizard (pixels from its top-left corner, as the row's screen lays it
# out): the Search tab, the Go button, the first row of the results.
SEARCH_TAB, GO = (402, 24), (751, 183)
FIRST_RESULT, FIRST_RESULT_BOX = (80, 259), (35, 250, 700, 268)
# The service tab, the first case of its inbox list (and where its name shows), its
# Check Out & Open button; the
# password field of the connect dialog (from that dialog's top-left corner).
SERVICE_TAB, FIRST_CASE, CHECK_OUT = (295, 24), (50, 222), (1034, 255)
FIRST_CASE_BOX = (30, 215, 145, 229)
CONNECT, PASSWORD_FIELD = "Connect to Dossek Explorer", (179, 120)
# The formset selection shown before the wizard while several formsets are installed,
# and its OK button.
FORMSET_SELECTION, SELECTION_OK = "Formset Selection", (490, 477)
WIZARD_PASSWORD = "wizPw-51c"


def dialog(title, acts, alone=False):
    """The dialog titled title and the acts played in it (see run_row.step_dialog)."""
    return ("dialog", title, list(acts), alone)


def at(point, count=1):
    return ("at", point[0], point[1], count)


def search_folder(term):
    """A folder of two saved cases, one holding term, named with term in the search
    page's remembered settings."""
    def step(d, keep):
        found = os.path.join(d, "found")
        os.makedirs(found)
        shutil.copy(os.path.join(d, "notes.vqs"), os.path.join(found, "notes.vqs"))
        shutil.copy(os.path.join(d, "case.vqs"), os.path.join(found, "other.vqs"))
        rows_frame.user_settings("[Search]\nRemFolder=%s\nLast=%s\n" % (found, term))(d, keep)
    return step


class InboxPeer:
    """The case service's test peer (tests/peers/case_service_peer.py) on a free port:
    signs in anyone, lists one case (A1.vqs of incident I1, formset Traffic) in inbox
    T1, and checks it out as the row's case.vqs; more_ops answer plain success. Stopped
    when the row ends."""

    def __init__(self, d, more_ops=()):
        ok = lambda extra="": {"status": 200, "body": "<return><code>0</code><message>ok</message>%s</return>" % extra}
        inbox = ("<ValueList><case ID='G1'><FileLocationPUT>x</FileLocationPUT><FileName>A1.vqs</FileName>"
                 "<DateUploaded>2026-03-04</DateUploaded><CheckedOutUser></CheckedOutUser><Formset>Traffic</Formset>"
                 "<IncidentGuid>IG</IncidentGuid><IncidentName>I1</IncidentName><descriptive>"
                 "<item label='Officer'>Lee</item></descriptive></case></ValueList>")
        script = {"ops": {"GetAEName": ok("<AESSName>Srv</AESSName>"), "AuthenticateUser": ok(),
                          "GetAllFormsets": ok("<ValueList><item label='Traffic'>T1</item></ValueList>"),
                          "GetInbox": ok(inbox), "CheckOutDosSek": ok("<FileLocationGET>cases/A1.vqs</FileLocationGET>"),
                          **{op: ok() for op in more_ops}},
                  "files": {"/cases/A1.vqs": os.path.join(d, "case.vqs")}}
        folder = os.path.join(d, "peer")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "script.json"), "w") as f:
            json.dump(script, f)
        peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers", "case_service_peer.py")
        self.proc = subprocess.Popen(["/usr/bin/python3", peer, "http", os.path.join(folder, "script.json"),
                                      os.path.join(folder, "requests.jsonl")], stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            self.close()
            raise RuntimeError("the case service peer did not start")
        self.port = int(line.split()[1])

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()
        self.proc.stdout.close()


def inbox_peer(d, keep, more_ops=(), more_settings=""):
    """The peer, named with the user, the inbox and the download folder in the user
    settings (plain HTTP)."""
    peer = InboxPeer(d, more_ops)
    keep.append(peer)
    rows_frame.user_settings("[Explorer]\nExplorerNoSsl=1\nIP=127.0.0.1:%d\nUserId=bob\nInbox=T1\n"
                             "ExplorerCacheFolder=%s/cache\n%s" % (peer.port, d, more_settings))(d, keep)


def second_formset(d, keep):
    """The fixtures' XML formset installed beside E2E.zkvt."""
    shutil.copy(os.path.join(d, "formsets", "E2EXml.zkvt"), os.path.join(d, "install", "Forms", "E2EXml.zkvt"))


def rows(cases):
    row, key = cases.row, cases.key
    answer, window, close, ended = rows_frame.answer, rows_frame.window, rows_frame.close, rows_frame.ended
    return [
        # A plain start: the wizard comes before any case window; Cancel leaves the
        # new, empty case in its window.
        row("casewiz_startup_cancel", [], 0, display=True,
            actions=[answer(WIZARD, ["escape"], alone=True), window(" - Vistrel")]),
        # Two installed formsets: the formset selection comes first, and its OK is
        # remembered; the wizard follows.
        row("casewiz_formset_selection_first", [], 0, display=True, env=cases.INSTALLED, setup=second_formset,
            actions=[dialog(FORMSET_SELECTION, [at(SELECTION_OK), ("gone",)], alone=True),
                     answer(WIZARD, ["escape"], alone=True), window(" - Vistrel")],
            outputs=[("user/user.ini", "setting:FormsetCustomSettings/HideStartupFormsetSelectionWnd=1")]),
        # File New beside an open case: Cancel closes the new, empty case again, so
        # closing the first case's window ends the program.
        row("casewiz_file_new_cancel", ["streets.vqs"], 0,
            actions=[key("ctrl+n"), answer(WIZARD, ["escape"]), close("streets.vqs"), ended()],
            outputs=[("streets.vqs", "unchanged")]),
        # The Search page of the start-up wizard finds the word in one of two saved
        # cases; a double-click on the hit opens that case in its window.
        row("casewiz_search_opens_hit", [], 0, display=True, setup=search_folder("larkspur"),
            actions=[dialog(WIZARD, [at(SEARCH_TAB), at(GO), ("filled",) + FIRST_RESULT_BOX, at(FIRST_RESULT, 2),
                                     ("gone",)], alone=True),
                     window("notes.vqs - Vistrel")],
            outputs=[("found/notes.vqs", "unchanged"), ("window:notes.vqs - Vistrel", "window")]),
        # The service page of the start-up wizard asks for the password, lists the inbox
        # and checks the case out: the download (read by python3-olefile) opens in its
        # window; the password shows nowhere.
        row("casewiz_service_checkout", [], 0, display=True, setup=inbox_peer, forbid=[WIZARD_PASSWORD],
            actions=[dialog(WIZARD, [at(SERVICE_TAB)], alone=True),
                     dialog(CONNECT, [at(PASSWORD_FIELD), ("type", WIZARD_PASSWORD), ("key", "return"), ("gone",)]),
                     dialog(WIZARD, [("filled",) + FIRST_CASE_BOX, at(FIRST_CASE), at(CHECK_OUT), ("gone",)]),
                     window("Traffic_I1.vqs - Vistrel")],
            outputs=[("cache/Traffic_I1.vqs", "same_case_as:case.vqs"), ("window:Traffic_I1.vqs - Vistrel", "window")]),
    ]
