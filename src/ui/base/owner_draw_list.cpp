#include "ui/base/owner_draw_list.h"

#include <wx/dc.h>
#include <wx/settings.h>

namespace ui {

COwnerDrawListBox::COwnerDrawListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxVListBox(parent, id, pos, size, style & ~long(wxLB_MULTIPLE))
{
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    // The selection the user makes is the one entries follow.
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
        m_model.SetSelection(wxVListBox::GetSelection());
        e.Skip();
    });
}

void COwnerDrawListBox::Relayout()
{
    SetItemCount(size_t(m_model.Count()));
    wxVListBox::SetSelection(m_model.Selection());
    RefreshAll();
}

int COwnerDrawListBox::InsertString(int index, const std::wstring& text, uintptr_t data)
{
    m_model.SetSelection(GetCurSel());
    const int at = m_model.Insert(index, text, data);
    if (at != LB_ERR)
        Relayout();
    return at;
}

int COwnerDrawListBox::DeleteString(int index)
{
    m_model.SetSelection(GetCurSel());
    const int left = m_model.Delete(index);
    if (left != LB_ERR)
        Relayout();
    return left;
}

void COwnerDrawListBox::ResetContent()
{
    m_model.Reset();
    Relayout();
}

int COwnerDrawListBox::SetItemData(int index, uintptr_t data)
{
    const int r = m_model.SetData(index, data);
    if (r != LB_ERR)
        RefreshAll(); // measured again
    return r;
}

int COwnerDrawListBox::GetCurSel() const
{
    const int sel = wxVListBox::GetSelection();
    return sel >= 0 && sel < m_model.Count() ? sel : -1;
}

int COwnerDrawListBox::SetCurSel(int index)
{
    if (m_model.SetSelection(index) == LB_ERR)
        return LB_ERR;
    wxVListBox::SetSelection(index);
    return index;
}

int COwnerDrawListBox::MeasureItem(int) const { return GetCharHeight() + 4; }

void COwnerDrawListBox::DrawItem(wxDC& dc, const wxRect& rect, int index, unsigned state) const
{
    const bool selected = state & ODS_SELECTED;
    const wxColour back = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : GetBackgroundColour();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(rect);
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(
        (state & ODS_DISABLED) ? wxSYS_COLOUR_GRAYTEXT : selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_LISTBOXTEXT));
    const wxString text(m_model.Text(index));
    dc.DrawText(text, rect.x + 2, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

wxCoord COwnerDrawListBox::OnMeasureItem(size_t n) const
{
    const int h = measureItem ? measureItem(int(n)) : MeasureItem(int(n));
    return h > 0 ? h : 1;
}

void COwnerDrawListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    unsigned state = 0;
    if (IsSelected(n))
        state |= ODS_SELECTED;
    if (IsCurrent(n) && HasFocus())
        state |= ODS_FOCUS;
    if (!IsThisEnabled())
        state |= ODS_DISABLED;
    if (drawItem)
        drawItem(dc, rect, int(n), state);
    else
        DrawItem(dc, rect, int(n), state);
}

} // namespace ui
