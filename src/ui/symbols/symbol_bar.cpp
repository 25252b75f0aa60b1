/*
 * Fills a pane with a stack of layer tabs, a search box and the active symbol dialog, and keeps
 * the three in step with the current drawing. Tabs are made from the drawing's layer names in
 * their order, so a tab's index is also the index of its layer, and a change of tab is turned back
 * into a name by that index. A click or arrow key sends a message to the bar, which stores the
 * layer, tells the main window and lays itself out again. Search text is stored first and the
 * dialog is then told to fetch it. Two flags, one for populating and one for handling a change,
 * keep these paths from re-entering each other.
 */
#include "ui/symbols/symbol_bar.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "core/diagram_util.h"
#include "core/layer_names.h"
#include "core/log.h"
#include "core/res_string.h"
#include "drawing/drawing.h"
#include "symbols/symbol_mgr.h"
#include "ui/base/search_edit.h"
#include "ui/base/small_controls.h"
#include "ui/frame/frame_common.h"
#include "ui/symbols/symbol_dialog.h"
#include "ui/symbols/symbol_tree_ctrl.h"

namespace ui {

namespace {
constexpr const char* kBarScope = "CSymbolBar::PopulateLayerTab";
constexpr int kStrSearchCue = 8887;

void LogBar(const std::wstring& text)
{
    if (Log::IsEnabled(Log::ERR))
        Log::Write(Log::ERR, kBarScope, __FILE__, __LINE__, text);
}

// Leaves a window alone when its rectangle is unchanged, which spares repaints as layout runs
// often. Otherwise it is invalidated both before and after the move.
void PlaceWindow(wxWindow* w, const wxRect& r)
{
    if (w && w->GetRect() != r) {
        w->Refresh();
        w->SetSize(r);
        w->Refresh();
    }
}
} // namespace

// ---- the layer tab -------------------------------------------------------------------

CSymbolBarTab::CSymbolBarTab(wxWindow* parent, int id)
    : wxControl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxWANTS_CHARS)
{
    // wxAutoBufferedPaintDC in OnPaint needs this background style; it also stops the separate
    // erase that would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSymbolBarTab::OnPaint, this);
    Bind(wxEVT_MOTION, &CSymbolBarTab::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &CSymbolBarTab::OnLeave, this);
    Bind(wxEVT_LEFT_DOWN, &CSymbolBarTab::OnDown, this);
    // The arrow keys reach this handler because the control is made with wxWANTS_CHARS; without it
    // they could be taken for moving between controls.
    Bind(wxEVT_KEY_DOWN, &CSymbolBarTab::OnKey, this);
}

// Cuts the strip into 26-pixel images. A strip 240 pixels wide gives nine, and the last 6 pixels
// are dropped. The old images go first, so an invalid bitmap leaves the tabs with labels only.
void CSymbolBarTab::LoadImageStrip(const wxBitmap& strip)
{
    m_images.clear();
    if (!strip.IsOk())
        return;
    wxImage all = strip.ConvertToImage();
    // The mask must be set before cutting, because each sub-image takes it over from the whole.
    all.SetMaskColour(255, 0, 255);
    // The height is limited to the strip's own, since a sub-image must lie inside its source.
    for (int x = 0; x + kImageWidth <= all.GetWidth(); x += kImageWidth)
        m_images.emplace_back(all.GetSubImage(wxRect(x, 0, kImageWidth, std::min(kImageHeight, all.GetHeight()))));
}

int CSymbolBarTab::AddTab(const std::wstring& label, int image)
{
    m_tabs.push_back(Tab{label, image});
    Refresh();
    return int(m_tabs.size()) - 1;
}

// Both indices are reset with the tabs, as they would otherwise point at tabs that are gone.
// Nothing is reported to onActiveTabChanged.
void CSymbolBarTab::RemoveAllTabs()
{
    m_tabs.clear();
    m_active = -1;
    m_highlighted = -1;
    Refresh();
}

// An index of -1 is accepted and means no active tab; anything else out of range is ignored. The
// new index is stored before the callback runs, because the bar's handler reads it back with
// GetActiveTab.
void CSymbolBarTab::SetActiveTab(int index, bool notify)
{
    if (index < -1 || index >= GetTabCount())
        return;
    m_active = index;
    Refresh();
    if (notify && onActiveTabChanged)
        onActiveTabChanged();
}

std::wstring CSymbolBarTab::GetTabLabel(int index) const
{
    return index >= 0 && index < GetTabCount() ? m_tabs[size_t(index)].label : std::wstring();
}

int CSymbolBarTab::GetTabImage(int index) const
{
    return index >= 0 && index < GetTabCount() ? m_tabs[size_t(index)].image : -1;
}

