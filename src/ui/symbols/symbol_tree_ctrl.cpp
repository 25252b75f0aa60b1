/*
 * Draws a symbol tree as a scrolled canvas and turns clicks, keys and pointer movement into
 * selection and expansion changes. The item data lives in m_model; UpdateRows flattens its open
 * branches into m_rows, the row list that painting, hit testing and the arrow keys share. A change
 * to the model must therefore be followed by UpdateRows, or those three work on stale rows.
 * Selection changes leave through onSelChanged, while numbered messages to the parent bracket
 * phases where it should hold back and ask it whether a search is to stop.
 */
#include "ui/symbols/symbol_tree_ctrl.h"

#include <algorithm>

#include <wx/cursor.h>
#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "platform/cmd/msg_target.h"
#include "ui/base/ui_dialog.h"

namespace ui {

namespace {
// Painting and hit testing both derive from these. A label starts at kTreeLeft + depth *
// kTreeIndent + kTreeIndent: x = 20 for a root, 36 one level down.
constexpr int kTreeIndent = 16, kTreeButton = 9, kTreeLeft = 4;
}

CSymbolTreeCtrl::CSymbolTreeCtrl(CSymbolMgr* mgr) : m_mgr(mgr) {}

bool CSymbolTreeCtrl::Create(wxWindow* parent, int id, long treeStyle, bool visible)
{
    m_treeStyle = treeStyle;
    // Hiding before the window exists makes Create build it hidden, so it never flashes up.
    if (!visible)
        Hide();
    if (!wxScrolledCanvas::Create(parent, WindowId(id), wxDefaultPosition, wxSize(0, 0),
                                  wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE))
        return false;
    // wxAutoBufferedPaintDC in OnPaint requires this style; OnPaint then has to fill the whole
    // background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    // One vertical scroll step is one row; the 0 turns horizontal scrolling off.
    SetScrollRate(0, GetItemHeight());
    Bind(wxEVT_PAINT, &CSymbolTreeCtrl::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSymbolTreeCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CSymbolTreeCtrl::OnLeftDClick, this);
    Bind(wxEVT_RIGHT_DOWN, &CSymbolTreeCtrl::OnRightDown, this);
    Bind(wxEVT_KEY_DOWN, &CSymbolTreeCtrl::OnKey, this);
    // Track-select: the label under the pointer is drawn as a link.
    Bind(wxEVT_MOTION, &CSymbolTreeCtrl::OnMotion, this);
    // No motion event arrives once the pointer is outside, so the link look has to be cleared
    // here.
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        SetHotItem(0);
        e.Skip();
    });
    return true;
}

// A parent that is not a CMsgTarget gets nothing and the answer is 0.
intptr_t CSymbolTreeCtrl::SendParent(unsigned msg, uintptr_t wParam, intptr_t lParam)
{
    auto* target = dynamic_cast<CMsgTarget*>(GetParent());
    return target ? SendMsg(target, msg, wParam, lParam) : 0;
}

// Runs the build to its end in one call. The rows are read again even after a cancelled build,
// since the model may have changed by then. Without a manager it returns 0 and leaves the tree as
// it is.
int CSymbolTreeCtrl::BuildTree(const std::wstring& search, int level, const std::wstring& label, int mode,
                               SymbolItemMap& itemMap, bool reset)
{
    if (!m_mgr)
        return 0;
    CSymbolTreeBuild build(*m_mgr, m_model, m_state, itemMap, search, level, label, mode, reset, m_texts);
    build.SetPoll([this] { return AskKeyWaiting(); });
    const int result = build.Run();
    UpdateRows();
    return result;
}

// The caller steps the returned build and must call UpdateRows itself before the new items can
// show. The poll holds this control's pointer, so the control has to outlive the build.
std::unique_ptr<CSymbolTreeBuild> CSymbolTreeCtrl::BeginBuild(const std::wstring& search, int level,
                                                              const std::wstring& label, int mode,
                                                              SymbolItemMap& itemMap, bool reset)
{
    if (!m_mgr)
        return nullptr;
    auto build = std::make_unique<CSymbolTreeBuild>(*m_mgr, m_model, m_state, itemMap, search, level, label, mode,
                                                    reset, m_texts);
    build->SetPoll([this] { return AskKeyWaiting(); });
    return build;
}

