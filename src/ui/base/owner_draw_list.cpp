/*
 * Implements a list box and a drop-down list whose entries are measured and drawn by owner
 * callbacks or, when those are not set, by virtual methods. The list box keeps texts, data and
 * marks in m_model, while wxVListBox holds the row count and the visible selection. Changes made
 * by code go to the model first and are then pushed to the window; a user's click travels the
 * other way through the wxEVT_LISTBOX handler. The drop-down list has no model of its own: wx
 * stores its strings and client data, and the methods add index checks and keep the selection on
 * its entry.
 */
#include "ui/base/owner_draw_list.h"

#include <wx/dc.h>
#include <wx/settings.h>

namespace ui {

COwnerDrawListBox::COwnerDrawListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style)
    : wxVListBox(parent, id, pos, size, style)
{
    // The same style bit reaches wxVListBox through the base constructor, so model and window
    // agree on the selection mode.
    m_model.SetMultiple(style & wxLB_MULTIPLE);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
    // The selection the user makes is the one entries follow.
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent& e) {
        // One click can change several marks, for example a range, so every entry is copied and
        // not just the one the event names.
        if (m_model.Multiple()) {
            for (int i = 0; i < m_model.Count(); ++i)
                m_model.SetSel(i, IsSelected(size_t(i)));
            m_model.SetCaret(e.GetInt());
        } else {
            m_model.SetSelection(wxVListBox::GetSelection());
        }
        // Lets the owner's handlers see the event too.
        e.Skip();
    });
}

// Pushes the model's selection to the window. These wx calls send no wxEVT_LISTBOX, so the handler
// above is not entered again.
void COwnerDrawListBox::ShowSelection()
{
    if (!m_model.Multiple()) {
        wxVListBox::SetSelection(m_model.Selection());
        return;
    }
    // Select is for multiple-selection lists only; wx asserts otherwise, hence the early return
    // above.
    for (int i = 0; i < m_model.Count(); ++i)
        Select(size_t(i), m_model.GetSel(i) == 1);
}

void COwnerDrawListBox::Relayout()
{
    // The count comes first: wx rejects a selection index beyond its current row count.
    SetItemCount(size_t(m_model.Count()));
    ShowSelection();
    RefreshAll();
}

int COwnerDrawListBox::InsertString(int index, const std::wstring& text, uintptr_t data)
{
    // In single mode the window has the last word on the selection, so the model takes it over
    // before its indexes shift. With entry 2 selected, an insert at 0 then leaves 3 selected.
    if (!m_model.Multiple())
        m_model.SetSelection(GetCurSel());
    const int at = m_model.Insert(index, text, data);
    if (at != LB_ERR)
        Relayout();
    return at;
}

int COwnerDrawListBox::DeleteString(int index)
{
    if (!m_model.Multiple())
        m_model.SetSelection(GetCurSel());
    // Zero is a good answer here, meaning the last entry went, so failure is tested against LB_ERR
    // only.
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
    // wxVListBox::GetSelection asserts in a multiple-selection list, so the model answers there.
    const int sel = m_model.Multiple() ? m_model.Selection() : wxVListBox::GetSelection();
    return sel >= 0 && sel < m_model.Count() ? sel : -1;
}

int COwnerDrawListBox::SetCurSel(int index)
{
    // -1 clears the selection and answers LB_ERR, as the list control does.
    if (m_model.Multiple() || m_model.SetSelection(index) != index)
        return LB_ERR;
    // Reached for -1 as well: the model gives back -1, which equals the index, so the window is
    // cleared and the returned -1 is LB_ERR's own value. A bad index has left before this with the
    // window's selection untouched.
    wxVListBox::SetSelection(index);
    return index;
}

int COwnerDrawListBox::SetSel(int index, bool on)
{
    const int r = m_model.SetSel(index, on);
    if (r != LB_ERR)
        ShowSelection();
    return r;
}

// The 4 extra pixels become 2 above and 2 below the text, which DrawItem centres: a 16 pixel font
// gives a 20 pixel row.
int COwnerDrawListBox::MeasureItem(int) const { return GetCharHeight() + 4; }

