"""Rows of the case window as a user meets it: the window and its panes, pinning,
a second case, Save As, the close questions, About and a help page; and the web-page
hand-off that opens a case (View read-only, CheckOut) or sends it back (CheckIn).

Each row starts the built program under its own X server; the steps act through XTest
and wait for what the program shows (a window, the screen, a file)."""
import os
import subprocess

import case_service_rows


# ---- steps (played by run_row.py from the program's start) ------------------------------

def answer(title, keys, alone=False):
    """A dialog or message box titled title (None: an untitled one) whenever it comes;
    the keys typed into it ("alt+n", "return"; "click": a click in its middle); waits
    until it has gone. alone: no case
    window may stand when it shows."""
    return ("answer", title, list(keys), alone)


def close(part, splash=True):
    """The close button of the case window whose title holds part (splash False: the
    program shows no splash screen to wait for, as in a hand-off)."""
    return ("close", part, splash)


def window(part, shown=True):
    """Waits until a window whose title holds part is on screen (or, shown False, none)."""
    return ("window", part, shown)


def ended():
    """Waits until the program ends by itself."""
    return ("ended",)


def wait_file(name):
    return ("wait_file", name)


def file_dialog(title, name, mode):
    """The file dialog titled title: name typed as the location (mode "open") or as the
    file name (mode "save"), then Return."""
    return ("file_dialog", title, name, mode)


def pane(side, what):
    """The pane docked at side ("left": navigation, "right": symbols): "unpin", "pin" (by
    the strip's button), or wait until it shows "pinned"/"unpinned"."""
    return ("pane", side, what)


def backstage(entry, button=None):
    """The File button, the column's entry counted from the bottom (3: Help), then the
    page's button counted from the end (Help: 1 About, 3 Learning Center)."""
    return ("backstage", entry, button)


HELP, ABOUT, LEARNING_CENTER = 3, 1, 3
# The toolkit's file dialog (the program gives it no title) and the close question.
FILE_DIALOG, SAVE_QUESTION = "Select a file", "Vistrel - Warning"


# ---- setup steps ---------------------------------------------------------------------------

def user_settings(text):
    """The row's user settings file before the program starts."""
    def step(d, keep):
        os.makedirs(os.path.join(d, "user"), exist_ok=True)
        with open(os.path.join(d, "user", "user.ini"), "a") as f:
            f.write(text)
    return step


def both(*steps):
    def step(d, keep):
        for s in steps:
            s(d, keep)
    return step


def recording_opener(d, keep):
    """An xdg-open first on the row's PATH that appends its arguments to xdg-open.log."""
    os.makedirs(os.path.join(d, "bin"), exist_ok=True)
    path = os.path.join(d, "bin", "xdg-open")
    with open(path, "w") as f:
        f.write('#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a" >> "%s/xdg-open.log.part"; done\n'
                'mv "%s/xdg-open.log.part" "%s/xdg-open.log"\n' % (d, d, d))
    os.chmod(path, 0o755)


