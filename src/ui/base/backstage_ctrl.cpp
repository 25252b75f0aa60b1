/*
 * Draws and drives a full-window menu panel: a fixed-width column of commands, tabs and separators
 * beside the active tab's page, plus the list box, heading labels, divider and button that such
 * pages are built from. In the panel, mouse and key handlers move one highlighted index, and
 * running an entry either switches the page or calls back to the owner. The list box holds heap
 * copies of its items through the base list's per-row data, and it filters raw mouse, key and
 * selection events down to one callback. Its hover state lives in the items themselves, so a hover
 * change repaints just the affected rows. Everything is painted by hand from the stored state, so
 * a change of state has to be followed by a refresh.
 */
#include "ui/base/backstage_ctrl.h"

#include <algorithm>
#include <cstdlib>

#include <wx/control.h>
#include <wx/dcbuffer.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "core/log.h"

namespace ui {

namespace {

const wxColour kBackstageBlue(43, 87, 154);
const wxColour kBackstageColumnHot(62, 109, 181);
const wxColour kBackstageColumnActive(25, 71, 138);
const wxColour kBackstageGrey(0x7F, 0x7F, 0x7F);
const wxColour kBackstageListText(38, 38, 38);
// Row backgrounds for draw types 1 and 2 of GetColorsForDrawType; type 0 is plain white.
const wxColour kBackstageSelected(194, 213, 242);
const wxColour kBackstageHotItem(213, 225, 242);
const wxColour kBackstageRule(225, 225, 225);

// One notification of any backstage list at a time.
bool g_backstageNotifying = false;

// The face through fontconfig when it is installed, else the UI font's family; a
// "Light" face without its own file becomes the light weight.
wxFont BackstageFont(const wchar_t* face, int height)
{
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    font.SetPixelSize(wxSize(0, height));
    // The face is tried on a copy, so a failed SetFaceName leaves the fallback font as it was.
    wxFont named(font);
    if (named.SetFaceName(face) && named.IsOk())
        return named;
    if (std::wstring(face).find(L"Light") != std::wstring::npos)
        font.SetWeight(wxFONTWEIGHT_LIGHT);
    return font;
}

// A heading label's font: the height is the cell height (the measured line height), as a
// positive font height asks for. A pixel size is turned into points at a fixed
// resolution, so at other screen resolutions the size is corrected by measuring. Kinds
// other than title and subtitle keep the default GUI font.
wxFont BackstageLabelFont(int kind)
{
    if (kind != 0 && kind != 1)
        return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    const int cell = kind == 0 ? 51 : 30;
    wxFont font = kind == 0 ? BackstageFont(L"Segoe UI Light", cell) : BackstageFont(L"Segoe UI", cell);
    wxScreenDC dc;
    int requested = cell;
    // Each pass scales the requested size by wanted over measured height, rounded to nearest. With
    // a cell of 51 and a measured 68, the request becomes (51 * 51 + 34) / 68 = 38. Hinting and
    // rounding can keep the exact height out of reach, so the loop ends after three passes at the
    // latest; the lower bound of 1 keeps the pixel size valid.
    for (int pass = 0; pass < 3; ++pass) {
        dc.SetFont(font);
        int w = 0, h = 0;
        dc.GetTextExtent("Ag", &w, &h);
        if (h <= 0 || h == cell)
            break;
        requested = std::max(1, (requested * cell + h / 2) / h);
        font.SetPixelSize(wxSize(0, requested));
    }
    return font;
}

} // namespace

// ---- CBackstageCtrl ------------------------------------------------------------------

CBackstageCtrl::CBackstageCtrl(wxWindow* parent) : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style; it also stops the system from erasing
    // the background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    m_font.SetPixelSize(wxSize(0, 15));
    Bind(wxEVT_PAINT, &CBackstageCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CBackstageCtrl::OnSize, this);
    Bind(wxEVT_MOTION, &CBackstageCtrl::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CBackstageCtrl::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CBackstageCtrl::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CBackstageCtrl::OnLeftUp, this);
    // The char hook is offered to the focused window and then its parents before normal key
    // handling, so Escape also arrives here while a control inside a page has the focus. The
    // key-down handler sees keys only while the panel itself has the focus.
    Bind(wxEVT_CHAR_HOOK, &CBackstageCtrl::OnCharHook, this);
    Bind(wxEVT_KEY_DOWN, &CBackstageCtrl::OnKeyDown, this);
}

