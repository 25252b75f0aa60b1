/*
 * Shows a layer's symbols as a tree of groups above a list of icons, and passes the chosen symbol
 * to the drawing by drag or double-click. Tree events only set flags and post a message;
 * ProcessSelection then reads the flags and decides what to expand, collapse and list. The item
 * map ties tree items to paths and belongs to one tree, so the two are rebuilt or replaced
 * together. A search builds a second, hidden tree and list in slices between events and swaps them
 * in only when complete. The next label number lives in the drawing, and the edit field follows
 * it.
 */
#include "ui/symbols/symbol_dialog.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include "core/diagram_util.h"
#include "core/display_metrics.h"
#include "core/file_util.h"
#include "core/log.h"
#include "core/res_string.h"
#include "core/text_util.h"
#include "drawing/drawing.h"
#include "drawing/layer.h"
#include "symbols/symbol_commands.h"
#include "symbols/symbol_config.h"
#include "symbols/symbol_context.h"
#include "symbols/symbol_mgr.h"
#include "ui/base/controls.h"
#include "ui/base/drag_session.h"
#include "ui/base/task_dialog.h"
#include "ui/symbols/symbol_bar.h"
#include "ui/symbols/symbol_list_ctrl.h"
#include "ui/symbols/symbol_tree_ctrl.h"
#include "ui/views/drawing_edit_wnd.h"

