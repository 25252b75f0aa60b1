/*
 * Implements small wxWidgets controls: an up-down control with a buddy window, a tab strip,
 * painted labels, links, a path field with a browse button and a tree with check boxes. They
 * report user actions through callback members or wx events. In the up-down control, mouse, timer
 * and keys share one step method, which reads the buddy, asks the delta callback, moves the
 * position, writes the buddy and reports the scroll. The tab strip tests clicks against the
 * rectangles stored by its last paint.
 */
#include "ui/base/controls.h"

#include <algorithm>
#include <cerrno>
#include <cwchar>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/imaglist.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/textentry.h>

#include "ui/base/core/control_kinds.h"
#include "ui/base/splash_dlg.h"

namespace ui {

CUpDownCtrl::CUpDownCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, uint32_t style)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxWANTS_CHARS), m_repeat(this)
{
    m_setBuddyInt = style & ws::UDS_SETBUDDYINT;
    m_horizontal = style & ws::UDS_HORZ;
    m_arrowKeys = style & ws::UDS_ARROWKEYS;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CUpDownCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CUpDownCtrl::OnDown, this);
    // The second press of a quick pair arrives as a double-click instead of a press, so without
    // this binding fast clicking would lose steps.
    Bind(wxEVT_LEFT_DCLICK, &CUpDownCtrl::OnDown, this);
    Bind(wxEVT_LEFT_UP, &CUpDownCtrl::OnUp, this);
    // Once the capture is lost the button release may never arrive, so the repeat is stopped and
    // the scroll ended here.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_repeat.Stop();
        m_pressed = 0;
        EndScroll();
    });
    Bind(wxEVT_TIMER, &CUpDownCtrl::OnTimer, this);
    Bind(wxEVT_KEY_DOWN, &CUpDownCtrl::OnKey, this);
}

void CUpDownCtrl::SetRange32(int32_t lower, int32_t upper)
{
    m_lower = lower;
    m_upper = upper;
    // The range may run downwards, such as 100 to 0, while std::clamp needs its bounds in
    // ascending order.
    m_pos = std::clamp(m_pos, std::min(lower, upper), std::max(lower, upper));
}

int32_t CUpDownCtrl::SetPos32(int32_t pos)
{
    const int32_t old = m_pos;
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    UpdateBuddy();
    return old;
}

void CUpDownCtrl::SetBuddy(wxWindow* buddy)
{
    // With arrow keys, Up and Down typed in the buddy step the control.
    if (m_buddy && m_arrowKeys)
        m_buddy->Unbind(wxEVT_KEY_DOWN, &CUpDownCtrl::OnBuddyKey, this);
    m_buddy = buddy;
    if (m_buddy && m_arrowKeys)
        m_buddy->Bind(wxEVT_KEY_DOWN, &CUpDownCtrl::OnBuddyKey, this);
    UpdateBuddy();
}

void CUpDownCtrl::UpdateBuddy()
{
    if (!m_setBuddyInt || !m_buddy)
        return;
    // An edit takes the number as its text (and hears the change); other buddies as their label.
    if (auto* entry = dynamic_cast<wxTextEntry*>(m_buddy))
        entry->SetValue(wxString::Format("%d", m_pos));
    else
        m_buddy->SetLabel(wxString::Format("%d", m_pos));
}

void CUpDownCtrl::ReadBuddy()
{
    // A buddy that shows the number is read back first, so that a typed value is stepped
    // from; a text that is not a whole number in the range leaves the position.
    if (!m_setBuddyInt || !m_buddy)
        return;
    auto* entry = dynamic_cast<wxTextEntry*>(m_buddy);
    std::wstring text = (entry ? entry->GetValue() : m_buddy->GetLabel()).ToStdWstring();
    // Commas count as thousands separators: "1,250" is read as 1250.
    text.erase(std::remove(text.begin(), text.end(), L','), text.end());
    wchar_t* end = nullptr;
    // wcstol sets errno on overflow but does not reset it, so an old ERANGE would make a good
    // number look bad.
    errno = 0;
    const long v = std::wcstol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE)
        return;
    while (*end == L' ' || *end == L'\t')
        ++end;
    // Only blanks may follow the number: "12 " is taken and "12a" is not. The range check also
    // makes the narrowing to 32 bits below lossless.
    if (*end != L'\0' || v < std::min(m_lower, m_upper) || v > std::max(m_lower, m_upper))
        return;
    m_pos = int32_t(v);
}

