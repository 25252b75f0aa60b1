"""Rows of what the program hands to other programs: the presentation generator starts
from the installation, never from the per-machine utility folder that any earlier user
could have filled."""
import os

import case_service_rows
import rows_drawing
import rows_frame

TITLE = "streets.vqs - Vistrel 8.1"
# Points of the case window as the row's screen (1600 x 1000) lays it out: the File
# button, then on the backstage its Export entry, the presentation target and the
# page's Export button.
FILE_BUTTON = ("window", 20, 12)
BACKSTAGE_DRAWN = (60, 900, 70, 910)
EXPORT_ENTRY, PRESENTATION_TARGET, EXPORT_BUTTON = (44, 272), (371, 154), (636, 230)
SAVE_DIALOG = "Export To PowerPoint"
# The log the generator writes beside its control file in the utility folder.
GENERATOR_LOG = "data/Util/tmp_tmp_PowerPointControlFile_*.log"


def planted_generator(d, keep):
    """A generator in the utility folder's copy of the forms' tools that leaves a mark
    when started; the save dialog starts in the row's folder."""
    tools = os.path.join(d, "data", "Util", "Forms", "utils")
    os.makedirs(tools)
    path = os.path.join(tools, "Parvex")
    with open(path, "w") as f:
        f.write('#!/bin/sh\necho "$@" > "%s/planted.log"\n' % d)
    os.chmod(path, 0o755)
    rows_frame.user_settings("[Folders]\nPowerPoint=%s\n" % d)(d, keep)


def export(title, click_file=True):
    """(File,) Export, the presentation target and its Export button in the case window
    titled title, then the presentation's name in the save dialog."""
    at = lambda p: ("at", p[0], p[1], 1)
    first = [at(FILE_BUTTON[1:])] if click_file else []
    return [("dialog", title, first + [("filled",) + BACKSTAGE_DRAWN, at(EXPORT_ENTRY), at(PRESENTATION_TARGET),
                                       at(EXPORT_BUTTON)], False),
            rows_frame.file_dialog(SAVE_DIALOG, "brief.pptx", "save")]


def rows(cases):
    started = [("wait_glob", GENERATOR_LOG)]
    launched = ("log:CreatePowerPoint: generator launched successfully", "log")
    return [
        # The installed generator starts (its log stands beside the control file); the
        # planted one never runs.
        cases.row("handoff_generator_from_install", cases.OPEN_STREETS, 0, setup=planted_generator,
                  actions=[rows_drawing.click(FILE_BUTTON)] + export(TITLE, False) + started,
                  outputs=[("planted.log", "absent"), ("streets.vqs", "unchanged"), launched]),
        # The same from a case checked out from the case service by the web-page hand-off.
        cases.row("handoff_checkout_generator_from_install", [case_service_rows.request("CheckOut")], 0,
                  display=True, forbid=["s3cr3t"],
                  setup=rows_frame.both(case_service_rows.case_service, planted_generator),
                  actions=[rows_frame.window("T_I-17.vqs - Vistrel")] + export("T_I-17.vqs - Vistrel 8.1") + started,
                  outputs=[("planted.log", "absent"), launched]),
    ]