void CBackstageCtrl::AddCommand(int id, const std::wstring& caption, bool enabled)
{
    Entry e;
    e.kind = Entry::Kind::Command;
    e.id = id;
    e.caption = caption;
    e.enabled = enabled;
    m_entries.push_back(std::move(e));
    LayOutEntries();
}

void CBackstageCtrl::AddTab(int id, const std::wstring& caption, wxWindow* page, bool enabled)
{
    Entry e;
    e.kind = Entry::Kind::Tab;
    e.id = id;
    e.caption = caption;
    e.page = page;
    e.enabled = enabled;
    // A page starts hidden and is shown by SetActiveTab, so adding a tab does not change what is
    // on screen.
    if (page)
        page->Hide();
    m_entries.push_back(std::move(e));
    LayOutEntries();
}

void CBackstageCtrl::AddSeparator()
{
    Entry e;
    e.kind = Entry::Kind::Separator;
    m_entries.push_back(std::move(e));
    LayOutEntries();
}

// Separators are skipped because they keep the default id 0 and would otherwise match a lookup of
// 0. With duplicate ids the first entry wins. The result points into m_entries, so a later Add
// call can invalidate it; use it at once and do not store it.
CBackstageCtrl::Entry* CBackstageCtrl::Find(int id)
{
    for (Entry& e : m_entries)
        if (e.kind != Entry::Kind::Separator && e.id == id)
            return &e;
    return nullptr;
}

void CBackstageCtrl::SetEnabled(int id, bool enabled)
{
    if (Entry* e = Find(id); e && e->enabled != enabled) {
        e->enabled = enabled;
        Refresh(false);
    }
}

void CBackstageCtrl::SetManualUpdate(int id, bool manual)
{
    if (Entry* e = Find(id))
        e->manualUpdate = manual;
}

void CBackstageCtrl::SetCaption(int id, const std::wstring& caption)
{
    // Row sizes depend on the kind of entry and not on its text, so a new caption needs a repaint
    // but no new layout.
    if (Entry* e = Find(id); e && e->caption != caption) {
        e->caption = caption;
        Refresh(false);
    }
}

void CBackstageCtrl::SetDescription(int id, const std::wstring& description)
{
    // The description appears only in the tooltip, so nothing is repainted; the text is picked up
    // the next time UpdateToolTip runs.
    if (Entry* e = Find(id))
        e->description = description;
}

void CBackstageCtrl::SetDefaultTab(int id)
{
    // Every entry is rewritten, which keeps at most one id marked as default. An id that is not a
    // tab leaves the column without a default, and OnShown then keeps the current page.
    for (Entry& e : m_entries)
        e.isDefault = e.kind == Entry::Kind::Tab && e.id == id;
}

// Does not look at the enabled flag: RunEntry and OnShown check it before calling, so other code
// can open a disabled tab through this method.
bool CBackstageCtrl::SetActiveTab(int id)
{
    Entry* tab = Find(id);
    if (!tab || tab->kind != Entry::Kind::Tab)
        return false;
    m_activeTab = id;
    // Comparing addresses rather than ids shows the page of the found entry and hides all the
    // others in the same pass. Entries without a page are skipped.
    for (Entry& e : m_entries)
        if (e.page)
            e.page->Show(&e == tab);
    // Has to follow the Show calls, because LayOutPage sizes only pages whose shown flag is set.
    // The page thus has its final size before onTabActivate runs.
    LayOutPage();
    if (onTabActivate)
        onTabActivate(id, tab->page);
    Refresh(false);
    return true;
}

void CBackstageCtrl::OnShown()
{
    for (const Entry& e : m_entries)
        if (e.isDefault && e.enabled) {
            SetActiveTab(e.id);
            break;
        }
    // Without the focus on the panel, the arrow keys and Enter would not reach OnKeyDown.
    SetFocus();
}

// Asks the command target for the state of each entry through a CCmdUI and copies back what
// differs. Entries marked manualUpdate are passed over completely, so their caption is left alone
// as well as their enabled state. Changes are gathered into a single repaint, and a pass that
// finds none costs no painting.
void CBackstageCtrl::UpdateCommandStates(CCmdTarget& target)
{
    bool changed = false;
    for (Entry& e : m_entries) {
        if (e.kind == Entry::Kind::Separator || e.manualUpdate)
            continue;
        CCmdUI ui(UINT(e.id));
        ui.DoUpdate(&target, false);
        // The enabled state is taken over only if the update set it; otherwise the entry keeps the
        // state it has.
        if (ui.m_bEnableChanged && ui.m_enabled != e.enabled) {
            e.enabled = ui.m_enabled;
            changed = true;
        }
        if (ui.TextSet() && ui.Text() != e.caption) {
            e.caption = ui.Text();
            changed = true;
        }
    }
    if (changed)
        Refresh(false);
}