namespace ui {

namespace {

constexpr int kStrFavorites = 8881, kStrMyFavorites = 8896, kStrSearchResults = 8902, kStrNextLabel = 8888,
              kStrLabelNotNumeric = 8889, kStrAddFavorite = 8890, kStrRemoveFavorite = 8891;
constexpr uint32_t kSymbolBoxIconError = 0x10;  // an OK box with the error icon
constexpr const char* kDialogScope = "CSymbolDialog";
constexpr int kCmdSelectionPointer = 33001;

SymbolWindowServices& SymbolServicesSlot()
{
    // One slot for the program. A dialog copies the manager pointer from it in its constructor, so
    // the services must be set before a dialog is made.
    static SymbolWindowServices services;
    return services;
}

// Logs under the scope "CSymbolDialog::<operation>".
void LogDialog(int level, const char* operation, const std::wstring& text)
{
    if (Log::IsEnabled(level))
        Log::Write(level, std::string(kDialogScope) + "::" + operation, __FILE__, __LINE__, text);
}

SymbolTreeTexts TreeTexts() { return SymbolTreeTexts{LoadResString(kStrFavorites), LoadResString(kStrMyFavorites)}; }

// Splits a tree path and drops empty parts, so "Vehicles\Cars\" gives two. The number of parts
// tells a top-level group (one) from what lies below it.
std::vector<std::wstring> PathParts(const std::wstring& path)
{
    std::vector<std::wstring> parts;
    GlobalUtil::Tokenize(path, parts, L"\\");
    parts.erase(std::remove(parts.begin(), parts.end(), std::wstring()), parts.end());
    return parts;
}

// Decimal parsing as atoi does: blanks, a sign, then the leading digits; a number out of
// the int range gives its nearer end.
int ParseLeadingNumber(const std::wstring& text)
{
    // "12abc" gives 12 and "3000000000" gives 2147483647. Text without leading digits gives 0,
    // which callers must tell apart from a real zero.
    const long long n = std::wcstoll(text.c_str(), nullptr, 10);
    return int(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

} // namespace

void SetSymbolWindowServices(const SymbolWindowServices& services) { SymbolServicesSlot() = services; }
const SymbolWindowServices& GetSymbolWindowServices() { return SymbolServicesSlot(); }

BEGIN_MESSAGE_MAP(CSymbolDialog, CMsgTarget)
    ON_MESSAGE(SymbolMsg::kFirstRoot, OnFirstRoot)
    ON_MESSAGE(SymbolMsg::kStructuresGroup, OnStructuresGroup)
    ON_MESSAGE(SymbolMsg::kSuppressSelChange, OnSuppressSelChange)
    ON_MESSAGE(SymbolMsg::kShowLabelRow, OnShowLabelRow)
    ON_MESSAGE(SymbolMsg::kKeyWaiting, OnKeyWaiting)
    ON_MESSAGE(SymbolMsg::kTreeRightClick, OnTreeRightClick)
    ON_MESSAGE(SymbolMsg::kProcessSelection, OnProcessSelection)
    ON_MESSAGE(SymbolMsg::kSearchTextChanged, OnSearchTextChanged)
    ON_MESSAGE(SymbolMsg::kRefresh, OnRefresh)
    ON_MESSAGE(SymbolMsg::kShowHide, OnShowHide)
    ON_COMMAND(kCmdAddFavorite, OnAddFavorite)
    ON_COMMAND(kCmdRemoveFavorite, OnRemoveFavorite)
END_MESSAGE_MAP()

CSymbolDialog::CSymbolDialog(wxWindow* bar, kDrawingEditWnd* drawingWnd, int sceneType, std::wstring layer)
    : CUiPanel(kTemplateId), m_pParent(bar), m_pDrawingWnd(drawingWnd), m_strLayer(std::move(layer)),
      m_nSceneType(sceneType), m_mgr(GetSymbolWindowServices().mgr)
{
    // The weak reference tells DrawingWnd whether the raw pointer may still be used.
    if (drawingWnd)
        m_drawingWndAlive = static_cast<wxWindow*>(drawingWnd);
    // wxWidgets windows are to be ended with Destroy, not delete, hence the deleters here and in
    // OnSearchTextChanged.
    m_pTree = TreePtr(new CSymbolTreeCtrl(m_mgr), [](CSymbolTreeCtrl* t) { t->Destroy(); });
    m_pList = ListPtr(new CSymbolListCtrl(m_mgr), [](CSymbolListCtrl* l) { l->Destroy(); });
    m_pItemMap = std::make_shared<SymbolItemMap>();
    // An empty catalogue is logged, but the dialog is still made and works with an empty tree.
    if (!m_mgr || m_mgr->m_dictionary.GetCatalog().empty())
        LogDialog(Log::MBX, "CSymbolDialog", L"SymbolMgr - Initialization failure");
    m_strLayerLabel = LoadLocalizedString(L"LayerLabel", m_strLayer, m_strLayer);
    if (m_mgr && m_mgr->GetContext())
        m_pConfig = m_mgr->GetContext()->GetSymbolConfig();
}

CSymbolDialog::~CSymbolDialog()
{
    // A running build works on the half-made search tree and map, so it is stopped before anything
    // else goes.
    CancelSearch();
    // The controls go before the window's other children.
    m_pTree.reset();
    m_pList.reset();
}

// The window is hidden before and after creation and stays so until the bar's layout or a
// kShowHide message shows it. On failure the caller still owns the object.
bool CSymbolDialog::Create()
{
    Hide();
    if (!m_pParent || !CreateFromTemplate(m_pParent)) {
        LogDialog(Log::FTL, "CSymbolDialog", L"Unable to create Symbol Dialog for: " + m_strLayer);
        return false;
    }
    Hide();
    return true;
}

void CSymbolDialog::DeclareControls(ControlBinder& binder)
{
    // The template's tree and list stay as hidden placeholders; the dialog makes its own.
    for (int id : {kTreeId, kListId})
        binder.Bind(id, [](wxWindow* p, int wxId, const wxPoint& pos, const wxSize& size, const DialogItem&) -> wxWindow* {
            // The placeholder takes no template id, because the real tree and list are created
            // with kTreeId and kListId.
            auto* placeholder = new wxWindow(p, wxID_ANY, pos, size);
            (void)wxId;
            placeholder->Hide();
            return placeholder;
        });
}

bool CSymbolDialog::OnInitDialog()
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxWHITE);
    // The dialog's own font, for the list: light, one pixel under 8 points as a character
    // height. Kept from the children, which take the regular interface font.
    const wxFont regular = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    // Adding 36 before dividing by 72 rounds to the nearest pixel. At 96 dpi this is 804 / 72 =
    // 11, less 1 = 10; at 120 dpi it is 13 - 1 = 12.
    const int pixels = (8 * GetDisplayLogPixelsY() + 36) / 72 - 1;
    // Saved before the dialog's font changes: the tree uses this one, while CreateControls gives
    // the list the dialog's new font.
    m_treeFont = GetFont();
    SetOwnFont(wxFont(wxFontInfo(wxSize(0, std::max(1, pixels))).FaceName(regular.GetFaceName()).Light()));
    CreateControls(m_pTree, m_pList, false, true);
    WireControls();
    m_label = GetDlgItem(kLabelId);
    m_editNumber = GetDlgItem<wxTextCtrl>(kNumberId);
    m_spinNumber = GetDlgItem<CUpDownCtrl>(kSpinId);
    for (wxWindow* w : {m_label, static_cast<wxWindow*>(m_editNumber)})
        if (w)
            w->SetFont(regular);
    if (m_label)
        m_label->SetLabel(wxString(LoadResString(kStrNextLabel)));
    if (m_editNumber)
        m_editNumber->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnNumberChanged(); });
    if (m_spinNumber) {
        // The template sets no range, so the control keeps its own, from 100 down to 0:
        // the up arrow steps by -1 and counts the number up.
        m_spinNumber->SetRange32(100, 0);
        m_spinNumber->onDelta = [this](int32_t, int32_t delta) { return OnSpinDelta(delta); };
    }
    // Zero comes back only when there is no drawing; the field then starts at 1 and nothing is
    // stored.
    int n = GetNextLabelNumber();
    if (n == 0)
        n = 1;
    if (kDrawing* d = Drawing()) {
        d->SetProperty(kPropNextLabel, std::to_wstring(n));
        m_nLastLabelNumber = n;
    }
    if (m_editNumber) {
        // ChangeValue sends no text event, and the flag also makes OnNumberChanged ignore any
        // change made by the code.
        m_settingNumber = true;
        m_editNumber->ChangeValue(wxString(std::to_wstring(n)));
        m_settingNumber = false;
    }
    Bind(wxEVT_PAINT, &CSymbolDialog::OnPaintDialog, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        LayoutControls();
        e.Skip();
    });
    UpdateSymbolTree();
    m_pTree->SetCurrentItem(m_pTree->Model().GetRootItem());
    DisplaySelectedItem();
    // Set only when the tree is filled. Until then LayoutControls and OnSearchTextChanged return
    // at once, so early size events do no harm to half-made controls.
    m_bInitialised = true;
    LayoutControls();
    return true;
}

// Makes either the first pair of controls or a search pair. The search style adds expand buttons
// and keeps one branch open at a time.
void CSymbolDialog::CreateControls(TreePtr& tree, ListPtr& list, bool searchStyle, bool visible)
{
    const long style = searchStyle ? (CSymbolTreeCtrl::kHasButtons | CSymbolTreeCtrl::kSingleExpand) : 0;
    tree->SetTexts(TreeTexts());
    tree->Create(this, kTreeId, style, visible);
    if (m_treeFont.IsOk())
        tree->SetFont(m_treeFont);
    list->Create(this, kListId, visible);
    list->SetFont(GetFont());
}