void CUpDownCtrl::StepBy(int direction)
{
    ReadBuddy();
    // The first arrow moves towards the upper end, whichever way the range runs.
    const int32_t towardsUpper = m_upper >= m_lower ? 1 : -1;
    // With a step of 1 and a range of 0 to 100, direction -1 gives +1. With a range of 100 to 0 it
    // gives -1, which again leads to the upper end, 0.
    const int32_t delta = (direction < 0 ? towardsUpper : -towardsUpper) * m_step;
    // The callback sees the position before the step and the proposed change; returning true
    // cancels the step, with neither the position nor the buddy written.
    if (onDelta && onDelta(m_pos, delta))
        return;
    // The sum is made in 64 bits because it can pass the 32-bit limits near the ends. A step that
    // overshoots stops at the end: 98 + 5 in 0 to 100 gives 100. At the end itself nothing
    // changes, so no scroll is reported.
    const int64_t next = std::clamp<int64_t>(int64_t(m_pos) + delta, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if (next == m_pos)
        return;
    m_pos = int32_t(next);
    UpdateBuddy();
    if (onScroll)
        onScroll(SB_THUMBPOSITION, m_pos);
}

void CUpDownCtrl::EndScroll()
{
    if (onScroll)
        onScroll(SB_ENDSCROLL, m_pos);
}

void CUpDownCtrl::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize s = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    wxRect first, second;
    if (m_horizontal) {
        first = wxRect(0, 0, s.x / 2, s.y);
        // The second half takes the odd pixel: a width of 17 is split into 8 and 9.
        second = wxRect(s.x / 2, 0, s.x - s.x / 2, s.y);
    } else {
        first = wxRect(0, 0, s.x, s.y / 2);
        second = wxRect(0, s.y / 2, s.x, s.y - s.y / 2);
    }
    const bool enabled = IsEnabled();
    for (int i = 0; i < 2; ++i) {
        const wxRect r = i == 0 ? first : second;
        // m_pressed is -1 for the first button, 1 for the second and 0 for neither, the same
        // values StepBy takes as its direction.
        wxRendererNative::Get().DrawPushButton(this, dc, r, (m_pressed == (i == 0 ? -1 : 1)) ? int(wxCONTROL_PRESSED) : 0);
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(enabled ? wxSYS_COLOUR_BTNTEXT : wxSYS_COLOUR_GRAYTEXT)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        const int cx = r.x + r.width / 2, cy = r.y + r.height / 2;
        const int a = std::max(2, std::min(r.width, r.height) / 4);
        wxPoint tri[3];
        if (m_horizontal) {
            // The tip lies on the d side of the centre and the base on the other, so the first
            // arrow points left here and up in the vertical form.
            const int d = i == 0 ? -1 : 1;
            tri[0] = wxPoint(cx + d * a, cy);
            tri[1] = wxPoint(cx - d * a, cy - a);
            tri[2] = wxPoint(cx - d * a, cy + a);
        } else {
            const int d = i == 0 ? -1 : 1;
            tri[0] = wxPoint(cx, cy + d * a);
            tri[1] = wxPoint(cx - a, cy - d * a);
            tri[2] = wxPoint(cx + a, cy - d * a);
        }
        dc.DrawPolygon(3, tri);
    }
}

void CUpDownCtrl::OnDown(wxMouseEvent& e)
{
    const wxSize s = GetClientSize();
    m_pressed = (m_horizontal ? e.GetX() < s.x / 2 : e.GetY() < s.y / 2) ? -1 : 1;
    if (!HasCapture())
        CaptureMouse();
    StepBy(m_pressed);
    // The first repeat waits 400 ms, so a short click makes a single step; OnTimer then goes on
    // every 50 ms or so.
    m_repeat.StartOnce(400);
    Refresh();
}

void CUpDownCtrl::OnUp(wxMouseEvent&)
{
    m_repeat.Stop();
    if (HasCapture())
        ReleaseMouse();
    // A release without a press here reports no end of scroll.
    if (m_pressed) {
        m_pressed = 0;
        EndScroll();
    }
    Refresh();
}

void CUpDownCtrl::OnTimer(wxTimerEvent&)
{
    if (!m_pressed)
        return;
    StepBy(m_pressed);
    // The timer is armed again only after the step has finished, so slow callbacks do not make
    // ticks pile up.
    m_repeat.StartOnce(50);
}

void CUpDownCtrl::OnBuddyKey(wxKeyEvent& e)
{
    const int k = e.GetKeyCode();
    if (!IsEnabled() || (k != WXK_UP && k != WXK_DOWN)) {
        // Other keys go on to the buddy, which would otherwise take no typing. Up and Down end
        // here and do not move its caret.
        e.Skip();
        return;
    }
    StepBy(k == WXK_UP ? -1 : 1);
    EndScroll();
}

