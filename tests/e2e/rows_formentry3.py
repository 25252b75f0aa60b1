"""Rows where a user stamps a form: the date-and-time button's dialog writes the chosen
day, the GPS button reads a receiver (a pseudo-terminal peer sending fix sentences as
the port table's third device) and writes the position and its MGRS grid (compared
with GeoConvert); a photograph kept with the case shows in a legacy diagram
(python3-olefile reads the archives)."""
import os
import subprocess
import sys
import threading
import time
from rows_nav3 import RIGHT_OF_NAV  # the navigator shows the photo's thumbnail too

# The fix the peer reports: 48°07.038' N, 11°31.000' E.
GGA = b"$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n"
PHOTO_RED = (200, 40, 40)
# The navigator's photo row in the row's 1600 x 1000 screen (one diagram, then the photo).
PHOTO_ROW = (98, 322)


class GgaPeer:
    """A GPS receiver on a pseudo-terminal: {d}/gps names its device; the peer sends the
    fix ten times a second until the row ends (what nobody reads is dropped)."""

    def __init__(self, d, sentence):
        import pty
        import tty
        self.master, self.slave = pty.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        os.symlink(os.ttyname(self.slave), os.path.join(d, "gps"))
        self.sentence = sentence
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while not self.stop.wait(0.1):
            try:
                os.write(self.master, self.sentence)
            except OSError:
                pass

    def close(self):
        # Called again when the row ends.
        if self.stop.is_set():
            return
        self.stop.set()
        self.thread.join()
        os.close(self.master)
        os.close(self.slave)


def photo_formset(d, keep):
    """The fixtures' photo formset installed beside E2E.zkvt."""
    import shutil
    shutil.copy(os.path.join(d, "formsets", "E2EPhoto.zkvt"), os.path.join(d, "install", "Forms", "E2EPhoto.zkvt"))


def gps_receiver(d, keep):
    keep.append(GgaPeer(d, GGA))


# Two devices that do not exist come before the receiver.
GPS_PORTS = {"VISTREL_GPS_PORTS": "{d}/absent0:{d}/absent1:{d}/gps"}


def case_text(text):
    return sys.modules["__main__"].oracle_case_text(text)


def today_stamped(path, ctx):
    """The case holds today's date as the dialog writes it ("16-Dec-2026 ...")."""
    return case_text(time.strftime("%d-%b-%Y "))(path, ctx)


def grid_of_fix(path, ctx):
    """The case holds the fix's MGRS grid as GeoConvert gives it to the metre (the last
    digit of each coordinate may differ by one: both truncate)."""
    out = subprocess.run(["GeoConvert", "-m", "-p", "0"], input=b"48.1173 11.516666666666667\n",
                         capture_output=True, timeout=30).stdout.decode().strip()
    if len(out) != 15:
        print("FAIL: GeoConvert gave %r" % out)
        return False
    east, north = int(out[5:10]), int(out[10:15])
    candidates = ["%s%05d%05d" % (out[:5], e, n) for e in (east - 1, east, east + 1)
                  for n in (north - 1, north, north + 1)]
    if any(case_text(c)(path, {}) for c in [out] + candidates):
        return True
    print("FAIL: %s holds no grid near %r" % (path, out))
    return False


def rows(cases):
    row, key = cases.row, cases.key
    date_button, gps_button = (0.775, 0.17), (0.775, 0.383)
    save = key("ctrl+s", "file:stamps.vqs")
    return [
        # The dialog opens on today; OK writes it into "When".
        row("form_date_stamped", ["stamps.vqs"], 0,
            actions=[("click", date_button, 1, 1, None), ("answer", "Date & Time", ["return"], False), save],
            outputs=[("stamps.vqs", today_stamped)]),
        # The receiver answers as the third device: the position and its grid are written,
        # and that device is remembered to be tried first.
        row("form_gps_fix_stamped", ["stamps.vqs"], 0, env=GPS_PORTS, setup=gps_receiver,
            actions=[("click", gps_button, 1, 1, "canvas"), ("canvas_settled", 2), save],
            outputs=[("stamps.vqs", "case_text:48\u00b07.038 N"), ("stamps.vqs", "case_text:11\u00b031.000 E"),
                     ("stamps.vqs", grid_of_fix), ("user/user.ini", "setting:GPS/DynaPort=3")]),
        # No receiver on any device: the message says so and nothing is written.
        row("form_gps_none_found", ["stamps.vqs"], 0, env=GPS_PORTS,
            actions=[("click", gps_button, 1, 1, None), ("answer", "Vistrel - Error", ["return"], False),
                     ("close", "stamps.vqs")],
            outputs=[("stamps.vqs", "unchanged")]),
        # The photo's metadata form stands above it: a name typed into it is saved, beside
        # the photo's MIME type that the installed system tables give the new form.
        row("attachment_metadata_typed_saved", ["photo_form.vqs"], 0, env=cases.INSTALLED, setup=photo_formset,
            actions=[("click", ("window",) + PHOTO_ROW, 1, 1, None), ("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV),
                     ("click", ("window", 700, 200), 1, 1, None), key("shift+k"), key("i"), key("m"), key("tab"),
                     key("ctrl+s", "file:photo_form.vqs")],
            outputs=[("photo_form.vqs", "case_text:Kim"), ("photo_form.vqs", "case_text:image/jpeg")]),
        # The diagram's picture has no bytes of its own: the editor reads them from the
        # attachment's storage, so the photo's red fills the sheet.
        row("legacy_diagram_shows_kept_photo", ["photo_diagram.vqs"], 0,
            actions=[("wait_colour", PHOTO_RED, True, RIGHT_OF_NAV)],
            outputs=[("photo_diagram.vqs", "unchanged")]),
    ]