// Tabs are 23 + 2 * 4 = 31 pixels high and as wide as the control, so tab 2 starts at y = 62.
// Drawing and hit testing both use this rectangle.
wxRect CSymbolBarTab::GetTabRect(int index) const
{
    if (index < 0 || index >= GetTabCount())
        return wxRect();
    return wxRect(0, index * GetTabHeight(), GetClientSize().x, GetTabHeight());
}

int CSymbolBarTab::HitTest(const wxPoint& client) const
{
    for (int i = 0; i < GetTabCount(); ++i)
        if (GetTabRect(i).Contains(client))
            return i;
    return -1;
}

void CSymbolBarTab::DrawTab(wxDC& dc, int i)
{
    const wxRect r = GetTabRect(i);
    if (r.IsEmpty())
        return;
    wxColour fill(*wxWHITE), frame(*wxWHITE);
    // The active colours win when the mouse is over the active tab.
    if (i == m_active) {
        fill = wxColour(133, 178, 239);
        frame = wxColour(44, 128, 243);
    } else if (i == m_highlighted) {
        fill = wxColour(213, 225, 242);
        frame = wxColour(102, 167, 232);
    }
    dc.SetPen(wxPen(frame, 1));
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(r);
    const Tab& tab = m_tabs[size_t(i)];
    // Room for the image is kept once a strip is loaded, even if this tab's index has no picture
    // in it, so the labels stay in line.
    const int w = tab.image >= 0 && !m_images.empty() ? kImageWidth : 0;
    if (r.width >= w + 4 && tab.image >= 0 && tab.image < int(m_images.size()))
        dc.DrawBitmap(m_images[size_t(tab.image)], r.x + 4, r.y + (r.height - m_images[size_t(tab.image)].GetHeight()) / 2,
                      true);
    dc.SetTextForeground(*wxBLACK);
    dc.SetFont(GetFont());
    wxRect text = r;
    // With an image the label starts 26 + 6 = 32 pixels in; a tab 200 pixels wide then leaves 168
    // for the text, and a narrow one leaves 0 rather than a negative width.
    text.x += w + 6;
    text.width = std::max(0, text.width - w - 6);
    const wxString label = wxControl::Ellipsize(wxString(tab.label), dc, wxELLIPSIZE_END, text.width);
    const int align = m_align == 0 ? wxALIGN_LEFT : m_align == 2 ? wxALIGN_RIGHT : wxALIGN_CENTER_HORIZONTAL;
    dc.DrawLabel(label, text, align | wxALIGN_CENTER_VERTICAL);
}

void CSymbolBarTab::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    for (int i = 0; i < GetTabCount(); ++i)
        DrawTab(dc, i);
}

void CSymbolBarTab::OnMotion(wxMouseEvent& e)
{
    const int hit = HitTest(e.GetPosition());
    // Repaints only when the mouse crosses into another tab, not on each movement.
    if (hit != m_highlighted) {
        m_highlighted = hit;
        Refresh();
    }
}

void CSymbolBarTab::OnLeave(wxMouseEvent&)
{
    if (m_highlighted != -1) {
        m_highlighted = -1;
        Refresh();
    }
}

void CSymbolBarTab::OnDown(wxMouseEvent& e)
{
    // Taking the focus lets the arrow keys work after a click. A click on the tab that is already
    // active reports nothing.
    SetFocus();
    const int hit = HitTest(e.GetPosition());
    if (hit >= 0 && hit != m_active)
        SetActiveTab(hit, true);
}

void CSymbolBarTab::OnKey(wxKeyEvent& e)
{
    // With no active tab (-1) the down key chooses tab 0. At either end the key is passed on
    // instead of wrapping round.
    if (e.GetKeyCode() == WXK_DOWN && m_active + 1 < GetTabCount())
        SetActiveTab(m_active + 1, true);
    else if (e.GetKeyCode() == WXK_UP && m_active > 0)
        SetActiveTab(m_active - 1, true);
    else
        e.Skip();
}

// ---- the bar ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSymbolBar, CMsgTarget)
    ON_MESSAGE(SymbolMsg::kReselectTab, OnReselectTab)
    ON_MESSAGE(CSymbolBar::kMsgChangeActiveTab, OnChangeActiveTab)
    ON_MESSAGE(SymbolMsg::kPopulateLayerTab, OnPopulateLayerTab)
END_MESSAGE_MAP()

CSymbolBar::CSymbolBar() : CUiPanel(kTemplateId) {}

bool CSymbolBar::Create(wxWindow* parent)
{
    if (!CreateFromTemplate(parent)) {
        if (Log::IsEnabled(Log::ERR))
            Log::Write(Log::ERR, "CFrameCommon::OnCreateClient", __FILE__, __LINE__, L"Failed to create CSymbolBar!");
        return false;
    }
    return true;
}