// Relies on m_rects running parallel to m_entries. An unknown id gives an empty rectangle.
wxRect CBackstageCtrl::EntryRect(int id) const
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].kind != Entry::Kind::Separator && m_entries[i].id == id)
            return m_rects[i];
    return {};
}

// Rebuilds every row rectangle from the top, keeping m_rects index for index in step with
// m_entries; each Add method must call it after its push_back, or painting would read past the end
// of m_rects. A command, a separator and a tab, in that order, start at y 16, 48 and 61, and the
// tab ends at 101.
void CBackstageCtrl::LayOutEntries()
{
    m_rects.clear();
    int y = 16;
    for (const Entry& e : m_entries) {
        const int h = e.kind == Entry::Kind::Separator ? 13 : (e.kind == Entry::Kind::Tab ? 40 : 32);
        m_rects.emplace_back(0, y, kColumnWidth, h);
        y += h;
    }
    Refresh(false);
}

void CBackstageCtrl::LayOutPage()
{
    const wxSize size = GetClientSize();
    // IsShown reports the page's own flag, not whether it is visible on screen, so the active page
    // is sized even while this panel is hidden. The width is clamped: a client width of 800 leaves
    // 648 for the page, and one of 100 leaves 0 rather than a negative size.
    for (Entry& e : m_entries)
        if (e.page && e.page->IsShown())
            e.page->SetSize(kColumnWidth, 0, std::max(size.x - kColumnWidth, 0), size.y);
}

void CBackstageCtrl::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // Only the page depends on the panel's size. The rows have fixed positions and sizes, so
    // LayOutEntries is not needed here.
    LayOutPage();
    Refresh(false);
}

void CBackstageCtrl::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kBackstageBlue));
    dc.DrawRectangle(0, 0, kColumnWidth, size.y);
    dc.SetFont(m_font);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        const wxRect& rc = m_rects[i];
        if (e.kind == Entry::Kind::Separator) {
            dc.SetPen(wxPen(kBackstageColumnHot));
            dc.DrawLine(rc.x + 16, rc.y + rc.height / 2, rc.GetRight() - 16, rc.y + rc.height / 2);
            continue;
        }
        // The active tab's colour takes precedence over the highlight, and a disabled entry gets
        // no highlight even when it is the hot one.
        if (e.kind == Entry::Kind::Tab && e.id == m_activeTab) {
            // The pen is reset because a separator drawn earlier in the loop leaves its own pen
            // selected, which would outline this rectangle.
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kBackstageColumnActive));
            dc.DrawRectangle(rc);
        } else if (int(i) == m_hot && e.enabled) {
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kBackstageColumnHot));
            dc.DrawRectangle(rc);
        }
        dc.SetTextForeground(e.enabled ? *wxWHITE : wxColour(140, 160, 195));
        // Texts from the string table keep their "&" marks only as mnemonics (DrawLabel
        // shows an "&" as it is).
        const wxString text = wxControl::RemoveMnemonics(wxString(e.caption));
        // The text starts 24 pixels in and stops 4 short of the right edge, which leaves 124 of
        // the column's 152 pixels.
        dc.DrawLabel(text, wxRect(rc.x + 24, rc.y, rc.width - 28, rc.height), wxALIGN_CENTRE_VERTICAL);
    }
}

// Returns an index into m_entries, or -1 over a separator or empty space. Disabled entries are
// returned too, so they still get a tooltip; callers that run something check the enabled flag
// through RunEntry.
int CBackstageCtrl::EntryAt(const wxPoint& pt) const
{
    for (size_t i = 0; i < m_rects.size(); ++i)
        if (m_rects[i].Contains(pt) && m_entries[i].kind != Entry::Kind::Separator)
            return int(i);
    return -1;
}

void CBackstageCtrl::OnMotion(wxMouseEvent& event)
{
    const int hot = EntryAt(event.GetPosition());
    // Motion events arrive in quick succession, so the tooltip and the repaint are touched only
    // when the pointer enters another entry.
    if (hot != m_hot) {
        m_hot = hot;
        UpdateToolTip();
        Refresh(false);
    }
}

