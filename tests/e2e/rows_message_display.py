"""Rows of [Visual] MessageDisplay 0: an interactive start still opens its case window;
only its message boxes are written to the log instead of being shown."""
import rows_frame

MESSAGE_DISPLAY_OFF = rows_frame.user_settings("[Visual]\nMessageDisplay=0\n")


def rows(cases):
    row, key, drag = cases.row, cases.key, cases.drag
    window, close, ended = rows_frame.window, rows_frame.close, rows_frame.ended
    return [
        # The case opens in its window; closing it ends the program.
        row("message_display_off_opens_case", ["streets.vqs"], 0, setup=MESSAGE_DISPLAY_OFF,
            actions=[window("streets.vqs - Vistrel"), close("streets.vqs"), ended()],
            outputs=[("window:streets.vqs - Vistrel", "window"), ("streets.vqs", "unchanged")]),
        # The close question of a changed case is logged and answered No: the file stays.
        row("message_display_off_close_question_logged", ["streets.vqs"], 0, setup=MESSAGE_DISPLAY_OFF,
            actions=[key("alt+s"), drag((0.1, 0.5), (0.9, 0.5)), close("streets.vqs"), ended()],
            outputs=[("streets.vqs", "unchanged"),
                     ("log:Logging a MessageBox() invocation made when the UI was disabled:", "log")]),
    ]