bool CSymbolBar::OnInitDialog()
{
    // Child ids are window ids, not commands: the frame's update pass must not enable or
    // disable the bar's windows by them.
    Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    m_tab = new CSymbolBarTab(this, WindowId(kTabId));
    m_tab->SetName("layerTab");
    m_tab->LoadImageStrip(LoadPatternBitmap(kTabBitmap));
    // Sent, not posted: the layer change has been handled by the time SetActiveTab returns.
    m_tab->onActiveTabChanged = [this] { SendMsg(this, kMsgChangeActiveTab, 0, 0); };
    m_search = new Ribbon::SearchEdit(this, WindowId(kSearchId), wxDefaultPosition, wxSize(0, 0));
    m_search->SetName("SymbolSearch");
    m_search->SetSearchCallback([this](const std::wstring& text) { OnSearchText(text); });
    m_search->SetCueText(LoadResString(kStrSearchCue));
    m_search->LoadIcons(3061, 3062, 3059, 3060);
    // Stays hidden until RecalcLayout finds that the layer is "Symbols".
    m_search->Hide();
    Bind(wxEVT_PAINT, &CSymbolBar::OnPaintBar, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        const wxSize s = e.GetSize();
        if (s.x > 0 && s.y > 0)
            RecalcLayout();
        e.Skip();
    });
    return true;
}

int CSymbolBar::LayerImageIndex(const std::wstring& name)
{
    const int at = FindStandardLayerName(name, 1, 8);
    return at > 0 ? at : 0;
}

CMsgTarget* CSymbolBar::MainWindow() const
{
    // Gives null when the top-level window is not a message target, so callers test the result.
    return dynamic_cast<CMsgTarget*>(wxGetTopLevelParent(const_cast<CSymbolBar*>(this)));
}

kDrawing* CSymbolBar::ActiveDrawing() const
{
    CMsgTarget* main = MainWindow();
    // The main window answers with the drawing's pointer as the message result. It is asked for on
    // each use and not kept, since the shown drawing can change.
    return main ? reinterpret_cast<kDrawing*>(SendMsg(main, FrameMsg::LegacyScene, 0, 0)) : nullptr;
}

