#pragma once
// The form-entry window's shared focus controls: the check-box focus holder (1002) and the
// view button (1004). Both are hidden children that draw nothing themselves; an editor
// binds one over its item, gives it the focus, and the control reports to the window by
// posted messages (wparam the editor index, lparam the editor).
#include <wx/window.h>

#include "platform/win32/win_types.h"

class CDC;
class feItem;

namespace ui {

class kWndFormEntry;

class kFormCtrlFocus : public wxWindow {
public:
    // Editing ended by focus loss, next and previous item, one row down and up.
    static constexpr UINT kMsgEditEnded = 1752, kMsgNext = 1753, kMsgPrevious = 1754, kMsgDown = 1755, kMsgUp = 1756;

    feItem* Editor() const { return m_editor; }
    int EditorIndex() const { return m_index; }
    bool IsActive() const { return m_active; }

    // Bound to the editor: moved over rect (client coordinates), shown, focused, active.
    void BeginEdit(feItem* editor, int index, const RECT& rect);
    // Unbound and hidden; a focus it holds goes to the window.
    void EndEdit();

protected:
    bool CreateHidden(kWndFormEntry* parent, int id, const wxString& name);
    void Post(UINT msg) const;
    // Tab and Enter: the previous item with Shift, else the next.
    void PostTabStep(const wxKeyEvent& e);
    // F6: the frame's next validation issue.
    void RequestNextIssue();
    kWndFormEntry* Wnd() const { return m_wnd; }

private:
    void OnFocusLost(wxFocusEvent& e);

    kWndFormEntry* m_wnd = nullptr;
    feItem* m_editor = nullptr;
    int m_index = -1;
    bool m_active = false;
};

// Takes the focus for a check-box item: a click or Space toggles it, the keys move on. Its
// focus mark is drawn into the window while the window paints.
class kFormCtrlCheckbox : public kFormCtrlFocus {
public:
    static constexpr int kId = 1002;
    static constexpr const char* kClassName = "KFORMCTRLCHECKBOX";

    bool Create(kWndFormEntry* parent);
    // The blue mark 3 pixels off the bound item; nothing while unbound or hidden.
    void PaintMark(CDC& dc);

private:
    void OnLeftDown(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
};

// Takes the focus for a diagram-view or rich-text item: a click or Space opens the view it
// links to.
class kFormCtrlTranspBtn : public kFormCtrlFocus {
public:
    static constexpr int kId = 1004;

    bool Create(kWndFormEntry* parent);
    // Asks the frame (1748, a JSON object) for the bound item's linked view; false when
    // nothing was sent.
    bool OpenLinkedView();
    // The linked view, or the window's host when the frame was asked nothing.
    void Open();

private:
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftUp(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
    bool m_down = false;
};

} // namespace ui