// Connects whichever pair is current, so it must run again after FinishSearch swaps in new
// controls, which have no callbacks yet.
void CSymbolDialog::WireControls()
{
    CSymbolTreeCtrl* tree = m_pTree.get();
    CSymbolListCtrl* list = m_pList.get();
    // If a click is already pending, its posted message will deal with the new selection too, so
    // one click does not process it twice.
    tree->onSelChanged = [this] {
        if (m_bSuppressSelChange)
            return;
        m_bSelPending = true;
        if (!m_bClickPending)
            PostMsg(GetSafeHandle(), SymbolMsg::kProcessSelection);
    };
    // Posted rather than run here, so that the tree has finished its own handling of the click and
    // the selection flag is set before ProcessSelection looks.
    tree->onClick = [this] {
        EndDrawingTool();
        m_bClickPending = true;
        m_bClickRefresh = true;
        PostMsg(GetSafeHandle(), SymbolMsg::kProcessSelection);
    };
    list->onClick = [this] { EndDrawingTool(); };
    list->onBeginDrag = [this] { OnListSymbolDrag(); };
    list->onDblClk = [this] { OnLButtonDblClkList(); };
    list->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) { OnListContextMenu(); });
}

kDrawingEditWnd* CSymbolDialog::DrawingWnd() const { return m_drawingWndAlive ? m_pDrawingWnd : nullptr; }

kDrawing* CSymbolDialog::Drawing() const { return DrawingWnd() ? DrawingWnd()->GetDrawing() : nullptr; }

std::wstring CSymbolDialog::TreePathOf(SymbolTreeItem item) const
{
    auto it = m_pItemMap->find(item);
    return it == m_pItemMap->end() ? std::wstring() : it->second.first;
}

// Selects without setting off onSelChanged. The flag goes back to its former value, not to false,
// so nested calls and a suppression asked for by message both survive.
void CSymbolDialog::SelectQuietly(CSymbolTreeCtrl& tree, SymbolTreeItem item)
{
    const bool was = m_bSuppressSelChange;
    m_bSuppressSelChange = true;
    tree.SelectItem(item);
    m_bSuppressSelChange = was;
}

// ---- builds ---------------------------------------------------------------------------

void CSymbolDialog::PrepareFilter()
{
    if (!m_mgr)
        return;
    // Without a drawing the manager keeps the filter it had.
    if (kDrawing* d = Drawing()) {
        const int type = int(std::wcstol(d->GetProperty(82).c_str(), nullptr, 10));
        const std::wstring kind = DiagramUtil::GetSymbolKindName(type);
        const std::wstring label = LoadLocalizedString(L"LayerLabel", kind, kind);
        m_mgr->SetDiagram(label);
        m_mgr->SetLayer(m_strLayerLabel);
    }
}

// Passes true for reset, so it has to run before a browse build that adds to the same map.
int CSymbolDialog::PopulateFavorites(CSymbolTreeCtrl& tree, SymbolItemMap& map)
{
    const int result = tree.BuildTree(L"", 5, LoadResString(kStrFavorites) + L"\\" + LoadResString(kStrMyFavorites),
                                      SymbolBuildMode::kFavorites, map, true);
    if (result != 0)
        LogDialog(Log::ERR, "PopulateFavorites", L"Error populating Favorite symbols");
    return result;
}

int CSymbolDialog::BrowseBuild(CSymbolTreeCtrl& tree, SymbolItemMap& map, bool reset)
{
    const int result = tree.BuildTree(L"", 3, L"", SymbolBuildMode::kBrowse, map, reset);
    if (result != 0)
        LogDialog(Log::ERR, "UpdateSymbolTree", L"Error populating Symbols");
    return result;
}

// On the Symbols layer the favourites come first and start a new map, and the browse build adds to
// it with reset false. Other layers have no favourites, so there the browse build resets the map
// itself.
void CSymbolDialog::UpdateSymbolTree()
{
    m_pTree->DeleteAllItems();
    if (m_strLayer == L"Symbols") {
        PopulateFavorites(*m_pTree, *m_pItemMap);
        BrowseBuild(*m_pTree, *m_pItemMap, false);
    } else {
        BrowseBuild(*m_pTree, *m_pItemMap, true);
    }
}

// ---- selection ------------------------------------------------------------------------

void CSymbolDialog::DisplaySelectedItem()
{
    const SymbolTreeItem selected = m_pTree->GetSelectedItem();
    const std::wstring path = TreePathOf(selected);
    if (path.empty() || !m_mgr)
        return;
    SymbolInstancePtr inst = m_mgr->m_dictionary.GetSymbolInstance(path);
    // A selection counts as a single symbol only if its path finds an instance with a file name
    // and has at least four parts, as ALL\Incident\Symbols\Evidence\Marker 3\listed3 does with
    // six. Anything else is a group whose symbols fill the list; for a single symbol the list
    // stays as it is.
    const bool named = inst && !inst->GetSymbol()->Filename.empty() && PathParts(std::wstring(inst->GetSymbolPath())).size() >= 4;
    if (!named) {
        m_pList->ShowSymbols(*m_pTree, *m_pItemMap);
        m_pList->Show();
        return;
    }
    const std::wstring cfa = m_mgr->GetContext() ? m_mgr->GetContext()->GetSymbolDataCompoundFilepathIn() : L"";
    if (!FileUtil::IsFile(cfa))
        LogDialog(Log::ERR, "DisplaySelectedItem", L"ERROR: SymbolFilepath not found: " + cfa);
}

