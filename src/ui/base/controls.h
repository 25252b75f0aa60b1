#pragma once
// Controls of the template builder that wx has no direct counterpart for.
#include <functional>
#include <string>
#include <vector>

#include <wx/control.h>
#include <wx/hyperlink.h>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include "platform/resources/dialog_template.h"

namespace ui {

// Up-down arrows drawn in their own window: a 32-bit range in either direction, position,
// auto-repeat (400 ms, then 50 ms), a buddy that can show the position, arrow keys.
// Each step is offered to the owner first (`onDelta`, may veto), then the position moves
// and `onScroll` hears SB_THUMBPOSITION; the release sends SB_ENDSCROLL.
class CUpDownCtrl : public wxControl {
public:
    static constexpr int SB_THUMBPOSITION = 4, SB_ENDSCROLL = 8;
    CUpDownCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, uint32_t style = 0);

    void SetRange32(int32_t lower, int32_t upper);
    void GetRange32(int32_t& lower, int32_t& upper) const { lower = m_lower; upper = m_upper; }
    int32_t SetPos32(int32_t pos); // returns the previous position
    int32_t GetPos32() const { return m_pos; }
    void SetBuddy(wxWindow* buddy);
    wxWindow* GetBuddy() const { return m_buddy; }
    // The size of every step from the first one on (1 unless set).
    void SetAccel(int32_t step) { m_step = step > 0 ? step : 1; }
    int32_t GetAccel() const { return m_step; }
    bool IsHorizontal() const { return m_horizontal; }

    // delta one step towards the upper end for the up (or left) arrow, one step the other
    // way for the other; true vetoes.
    std::function<bool(int32_t pos, int32_t delta)> onDelta;
    std::function<void(int code, int32_t pos)> onScroll;

    // One step as an arrow press makes it: up = towards the upper end.
    void StepBy(int direction);
    void EndScroll();

private:
    void OnPaint(wxPaintEvent& e);
    void OnDown(wxMouseEvent& e);
    void OnUp(wxMouseEvent& e);
    void OnTimer(wxTimerEvent& e);
    void OnKey(wxKeyEvent& e);
    void OnBuddyKey(wxKeyEvent& e);
    void UpdateBuddy();
    void ReadBuddy();
    wxSize DoGetBestSize() const override { return wxSize(14, 14); }

    int32_t m_lower = 0, m_upper = 100, m_pos = 0, m_step = 1;
    wxWindow* m_buddy = nullptr;
    bool m_setBuddyInt = false, m_horizontal = false, m_arrowKeys = false;
    int m_pressed = 0; // -1 first arrow, +1 second
    wxTimer m_repeat;
};

// A row of tabs drawn without pages (the symbol bar's layer tab).
class CTabStrip : public wxControl {
public:
    CTabStrip(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    int AddTab(const std::wstring& text);
    int GetCurSel() const { return m_sel; }
    void SetCurSel(int sel);
    size_t Count() const { return m_tabs.size(); }
    std::function<void(int)> onSelChange;

private:
    void OnPaint(wxPaintEvent& e);
    void OnDown(wxMouseEvent& e);
    std::vector<std::wstring> m_tabs;
    std::vector<wxRect> m_rects;
    int m_sel = -1;
};

// A thin black rectangle (and what owner-drawn statics draw with their DrawItem).
class COwnerDrawStatic : public wxWindow {
public:
    COwnerDrawStatic(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool blackFrame);
    std::function<void(wxDC&, const wxRect&)> drawItem;

private:
    void OnPaint(wxPaintEvent& e);
    bool m_frame;
};

// A low group box: its label followed by a horizontal rule.
class CHeading : public wxWindow {
public:
    CHeading(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size);

private:
    void OnPaint(wxPaintEvent& e);
};

// Link text: the text without its <a> tags; a click runs `onClick` (NM_CLICK).
class CLinkText : public wxGenericHyperlinkCtrl {
public:
    CLinkText(wxWindow* parent, int id, const std::wstring& markup, const wxPoint& pos, const wxSize& size);
    static std::wstring StripAnchors(const std::wstring& markup);
    std::function<void()> onClick;
};

// A link button: opens its URL with the desktop's default application, or, without one,
// reports a click (BN_CLICKED) as a button does.
class CLinkButton : public wxGenericHyperlinkCtrl {
public:
    CLinkButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size);
    void SetLabel(const wxString& label) override { wxGenericHyperlinkCtrl::SetLabel(wxControl::RemoveMnemonics(label)); }
    void SetUrl(const std::wstring& url) { m_url = url; }
    const std::wstring& Url() const { return m_url; }
    void SetTooltipText(const std::wstring& tip) { SetToolTip(wxString(tip)); }

private:
    std::wstring m_url;
};

// An edit with a browse button: mode 0 file, 1 folder.
class CEditBrowse : public wxPanel {
public:
    CEditBrowse(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
    wxTextCtrl* Edit() const { return m_edit; }
    void SetMode(int mode) { m_mode = mode; }
    int Mode() const { return m_mode; }

private:
    wxTextCtrl* m_edit;
    int m_mode = 0;
};

// State images 0 (clear) and 1 (marked) of check-box trees, drawn by the theme.
wxImageList* NewCheckStateImages(wxWindow* win);

// A tree with check boxes (TVS_CHECKBOXES): every item starts clear; a click on its box
// or Space on the caret item toggles the mark.
class CCheckTreeCtrl : public wxTreeCtrl {
public:
    CCheckTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style);
    bool IsChecked(const wxTreeItemId& item) const { return GetItemState(item) == 1; }
    void SetChecked(const wxTreeItemId& item, bool on) { SetItemState(item, on ? 1 : 0); }
    wxTreeItemId AddRoot(const wxString& text, int image = -1, int selectedImage = -1,
                         wxTreeItemData* data = nullptr) override;

protected:
    wxTreeItemId DoInsertItem(const wxTreeItemId& parent, size_t previous, const wxString& text, int image,
                              int selectedImage, wxTreeItemData* data) override;
    wxTreeItemId DoInsertAfter(const wxTreeItemId& parent, const wxTreeItemId& idPrevious, const wxString& text,
                               int image = -1, int selImage = -1, wxTreeItemData* data = nullptr) override;

private:
    wxTreeItemId Clear(wxTreeItemId item);
};

} // namespace ui