void CUpDownCtrl::OnKey(wxKeyEvent& e)
{
    const int k = e.GetKeyCode();
    if (m_arrowKeys && (k == WXK_UP || k == WXK_LEFT)) {
        StepBy(-1);
        EndScroll();
    } else if (m_arrowKeys && (k == WXK_DOWN || k == WXK_RIGHT)) {
        StepBy(1);
        EndScroll();
    } else {
        e.Skip();
    }
}

CTabStrip::CTabStrip(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTabStrip::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CTabStrip::OnDown, this);
}

int CTabStrip::AddTab(const std::wstring& text)
{
    m_tabs.push_back(text);
    // The first tab becomes the selected one without a call to onSelChange.
    if (m_sel < 0)
        m_sel = 0;
    Refresh();
    return int(m_tabs.size()) - 1;
}

// An index outside the tabs is ignored. The callback is left to OnDown, so a selection made by
// code is not reported as a user's choice.
void CTabStrip::SetCurSel(int sel)
{
    if (sel < 0 || sel >= int(m_tabs.size()))
        return;
    m_sel = sel;
    Refresh();
}

void CTabStrip::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    // OnDown uses these rectangles, so they are rebuilt with each paint; a click before the first
    // paint hits no tab.
    m_rects.clear();
    int x = 0;
    const int h = GetClientSize().y;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        const wxSize t = dc.GetTextExtent(wxString(m_tabs[i]));
        // The selected tab has the full height and the others start 2 pixels lower. The 12 extra
        // pixels leave 6 on each side of the text.
        const wxRect r(x, int(i) == m_sel ? 0 : 2, t.x + 12, h - (int(i) == m_sel ? 0 : 2));
        m_rects.push_back(r);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(int(i) == m_sel ? wxSYS_COLOUR_WINDOW : wxSYS_COLOUR_BTNFACE)));
        dc.DrawRectangle(r);
        dc.DrawText(wxString(m_tabs[i]), r.x + 6, r.y + (r.height - t.y) / 2);
        // Neighbours overlap by one pixel so that their borders share a line: a tab 52 wide at 0
        // puts the next at 51.
        x += r.width - 1;
    }
}

void CTabStrip::OnDown(wxMouseEvent& e)
{
    for (size_t i = 0; i < m_rects.size(); ++i)
        if (m_rects[i].Contains(e.GetPosition()) && int(i) != m_sel) {
            SetCurSel(int(i));
            if (onSelChange)
                onSelChange(m_sel);
        }
}

COwnerDrawStatic::COwnerDrawStatic(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool blackFrame)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE), m_frame(blackFrame)
{
    Bind(wxEVT_PAINT, &COwnerDrawStatic::OnPaint, this);
}

void COwnerDrawStatic::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxRect r(GetClientSize());
    if (drawItem) {
        // The callback replaces the whole default drawing, the black frame included.
        drawItem(dc, r);
        return;
    }
    if (m_frame) {
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(r);
    }
}

CHeading::CHeading(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size, wxBORDER_NONE)
{
    SetLabel(label);
    Bind(wxEVT_PAINT, &CHeading::OnPaint, this);
}

void CHeading::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetFont(GetFont());
    const wxString text = wxControl::RemoveMnemonics(GetLabel());
    const wxSize t = dc.GetTextExtent(text);
    const wxSize s = GetClientSize();
    dc.SetTextForeground(GetForegroundColour());
    // A text taller than the control starts at the top edge instead of above it.
    dc.DrawText(text, 0, std::max(0, (s.y - t.y) / 2));
    // The line starts 4 pixels after the text, or at the left edge when there is none.
    const int x = text.empty() ? 0 : t.x + 4;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
    dc.DrawLine(x, s.y / 2, s.x, s.y / 2);
}

// Drops anchor tags and keeps the text between them: "<a>Open</a> now" becomes "Open now". Other
// tags, and a "<" with no ">" after it, are copied as they are.
std::wstring CLinkText::StripAnchors(const std::wstring& markup)
{
    std::wstring out;
    for (size_t i = 0; i < markup.size(); ++i) {
        if (markup[i] == L'<') {
            const size_t end = markup.find(L'>', i);
            const std::wstring tag = markup.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i + 1);
            if (end != std::wstring::npos && (tag.rfind(L"<a", 0) == 0 || tag.rfind(L"</a", 0) == 0 || tag.rfind(L"<A", 0) == 0 || tag.rfind(L"</A", 0) == 0)) {
                // The loop's own increment then steps past the ">".
                i = end;
                continue;
            }
        }
        out += markup[i];
    }
    return out;
}

CLinkText::CLinkText(wxWindow* parent, int id, const std::wstring& markup, const wxPoint& pos, const wxSize& size)
    : wxGenericHyperlinkCtrl(parent, id, wxString(StripAnchors(markup)), "-", pos, size, wxHL_ALIGN_LEFT)
{
    // The event is not skipped, so wxWidgets does not go on to open the placeholder address "-" in
    // a browser.
    Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent&) {
        if (onClick)
            onClick();
    });
}