void CBackstageCtrl::OnLeave(wxMouseEvent&)
{
    if (m_hot != -1) {
        m_hot = -1;
        UpdateToolTip();
        Refresh(false);
    }
}

// The hot entry's tooltip: its caption, then its description when that says more.
void CBackstageCtrl::UpdateToolTip()
{
    wxString tip;
    if (m_hot >= 0) {
        const Entry& e = m_entries[size_t(m_hot)];
        tip = wxControl::RemoveMnemonics(wxString(e.caption));
        // The comparison is made after the mnemonic marks are removed: a caption "&Save" with the
        // description "Save" gives a single line, not the same word twice.
        if (!e.description.empty() && wxString(e.description) != tip)
            tip += "\n" + wxString(e.description);
    }
    // An unchanged tip is not set again.
    if (tip.empty())
        UnsetToolTip();
    else if (GetToolTipText() != tip)
        SetToolTip(tip);
}

void CBackstageCtrl::OnLeftDown(wxMouseEvent& event)
{
    SetFocus();
    // The highlight is set from the press position, because OnLeftUp runs an entry only if it
    // matches m_hot and the keyboard may have moved m_hot elsewhere since the last mouse move.
    m_hot = EntryAt(event.GetPosition());
    Refresh(false);
}

void CBackstageCtrl::OnLeftUp(wxMouseEvent& event)
{
    // Only the highlighted enabled entry under the released button runs.
    const int index = EntryAt(event.GetPosition());
    if (index < 0 || index != m_hot)
        return;
    RunEntry(index);
}

void CBackstageCtrl::RunEntry(int index)
{
    const Entry& e = m_entries[size_t(index)];
    if (!e.enabled)
        return;
    if (e.kind == Entry::Kind::Tab) {
        SetActiveTab(e.id);
        return;
    }
    if (onCommand) {
        const int id = e.id;
        onCommand(id); // may destroy the backstage's frame: nothing runs after it
    }
}

void CBackstageCtrl::OnCharHook(wxKeyEvent& event)
{
    // A disabled panel lets Escape go on to other handlers. While enabled, the panel consumes the
    // key even when no onClose is set.
    if (event.GetKeyCode() == WXK_ESCAPE && IsEnabled()) {
        if (onClose)
            onClose();
        return;
    }
    event.Skip();
}

void CBackstageCtrl::OnKeyDown(wxKeyEvent& event)
{
    // The column: Up and Down move the highlight, Enter and Space run the entry.
    const int key = event.GetKeyCode();
    const int n = int(m_entries.size());
    if ((key == WXK_UP || key == WXK_DOWN) && n > 0) {
        int i = m_hot;
        // Steps over separators and disabled entries, wrapping at both ends. From no highlight
        // (-1), Down goes to (-1 + 1) % n = 0 and Up to n - 1. At most n steps are taken, so the
        // loop also ends when no entry qualifies.
        for (int step = 0; step < n; ++step) {
            i = key == WXK_DOWN ? (i + 1) % n : (i <= 0 ? n - 1 : i - 1);
            if (m_entries[size_t(i)].kind != Entry::Kind::Separator && m_entries[size_t(i)].enabled)
                break;
        }
        m_hot = i;
        Refresh(false);
        return;
    }
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE) && m_hot >= 0) {
        RunEntry(m_hot);
        return;
    }
    event.Skip();
}

// ---- list items ---------------------------------------------------------------------

int CBackstageListBoxItem::GetHeight() const
{
    switch (kind) {
    case kLarge: return 55;
    case kMedium: return 42;
    case kSmall: return 26;
    case kSeparator: return 13;
    default: return 0;
    }
}

// Returns a reference to the cached member, which is invalid when nothing could be loaded.
const wxBitmap& CBackstageListBoxItem::GetIcon()
{
    if (icon.IsOk() || iconLoaded)
        return icon;
    // Set before the load, so an id without a usable icon is looked up once and not again at every
    // repaint.
    iconLoaded = true;
    // The group's image nearest the default icon size, at that size.
    const wxIconBundle group = LoadIconBundle(id);
    wxIcon best;
    for (size_t i = 0; i < group.GetIconCount(); ++i) {
        const wxIcon candidate = group.GetIconByIndex(i);
        if (!candidate.IsOk())
            continue;
        // The strict comparison keeps the earlier image on a tie. Widths 16, 24 and 48 are 16, 8
        // and 16 away from 32, so the 24 pixel image is chosen and then scaled up.
        if (!best.IsOk() || std::abs(candidate.GetWidth() - 32) < std::abs(best.GetWidth() - 32))
            best = candidate;
    }
    if (!best.IsOk())
        return icon;
    wxBitmap bitmap;
    bitmap.CopyFromIcon(best);
    if (bitmap.GetWidth() != 32 || bitmap.GetHeight() != 32)
        bitmap = wxBitmap(bitmap.ConvertToImage().Rescale(32, 32, wxIMAGE_QUALITY_HIGH));
    icon = bitmap;
    return icon;
}