void COwnerDrawListBox::DrawItem(wxDC& dc, const wxRect& rect, int index, unsigned state) const
{
    const bool selected = state & ODS_SELECTED;
    // The row is filled here because OnDrawBackground is overridden to do nothing.
    const wxColour back = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT) : GetBackgroundColour();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(back));
    dc.DrawRectangle(rect);
    dc.SetFont(GetFont());
    // Disabled wins over selected for the text colour, though the selection background stays.
    dc.SetTextForeground(wxSystemSettings::GetColour(
        (state & ODS_DISABLED) ? wxSYS_COLOUR_GRAYTEXT : selected ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_LISTBOXTEXT));
    const wxString text(m_model.Text(index));
    dc.DrawText(text, rect.x + 2, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

wxCoord COwnerDrawListBox::OnMeasureItem(size_t n) const
{
    // The callback replaces MeasureItem entirely. A height of zero or less is raised to 1, so each
    // row keeps some height.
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
    // A callback has to paint the whole row, background included.
    if (drawItem)
        drawItem(dc, rect, int(n), state);
    else
        DrawItem(dc, rect, int(n), state);
}

// ---- owner-drawn drop-down list ----------------------------------------------------

COwnerDrawComboBox::COwnerDrawComboBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxOwnerDrawnComboBox(parent, id, wxString(), pos, size, 0, nullptr, wxCB_READONLY)
{
}

int COwnerDrawComboBox::InsertString(int index, const std::wstring& text, uintptr_t data)
{
    if (index == -1)
        index = Count();
    if (index < 0 || index > Count())
        return CB_ERR;
    // Read before the list changes. With entry 1 selected, an insert at 0 moves the selection to
    // 2; wxNOT_FOUND is -1, below any index accepted here, and so stays.
    const int sel = GetSelection();
    // Untyped client data: wx stores the value and never frees it.
    Insert(wxString(text), unsigned(index), reinterpret_cast<void*>(data));
    // The selection stays on its entry.
    if (sel >= index)
        SetSelection(sel + 1);
    return index;
}

int COwnerDrawComboBox::DeleteString(int index)
{
    if (!Valid(index))
        return CB_ERR;
    const int sel = GetSelection();
    Delete(unsigned(index));
    // With entry 2 selected, deleting 0 selects 1, deleting 2 selects nothing, and deleting 3
    // leaves 2.
    SetSelection(sel == index ? wxNOT_FOUND : sel > index ? sel - 1 : sel);
    return Count();
}

std::wstring COwnerDrawComboBox::GetLBText(int index) const
{
    return Valid(index) ? GetString(unsigned(index)).ToStdWstring() : std::wstring();
}

int COwnerDrawComboBox::SetItemData(int index, uintptr_t data)
{
    if (!Valid(index))
        return CB_ERR;
    SetClientData(unsigned(index), reinterpret_cast<void*>(data));
    return 0;
}

uintptr_t COwnerDrawComboBox::GetItemData(int index) const
{
    return Valid(index) ? reinterpret_cast<uintptr_t>(GetClientData(unsigned(index))) : uintptr_t(-1);
}

int COwnerDrawComboBox::SetCurSel(int index)
{
    if (index != -1 && !Valid(index))
        return CB_ERR;
    // Clearing returns -1, the same value as CB_ERR.
    SetSelection(index);
    return index;
}

int COwnerDrawComboBox::MeasureItem(int) const { return GetCharHeight() + 4; }

void COwnerDrawComboBox::DrawItem(wxDC& dc, const wxRect& rect, int index, unsigned state) const
{
    // Unlike the list box, no fill is needed: OnDrawBackground is not overridden, so wx paints the
    // background.
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour((state & ODS_DISABLED)   ? wxSYS_COLOUR_GRAYTEXT
                                                     : (state & ODS_SELECTED) ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                              : wxSYS_COLOUR_LISTBOXTEXT));
    dc.DrawText(GetString(unsigned(index)), rect.x + 2, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

wxCoord COwnerDrawComboBox::OnMeasureItem(size_t item) const
{
    const int h = measureItem ? measureItem(int(item)) : MeasureItem(int(item));
    return h > 0 ? h : 1;
}

void COwnerDrawComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // With nothing chosen the index can be wxNOT_FOUND, and there is no entry to draw.
    if (item < 0 || item >= Count())
        return;
    unsigned state = 0;
    if (flags & wxODCB_PAINTING_CONTROL)
        state |= ODS_COMBOBOXEDIT;
    if (flags & wxODCB_PAINTING_SELECTED)
        state |= ODS_SELECTED;
    if (!IsThisEnabled())
        state |= ODS_DISABLED;
    // Focus is reported for the closed control only, not for rows of the open list.
    if ((flags & wxODCB_PAINTING_CONTROL) && HasFocus())
        state |= ODS_FOCUS;
    if (drawItem)
        drawItem(dc, rect, item, state);
    else
        DrawItem(dc, rect, item, state);
}

} // namespace ui