bool CSymbolTreeCtrl::AskKeyWaiting()
{
    // Reset before each question, so that an earlier cancel does not stop the next build.
    m_cancel = 0;
    SendParent(SymbolMsg::kKeyWaiting, 0, intptr_t(&m_cancel));
    return m_cancel != 0;
}

bool CSymbolTreeCtrl::DeleteAllItems()
{
    SendParent(SymbolMsg::kSuppressSelChange, 1, 0);
    m_model.DeleteAllItems();
    // Cleared directly instead of through SelectItem, so onSelChanged is not called for the
    // emptied tree.
    m_selected = 0;
    UpdateRows();
    SendParent(SymbolMsg::kSuppressSelChange, 0, 0);
    return true;
}

void CSymbolTreeCtrl::ExpandAll(SymbolTreeItem item)
{
    m_model.ExpandAll(item);
    UpdateRows();
}

void CSymbolTreeCtrl::Expand(SymbolTreeItem item, bool expand)
{
    if ((m_treeStyle & kSingleExpand) && expand) {
        // One open branch per level.
        const SymbolTreeItem parent = m_model.GetParent(item);
        const auto& level = parent ? m_model.Find(parent)->children : m_model.Roots();
        for (SymbolTreeItem other : level)
            if (other != item)
                m_model.Expand(other, false);
    }
    m_model.Expand(item, expand);
    UpdateRows();
    // A selection that the collapse hides moves to the collapsed item, and is reported.
    if (!expand && item && m_selected != item) {
        // With Sedan selected inside Cars inside Vehicles, closing Vehicles walks Cars, then
        // Vehicles, and selects Vehicles. SelectItem opens only the ancestors of its item, so the
        // branch just closed stays closed.
        for (SymbolTreeItem p = m_model.GetParent(m_selected); p; p = m_model.GetParent(p))
            if (p == item) {
                SelectItem(item);
                break;
            }
    }
}

void CSymbolTreeCtrl::SetItemText(SymbolTreeItem item, const std::wstring& text)
{
    m_model.SetItemText(item, text);
    UpdateRows();
}

// Opens ancestors directly in the model, so the one-branch-per-level rule of Expand is not applied
// here. Item 0 skips the existence check and clears the selection.
bool CSymbolTreeCtrl::SelectItem(SymbolTreeItem item)
{
    if (item && !m_model.Exists(item))
        return false;
    // The selected item again: nothing changes and nothing is reported.
    if (item == m_selected)
        return true;
    // Selecting an item shows it: its ancestors open.
    for (SymbolTreeItem p = m_model.GetParent(item); p; p = m_model.GetParent(p))
        if (!m_model.IsExpanded(p))
            m_model.Expand(p, true);
    // Selection and rows are both up to date before the callback runs, so a handler can query the
    // tree at once.
    m_selected = item;
    UpdateRows();
    if (onSelChanged)
        onSelChanged();
    return true;
}

int CSymbolTreeCtrl::GetItemHeight() const
{
    wxClientDC dc(const_cast<CSymbolTreeCtrl*>(this));
    dc.SetFont(GetFont());
    // At least 16 pixels: a character height of 11 gives 16, one of 15 gives 19.
    return std::max(16, dc.GetCharHeight() + 4);
}

void CSymbolTreeCtrl::UpdateRows()
{
    m_rows = m_model.VisibleItems();
    // Before Create there is no window to measure with; the row list alone is kept.
    if (!GetHandle())
        return;
    const int h = GetItemHeight();
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    int width = 0;
    // The widest row counts: depth 1 with a 50-pixel text needs 4 + 16 + 16 + 50 + 4 = 90.
    for (auto [item, depth] : m_rows)
        width = std::max(width, kTreeLeft + depth * kTreeIndent + kTreeIndent +
                                    dc.GetTextExtent(wxString(m_model.GetItemText(item))).x + 4);
    SetVirtualSize(width, int(m_rows.size()) * h);
    Refresh();
}

// Finds the row by a linear search; an item inside a closed branch has no row and yields an empty
// rectangle.
wxRect CSymbolTreeCtrl::GetItemRect(SymbolTreeItem item) const
{
    const int h = GetItemHeight();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].first == item) {
            const wxPoint at = CalcScrolledPosition(wxPoint(0, int(i) * h));
            return wxRect(at.x, at.y, std::max(GetClientSize().x, 1), h);
        }
    return wxRect();
}