// Acts on the flags set by the tree's events. A pending selection updates the list, the open group
// and the titles; a click on the group that was handled last, without a new selection, opens or
// closes it. On the Symbols layer view mode 0 is browsing, 1 favourites and 2 search results.
void CSymbolDialog::ProcessSelection()
{
    CSymbolTreeCtrl& tree = *m_pTree;
    // RefreshTree calls back into this method, so only the outermost run freezes the window and,
    // at the end, lays it out and thaws it.
    if (++m_nProcessDepth == 1)
        Freeze();
    const bool symbols = m_strLayer == L"Symbols";
    const SymbolTreeItem selected = tree.GetSelectedItem();
    if (m_bSelPending) {
        m_strSelectedPath = TreePathOf(selected);
        bool skipRest = false;
        // Other layers and search results have no titles to rewrite and no group to close: only
        // the list follows the selection.
        if (!symbols || m_nViewMode == 2) {
            DisplaySelectedItem();
        } else {
            const std::vector<std::wstring> parts = PathParts(m_strSelectedPath);
            if (parts.empty() || parts.front() != LoadResString(kStrFavorites)) {
                m_nViewMode = 0;
            } else {
                m_nViewMode = 1;
                if (m_bClickRefresh) {
                    // Cleared before the rebuild, because RefreshTree runs ProcessSelection again,
                    // and with the flag still set that run would rebuild once more without end.
                    m_bClickRefresh = false;
                    RefreshTree();
                    if (parts.size() == 1)
                        tree.Expand(tree.GetSelectedItem(), true);
                    // The rebuild replaced the tree's items and already processed the selection,
                    // so the selected item read above is stale and must not be used below.
                    skipRest = true;
                }
            }
            if (!skipRest) {
                const size_t cut = m_strSelectedPath.rfind(L'\\');
                const std::wstring name = cut == std::wstring::npos ? m_strSelectedPath : m_strSelectedPath.substr(cut + 1);
                const bool hasChildren = tree.Model().ItemHasChildren(selected);
                std::wstring text;
                // Takes the chosen child out of the last group's title again. " Vehicles (Cars) "
                // ends in a bracket once trimmed, so the plain name "Vehicles" is fetched from the
                // item's path and written back.
                if (m_hLastRoot && m_bClickPending) {
                    text = tree.GetItemTextTrimmed(m_hLastRoot);
                    if (!text.empty() && text.back() == L')') {
                        const std::vector<std::wstring> own = PathParts(TreePathOf(m_hLastRoot));
                        text = own.empty() ? text : own.back();
                        tree.SetItemText(m_hLastRoot, L" " + text + L" ");
                    }
                }
                // Closes the group used before this one, after a click only. A group that has just
                // been opened again by a click is spared once.
                auto closePrevious = [&] {
                    if (m_hLastRoot && m_bClickPending) {
                        if (m_bSkipCollapse)
                            m_bSkipCollapse = false;
                        else
                            tree.Expand(m_hLastRoot, false);
                    }
                };
                // A top-level group with children opens and hides the list, which gives the tree
                // the full height. One without children lists its symbols straight away.
                if (parts.size() == 1) {
                    if (hasChildren) {
                        if (m_bClickPending || m_nViewMode == 1)
                            tree.ExpandAll(selected);
                        m_bListHidden = true;
                    } else {
                        DisplaySelectedItem();
                        m_bListHidden = false;
                    }
                    // The last group must be closed before m_hLastRoot moves on to the new one.
                    if (m_hLastRoot != selected)
                        closePrevious();
                    else if (m_bClickPending)
                        m_bSkipCollapse = false;  // the group opened again uses up its one skip
                    m_hLastRoot = selected;
                } else {
                    m_bListHidden = false;
                    // After a click on Cars the group's title becomes " Vehicles (Cars) ". The
                    // group is closed just below, so the title is then what shows the choice.
                    if (m_hLastRoot && !text.empty())
                        tree.SetItemText(m_hLastRoot, L" " + text + L" (" + name + L") ");
                    DisplaySelectedItem();
                    closePrevious();
                }
                m_bSelPending = false;
            }
        }
        if (!skipRest)
            m_bClickPending = false;
    } else if (symbols && selected && selected == m_hLastRoot) {
        if (tree.Model().IsExpanded(selected)) {
            tree.Expand(selected, false);
            m_bClickPending = false;
        } else {
            tree.ExpandAll(selected);
            // A closed group clicked again goes round once more as a new selection, which restores
            // its title and hides the list. m_bSkipCollapse keeps that second run from closing it,
            // and the click flag is left set for it.
            m_bSelPending = true;
            m_bSkipCollapse = true;
            PostMsg(GetSafeHandle(), SymbolMsg::kProcessSelection);
        }
    } else {
        m_bClickPending = false;
    }
    tree.SetCurrentItem(tree.GetSelectedItem());
    // Selected without a report, since a report would post another kProcessSelection and start the
    // whole run again.
    SelectQuietly(tree, tree.GetSelectedItem());
    m_bClickRefresh = false;
    if (m_nProcessDepth == 1) {
        // Done once, after nested runs have settled the view mode and whether the list is hidden,
        // as both decide the heights.
        LayoutControls();
        Thaw();
        Refresh();
    }
    --m_nProcessDepth;
}

