#pragma once
// CFormRichEditCtrl: the rich-edit control of rich-text form items. Its content is a
// kRichEditModel; the control lays the text out on the rich-text reference device,
// draws it scaled to the screen, and turns keys and clicks into edits of the model.
// Every key press posts 1782 to the parent (with the key), a left release 1782 with 0,
// a right release sends 1783 with the click point.
#include <string>
#include <vector>

#include <wx/window.h>

#include "forms/rich_edit_model.h"
#include "platform/cmd/msg_target.h"

namespace ui {

class CFormRichEditCtrl : public wxWindow {
public:
    CFormRichEditCtrl(wxWindow* parent, int id);

    kRichEditModel& Model() { return m_model; }
    const kRichEditModel& Model() const { return m_model; }
    // The model's loaders, with the control repainted and its undo history cleared.
    size_t SetText(const std::wstring& text);
    size_t ReadRtfTextFromFile(const std::wstring& path);
    void Clear();
    // True once the user changed the content since it was last set.
    bool IsChanged() const { return m_changed; }
    void SetChanged(bool changed) { m_changed = changed; }

    // The edit commands of the view.
    void Cut();
    void Copy();
    void Paste();
    void Undo();
    void SelectAll();
    // Replaces the selection with text (no undo step: the script log).
    void ReplaceSelNoUndo(const std::wstring& text);
    // Puts the caret at the end of the text.
    void CaretToEnd();

    // Pixels per twip of the layout (the screen's resolution over 1440).
    double Scale() const;
    // The layout width in twips (the client width less the margins).
    int32_t LayoutWidth() const;

private:
    void OnPaint(wxPaintEvent& e);
    void OnChar(wxKeyEvent& e);
    void OnKeyDown(wxKeyEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnRightUp(wxMouseEvent& e);
    void OnMotion(wxMouseEvent& e);
    void OnWheel(wxMouseEvent& e);
    void OnScroll(wxScrollWinEvent& e);
    void NotifyParent(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    // Text position under a client point.
    size_t PositionAt(const wxPoint& p) const;
    // Moves the caret (with shift: extends the selection from the anchor).
    void MoveCaret(size_t pos, bool extend);
    void Edit(const std::wstring& text);
    void Remember();
    void ScrollCaretIntoView();
    // Height of the laid-out text with its margins, and the furthest scroll (pixels).
    int ContentHeight() const;
    int MaxScroll() const;
    void ScrollTo(int y);
    // The vertical scroll bar: shown while the text is taller than the window.
    void UpdateScrollBar();
    std::wstring SelectedText() const;

    kRichEditModel m_model;
    size_t m_anchor = 0, m_caret = 0;
    std::vector<richtext::Document> m_undo;
    bool m_changed = false;
    int m_scrollY = 0;
    bool m_scrollBar = false;
    bool m_selecting = false;
};

} // namespace ui