SymbolTreeItem CSymbolTreeCtrl::HitTest(const wxPoint& client) const
{
    const wxPoint p = CalcUnscrolledPosition(client);
    const int row = p.y / GetItemHeight();
    // The sign test is needed because division truncates towards zero: y = -5 would otherwise
    // count as row 0. The whole row width hits, not just the label.
    return p.y >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].first : 0;
}

void CSymbolTreeCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, so all coordinates below are unscrolled.
    DoPrepareDC(dc);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(GetFont());
    const int h = GetItemHeight();
    // Dotted lines join each item to its siblings and its parent, the roots as well.
    auto column = [](int depth) { return kTreeLeft + depth * kTreeIndent + kTreeButton / 2; };
    dc.SetPen(wxPen(wxColour(128, 128, 128), 1, wxPENSTYLE_DOT));
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const auto [item, depth] = m_rows[i];
        // At depth 0 the column is 4 + 4 = 8 and the stub runs from there towards 4 + 16 - 2 = 18,
        // just short of the label.
        const int y = int(i) * h, cy = y + h / 2, cx = column(depth);
        dc.DrawLine(cx, cy, kTreeLeft + (depth + 1) * kTreeIndent - 2, cy);
        const SymbolTreeItem parent = m_model.GetParent(item);
        // Only the first root has nothing above it to join.
        if (parent || item != m_model.GetRootItem())
            dc.DrawLine(cx, y, cx, cy);
        if (m_model.GetNextSibling(item))
            dc.DrawLine(cx, cy, cx, y + h);
        // Ancestors with later siblings pass through the row.
        SymbolTreeItem above = parent;
        for (int d = depth - 1; above && d >= 0; --d, above = m_model.GetParent(above))
            if (m_model.GetNextSibling(above))
                dc.DrawLine(column(d), y, column(d), y + h);
    }
    // A label at its row; the hot one is underlined in its text colour.
    auto drawLabel = [&](SymbolTreeItem item, int tx, int y, bool framed) {
        const wxString text(m_model.GetItemText(item));
        const wxSize ext = dc.GetTextExtent(text);
        const int ty = y + (h - ext.y) / 2;
        if (framed) {
            // One pixel wider than the text on each side. The white fill wipes the plain label
            // drawn earlier before the text is drawn again in black.
            wxRect r(tx - 1, y + 1, ext.x + 2, h - 2);
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.SetPen(wxPen(wxColour(33, 86, 174), 1));
            dc.DrawRoundedRectangle(r, 2);
            dc.DrawRectangle(r.Deflate(1));
        }
        if (framed || item == m_current)
            dc.SetTextForeground(*wxBLACK);
        else
            dc.SetTextForeground(item == m_hot ? wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT) : m_textColour);
        dc.DrawText(text, tx, ty);
        if (item == m_hot) {
            // Just below the baseline, but held to the last pixel line of the row for tall fonts.
            const int underline = std::min(ty + dc.GetCharHeight() - dc.GetFontMetrics().descent + 1, y + h - 1);
            dc.SetPen(wxPen(dc.GetTextForeground(), 1));
            dc.DrawLine(tx, underline, tx + ext.x, underline);
        }
    };
    bool currentShown = false;
    int selectedX = -1, selectedY = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const auto [item, depth] = m_rows[i];
        const int y = int(i) * h;
        const int x0 = kTreeLeft + depth * kTreeIndent;
        const bool children = m_model.ItemHasChildren(item);
        if ((m_treeStyle & kHasButtons) && children) {
            const wxRect box(x0, y + (h - kTreeButton) / 2, kTreeButton, kTreeButton);
            dc.SetPen(wxPen(wxColour(128, 128, 128)));
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(box);
            dc.SetPen(*wxBLACK_PEN);
            // DrawLine leaves out its end point, so the bar covers offsets 2 to 6, centred in the
            // 9-pixel box. A closed item gets the upright too, making a plus.
            dc.DrawLine(box.x + 2, box.y + 4, box.x + 7, box.y + 4);
            if (!m_model.IsExpanded(item))
                dc.DrawLine(box.x + 4, box.y + 2, box.x + 4, box.y + 7);
        }
        drawLabel(item, x0 + kTreeIndent, y, false);
        currentShown = currentShown || item == m_current;
        // Only remembered here: the current item may lie below the selected one, so whether to
        // draw the frame is known after the loop.
        if (item == m_selected) {
            selectedX = x0 + kTreeIndent;
            selectedY = y;
        }
    }
    // Once the current item is drawn, the frame goes around the selected item's label.
    if (currentShown && selectedX >= 0)
        drawLabel(m_selected, selectedX, selectedY, true);
}