// Rebuilds the tree and finds the old selection again by path, because item handles do not outlive
// the rebuild. m_strSelectedPath must therefore still hold the path when this is called.
void CSymbolDialog::RefreshTree()
{
    CSymbolTreeCtrl& tree = *m_pTree;
    // No scroll bars come and go while the tree is rebuilt.
    tree.ShowScrollbars(wxSHOW_SB_NEVER, wxSHOW_SB_NEVER);
    Freeze();
    m_bListHidden = false;
    m_pList->DeleteAllItems();
    // The keys are items of the old tree and would mix with the new ones.
    m_pItemMap->clear();
    UpdateSymbolTree();
    const std::vector<std::wstring> parts = PathParts(m_strSelectedPath);
    SymbolTreeItem target = 0;
    std::wstring prefix;
    for (size_t i = 0; i < parts.size(); ++i) {
        // For "Vehicles\Cars" the loop looks for "Vehicles", then "Vehicles\Cars". If the second
        // is gone, say after a favourite was removed, the target stays at the group above it.
        prefix = i == 0 ? parts[0] : prefix + L"\\" + parts[i];
        for (const auto& [item, entry] : *m_pItemMap)
            if (entry.first == prefix) {
                target = item;
                // The top-level group is processed first, so it is handled as if clicked before
                // the deeper item is selected below.
                if (i == 0 && m_nViewMode != 2) {
                    SelectQuietly(tree, item);
                    m_bSelPending = true;
                    m_bClickPending = true;
                    if (parts.size() == 1)
                        m_hLastRoot = 0;
                    ProcessSelection();
                }
                break;
            }
    }
    // When no part of the old path is left, the first root takes the selection.
    if (!target)
        target = tree.Model().GetRootItem();
    if (target) {
        SelectQuietly(tree, target);
        m_bSelPending = true;
        m_bClickPending = true;
        ProcessSelection();
    }
    tree.ShowScrollbars(wxSHOW_SB_DEFAULT, wxSHOW_SB_DEFAULT);
    Thaw();
    Refresh();
}

// ---- search ---------------------------------------------------------------------------

void CSymbolDialog::CancelSearch()
{
    // Slices already queued carry the old number, and RunSearchSlice drops them when it no longer
    // matches.
    ++m_searchGeneration;
    // The build goes before the map and tree it writes to.
    m_searchBuild.reset();
    m_searchMap.reset();
    m_searchTree.reset();
    m_searchList.reset();
}

// Starts a search for the bar's present text, or a return to browsing if it is empty. The old tree
// and list stay visible until FinishSearch, so a failed or replaced search changes nothing on
// screen.
LRESULT CSymbolDialog::OnSearchTextChanged(WPARAM, LPARAM)
{
    if (!m_bInitialised)
        return 0;
    CancelSearch();
    auto* bar = dynamic_cast<CSymbolBar*>(m_pParent);
    m_strSearch = bar ? bar->GetSearchText() : std::wstring();
    m_nViewMode = m_strSearch.empty() ? 0 : 2;
    // The manager's filter is shared by the layers' dialogs, so it is set for this one before any
    // build reads it.
    PrepareFilter();
    m_searchTree = TreePtr(new CSymbolTreeCtrl(m_mgr), [](CSymbolTreeCtrl* t) { t->Destroy(); });
    m_searchList = ListPtr(new CSymbolListCtrl(m_mgr), [](CSymbolListCtrl* l) { l->Destroy(); });
    m_searchMap = std::make_shared<SymbolItemMap>();
    CreateControls(m_searchTree, m_searchList, m_nViewMode == 2, false);
    // Browsing again is built in one go, without slices, but ends in the same swap of controls as
    // a search.
    if (m_nViewMode != 2) {
        int result = 0;
        if (m_strLayer == L"Symbols") {
            result = PopulateFavorites(*m_searchTree, *m_searchMap);
            if (result == 0)
                result = BrowseBuild(*m_searchTree, *m_searchMap, false);
        } else {
            result = BrowseBuild(*m_searchTree, *m_searchMap, true);
        }
        FinishSearch(result);
        return 0;
    }
    m_searchBuild = m_searchTree->BeginBuild(m_strSearch, 3, LoadResString(kStrSearchResults), SymbolBuildMode::kSearch,
                                             *m_searchMap, true);
    if (!m_searchBuild) {
        FinishSearch(1);
        return 0;
    }
    const unsigned generation = m_searchGeneration;
    // Each slice runs from the event loop, so typing and painting go on between slices. Calls
    // still queued for a destroyed window are discarded by wxWidgets.
    CallAfter([this, generation] { RunSearchSlice(generation); });
    return 0;
}

void CSymbolDialog::RunSearchSlice(unsigned generation)
{
    if (generation != m_searchGeneration || !m_searchBuild)
        return;
    const CSymbolTreeBuild::Result r = m_searchBuild->Step(100);
    if (r == CSymbolTreeBuild::kRunning) {
        CallAfter([this, generation] { RunSearchSlice(generation); });
        return;
    }
    // Released before FinishSearch, because OnShowHide takes a build that is still held to mean an
    // unfinished search.
    m_searchBuild.reset();
    m_searchTree->UpdateRows();
    FinishSearch(r);
}

void CSymbolDialog::FinishSearch(int result)
{
    // The hidden pair is thrown away and the visible one stays. A cancelled build is normal, so it
    // is not logged as an error.
    if (result != 0) {
        if (result != CSymbolTreeBuild::kCancelled)
            LogDialog(Log::ERR, "OnSearchTextChanged", L"The SymbolSearch failed");
        CancelSearch();
        return;
    }
    Freeze();
    CSymbolTreeCtrl& tree = *m_searchTree;
    // This item belonged to the tree that is about to be replaced.
    m_hLastRoot = 0;
    const SymbolTreeItem root = tree.Model().GetRootItem();
    SelectQuietly(tree, root);
    tree.SetCurrentItem(root);
    // With fewer than two entries there is nothing below the root to open: the list is filled at
    // once and the tree text turns grey.
    if (m_searchMap->size() < 2) {
        m_searchList->ShowSymbols(tree, *m_searchMap);
        tree.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    } else {
        tree.Expand(root, true);
        tree.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    }
    // The new controls replace the old ones, which go with their last reference.
    m_pTree = std::move(m_searchTree);
    m_pList = std::move(m_searchList);
    m_pItemMap = std::move(m_searchMap);
    m_searchTree.reset();
    m_searchList.reset();
    m_searchMap.reset();
    WireControls();
    m_bListHidden = false;
    // The root's selection reaches the dialog as any selection change of its tree does.
    if (root) {
        m_bSelPending = true;
        if (!m_bClickPending)
            PostMsg(GetSafeHandle(), SymbolMsg::kProcessSelection);
    }
    LayoutControls();
    Thaw();
    Refresh();
}

