#pragma once
// CSymbolTreeCtrl: the drawn tree of a symbol dialog. Items carry only their text; the
// control draws its current item's frame itself, reports a left click (onClick) before
// the selection change it makes (onSelChanged, also for selections made by code) and
// answers a right click by selecting the item between messages 1843 and sending 1847 to
// its parent, with no menu of its own.
#include <functional>
#include <memory>
#include <string>

#include <wx/scrolwin.h>

#include "ui/symbols/core/symbol_tree_model.h"

class CSymbolMgr;

namespace ui {

namespace SymbolMsg {
inline constexpr unsigned kFirstRoot = 1741, kStructuresGroup = 1742, kSuppressSelChange = 1843,
                         kShowLabelRow = 1844, kKeyWaiting = 1846, kTreeRightClick = 1847,
                         kProcessSelection = 1848, kSearchTextChanged = 1849, kRefresh = 1850,
                         kReselectTab = 1851, kPopulateLayerTab = 1868, kShowHide = 1869;
}

class CSymbolTreeCtrl : public wxScrolledCanvas {
public:
    // Styles of the window.
    static constexpr long kHasButtons = 1, kSingleExpand = 2;

    explicit CSymbolTreeCtrl(CSymbolMgr* mgr);
    bool Create(wxWindow* parent, int id, long treeStyle, bool visible);

    CSymbolTreeModel& Model() { return m_model; }
    const CSymbolTreeModel& Model() const { return m_model; }
    SymbolTreeBuildState& BuildState() { return m_state; }
    CSymbolMgr* Manager() const { return m_mgr; }
    void SetTexts(SymbolTreeTexts texts) { m_texts = std::move(texts); }

    // A whole build (0 built, 2 cancelled by the parent's answer to 1846).
    int BuildTree(const std::wstring& search, int level, const std::wstring& label, int mode, SymbolItemMap& itemMap,
                  bool reset);
    // A build the caller runs in slices; a search asks the parent (1846) as BuildTree does.
    std::unique_ptr<CSymbolTreeBuild> BeginBuild(const std::wstring& search, int level, const std::wstring& label,
                                                 int mode, SymbolItemMap& itemMap, bool reset);
    // Sends 1843 (1), deletes every item, sends 1843 (0).
    bool DeleteAllItems();
    void ExpandAll(SymbolTreeItem item);
    void Expand(SymbolTreeItem item, bool expand);
    std::wstring GetItemTextTrimmed(SymbolTreeItem item) const { return m_model.GetItemTextTrimmed(item); }
    void SetItemText(SymbolTreeItem item, const std::wstring& text);

    SymbolTreeItem GetSelectedItem() const { return m_model.Exists(m_selected) ? m_selected : 0; }
    // Selects (0: clears); reports the change to onSelChanged. False for an unknown item.
    bool SelectItem(SymbolTreeItem item);
    void SetCurrentItem(SymbolTreeItem item) { m_current = item; Refresh(); }
    SymbolTreeItem GetCurrentItem() const { return m_current; }
    // The item whose label is under the pointer (drawn underlined), or 0.
    SymbolTreeItem GetHotItem() const { return m_model.Exists(m_hot) ? m_hot : 0; }
    int GetItemHeight() const;
    void SetTextColour(const wxColour& colour) { m_textColour = colour; Refresh(); }
    const wxColour& GetTextColour() const { return m_textColour; }
    // The item's row in client coordinates (empty when not shown).
    wxRect GetItemRect(SymbolTreeItem item) const;
    SymbolTreeItem HitTest(const wxPoint& client) const;
    // Re-reads the shown rows after items changed.
    void UpdateRows();

    std::function<void()> onClick;
    std::function<void()> onSelChanged;

private:
    void OnPaint(wxPaintEvent& e);
    void OnLeftDown(wxMouseEvent& e);
    void OnLeftDClick(wxMouseEvent& e);
    void OnRightDown(wxMouseEvent& e);
    void OnKey(wxKeyEvent& e);
    void OnMotion(wxMouseEvent& e);
    void SetHotItem(SymbolTreeItem item);
    intptr_t SendParent(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // Sends 1846 with the cancel flag's address; true when the parent set the flag.
    bool AskKeyWaiting();

    CSymbolMgr* m_mgr;
    CSymbolTreeModel m_model;
    SymbolTreeBuildState m_state;
    SymbolTreeTexts m_texts;
    SymbolTreeItem m_selected = 0;
    SymbolTreeItem m_current = 0x7FFFFFFF;
    SymbolTreeItem m_hot = 0;
    uint8_t m_cancel = 0;
    long m_treeStyle = 0;
    wxColour m_textColour = *wxBLACK;
    std::vector<std::pair<SymbolTreeItem, int>> m_rows;
};

} // namespace ui