CBackstageListBox::CBackstageListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, const DialogItem&)
    : COwnerDrawListBox(parent, id, pos, size, wxBORDER_NONE)
{
    Init();
}

CBackstageListBox::CBackstageListBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : COwnerDrawListBox(parent, id, pos, size, wxBORDER_NONE)
{
    Init();
}

void CBackstageListBox::Init()
{
    // Without a system font both members stay invalid. DrawItem and OnPaintEmpty test for that and
    // then leave out their text.
    if (!wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).IsOk()) {
        LOG_SCOPE(Log::ERR, "CBackstageListBox::_InternalInitializeFonts", "Failed to retrieve the system font! Error: 0");
    } else {
        m_titleFont = BackstageFont(L"Segoe UI", 22);
        m_titleFont.SetWeight(wxFONTWEIGHT_MEDIUM);
        m_detailFont = BackstageFont(L"Segoe UI", 14);
        m_detailFont.SetWeight(wxFONTWEIGHT_MEDIUM);
        if (!m_titleFont.IsOk() || !m_detailFont.IsOk())
            LOG_SCOPE(Log::ERR, "CBackstageListBox::_InternalInitializeFonts", "Failed to create font(s)! Error: 0");
    }
    SetBackgroundColour(*wxWHITE);
    Bind(wxEVT_MOTION, &CBackstageListBox::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CBackstageListBox::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CBackstageListBox::OnLeftDown, this);
    Bind(wxEVT_LISTBOX, &CBackstageListBox::OnListBox, this);
    Bind(wxEVT_KEY_DOWN, &CBackstageListBox::OnListKeyDown, this);
    Bind(wxEVT_PAINT, &CBackstageListBox::OnPaintEmpty, this);
}

// The rows hold owning raw pointers that the base list knows only as numbers, so the items have to
// be freed here.
CBackstageListBox::~CBackstageListBox() { RemoveAllItems(); }

bool CBackstageListBox::AddItem(const CBackstageListBoxItem& item, int index)
{
    if (item.kind < CBackstageListBoxItem::kLarge || item.kind > CBackstageListBoxItem::kSeparator) {
        LOG_SCOPE(Log::ERR, "CBackstageListBox::AddItem", "Unknown BackstageListBoxItem type (" + std::to_string(item.kind) + ")");
        return false;
    }
    // The fields are copied one by one instead of copying the struct, so the new row starts with
    // hot false whatever the source had. A Small or Medium item does not take over a loaded icon;
    // GetIcon loads it by id on first drawing.
    auto copy = std::make_unique<CBackstageListBoxItem>();
    copy->kind = item.kind;
    if (item.kind != CBackstageListBoxItem::kSeparator) {
        copy->id = item.id;
        copy->text = item.text;
        copy->target = item.target;
        copy->data = item.data;
        copy->description = item.description;
        copy->image = item.image;
    }
    if (item.kind == CBackstageListBoxItem::kMedium)
        copy->detail = item.detail;
    if (item.kind == CBackstageListBoxItem::kLarge) {
        copy->icon = item.icon;
        copy->iconLoaded = item.iconLoaded;
    }
    // Any index is accepted for an empty list: index 5 becomes 0 here instead of failing.
    if (GetCount() == 0)
        index = 0;
    if (InsertString(index, copy->text, reinterpret_cast<uintptr_t>(copy.get())) == LB_ERR) {
        LOG_SCOPE(Log::ERR, "CBackstageListBox::AddItem",
                  "Failed to insert BackstageListBoxItem at (" + std::to_string(index) + "); error: 0");
        return false;
    }
    // Ownership passes to the row only after the insertion has succeeded; on the failure path
    // above, the unique_ptr frees the copy.
    copy.release();
    return true;
}