LRESULT CSymbolDialog::OnKeyWaiting(WPARAM, LPARAM lParam)
{
    // A toolkit cannot look into its event queue; searches run in slices instead and are
    // dropped by the newer text, so nothing is waiting here.
    if (auto* flag = reinterpret_cast<uint8_t*>(lParam))
        *flag = 0;
    return 0;
}

// ---- messages -------------------------------------------------------------------------

LRESULT CSymbolDialog::OnFirstRoot(WPARAM, LPARAM)
{
    // The selection is made with its normal report, which also posts kProcessSelection; the list
    // is filled at once all the same.
    const SymbolTreeItem root = m_pTree->Model().GetRootItem();
    m_pTree->SetCurrentItem(root);
    m_pTree->SelectItem(root);
    DisplaySelectedItem();
    return 0;
}

LRESULT CSymbolDialog::OnStructuresGroup(WPARAM, LPARAM)
{
    const std::wstring label = LoadLocalizedString(L"LayerLabel", L"Structures", L"Structures");
    SymbolTreeItem found = 0;
    // Only the top-level group matches, since its path is the label alone. If there is none, found
    // stays 0.
    for (const auto& [item, entry] : *m_pItemMap)
        if (entry.first == label) {
            found = item;
            break;
        }
    m_pTree->SetCurrentItem(found);
    m_pTree->SelectItem(found);
    DisplaySelectedItem();
    return 0;
}

LRESULT CSymbolDialog::OnSuppressSelChange(WPARAM wParam, LPARAM)
{
    m_bSuppressSelChange = wParam != 0;
    return 0;
}

LRESULT CSymbolDialog::OnShowLabelRow(WPARAM wParam, LPARAM)
{
    // Only stored; the row appears or goes at the next LayoutControls.
    m_bShowLabelRow = wParam != 0;
    return 0;
}

// Treats a right click like a left one, but runs ProcessSelection directly. With wParam 0 there is
// no new selection: other layers toggle the selected item here, while Symbols clears the pending
// flag so that ProcessSelection toggles the last group itself.
LRESULT CSymbolDialog::OnTreeRightClick(WPARAM wParam, LPARAM)
{
    EndDrawingTool();
    m_bClickPending = true;
    m_bClickRefresh = true;
    if (wParam != 0) {
        m_bSelPending = true;
    } else if (m_strLayer != L"Symbols") {
        const SymbolTreeItem sel = m_pTree->GetSelectedItem();
        m_pTree->Expand(sel, !m_pTree->Model().IsExpanded(sel));
    } else {
        m_bSelPending = false;
    }
    ProcessSelection();
    return 0;
}

LRESULT CSymbolDialog::OnProcessSelection(WPARAM, LPARAM)
{
    ProcessSelection();
    return 0;
}

LRESULT CSymbolDialog::OnRefresh(WPARAM, LPARAM)
{
    // A hidden dialog only remembers the request, and several requests become one rebuild when it
    // is shown.
    if (m_bHidden) {
        m_bRefreshWhenShown = true;
        return 0;
    }
    if (m_nViewMode == 2) {
        // Search results: the selected list item goes.
        m_pList->DeleteItem(m_pList->GetSelectedIndex());
    } else {
        RefreshTree();
    }
    return 0;
}

LRESULT CSymbolDialog::OnShowHide(WPARAM wParam, LPARAM)
{
    m_bHidden = wParam != 0;
    if (m_bHidden) {
        // The next layer's filter replaces this one's: a search still being built stops
        // and runs again, with this layer's filter, when the dialog comes back.
        if (m_searchBuild)
            m_bSearchWhenShown = true;
        // This has to follow the test above, as it releases the build the test looks at.
        CancelSearch();
        Hide();
        return 0;
    }
    // Refreshed before Show, so the old contents do not appear first. m_bHidden is already false
    // here, so OnRefresh does the work instead of putting it off again.
    if (m_bRefreshWhenShown) {
        m_bRefreshWhenShown = false;
        OnRefresh(0, 0);
    }
    Show();
    LayoutControls();
    if (m_bSearchWhenShown) {
        m_bSearchWhenShown = false;
        PostMsg(GetSafeHandle(), SymbolMsg::kSearchTextChanged);
    }
    return 0;
}

// ---- favourites -----------------------------------------------------------------------

void CSymbolDialog::OnAddFavorite()
{
    SymbolInstancePtr inst = m_pList->GetSelectedInstance();
    if (!inst || !m_mgr || !m_mgr->GetContext())
        return;
    CSymbolFilterDictionary& favourites = m_mgr->GetContext()->Favorites();
    const std::wstring path(inst->GetSymbolPath());
    favourites.Entries().insert(path);
    favourites.Changed() = true;
    // The tree is not rebuilt here; on the Symbols layer the next click in the favourites group
    // does that.
    m_mgr->m_dictionary.AddFavorite(path);
    // Kept at once: a later crash loses nothing.
    favourites.Save();
}

