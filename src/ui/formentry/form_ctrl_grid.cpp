/*
 * Runs the list a combo drops down: Fill loads the rows and returns the size they need, and
 * SetCurrentRow moves the highlight. Both switch m_notify off while they touch the list, so a
 * listener that asks Notifying can tell these changes from a user's choice. Each resize goes
 * through Layout2, and a click on the link comes back as a message that runs the callback.
 */
#include "ui/formentry/form_ctrl_grid.h"

#include <algorithm>

#include <wx/settings.h>

#include "ui/base/small_controls.h"

namespace ui {

kFormCtrlGridHost::kFormCtrlGridHost(bool shortList, std::function<void()> onSeeMore)
    : CUiPanel(kTemplateId), m_shortList(shortList), m_onSeeMore(std::move(onSeeMore))
{
}

void kFormCtrlGridHost::DeclareControls(ControlBinder& binder)
{
    binder.Bind(kLinkId, [this](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size,
                                const DialogItem& item) -> wxWindow* {
        m_link = new CLinkBtn(p, wxId, item.title.name, pos, size, this);
        return m_link;
    });
}

bool kFormCtrlGridHost::OnInitDialog()
{
    m_list = GetDlgItem<wxListCtrl>(kListId);
    SetBackgroundColour(*wxWHITE);
    // Hidden rather than left out: Layout2 tests IsShown and then gives the list the whole height.
    if (m_link && !m_shortList)
        m_link->Hide();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        Layout2();
        e.Skip();
    });
    return true;
}

int kFormCtrlGridHost::LinkHeight() const
{
    if (!m_link || !m_shortList)
        return 0;
    const std::optional<RECT> r = ItemRect(kLinkId);
    return r ? int(r->bottom - r->top) : m_link->GetSize().y;
}

void kFormCtrlGridHost::Layout2()
{
    if (!m_list)
        return;
    // The list fills the client area grown by a pixel on every side, above the link,
    // which keeps to the bottom edge.
    const wxSize client = GetClientSize();
    // For a client area of 200 by 100 and a link 20 high, the link moves to y 80 and the list is
    // 202 by 81, ending where the link starts. Without the link the list is 102 high.
    int bottom = client.y + 1;
    if (m_link && m_link->IsShown()) {
        const int h = LinkHeight();
        const wxPoint at = m_link->GetPosition();
        m_link->Move(at.x, client.y - h);
        bottom = client.y - h;
    }
    // The flag makes -1 a real coordinate; without it -1 would mean that the position is left
    // alone.
    m_list->SetSize(-1, -1, client.x + 2, std::max(0, bottom + 1), wxSIZE_ALLOW_MINUS_ONE);
}

wxSize kFormCtrlGridHost::Fill(const ComboList::DropRows& rows, int suggestedRow)
{
    if (!m_list)
        return {0, 0};
    m_notify = false;
    m_list->ClearAll();
    // ClearAll removes the rows and the columns, so the old highlight index means nothing and the
    // columns are inserted again.
    m_current = -1;
    m_list->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT);
    if (rows.columns == 2)
        m_list->InsertColumn(1, wxString(), wxLIST_FORMAT_LEFT);
    int wide0 = 0, wide1 = 0;
    for (size_t i = 0; i < rows.first.size(); ++i) {
        const long at = m_list->InsertItem(long(i), rows.first[i]);
        if (rows.columns == 2)
            m_list->SetItem(at, 1, rows.second[i]);
        if (int(i) == suggestedRow)
            m_list->SetItemTextColour(at, wxColour(0, 0, 255));
        wide0 = std::max(wide0, m_list->GetTextExtent(rows.first[i]).x);
        if (rows.columns == 2)
            wide1 = std::max(wide1, m_list->GetTextExtent(rows.second[i]).x);
    }
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list);
    m_list->SetColumnWidth(0, wide0 + bar);
    int width1 = 0;
    if (rows.columns == 2) {
        width1 = wide1 + bar;
        m_list->SetColumnWidth(1, width1);
    }
    m_notify = true;
    // With texts 80 and 40 wide and a bar of 17, the columns get 97 and 57 and the total is 171,
    // which leaves one bar's width for the scroll bar itself.
    wxSize need(wide0 + 2 * bar + width1, 0);
    if (!rows.first.empty()) {
        wxRect last;
        // Half a row is added below the last one: a last row from 100 to 119 gives 120 + 10 = 130.
        if (m_list->GetItemRect(long(rows.first.size()) - 1, last, wxLIST_RECT_BOUNDS))
            need.y = last.GetBottom() + 1 + last.GetHeight() / 2;
    }
    return need;
}

void kFormCtrlGridHost::SetCurrentRow(int row, bool scroll)
{
    if (!m_list)
        return;
    const int count = m_list->GetItemCount();
    // A row outside the list means no highlight; with scroll set, the list then goes back to its
    // top.
    if (row < 0 || row >= count)
        row = -1;
    m_notify = false;
    if (m_current >= 0 && m_current < count)
        m_list->SetItemState(m_current, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    m_current = row;
    if (row >= 0)
        m_list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    if (scroll && count > 0)
        m_list->EnsureVisible(row < 0 ? 0 : row);
    m_notify = true;
}

LRESULT kFormCtrlGridHost::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam, MsgPayload* payload)
{
    // The id is compared so that another link's message still reaches the base class.
    if (msg == CLinkBtn::kClickedMsg && m_link && int(wParam) == m_link->GetId()) {
        if (m_onSeeMore)
            m_onSeeMore();
        return 0;
    }
    return CUiPanel::WindowProc(msg, wParam, lParam, payload);
}

} // namespace ui