// The list keeps ownership of the returned item. Null is returned for an index out of range, which
// includes the -1 of an empty selection, and for a row whose data has been cleared.
CBackstageListBoxItem* CBackstageListBox::GetItem(int index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return static_cast<CBackstageListBoxItem*>(GetItemDataPtr(index));
}

bool CBackstageListBox::RemoveItem(int index)
{
    CBackstageListBoxItem* item = GetItem(index);
    if (!item)
        return false;
    // Cleared before the delete so that the row never refers to a freed item: if it is measured or
    // drawn before DeleteString has finished, GetItem gives null, the height is 0 and nothing is
    // painted.
    SetItemData(index, 0);
    delete item;
    return DeleteString(index) != LB_ERR;
}

void CBackstageListBox::RemoveAllItems()
{
    for (int i = 0; i < GetCount(); ++i) {
        delete GetItem(i);
        // The rows remain until ResetContent, so their data must not keep the freed pointers.
        SetItemData(i, 0);
    }
    ResetContent();
}

void CBackstageListBox::SetEmptyText(const std::wstring& text)
{
    m_emptyText = text;
    Refresh();
}

int CBackstageListBox::MeasureItem(int index) const
{
    const CBackstageListBoxItem* item = GetItem(index);
    return item ? item->GetHeight() : 0;
}

void CBackstageListBoxItem::GetColorsForDrawType(int type, wxColour& text, wxColour& background)
{
    switch (type) {
    case 0:
        background = *wxWHITE;
        break;
    case 1:
        background = kBackstageSelected;
        break;
    case 2:
        background = kBackstageHotItem;
        break;
    default:
        LOG_SCOPE(Log::ERR, "CBackstageListBoxItem::_GetColorsForDrawType",
                  "Unknown DrawType (" + std::to_string(type) + ")");
        return;
    }
    text = kBackstageListText;
}

void CBackstageListBox::DrawItem(wxDC& dc, const wxRect& rect, int index, unsigned state) const
{
    CBackstageListBoxItem* item = GetItem(index);
    if (!item)
        return;
    if (paintHook)
        paintHook(index);
    // Selection takes precedence over hover, and a separator is drawn as normal in either state.
    const int type = item->kind == CBackstageListBoxItem::kSeparator ? 0 : (state & ODS_SELECTED) ? 1 : item->hot ? 2 : 0;
    // Both colours are preset because GetColorsForDrawType leaves them untouched for a type it
    // does not know.
    wxColour text = kBackstageListText, background = *wxWHITE;
    CBackstageListBoxItem::GetColorsForDrawType(type, text, background);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(background));
    dc.DrawRectangle(rect);
    dc.SetTextForeground(text);
    if (item->kind == CBackstageListBoxItem::kSeparator) {
        dc.SetPen(wxPen(kBackstageRule));
        const int y = rect.y + rect.height / 2;
        dc.DrawLine(rect.x, y, rect.GetRight() + 1, y);
        return;
    }
    // The image at 32 by 32, else the item's icon at its size, at x + 8 and centred
    // vertically; no icon, no text.
    int iconWidth = 32;
    if (item->image.IsOk()) {
        DrawBundleIcon(dc, item->image, 32, rect.x + 8, rect.y + rect.height / 2 - 16);
    } else {
        const wxBitmap& icon = item->GetIcon();
        if (!icon.IsOk())
            return;
        iconWidth = icon.GetWidth();
        dc.DrawBitmap(icon, rect.x + 8, rect.y + (rect.height - icon.GetHeight()) / 2, true);
    }
    // The icon starts 8 pixels in, so the gap between icon and text is 8 for a Small item and 16
    // for the others. With a 32 pixel icon the text starts at 48 or 56, and a Large row 300 wide
    // has 244 left for it.
    const int left = rect.x + iconWidth + (item->kind == CBackstageListBoxItem::kSmall ? 16 : 24);
    const int width = std::max(rect.x + rect.width - left, 0);
    // Texts from cases and settings are plain text, cut with an ellipsis; a list without
    // its fonts draws no text.
    auto draw = [&dc, left, width](const wxFont& font, const std::wstring& text, int top, int height, int align) {
        if (!font.IsOk())
            return;
        dc.SetFont(font);
        const wxString shown = wxControl::Ellipsize(wxString(text), dc, wxELLIPSIZE_END, width);
        dc.DrawLabel(shown, wxRect(left, top, width, height), align);
    };
    const std::wstring& shownText = item->text; // plain text: file names keep their "&"
    if (item->kind == CBackstageListBoxItem::kMedium) {
        // The two lines meet at the middle of the row: the title sits on the bottom of the upper
        // half, the detail is centred in the lower half. A row of 42 gives each 21 pixels.
        draw(m_titleFont, shownText, rect.y, rect.height / 2, wxALIGN_BOTTOM);
        draw(m_detailFont, item->detail, rect.y + rect.height / 2, rect.height / 2, wxALIGN_CENTRE_VERTICAL);
    } else {
        draw(m_titleFont, shownText, rect.y, rect.height, wxALIGN_CENTRE_VERTICAL);
    }
}