void CSymbolDialog::OnRemoveFavorite()
{
    SymbolInstancePtr inst = m_pList->GetSelectedInstance();
    if (!inst || !m_mgr || !m_mgr->GetContext())
        return;
    CSymbolFilterDictionary& favourites = m_mgr->GetContext()->Favorites();
    const std::wstring path(inst->GetSymbolPath());
    if (favourites.Entries().erase(path) != 0)
        favourites.Changed() = true;
    m_mgr->m_dictionary.RemoveFavorite(path);
    // The flag may be set by an earlier change too, so unsaved entries are written even if this
    // path was not among them.
    if (favourites.Changed())
        favourites.Save();
    // Only the favourites view has to lose the symbol; browsing and search results still show it.
    if (m_nViewMode == 1)
        RefreshTree();
}

void CSymbolDialog::OnListContextMenu()
{
    // Both commands work on the selected symbol, so without one there is no menu. A menu closed
    // without a choice matches neither id below and sends nothing.
    if (!m_pList->GetSelectedInstance())
        return;
    wxMenu menu;
    menu.Append(kCmdAddFavorite, wxString(LoadResString(kStrAddFavorite)));
    menu.Append(kCmdRemoveFavorite, wxString(LoadResString(kStrRemoveFavorite)));
    const int chosen = m_pList->GetPopupMenuSelectionFromUser(menu);
    if (chosen == kCmdAddFavorite || chosen == kCmdRemoveFavorite)
        SendCommand(this, UINT(chosen));
}

// ---- next label number ----------------------------------------------------------------

int CSymbolDialog::GetNextLabelNumber() const
{
    // Returns 0 only when there is no drawing. An empty, non-numeric or zero property counts as 1.
    kDrawing* d = Drawing();
    if (!d)
        return 0;
    const int n = ParseLeadingNumber(d->GetProperty(kPropNextLabel));
    return n == 0 ? 1 : n;
}

void CSymbolDialog::SetNextLabelNumber(int n)
{
    if (kDrawing* d = Drawing()) {
        d->SetProperty(kPropNextLabel, std::to_wstring(n));
        // Remembered so that SyncLabelNumber sees no difference and does not rewrite the field
        // while the user types in it.
        m_nLastLabelNumber = n;
    }
}

void CSymbolDialog::SyncLabelNumber()
{
    // Takes over a number that the drawing changed by itself, for instance during a drag. An equal
    // number leaves the field and its cursor alone.
    const int n = GetNextLabelNumber();
    if (n == m_nLastLabelNumber || !m_editNumber)
        return;
    m_settingNumber = true;
    m_editNumber->ChangeValue(wxString(std::to_wstring(n)));
    m_settingNumber = false;
    m_nLastLabelNumber = n;
}

void CSymbolDialog::OnNumberChanged()
{
    if (m_settingNumber || !m_editNumber)
        return;
    const std::wstring text = m_editNumber->GetValue().ToStdWstring();
    int value = 0;
    // The parser gives 0 for text that is no number, so a real "0" is tested first. "abc" and an
    // empty field bring up the message and store nothing; "12a" is accepted as 12.
    if (text != L"0") {
        value = ParseLeadingNumber(text);
        if (value == 0) {
            AppMessage(LoadResString(kStrLabelNotNumeric), kSymbolBoxIconError);
            return;
        }
    }
    SetNextLabelNumber(value);
}

bool CSymbolDialog::OnSpinDelta(int32_t delta)
{
    if (m_editNumber)
        m_editNumber->SetFocus();
    const int b = GetNextLabelNumber();
    if (Drawing()) {
        // Up counts up; the number stays within the int range.
        const long long result = std::clamp<long long>((long long)b - delta, INT_MIN, INT_MAX);
        // The up arrow comes as delta -1, so 5 becomes 6; the down arrow makes it 4. Counting down
        // stops at 0. The sum is done in long long, because one step up from the largest int would
        // overflow before the clamp.
        SetNextLabelNumber(delta < 0 || result > 0 ? int(result) : 0);
    }
    // The control's own position is not the number. It is put back to 1, inside the 100 to 0
    // range, so that both arrows can go on stepping.
    if (m_spinNumber)
        m_spinNumber->SetPos32(1);
    if (m_editNumber) {
        m_settingNumber = true;
        m_editNumber->ChangeValue(wxString(FormatNextLabelNumber()));
        m_settingNumber = false;
    }
    return true;
}

// ---- drawing tool, drag and double-click ----------------------------------------------

void CSymbolDialog::EndDrawingTool()
{
    // Called at the start of a click in the tree or list, so a drawing tool still in use does not
    // go on while another symbol is picked.
    kDrawing* d = Drawing();
    if (!d)
        return;
    if (d->Qry_HasActiveTool())
        d->CancelActiveTool();
    kDrawingEditWnd* wnd = DrawingWnd();
    // A street layer's stripe tool ends as the selection pointer ends it.
    if (kLayer* layer = d->GetActiveLayer(); wnd && layer && layer->GetName() == L"Streets" &&
                                               IsKindOfNamed(*layer, "kStrtLayer"))
        wnd->RouteTextCommand(kCmdSelectionPointer, L"");
    if (wnd)
        wnd->Refresh();
}

void CSymbolDialog::OnLButtonDblClkList()
{
    SymbolInstancePtr inst = m_pList->GetSelectedInstance();
    ISymbolDocumentLoader* loader = GetSymbolDocumentLoader();
    kDrawingEditWnd* wnd = DrawingWnd();
    if (!inst || !loader || !wnd)
        return;
    // Preparing can fail and give no command; nothing is then sent to the drawing.
    std::optional<SymbolDoubleClickCommand> command = PrepareSymbolDoubleClick(inst, *loader);
    if (!command)
        return;
    wnd->RouteTextCommand(command->id, command->text);
}

