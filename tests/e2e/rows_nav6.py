"""Rows where the navigator lists a form's rich-text item under the form: a click on it
opens the rich-text view, and what is typed there is in the saved case (python3-olefile
reads the archives, unrtf the RTF)."""
from rows_richtext import rtf_text

# richtext.vqs in the row's 1600 x 1000 screen: the forms panel lists the form
# "Narrative Page" and under it its rich-text item "Narrative" (74 pixels a row); the
# rich-text view fills the window right of the panes.
NARRATIVE_ROW, TEXT_AREA = (98, 271), (800, 400)


def rows(cases):
    row = cases.row
    typed = [("window_key", k) for k in ("shift+k", "i", "m", " ", "shift+l", "e", "e")]
    return [
        # The item's row opens the rich-text view (the window redraws); a click into the
        # text and the keys reach the item, and the save stores them as its RTF.
        row("nav_rich_text_item_opened", ["richtext.vqs"], 0,
            actions=[("window_click_redraws",) + NARRATIVE_ROW, ("idle",), ("window_click",) + TEXT_AREA, ("idle",)] +
                    typed + [("key_saves", "ctrl+s", "richtext.vqs")],
            outputs=[("richtext.vqs", rtf_text("Kim Lee"))]),
    ]