int CBackstageListBox::HitTestItem(const wxPoint& pt) const
{
    // VirtualHitTest looks only at the vertical position, so the horizontal range is checked
    // separately.
    const int n = VirtualHitTest(pt.y);
    if (n == wxNOT_FOUND || pt.x < 0 || pt.x >= GetClientSize().x)
        return -1;
    return n;
}

// Passing -1 matches no row and so clears them all. Only rows that were hot are repainted, which
// keeps hovering cheap in long lists.
void CBackstageListBox::ClearHotExcept(int index)
{
    for (int i = 0; i < GetCount(); ++i) {
        CBackstageListBoxItem* item = GetItem(i);
        if (i == index || !item || item->kind == CBackstageListBoxItem::kSeparator || !item->hot)
            continue;
        item->hot = false;
        RefreshRow(size_t(i));
    }
}

void CBackstageListBox::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    const int index = HitTestItem(event.GetPosition());
    if (index < 0) {
        ClearHotExcept(-1);
        return;
    }
    CBackstageListBoxItem* item = GetItem(index);
    // If the item is already hot, an earlier move has cleared the others, so there is nothing to
    // do. Over a separator the last hot row keeps its highlight.
    if (!item || item->kind == CBackstageListBoxItem::kSeparator || item->hot)
        return;
    item->hot = true;
    RefreshRow(size_t(index));
    ClearHotExcept(index);
}

void CBackstageListBox::OnLeave(wxMouseEvent& event)
{
    event.Skip();
    ClearHotExcept(-1);
}

void CBackstageListBox::OnLeftDown(wxMouseEvent& event)
{
    // Marks the selection event that may follow as caused by a click, so OnListBox passes it on.
    m_keyMoving = false;
    // A click below the last entry changes nothing.
    if (HitTestItem(event.GetPosition()) < 0)
        return;
    event.Skip();
}

void CBackstageListBox::OnListKeyDown(wxKeyEvent& event)
{
    if (!m_chooseOnClickOrEnter) {
        event.Skip();
        return;
    }
    const int key = event.GetKeyCode();
    // Enter on a selected row notifies directly, since it does not change the selection and no
    // list event would follow from it.
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && GetCurSel() >= 0) {
        m_keyMoving = false;
        NotifySelChange();
        return;
    }
    // The list's own key handling moves the selection after this handler.
    m_keyMoving = true;
    event.Skip();
}

void CBackstageListBox::OnListBox(wxCommandEvent& event)
{
    event.Skip(false);
    // In this mode a selection moved by a key is not reported; the user confirms it with Enter or
    // a click.
    if (m_chooseOnClickOrEnter && m_keyMoving)
        return;
    NotifySelChange();
}

void CBackstageListBox::NotifySelChange()
{
    if (g_backstageNotifying || !onSelChange)
        return;
    // The local object resets the flag in its destructor, so it is cleared on every way out,
    // including an exception from onSelChange. A flag left set would silence all the lists in the
    // process.
    g_backstageNotifying = true;
    struct ClearBackstageFlag {
        ~ClearBackstageFlag() { g_backstageNotifying = false; }
    } clear;
    onSelChange();
}