// The link draws its label as it is: a template's access-key marks are dropped ("&&"
// shows one "&").
CLinkButton::CLinkButton(wxWindow* parent, int id, const wxString& label, const wxPoint& pos, const wxSize& size)
    : wxGenericHyperlinkCtrl(parent, id, wxControl::RemoveMnemonics(label), "-", pos, size, wxHL_ALIGN_LEFT)
{
    Bind(wxEVT_HYPERLINK, [this](wxHyperlinkEvent& e) {
        // With an address set, the click opens it and the parent gets no button event.
        if (!m_url.empty()) {
            OpenWithDefaultApp(m_url);
            return;
        }
        // Without an address the click is sent as a button event under this control's id, so the
        // parent can handle it like that of a normal button.
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        GetParent()->GetEventHandler()->ProcessEvent(click);
        (void)e;
    });
}

CEditBrowse::CEditBrowse(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxPanel(parent, id, pos, size)
{
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    m_edit = new wxTextCtrl(this, wxID_ANY);
    auto* browse = new wxButton(this, wxID_ANY, L"\u2026", wxDefaultPosition, wxSize(size.y + 4, size.y), wxBU_EXACTFIT);
    row->Add(m_edit, 1, wxEXPAND);
    row->Add(browse, 0, wxEXPAND);
    SetSizer(row);
    Layout();
    browse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Mode 1 picks a folder, other modes a file. The dialog starts from the current text, and
        // cancelling leaves that text alone.
        if (m_mode == 1) {
            wxDirDialog d(this, wxDirSelectorPromptStr, m_edit->GetValue());
            if (d.ShowModal() == wxID_OK)
                m_edit->SetValue(d.GetPath());
        } else {
            wxFileDialog d(this, wxFileSelectorPromptStr, wxString(), m_edit->GetValue());
            if (d.ShowModal() == wxID_OK)
                m_edit->SetValue(d.GetPath());
        }
    });
}

// Builds the state images in a fixed order, index 0 unchecked and 1 checked, which the tree's item
// states rely on. The caller takes ownership of the list.
wxImageList* NewCheckStateImages(wxWindow* win)
{
    auto* states = new wxImageList(16, 16, true, 2);
    for (int flags : {0, int(wxCONTROL_CHECKED)}) {
        wxBitmap bmp(16, 16);
        {
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            wxRendererNative::Get().DrawCheckBox(win, dc, wxRect(1, 1, 14, 14), flags);
        }
        states->Add(bmp);
    }
    return states;
}

CCheckTreeCtrl::CCheckTreeCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxTreeCtrl(parent, id, pos, size, style)
{
    // The Assign form hands the list to the tree, which deletes it.
    AssignStateImageList(NewCheckStateImages(this));
    Bind(wxEVT_TREE_STATE_IMAGE_CLICK, [this](wxTreeEvent& e) { SetChecked(e.GetItem(), !IsChecked(e.GetItem())); });
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        const wxTreeItemId caret = GetFocusedItem();
        if (e.GetKeyCode() != WXK_SPACE || !caret.IsOk()) {
            e.Skip();
            return;
        }
        SetChecked(caret, !IsChecked(caret));
    });
}

// Gives a new item state 0, the unchecked box; without a state it would show no box at all. An
// invalid id is returned untouched.
wxTreeItemId CCheckTreeCtrl::Clear(wxTreeItemId item)
{
    if (item.IsOk())
        SetItemState(item, 0);
    return item;
}

wxTreeItemId CCheckTreeCtrl::AddRoot(const wxString& text, int image, int selectedImage, wxTreeItemData* data)
{
    return Clear(wxTreeCtrl::AddRoot(text, image, selectedImage, data));
}

// Appending, prepending and inserting by index come through here, and inserting after a given item
// through DoInsertAfter, so both are overridden to give the new item its box.
wxTreeItemId CCheckTreeCtrl::DoInsertItem(const wxTreeItemId& parent, size_t previous, const wxString& text, int image,
                                          int selectedImage, wxTreeItemData* data)
{
    return Clear(wxTreeCtrl::DoInsertItem(parent, previous, text, image, selectedImage, data));
}

wxTreeItemId CCheckTreeCtrl::DoInsertAfter(const wxTreeItemId& parent, const wxTreeItemId& idPrevious,
                                           const wxString& text, int image, int selImage, wxTreeItemData* data)
{
    return Clear(wxTreeCtrl::DoInsertAfter(parent, idPrevious, text, image, selImage, data));
}

} // namespace ui