class FtpPeer:
    """The test peer's FTP server over the row's ftp folder (uploads land there), on a
    free port the user settings name; stopped when the row ends."""

    def __init__(self, d, user, password, tls=None):
        root = os.path.join(d, "ftp")
        os.makedirs(os.path.join(root, "up"), exist_ok=True)
        peer = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers", "case_service_peer.py")
        self.proc = subprocess.Popen(["/usr/bin/python3", peer, "ftp", root, user, password]
                                     + (["--cert", tls[0], "--key", tls[1]] if tls else []),
                                     stdout=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("PORT "):
            self.close()
            raise RuntimeError("the FTP peer did not start")
        self.port = int(line.split()[1])

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        self.proc.wait()
        self.proc.stdout.close()


FTP_PASSWORD = "ftpPw-7f3a"


def ftp_server(d, keep, tls=None):
    """The FTP peer, named in the [Explorer] section of the user settings (joined to the
    section the case service's setup wrote: a section stands once); with tls (certificate,
    key) explicit TLS is required."""
    peer = FtpPeer(d, "uploader", FTP_PASSWORD, tls)
    keep.append(peer)
    keys = "FtpUrl=ftp://127.0.0.1:%d/\nFtpUserName=uploader\nFtpPassword=%s\n" % (peer.port, FTP_PASSWORD)
    path = os.path.join(d, "user", "user.ini")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = open(path).read() if os.path.exists(path) else ""
    if "[Explorer]\n" in text:
        text = text.replace("[Explorer]\n", "[Explorer]\n" + keys, 1)
    else:
        text += "[Explorer]\n" + keys
    with open(path, "w") as f:
        f.write(text)


# ---- rows ------------------------------------------------------------------------------------

def rows(cases):
    key, drag = cases.key, cases.drag
    row = cases.row
    draw_street = [key("alt+s"), drag((0.1, 0.5), (0.9, 0.5))]
    opener_env = {"PATH": "{d}/bin:" + os.environ.get("PATH", "/usr/bin:/bin")}
    help_links = user_settings("[HelpLinks]\nMakerHost=help.example.test\n")
    return [
        # A case opened from the command line shows in its own window with the
        # navigation and symbol panes docked.
        row("frame_case_window_panes", ["streets.vqs"], 0,
            actions=[pane("left", "pinned"), pane("right", "pinned")],
            outputs=[("window:streets.vqs - Vistrel", "window"), ("streets.vqs", "unchanged")]),
        # A pane unpinned stays so in the settings the program leaves; pinned again
        # from its strip, it is pinned there.
        row("frame_pane_unpinned", ["streets.vqs"], 0, actions=[pane("left", "unpin")],
            outputs=[("user/user.ini", "setting:DockingPanes/59405=0")]),
        row("frame_pane_repinned", ["streets.vqs"], 0,
            actions=[pane("right", "unpin"), pane("left", "unpin"), pane("left", "pin")],
            outputs=[("user/user.ini", "setting:DockingPanes/59405=1"),
                     ("user/user.ini", "setting:DockingPanes/59406=0")]),
        # Ctrl+O opens a second case in a window of its own beside the first.
        row("frame_open_second_case", ["streets.vqs"], 0,
            actions=[key("ctrl+o"), file_dialog(FILE_DIALOG, "legacy.vqs", "open"), window("legacy.vqs - Vistrel"),
                     window("streets.vqs - Vistrel")],
            outputs=[("legacy.vqs", "unchanged"), ("streets.vqs", "unchanged")]),
        # Ctrl+Shift+S writes the case under a new name; the window takes the name.
        row("frame_save_as", ["streets.vqs"], 0,
            actions=[key("ctrl+shift+s"), file_dialog(FILE_DIALOG, "renamed.vqs", "save"), wait_file("renamed.vqs"),
                     window("renamed.vqs - Vistrel")],
            outputs=[("renamed.vqs", "case"), ("streets.vqs", "unchanged")]),
        # The close question: No leaves the file as it was, Yes saves the drawing.
        row("frame_close_no", ["streets.vqs"], 0,
            actions=draw_street + [close("streets.vqs"), answer(SAVE_QUESTION, ["alt+n"]), ended()],
            outputs=[("streets.vqs", "unchanged")]),
        row("frame_close_yes", ["streets.vqs"], 0,
            actions=draw_street + [close("streets.vqs"), answer(SAVE_QUESTION, ["alt+y"]), ended()],
            outputs=[("streets.vqs", "classes:kStrtLayer,kStrt"), ("streets.vqs", "case")]),
        # Two cases closed in turn: the changed one asks (Yes saves it), the other
        # closes unasked, and the program ends with the last window.
        row("frame_close_two_in_turn", ["streets.vqs"], 0,
            actions=draw_street + [key("ctrl+o"), file_dialog(FILE_DIALOG, "legacy.vqs", "open"),
                                   window("legacy.vqs - Vistrel"), close("streets.vqs"), answer(SAVE_QUESTION, ["alt+y"]),
                                   window("streets.vqs - Vistrel", False), close("legacy.vqs"), ended()],
            outputs=[("streets.vqs", "classes:kStrt"), ("legacy.vqs", "unchanged")]),
        # File, Help, About: the About box shows and closes with a click.
        row("frame_about_box", ["streets.vqs"], 0,
            actions=[backstage(HELP, ABOUT), answer(None, ["click"])]),
        # File, Help, Learning Center: the page's address goes to the desktop's opener.
        row("frame_help_web_page", ["streets.vqs"], 0, setup=both(help_links, recording_opener), env=opener_env,
            actions=[backstage(HELP, LEARNING_CENTER), wait_file("xdg-open.log")],
            outputs=[("xdg-open.log", "holds:https://help.example.test/learning-center")]),
        # The web-page hand-off. View: the copy lands in the cache's ViewOnly folder and
        # opens read-only with its warning in the log (no box); it closes without a question.
        row("handoff_view", [case_service_rows.request("View")], 0, display=True,
            setup=case_service_rows.case_service, forbid=["s3cr3t"],
            actions=[window("T_I-17.vqs (READ ONLY) - Vistrel"), close("T_I-17.vqs", splash=False), ended()],
            outputs=[("user/Explorer/ViewOnly/T_I-17.vqs", "same_case_as:case.vqs"),
                     ("log:Performing View operation for dossek: {d}/user/Explorer/ViewOnly/T_I-17.vqs", "log"),
                     ("log:Logging a message sent to a MessageBox when there is no UI: " + cases.READ_ONLY, "log")]),
        # CheckOut: an editable copy in the cache, opened without a warning.
        row("handoff_checkout", [case_service_rows.request("CheckOut")], 0, display=True,
            setup=case_service_rows.case_service, forbid=["s3cr3t"],
            actions=[window("T_I-17.vqs - Vistrel")],
            outputs=[("user/Explorer/T_I-17.vqs", "same_case_as:case.vqs"),
                     ("log:Performing Checkout operation for dossek: {d}/user/Explorer/T_I-17.vqs", "log")]),
        # CheckIn: the cached copy goes up by FTP (every stream as the case's, the edit
        # history grown by the upload's entry), is checked in and deleted; the run ends
        # without a window. Neither password shows anywhere.
        row("handoff_checkin", [case_service_rows.request("CheckIn", extra=" --uploadFilepath up/")], 0,
            display=True, setup=both(case_service_rows.cached_copy("T_I-17.vqs"), ftp_server),
            forbid=["s3cr3t", FTP_PASSWORD], actions=[ended()],
            outputs=[("ftp/up/A1.vqs", "same_case_as:case.vqs"), ("user/Explorer/T_I-17.vqs", "absent"),
                     ("log:Performing Checkin operation for dossek: {d}/user/Explorer/T_I-17.vqs", "log")]),
        # A View whose case the service does not have: the error box, then the run ends
        # (no window would open) and the cache keeps nothing.
        row("handoff_view_missing_case", [case_service_rows.request("View").replace("A1.vqs", "B2.vqs")], 0,
            display=True, setup=case_service_rows.case_service, forbid=["s3cr3t"],
            actions=[answer("Vistrel - Error", ["return"]), ended()],
            outputs=[("user/Explorer/ViewOnly/T_I-17.vqs", "absent"), ("log:Dossek download failed for case: G1", "log")]),
        # A word outside the four ("view" in lower case) sets no operation: after the
        # sign-in nothing is fetched or opened and the run ends.
        row("handoff_unknown_operation", [case_service_rows.request("view")], 0, display=True,
            setup=case_service_rows.case_service, forbid=["s3cr3t"], actions=[ended()],
            outputs=[("user/Explorer/ViewOnly/T_I-17.vqs", "absent"), ("user/Explorer/T_I-17.vqs", "absent"),
                     ("log:Action specified is invalid: view", "log")]),
    ]