wxWindow* CSymbolBar::CreateSymbolDialog(kDrawingEditWnd& edit, int sceneType, const std::wstring& layer)
{
    // The bar becomes the dialog's parent window. If creation fails, the object is deleted here
    // and the caller gets null.
    auto* dialog = new CSymbolDialog(this, &edit, sceneType, layer);
    if (!dialog->Create()) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

void CSymbolBar::PrepareLayer(int sceneType, const std::wstring& layer)
{
    CSymbolMgr* mgr = GetSymbolWindowServices().mgr;
    if (!mgr)
        return;
    // The view filters by the scene's kind name and the layer's own name; the symbol
    // dialog sets the localized labels when it is made.
    mgr->SetDiagram(DiagramUtil::GetSymbolKindName(sceneType));
    mgr->SetLayer(layer);
}

void CSymbolBar::SetActiveDialog(wxWindow* dialog)
{
    // Held as a weak reference, which turns null when the dialog is destroyed. The layout is not
    // redone here.
    m_dialog = dialog;
    m_attached = true;
}

void CSymbolBar::SetLayer(const std::wstring& name)
{
    // The plain name is what the code compares, as with "Symbols"; the localized label is only for
    // matching and showing tabs.
    m_layerName = name;
    m_layerLabel = LoadLocalizedString(L"LayerLabel", name, name);
}

void CSymbolBar::ShowSearchBox(bool show)
{
    if (m_search)
        m_search->Show(show);
    RecalcLayout();
}

void CSymbolBar::ClearSearch()
{
    if (m_search && m_search->Edit())
        m_search->Edit()->SetValue(wxString());
}

// Stacks the parts from the top. Three tabs give h = 93 and y = 95; the search box then sits at 98
// and moves y to 120; the dialog starts at 123 and takes the rest, 477 pixels of a 600-pixel bar.
// On other layers the dialog starts at 98. The layer name alone decides here whether the search
// box shows.
void CSymbolBar::RecalcLayout()
{
    const wxSize c = GetClientSize();
    int y = 1;
    if (m_tab) {
        const int h = m_tab->GetTabCount() * m_tab->GetTabHeight();
        y = h + 2;
        PlaceWindow(m_tab, wxRect(0, 1, c.x, h + 1));
        m_tab->Show();
    }
    if (m_search) {
        if (m_layerName == L"Symbols") {
            PlaceWindow(m_search, wxRect(3, y + 3, std::max(0, c.x - 2 - 3), 22));
            m_search->Show();
            y += 25;
        } else {
            m_search->Hide();
        }
    }
    if (wxWindow* dialog = m_dialog.get()) {
        PlaceWindow(dialog, wxRect(1, y + 3, std::max(0, c.x - 1), std::max(0, c.y - y - 3)));
        dialog->Show();
    }
    Refresh();
}

void CSymbolBar::PopulateLayerTab()
{
    CMsgTarget* main = MainWindow();
    if (!main) {
        LogBar(L"Application main window pointer is null.");
        return;
    }
    // The broadcast below can lead back here, so a nested call skips the rebuild and sends only
    // the closing broadcast, whose last value is 1 instead of 0.
    if (!m_populating) {
        m_populating = true;
        SendToDescendants(main, FrameMsg::LayerTabRebuild, 0, 0, true);
        if (kDrawing* drawing = ActiveDrawing()) {
            Freeze();
            m_tab->RemoveAllTabs();
            std::vector<std::wstring> names;
            // This order fixes the tab indices that OnChangeActiveTab later looks up in a fresh
            // list of names.
            drawing->GetLayerNames(names);
            for (const std::wstring& name : names)
                m_tab->AddTab(LoadLocalizedString(L"LayerLabel", name, name), LayerImageIndex(name));
            Thaw();
            RecalcLayout();
            if (m_tab->GetTabCount() > 0) {
                // The open dialog decides which tab is active, found by its localized label; if no
                // tab matches, the first is taken.
                if (auto* dialog = dynamic_cast<CSymbolDialog*>(m_dialog.get())) {
                    m_layerName = dialog->GetLayerName();
                    m_layerLabel = LoadLocalizedString(L"LayerLabel", m_layerName, m_layerName);
                    int active = 0;
                    for (int i = 0; i < m_tab->GetTabCount(); ++i)
                        if (m_tab->GetTabLabel(i) == m_layerLabel) {
                            active = i;
                            break;
                        }
                    m_tab->SetActiveTab(active);
                    // Posted because OnChangeActiveTab ignores messages while m_populating is set;
                    // by the time this one arrives the flag is cleared.
                    PostMsg(GetSafeHandle(), kMsgChangeActiveTab, 0, 0);
                }
                m_tab->SetFocus();
                m_tab->SetTextAlign(0);
            } else {
                LogBar(L"Error populating symbol layer tab - No layers returned from drawing");
            }
        }
        m_populating = false;
    }
    SendToDescendants(main, FrameMsg::LayerTabRebuild, 0, 1, true);
}

LRESULT CSymbolBar::OnChangeActiveTab(WPARAM, LPARAM)
{
    // A change that arrives while another is being handled, or during a rebuild, is dropped.
    if (m_handling || m_populating)
        return 0;
    m_handling = true;
    if (m_tab) {
        // The layer is stored before the main window hears of the change, so its handlers can
        // already ask the bar for the new name. The size test covers a drawing that has fewer
        // layers than there are tabs.
        const int index = m_tab->GetActiveTab();
        if (index >= 0)
            if (kDrawing* drawing = ActiveDrawing()) {
                std::vector<std::wstring> names;
                drawing->GetLayerNames(names);
                if (size_t(index) < names.size())
                    SetLayer(names[size_t(index)]);
            }
        if (CMsgTarget* main = MainWindow())
            SendMsg(main, FrameMsg::LayerTabChanged, 0, LPARAM(index));
    }
    // The search box depends on the layer name, so the layout follows the change.
    RecalcLayout();
    m_handling = false;
    return 0;
}

LRESULT CSymbolBar::OnReselectTab(WPARAM, LPARAM) { return SendMsg(this, kMsgChangeActiveTab, 0, 0); }

LRESULT CSymbolBar::OnPopulateLayerTab(WPARAM, LPARAM)
{
    PopulateLayerTab();
    return 0;
}

void CSymbolBar::OnSearchText(const std::wstring& text)
{
    // Stored before the message is posted, as the dialog reads it back with GetSearchText. After
    // quick typing, each posted message finds the newest text.
    m_searchText = text;
    if (auto* dialog = dynamic_cast<CMsgTarget*>(m_dialog.get()))
        PostMsg(dialog->GetSafeHandle(), SymbolMsg::kSearchTextChanged);
}

void CSymbolBar::OnPaintBar(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    // Until a diagram view uses the bar it keeps the plain dialog background.
    dc.SetBackground(m_attached ? *wxWHITE_BRUSH : wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    if (!m_attached || !m_tab || (m_search && m_search->IsShown()))
        return;
    // Without a search box a line parts the tabs from the dialog. With three tabs the strip is 94
    // pixels high, so the line falls at 97, just above the dialog at 98.
    dc.SetPen(wxPen(wxColour(160, 160, 164), 1));
    const int y = m_tab->GetClientSize().y + 3;
    dc.DrawLine(1, y, GetClientSize().x - 1, y);
}

} // namespace ui
