#pragma once
// CSymbolDialog: the symbol picker of one layer of a legacy diagram, a child of the
// symbol bar: the group tree (with the favourites on the "Symbols" layer), the
// next-label-number row while an increment symbol is listed, and the icon list. A search
// builds new controls in slices from the event loop and swaps them in only complete.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <wx/weakref.h>

#include "ui/base/ui_dialog.h"
#include "ui/symbols/core/symbol_tree_model.h"

class CSymbolMgr;
class CSymbolConfig;
class kDrawing;
class wxTextCtrl;
class wxStaticText;

namespace ui {

class CSymbolListCtrl;
class CSymbolTreeCtrl;
class CUpDownCtrl;
class kDrawingEditWnd;

// What the symbol windows need of the program.
struct SymbolWindowServices {
    CSymbolMgr* mgr = nullptr;
    std::wstring appCode = L"VTR";  // names the drag formats
};
void SetSymbolWindowServices(const SymbolWindowServices& services);
const SymbolWindowServices& GetSymbolWindowServices();

class CSymbolDialog : public CUiPanel {
    DECLARE_MESSAGE_MAP()
public:
    static constexpr int kTemplateId = 8653, kTreeId = 8656, kListId = 8663, kNumberId = 8682, kLabelId = 8683,
                         kSpinId = 8688;
    static constexpr int kCmdAddFavorite = 8865, kCmdRemoveFavorite = 8866;
    static constexpr int kPropNextLabel = 1018;

    CSymbolDialog(wxWindow* bar, kDrawingEditWnd* drawingWnd, int sceneType, std::wstring layer);
    ~CSymbolDialog() override;
    // Creates the window from template 8653 (hidden); false (FTL logged) when it cannot.
    bool Create();

    const std::wstring& GetLayerName() const { return m_strLayer; }
    const std::wstring& GetLayerLabel() const { return m_strLayerLabel; }
    CSymbolTreeCtrl* Tree() const { return m_pTree.get(); }
    CSymbolListCtrl* List() const { return m_pList.get(); }
    const SymbolItemMap& ItemMap() const { return *m_pItemMap; }
    int ViewMode() const { return m_nViewMode; }
    bool IsListHidden() const { return m_bListHidden; }
    bool ShowsLabelRow() const { return m_bShowLabelRow; }
    bool IsHiddenByView() const { return m_bHidden; }
    bool IsSearchRunning() const { return m_searchBuild != nullptr; }
    wxTextCtrl* NumberField() const { return m_editNumber; }
    CUpDownCtrl* Spin() const { return m_spinNumber; }
    wxWindow* Label() const { return m_label; }

    int GetNextLabelNumber() const;
    std::wstring FormatNextLabelNumber() const { return std::to_wstring(GetNextLabelNumber()); }
    void SyncLabelNumber();
    void LayoutControls();
    void EndDrawingTool();
    void DisplaySelectedItem();
    void RefreshTree();
    // The double-click and drag of the list's selected symbol.
    void OnLButtonDblClkList();
    void OnListSymbolDrag();

    void DeclareControls(ControlBinder& binder) override;
    bool OnInitDialog() override;

private:
    using TreePtr = std::shared_ptr<CSymbolTreeCtrl>;
    using ListPtr = std::shared_ptr<CSymbolListCtrl>;
    using MapPtr = std::shared_ptr<SymbolItemMap>;

    void CreateControls(TreePtr& tree, ListPtr& list, bool searchStyle, bool visible);
    void WireControls();
    void UpdateSymbolTree();
    int PopulateFavorites(CSymbolTreeCtrl& tree, SymbolItemMap& map);
    int BrowseBuild(CSymbolTreeCtrl& tree, SymbolItemMap& map, bool reset);
    void ProcessSelection();
    void PrepareFilter();
    void CancelSearch();
    void RunSearchSlice(unsigned generation);
    void FinishSearch(int result);
    void SetNextLabelNumber(int n);
    kDrawing* Drawing() const;
    // The drawing window while it lives.
    kDrawingEditWnd* DrawingWnd() const;
    std::wstring TreePathOf(SymbolTreeItem item) const;
    void SelectQuietly(CSymbolTreeCtrl& tree, SymbolTreeItem item);
    void OnPaintDialog(wxPaintEvent& e);
    void OnNumberChanged();
    bool OnSpinDelta(int32_t delta);
    void OnListContextMenu();

    LRESULT OnFirstRoot(WPARAM, LPARAM);
    LRESULT OnStructuresGroup(WPARAM, LPARAM);
    LRESULT OnSuppressSelChange(WPARAM, LPARAM);
    LRESULT OnShowLabelRow(WPARAM, LPARAM);
    LRESULT OnKeyWaiting(WPARAM, LPARAM);
    LRESULT OnTreeRightClick(WPARAM, LPARAM);
    LRESULT OnProcessSelection(WPARAM, LPARAM);
    LRESULT OnSearchTextChanged(WPARAM, LPARAM);
    LRESULT OnRefresh(WPARAM, LPARAM);
    LRESULT OnShowHide(WPARAM, LPARAM);
    void OnAddFavorite();
    void OnRemoveFavorite();

    wxWindow* m_pParent;
    kDrawingEditWnd* m_pDrawingWnd;
    wxWeakRef<wxWindow> m_drawingWndAlive;
    std::wstring m_strLayer, m_strLayerLabel;
    int m_nSceneType;
    std::shared_ptr<CSymbolConfig> m_pConfig;
    CSymbolMgr* m_mgr;
    int m_nViewMode = 0;
    TreePtr m_pTree;
    ListPtr m_pList;
    MapPtr m_pItemMap;
    std::wstring m_strSearch;
    wxWindow* m_label = nullptr;
    wxTextCtrl* m_editNumber = nullptr;
    CUpDownCtrl* m_spinNumber = nullptr;
    SymbolTreeItem m_hLastRoot = 0;
    std::wstring m_strSelectedPath;
    bool m_bHidden = true;
    bool m_bListHidden = false;
    bool m_bShowLabelRow = false;
    bool m_bSelPending = true;
    bool m_bSkipCollapse = false;
    bool m_bSuppressSelChange = false;
    bool m_bInitialised = false;
    bool m_bClickPending = false;
    bool m_bClickRefresh = false;
    bool m_bRefreshWhenShown = false;
    bool m_bSearchWhenShown = false;  // a search dropped on hiding runs again when shown
    bool m_settingNumber = false;
    int m_nProcessDepth = 0;
    int m_nLastLabelNumber = 0;
    wxFont m_treeFont;  // the template's font, which the trees keep
    // The search being built: its new controls and the build.
    TreePtr m_searchTree;
    ListPtr m_searchList;
    MapPtr m_searchMap;
    std::unique_ptr<CSymbolTreeBuild> m_searchBuild;
    unsigned m_searchGeneration = 0;
};

} // namespace ui