void CBackstageListBox::OnPaintEmpty(wxPaintEvent& event)
{
    // With rows to show, or no text set, Skip hands the paint event on to the list's own painting.
    if (GetCount() > 0 || m_emptyText.empty()) {
        event.Skip();
        return;
    }
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (!m_detailFont.IsOk())
        return;
    dc.SetFont(m_detailFont);
    dc.SetTextForeground(kBackstageGrey);
    // Word-wrapped and centred horizontally from the top.
    std::vector<wxString> lines;
    wxString line;
    // Greedy wrapping: a word joins the line while the result fits the client width. The first
    // word of a line is taken without a width test, so a word wider than the list gets a line of
    // its own and is not broken. The '\0' turns off wxSplit's escape character, so backslashes in
    // the text are kept.
    for (const wxString& word : wxSplit(wxString(m_emptyText), ' ', '\0')) {
        const wxString trial = line.empty() ? word : line + " " + word;
        if (!line.empty() && dc.GetTextExtent(trial).x > size.x) {
            lines.push_back(line);
            line = word;
        } else {
            line = trial;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    int y = 0;
    for (const wxString& l : lines) {
        const wxSize ext = dc.GetTextExtent(l);
        dc.DrawText(l, (size.x - ext.x) / 2, y);
        y += ext.y;
    }
}

// ---- labels, line, button ------------------------------------------------------------

CBackstageLabelBase::CBackstageLabelBase(wxWindow* parent, int kind, const std::wstring& text, const wxPoint& pos)
    : wxWindow(parent, wxID_ANY, pos, wxDefaultSize), m_kind(kind), m_text(text)
{
    // Has to come before Measure, which computes the window size with this font.
    m_font = BackstageLabelFont(kind);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetSize(Measure());
    Bind(wxEVT_PAINT, &CBackstageLabelBase::OnPaint, this);
}

// The font is passed explicitly because it is held in m_font and never set on the window. An empty
// text counts as height 0 and gives a window of 1 by 16; other texts get the same 1 and 16 pixels
// of allowance.
wxSize CBackstageLabelBase::Measure() const
{
    int w = 0, h = 0;
    GetTextExtent(wxString(m_text.empty() ? L"" : m_text), &w, &h, nullptr, nullptr, &m_font);
    if (m_text.empty())
        h = 0;
    return wxSize(w + 1, h + 16);
}

void CBackstageLabelBase::SetText(const std::wstring& text)
{
    m_text = text;
    SetSize(Measure());
    Refresh();
}

void CBackstageLabelBase::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(m_font);
    dc.SetTextForeground(m_kind == 0 ? wxColour(78, 78, 78) : m_kind == 1 ? wxColour(43, 87, 154) : wxColour(5, 0, 0));
    dc.DrawText(wxString(m_text), 0, 0);
}

CBackstageVerticalLine::CBackstageVerticalLine(wxWindow* parent, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, wxID_ANY, pos, size)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CBackstageVerticalLine::OnPaint, this);
}

void CBackstageVerticalLine::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(wxPen(kBackstageRule));
    dc.DrawLine(size.x / 2, 0, size.x / 2, size.y);
}

COwnerDrawButton::COwnerDrawButton(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxWindow(parent, id, pos, size), m_commandId(id)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &COwnerDrawButton::OnPaint, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { m_hot = true, Refresh(false); });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { m_hot = false, m_down = false, Refresh(false); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
        m_down = true;
        // The capture makes sure the release arrives here even when the pointer has moved outside
        // the button.
        if (!HasCapture())
            CaptureMouse();
        Refresh(false);
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        if (HasCapture())
            ReleaseMouse();
        // A click needs a press that is still pending, a release inside the button and an enabled
        // window. A leave event clears m_down, so dragging out cancels the press even if the
        // pointer comes back.
        const bool click = m_down && GetClientRect().Contains(e.GetPosition()) && IsEnabled();
        m_down = false;
        Refresh(false);
        if (!click)
            return;
        wxCommandEvent ev(wxEVT_BUTTON, GetId());
        ev.SetEventObject(this);
        // A set onClick takes the place of the event; wxEVT_BUTTON is sent only without one. The
        // event carries the window id, which SetCommandId does not change.
        if (onClick)
            onClick();
        else
            ProcessWindowEvent(ev);
    });
    // Capture can be taken away without a button release, for example when another window opens,
    // so the pending press is dropped here.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_down = false; });
}

void COwnerDrawButton::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // The flags combine: a pressed button under the pointer gives 0x0001 | 0x0040 = 0x0041.
    // Without a drawItem callback the button is just a white area.
    unsigned state = 0;
    if (m_down)
        state |= ODS_SELECTED;
    if (!IsEnabled())
        state |= ODS_DISABLED;
    if (HasFocus())
        state |= ODS_FOCUS;
    if (m_hot)
        state |= ODS_HOTLIGHT;
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetFont(GetFont());
    if (drawItem)
        drawItem(dc, GetClientRect(), state);
}

} // namespace ui