void CSymbolTreeCtrl::OnLeftDown(wxMouseEvent& e)
{
    SetFocus();
    // Reported for clicks on empty space too, and before the hit test, which thus uses the rows as
    // the handler leaves them.
    if (onClick)
        onClick();
    const SymbolTreeItem hit = HitTest(e.GetPosition());
    if (!hit)
        return;
    const wxPoint p = CalcUnscrolledPosition(e.GetPosition());
    int depth = 0;
    for (auto [item, d] : m_rows)
        if (item == hit)
            depth = d;
    const int x0 = kTreeLeft + depth * kTreeIndent;
    // The full 16-pixel indent and row height act as the button, not just the drawn box. Such a
    // click toggles the branch without selecting the item.
    if ((m_treeStyle & kHasButtons) && m_model.ItemHasChildren(hit) && p.x >= x0 && p.x < x0 + kTreeIndent) {
        Expand(hit, !m_model.IsExpanded(hit));
        return;
    }
    if (hit != m_selected)
        SelectItem(hit);
}

void CSymbolTreeCtrl::SetHotItem(SymbolTreeItem item)
{
    // Motion events come in a stream; repainting only on a change avoids needless redraws.
    if (item == m_hot)
        return;
    m_hot = item;
    SetCursor(item ? wxCursor(wxCURSOR_HAND) : wxNullCursor);
    Refresh();
}

void CSymbolTreeCtrl::OnMotion(wxMouseEvent& e)
{
    e.Skip();
    SymbolTreeItem hit = HitTest(e.GetPosition());
    if (hit) {
        // Only over the label itself.
        const wxPoint p = CalcUnscrolledPosition(e.GetPosition());
        int depth = 0;
        for (auto [item, d] : m_rows)
            if (item == hit)
                depth = d;
        // Measured in the font OnPaint uses, so the sensitive width matches the drawn text.
        wxClientDC dc(this);
        dc.SetFont(GetFont());
        const int tx = kTreeLeft + depth * kTreeIndent + kTreeIndent;
        const int width = dc.GetTextExtent(wxString(m_model.GetItemText(hit))).x;
        if (p.x < tx || p.x >= tx + width)
            hit = 0;
    }
    SetHotItem(hit);
}

// The second press of a double-click arrives here instead of in OnLeftDown, so quick clicks on a
// button still toggle each time.
void CSymbolTreeCtrl::OnLeftDClick(wxMouseEvent& e)
{
    const SymbolTreeItem hit = HitTest(e.GetPosition());
    if (hit && m_model.ItemHasChildren(hit))
        Expand(hit, !m_model.IsExpanded(hit));
}

void CSymbolTreeCtrl::OnRightDown(wxMouseEvent& e)
{
    const SymbolTreeItem hit = HitTest(e.GetPosition());
    // Taken before SelectItem changes it, so the parent learns in wParam whether the right click
    // moved the selection.
    const SymbolTreeItem before = m_selected;
    if (hit) {
        SendParent(SymbolMsg::kSuppressSelChange, 1, 0);
        SelectItem(hit);
        SendParent(SymbolMsg::kSuppressSelChange, 0, 0);
        SendParent(SymbolMsg::kTreeRightClick, hit != before ? 1 : 0, 0);
    }
    // No menu of the toolkit's own: the event is not passed on.
}

void CSymbolTreeCtrl::OnKey(wxKeyEvent& e)
{
    // The row count stands for "selection not among the rows". Down then goes to the first row and
    // Up does nothing; on the last row Down stays put.
    size_t at = m_rows.size();
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].first == m_selected)
            at = i;
    switch (e.GetKeyCode()) {
    case WXK_DOWN:
        if (at + 1 < m_rows.size())
            SelectItem(m_rows[at + 1].first);
        else if (at == m_rows.size() && !m_rows.empty())
            SelectItem(m_rows.front().first);
        break;
    case WXK_UP:
        if (at > 0 && at < m_rows.size())
            SelectItem(m_rows[at - 1].first);
        break;
    case WXK_RIGHT:
        if (m_selected)
            Expand(m_selected, true);
        break;
    case WXK_LEFT:
        if (m_selected)
            Expand(m_selected, false);
        break;
    default: e.Skip(); break;
    }
}

} // namespace ui