void CSymbolDialog::OnListSymbolDrag()
{
    CSymbolListCtrl* list = m_pList.get();
    // Cleared on each way out: at once when there is no symbol or loader, otherwise by finish.
    list->SetDropHighlight(list->GetSelectedIndex());
    SymbolInstancePtr inst = list->GetSelectedInstance();
    ISymbolDocumentLoader* loader = GetSymbolDocumentLoader();
    if (!inst || !loader) {
        list->SetDropHighlight(-1);
        return;
    }
    // The dragged item stays selected and highlighted until the drag ends.
    auto finish = [](CSymbolDialog& dialog, CSymbolListCtrl& l) {
        dialog.SyncLabelNumber();
        l.SetSelectedIndex(-1);
        l.SetDropHighlight(-1);
    };
    std::optional<SymbolDragData> data = PrepareSymbolDrag(inst, *loader);
    if (data) {
        const std::wstring& code = GetSymbolWindowServices().appCode;
        DragData drag;
        // The kind decides the format: a whole document or a command text. The application code is
        // part of the name's input, so the receiver has to use the same one.
        drag.format = data->kind == SymbolDragData::Kind::Document ? SymbolDocFormatName(code) : SymbolCmdFormatName(code);
        drag.bytes = std::move(data->bytes);
        drag.cursorName = data->dragCursor;
        // The drag can end after the dialog has closed or a search has replaced the list, so the
        // callback holds weak references. If only the list is gone, the label number is still
        // brought up to date.
        wxWeakRef<CSymbolDialog> self(this);
        wxWeakRef<CSymbolListCtrl> weakList(list);
        // A started drag is finished by the callback. If it does not start, or there was no data,
        // control falls through to finish at the end.
        if (StartDrag(list, std::move(drag), [self, weakList, finish](bool) {
                if (self && weakList)
                    finish(*self, *weakList);
                else if (self)
                    self->SyncLabelNumber();
            }))
            return;
    }
    finish(*this, *list);
}

// ---- layout and painting --------------------------------------------------------------

void CSymbolDialog::LayoutControls()
{
    if (!m_bInitialised || !m_pTree || !m_pTree->GetHandle())
        return;
    const wxSize c = GetClientSize();
    const int hscroll = wxSystemSettings::GetMetric(wxSYS_HSCROLL_Y, this);
    const int vscroll = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    CSymbolTreeCtrl& tree = *m_pTree;
    const CSymbolTreeModel& model = tree.Model();
    // Counts the rows that set the tree's height: search results hang under a single root, so its
    // children count; otherwise the top-level groups do.
    const int n = m_nViewMode == 2 ? int(model.ChildCount(model.GetRootItem())) : int(model.Roots().size());
    const int ih = tree.GetItemHeight();
    int bottom = 0;
    // With rows of 18 pixels and a scroll bar of 17, two results still get four rows, 17 + 72 + 8
    // = 97. Twelve groups when browsing are held to eight, 17 + 144 + 8 = 169. With the list
    // hidden the tree goes down to the last pixel.
    if (m_nViewMode == 2)
        bottom = hscroll + ih * std::max(4, std::min(n, 8)) + 8;
    else if (m_bListHidden)
        bottom = c.y - 1;
    else
        bottom = hscroll + ih * std::min(n, 8) + 8;
    auto place = [](wxWindow* w, const wxRect& r) {
        if (w && w->GetRect() != r)
            w->SetSize(r);
    };
    place(&tree, wxRect(0, 6, c.x, std::max(0, bottom - 6)));
    tree.Show(n > 0);
    int y = bottom + 4;
    // The row needs the flag and its three controls; if the template lacks one of them, the others
    // are hidden too.
    const bool row = m_bShowLabelRow && m_label && m_editNumber && m_spinNumber;
    if (row) {
        // Laid out from the right edge. At a width of 200 with a 17-pixel scroll bar the arrows
        // start at 183, the field at 158, and the label gets 158 - 2 - 7 = 149 pixels.
        const wxRect spin(c.x - vscroll, y, vscroll, 20);
        const wxRect field(spin.x - 25, y + 1, 25, 18);
        place(m_spinNumber, spin);
        place(m_editNumber, field);
        SyncLabelNumber();
        place(m_label, wxRect(7, y + 7, std::max(0, field.x - 2 - 7), 13));
        y += 22;
    }
    for (wxWindow* w : {m_label, static_cast<wxWindow*>(m_editNumber), static_cast<wxWindow*>(m_spinNumber)})
        if (w)
            w->Show(row);
    // The list takes what is left. With bottom at 169 it starts at 180, or at 202 below the label
    // row.
    place(m_pList.get(), wxRect(0, y + 7, c.x, std::max(0, c.y - y - 7)));
    m_pList->Show(!m_bListHidden);
    Refresh();
}

void CSymbolDialog::OnPaintDialog(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    if (m_bListHidden || !m_pTree || m_pTree->Model().Roots().empty())
        return;
    const wxSize c = GetClientSize();
    dc.SetPen(wxPen(wxColour(192, 192, 192), 1));
    // The tree starts at y = 6, so this line falls one pixel below its client area. The second
    // line, 25 pixels lower, closes off the label row, in the gap above the list.
    const int y1 = m_pTree->GetClientSize().y + 7;
    dc.DrawLine(1, y1, c.x - 1, y1);
    if (m_bShowLabelRow)
        dc.DrawLine(1, y1 + 25, c.x - 1, y1 + 25);
}

} // namespace ui
